// The comment as text. See comment_text.h.
#include "tools/vak/comment_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/block_headers.h"
#include "archive/comment.h"
#include "io/error_reporter.h"
#include "io/file_pos_keeper.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"
#include "tools/vak/console.h"

// ---------------------------------------------------------------------------
// Reading a file
// ---------------------------------------------------------------------------

namespace {

// UTF-16 bytes after their byte order mark, as UTF-8. An odd last byte is
// dropped.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian) {
  std::u16string wide;
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint8_t first = (uint8_t)bytes[i], second = (uint8_t)bytes[i + 1];
    wide += (char16_t)(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return vakpack::ToUtf8(wide);
}

// The length of the UTF-8 sequence at text[i], or 0 when none begins there
// (a stray continuation byte, an overlong or cut sequence, a surrogate).
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  uint8_t c = (uint8_t)text[i];
  if (c < 0x80) return 1;
  size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || extra >= text.size() - i) return 0;
  uint32_t value = c & (0x3F >> extra);
  for (size_t k = 1; k <= extra; k++) {
    uint8_t next = (uint8_t)text[i + k];
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3F);
  }
  static const uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return 0;
  return extra + 1;
}

}  // namespace

int ReadTextFile(const std::string& path, std::string* text) {
  // The installer reads a comment of at most 64 MiB into memory; a longer
  // file (or a device such as /dev/zero) is not read on.
  const size_t kMaxText = (size_t)64 << 20;
  bool standardInput = path == "-";
  FILE* f = standardInput ? stdin : fopen(path.c_str(), "rb");
  if (!f) {
    Error("Cannot open %s: %s", path.c_str(), strerror(errno));
    return ExitOpen;
  }
  text->clear();
  char buffer[65536];
  size_t n;
  bool tooLong = false;
  while (!tooLong && (n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
    tooLong = n > kMaxText - text->size();
    if (!tooLong) text->append(buffer, n);
  }
  bool failed = !tooLong && ferror(f);
  int error = errno;
  if (!standardInput) fclose(f);
  if (tooLong) Error("%s is longer than a script or comment can be (%zu bytes)", path.c_str(), kMaxText);
  if (failed) Error("Read error in the file %s: %s", path.c_str(), strerror(error));
  if (tooLong || failed) return ExitFatal;
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  else if (text->compare(0, 2, "\xFF\xFE") == 0) *text = Utf16ToUtf8(*text, 2, false);
  else if (text->compare(0, 2, "\xFE\xFF") == 0) *text = Utf16ToUtf8(*text, 2, true);
  return 0;
}

// ---------------------------------------------------------------------------
// Storing
// ---------------------------------------------------------------------------

int FirstNonUtf8Line(const std::string& text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceAt(text, i);
    if (length == 0) return line;
    if (text[i] == '\n') line++;
    i += length;
  }
  return 0;
}

bool IsUtf8(const std::string& text) { return FirstNonUtf8Line(text) == 0; }

static bool IsAscii(const std::string& text) {
  for (char c : text)
    if ((uint8_t)c >= 0x80) return false;
  return true;
}

bool CheckCommentEncoding(const std::string& text, const std::string& name, bool forceUnicode) {
  int line = FirstNonUtf8Line(text);
  if (line == 0) return true;
  if (forceUnicode) {
    Error("%s:%d: the text is not UTF-8, which -zu reads it as (save the file as UTF-8)", name.c_str(), line);
    return false;
  }
  Warn("%s:%d: the text is not UTF-8: it is stored as it is, and the installer shows it in the ANSI "
       "code page of the machine it runs on (saved as UTF-8 it shows right wherever that code page "
       "has its characters)",
       name.c_str(), line);
  return true;
}

StoredComment StoreComment(const std::string& text, bool forceUnicode) {
  StoredComment stored;
  stored.unicode = forceUnicode || (!IsAscii(text) && IsUtf8(text));
  if (!stored.unicode) {
    stored.bytes.assign(text.begin(), text.end());
    return stored;
  }
  for (char16_t u : vakpack::FromUtf8(text)) {
    stored.bytes.push_back((uint8_t)(u & 0xFF));
    stored.bytes.push_back((uint8_t)(u >> 8));
  }
  return stored;
}

// ---------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------

// The comment block is found as the installer finds it (archive/comment.cpp)
// but its data is taken as stored: the installer's own reader turns UTF-16
// into the ANSI code page, which would show '?' for what that lacks.
bool ReadStoredComment(ArchiveReader* reader, std::string* text, bool* unicode) {
  text->clear();
  *unicode = false;
  if (!reader->hasComment || (reader->archiveHead.flags & MainHasComment)) return false;
  FilePosKeeper keep(reader);
  reader->Seek((int64_t)reader->sfxOffset + reader->archiveHead.hdrSize + kMarkerSize, SeekBegin);
  if (reader->FindServiceBlock(kSubBlockComment) == 0) return false;
  *unicode = (reader->serviceHead.attrib & 0x01) != 0;
  DynArray<uint8_t> data;
  if (!UnpackServiceData(reader, &data, nullptr)) return false;
  std::string bytes((const char*)data.data, (size_t)(data.used > 0 ? data.used : 0));
  if (*unicode) {
    *text = Utf16ToUtf8(bytes, 0, false);
  } else {
    // The installer's text ends at a zero byte, as does the conversion. A
    // script may be far longer than the console's line buffers.
    std::vector<wchar16> wide(bytes.size() + 1);
    if (AnsiToWide(bytes.c_str(), wide.data(), (int)wide.size())) *text = WideToUtf8((const char16_t*)wide.data());
    else *text = bytes;
  }
  size_t zero = text->find('\0');
  if (zero != std::string::npos) text->resize(zero);
  return true;
}
