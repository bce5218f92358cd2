// The HTML text view's conversions: HTML detection, plain text to HTML,
// HTML to plain text (the fallback rendering) and the browser document.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/html_text.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

std::string ToHtml(const std::string& text) {
  std::vector<char> buffer((size_t)HtmlBufferSize((int64_t)text.size()));
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = 0;
  EXPECT_TRUE(TextToHtml(buffer.data(), (int64_t)buffer.size()));
  return buffer.data();
}

std::string ToPlain(const std::string& text) {
  std::vector<char> out(text.size() + 1, '#');
  int32_t n = HtmlToPlainText(text.c_str(), out.data());
  EXPECT_LE((size_t)n, text.size());
  EXPECT_EQ(out[(size_t)n], 0);
  return std::string(out.data(), (size_t)n);
}

// What the view shows when the browser is missing: plain text goes to HTML
// first, then everything back to plain text.
std::string Fallback(const std::string& text) {
  return ToPlain(IsHtmlText(text.c_str()) ? text : ToHtml(text));
}

std::string Document(const std::string& text, bool utf8, int32_t* charsetAt) {
  std::vector<char> block((size_t)HtmlBufferSize((int64_t)text.size()));
  int32_t n = BuildHtmlDocument(text.c_str(), utf8, block.data(), (int64_t)block.size(), charsetAt);
  EXPECT_GE(n, 0);
  return std::string(block.data(), n < 0 ? 0 : (size_t)n);
}

TEST(HtmlText, Detection) {
  struct Case {
    const char* text;
    bool html;
  } cases[] = {
      {"plain <b>bold", false},          {"a </b> b", true},
      {"</>", true},                     {"x</font color>", true},
      {"</p", false},                    {"< /p>", false},
      {"</123456789012345678>", false},  // '>' only as the 19th character
      {"</12345678901234567>", true},    // as the 18th
      {"", false},                       {"</", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHtmlText(c.text), c.html) << c.text;
}

TEST(HtmlText, PlainTextToHtml) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"a\r\nb\r\n\r\nc", "a\r\nb<br>c"},
      {"x   y", "x &nbsp;&nbsp;y"},
      {"\r\n\r\n\r\n\r\n", "<br><br><br>"},
      {"a\r\r\nb\n", "a\r\r\nb\n"},
      {"  ", " &nbsp;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHtml(c.text), kStyle + c.html) << c.text;
}

TEST(HtmlText, TextToHtmlRefusesATooSmallBuffer) {
  char buffer[80] = "a    b";
  EXPECT_FALSE(TextToHtml(buffer, 60));  // 54 + 1 + 1 + 3 * 6 + 1 + 1 > 60
  EXPECT_STREQ(buffer, "a    b");
  EXPECT_TRUE(TextToHtml(buffer, 76));  // exactly the result and its terminator
  EXPECT_EQ(std::string(buffer), kStyle + "a &nbsp;&nbsp;&nbsp;b");
}

TEST(HtmlText, HtmlToPlainText) {
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"<b>x&amp;y</b>", "xy"},
      {"x&amp;y", "x&amp;y"},  // plain text keeps its ampersands
      {"<p>one</p>two<br>three", "one\r\n\r\ntwo\r\nthree"},
      {"<STYLE>b{}</style>text</b>", "text"},
      {"<style>never closed</b>", ""},
      {"a</B>\r\n\r\nb", "a b"},        // line breaks of HTML are spaces, once
      {"\r\nx</b>", "x"},               // none at the start
      {"a   b\r\nc", "a b\r\nc"},       // plain: spaces collapse, breaks stay
      {"x&nospace without semicolon</b>", "x&nospace without semicolon"},
      {"&1234567890123456789;</b>", "&1234567890123456789;"},  // ';' as the 20th
      {"&123456789012345678;</b>", ""},                        // as the 19th
      {"unclosed <tag", "unclosed "},
      {"</P></p", "\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToPlain(c.text), c.plain) << c.text;
}

TEST(HtmlText, FallbackRendering) {
  EXPECT_EQ(Fallback("a\r\nb\r\n\r\nc"), "a b\r\nc");
  EXPECT_EQ(Fallback("x   y"), "x y");
  EXPECT_EQ(Fallback("<p>Hello</p><b>world</b>"), "Hello\r\n\r\nworld");
}

TEST(HtmlText, DocumentForTheBrowser) {
  const std::string head =
      "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
  int32_t at = 0;

  // HTML goes in unchanged, without the style header.
  std::string doc = Document("<b>bold</b>", true, &at);
  EXPECT_EQ(doc, "<html>" + head + "<b>bold</b></html>");
  EXPECT_EQ(doc.substr((size_t)at, 5), "utf-8");

  // Plain text gets the style header; the declaration moves with it.
  doc = Document("a  b", true, &at);
  EXPECT_EQ(doc, kStyle + "<html>" + head + "a &nbsp;b</html>");
  EXPECT_EQ(doc.substr((size_t)at, 5), "utf-8");

  // A text with its own <html> tag is not wrapped a second time.
  EXPECT_EQ(Document("  <HTML><i>x</i></html>", true, &at), "<html>" + head + "<i>x</i></html>");

  // Without UTF-8 (the oldest systems) there is no declaration.
  EXPECT_EQ(Document("<i>x</i>", false, &at), "<html><i>x</i></html>");
  EXPECT_EQ(at, -1);

  char small[40];
  EXPECT_EQ(BuildHtmlDocument("<i>x</i>", true, small, sizeof(small), &at), -1);
}

// Random bytes, spiced with the characters the conversions look for, never
// make them write beyond their buffers (run under the sanitize preset).
TEST(HtmlText, HostileTextStaysInBounds) {
  std::mt19937 random(13);
  const char alphabet[] = "<>/&; \r\npPbBrRsStTyYlLeE\x01\xff";
  for (int round = 0; round < 2000; round++) {
    std::string text(random() % 120, ' ');
    for (char& ch : text) ch = alphabet[random() % (sizeof(alphabet) - 1)];
    ToPlain(text);
    std::string html = ToHtml(text);
    EXPECT_LE((int64_t)html.size() + 1, HtmlBufferSize((int64_t)text.size()));
    int32_t at = 0;
    Document(text, round % 2 == 0, &at);
  }
}

}  // namespace
