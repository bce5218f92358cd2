// libFuzzer target for the text functions of the HTML view: the input is a
// start text (from the script's Text command, so anything at all). Every
// function gets a heap buffer of exactly the size its contract names, so
// AddressSanitizer catches the first byte written past it, and a second
// run with a capacity taken from the input checks that a buffer that is
// too small is refused rather than overrun.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ui/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t squeeze = data[0];
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);
  int64_t length = (int64_t)strlen(text.data());

  IsHtmlText(text.data());

  // Plain text back from HTML: never longer than the input.
  std::vector<char> plain((size_t)length + 1);
  int32_t plainLength = HtmlToPlainText(text.data(), plain.data());
  if (plainLength < 0 || plainLength > length || plain[(size_t)plainLength] != 0) abort();

  // In place to HTML: the documented room always fits.
  int64_t room = HtmlBufferSize(length);
  std::vector<char> html((size_t)room);
  memcpy(html.data(), text.data(), (size_t)length + 1);
  if (!TextToHtml(html.data(), room)) abort();
  if ((int64_t)strlen(html.data()) >= room) abort();

  // A smaller buffer: either the result fits or the text stays as it was.
  int64_t tight = length + 1 + (int64_t)squeeze * 4;
  if (tight < room) {
    std::vector<char> small((size_t)tight);
    memcpy(small.data(), text.data(), (size_t)length + 1);
    if (!TextToHtml(small.data(), tight) && memcmp(small.data(), text.data(), (size_t)length + 1))
      abort();
  }

  // The browser's document, with and without the charset declaration.
  for (bool utf8 : {false, true}) {
    std::vector<char> block((size_t)room);
    int32_t charsetAt = 0;
    int32_t n = BuildHtmlDocument(text.data(), utf8, block.data(), room, &charsetAt);
    if (n < 0 || n >= room || block[(size_t)n] != 0) abort();
    if (utf8 ? (charsetAt < 0 || charsetAt + 5 > n) : charsetAt != -1) abort();
    if (tight < room) {
      std::vector<char> small((size_t)tight);
      int32_t m = BuildHtmlDocument(text.data(), utf8, small.data(), tight, &charsetAt);
      if (m >= tight) abort();
    }
  }
  return 0;
}
