// Text conversions of the HTML text view.
//
// TextToHtml works in place in a buffer sized for the worst case. It first
// measures the exact result, then moves the text to the end of the buffer
// and converts it forward into the front. The front never overtakes the
// unread text, because no piece of input produces less output than its
// own length (a run of n >= 2 CR LF pairs, 2n bytes, gives 4(n-1) bytes
// of "<br>"), so the output up to any point is at most the result's length
// minus the input still unread.
//
// Tags and entities are recognised by plain byte comparisons (ASCII case
// folding only); every look-ahead stops at the terminator.
#include "ui/html_text.h"

#include "support/memory.h"
#include "support/strings.h"

namespace {

const char kStyleHeader[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const int kStyleLength = (int)sizeof(kStyleHeader) - 1;
const char kCharsetHead[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kCharsetTail[] = "utf-8\"></head>";

inline char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch; }

// True when s begins with the lower-case ASCII word `prefix`, ignoring case.
bool BeginsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix != 0; s++, prefix++)
    if (AsciiLower(*s) != *prefix) return false;
  return true;
}

// True when `ch` occurs among the next `count` bytes of s (before its end).
bool OccursWithin(const char* s, char ch, int count) {
  for (int i = 0; i < count && s[i] != 0; i++)
    if (s[i] == ch) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Plain text to HTML
// ---------------------------------------------------------------------------

// Writes `n` bytes at out + *length when out is given; always counts them.
void Emit(char* out, int64_t* length, const char* piece, int n) {
  if (out != nullptr) MemCopy(out + *length, piece, (size_t)n);
  *length += n;
}

// The HTML form of src (length bytes) into out, or only its length when out
// is null. Reads src strictly ahead of the writes (see the file comment).
int64_t ConvertToHtml(const char* src, int64_t length, char* out) {
  int64_t n = 0;
  Emit(out, &n, kStyleHeader, kStyleLength);
  char previous = 0;
  int64_t i = 0;
  while (i < length) {
    char ch = src[i];
    if (ch == '\r' && i + 1 < length && src[i + 1] == '\n') {
      int64_t pairs = 0;
      while (i + 1 < length && src[i] == '\r' && src[i + 1] == '\n') {
        pairs++;
        i += 2;
      }
      if (pairs == 1) Emit(out, &n, "\r\n", 2);
      for (int64_t k = 1; k < pairs; k++) Emit(out, &n, "<br>", 4);
      previous = '\n';
      continue;
    }
    if (ch == ' ' && previous == ' ')
      Emit(out, &n, "&nbsp;", 6);
    else
      Emit(out, &n, &ch, 1);
    previous = ch;
    i++;
  }
  return n;
}

}  // namespace

bool IsHtmlText(const char* text) {
  for (const char* p = text; *p != 0; p++)
    if (p[0] == '<' && p[1] == '/' && OccursWithin(p + 2, '>', 18)) return true;
  return false;
}

bool TextToHtml(char* text, int64_t capacity) {
  int64_t length = StrLen(text);
  int64_t result = ConvertToHtml(text, length, nullptr);
  if (result + 1 > capacity) return false;
  char* source = text + (capacity - 1 - length);
  MemMove(source, text, (size_t)length);
  ConvertToHtml(source, length, text);
  text[result] = 0;
  return true;
}

// ---------------------------------------------------------------------------
// HTML to plain text
// ---------------------------------------------------------------------------

int32_t HtmlToPlainText(const char* input, char* output) {
  bool html = IsHtmlText(input);
  int32_t n = 0;
  const char* p = input;
  while (*p != 0) {
    char ch = *p;
    if (ch == '<') {
      if (BeginsWithNoCase(p, "</p>")) {
        MemCopy(output + n, "\r\n\r\n", 4);
        n += 4;
      } else if (BeginsWithNoCase(p, "<br>")) {
        MemCopy(output + n, "\r\n", 2);
        n += 2;
      } else if (BeginsWithNoCase(p, "<style>")) {
        const char* end = p;
        while (*end != 0 && !BeginsWithNoCase(end, "</style>")) end++;
        p = *end != 0 ? end + 8 : end;
        continue;
      }
      while (*p != 0 && *p != '>') p++;
      if (*p != 0) p++;
      continue;
    }
    bool endsInSpace = n > 0 && output[n - 1] == ' ';
    if (html && (ch == '\r' || ch == '\n')) {
      if (n > 0 && !endsInSpace) output[n++] = ' ';
    } else if (html && ch == '&' && OccursWithin(p + 1, ';', 19)) {
      while (*p != ';') p++;
    } else if (ch != ' ' || !endsInSpace) {
      output[n++] = ch;
    }
    p++;
  }
  output[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------

int32_t BuildHtmlDocument(const char* text, bool declareUtf8, char* block, int64_t capacity,
                          int32_t* charsetAt) {
  *charsetAt = -1;
  bool html = IsHtmlText(text);
  const char* body = text;
  while (*body == ' ') body++;
  bool ownTag = BeginsWithNoCase(body, "<html>");
  body = ownTag ? body + 6 : text;

  int64_t bodyLength = StrLen(body);
  int64_t head = declareUtf8 ? (int64_t)sizeof(kCharsetHead) - 1 + (int64_t)sizeof(kCharsetTail) - 1 : 0;
  int64_t length = 6 + head + bodyLength + (ownTag ? 0 : 7);
  if (length + 1 > capacity) return -1;

  char* out = block;
  MemCopy(out, "<html>", 6);
  out += 6;
  int64_t charset = -1;
  if (declareUtf8) {
    MemCopy(out, kCharsetHead, sizeof(kCharsetHead) - 1);
    out += sizeof(kCharsetHead) - 1;
    charset = out - block;
    MemCopy(out, kCharsetTail, sizeof(kCharsetTail) - 1);
    out += sizeof(kCharsetTail) - 1;
  }
  MemCopy(out, body, (size_t)bodyLength);
  out += bodyLength;
  if (!ownTag) {
    MemCopy(out, "</html>", 7);
    out += 7;
  }
  *out = 0;

  if (!html) {
    if (!TextToHtml(block, capacity)) return -1;
    // The header before the declaration holds no space runs or line breaks,
    // so the conversion only moves it by the style header.
    if (charset >= 0) charset += kStyleLength;
  }
  *charsetAt = (int32_t)charset;
  return StrLen(block);
}
