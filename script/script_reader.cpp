// Script reader: lines, values, value parts, text blocks, escapes and the
// keyword table of the installer script.
//
// Everything here is a pure function over caller-owned buffers except the
// environment expansion of a value (the platform's ExpandEnvironmentStrings
// rule) and the heap block of ReadScriptBlock. Bounds are enforced at the
// point where a character is stored; callers rely on that, since a script
// is text from the archive and may be of any length or shape.
#include "script/script_reader.h"

#include "io/error_reporter.h"
#include "platform/environment.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"

// ---------------------------------------------------------------------------
// Lines
//
// A line ends at LF, at CR (which also swallows the one character after it,
// the LF of a CR LF pair) or at the end of the text. The first '=' of a
// line splits name from value when the caller wants a value; the value is
// expanded after the whole line is known. A line that fills the buffer is
// cut there and the cursor stays on its next character, so the rest of a
// long line becomes a line of its own rather than being lost or overrun.
// ---------------------------------------------------------------------------

const char* ReadScriptLine(const char* cursor, char* line, char* value, int32_t capacity,
                           ScriptLineFlags* flags) {
  flags->lineCut = false;
  flags->hasValue = false;
  if (!cursor || *cursor == 0) return nullptr;

  int32_t stored = 0;
  int32_t valueStart = 0;
  const char* p = cursor;
  while (*p) {
    char ch = *p;
    if (ch == '\r') {
      p++;
      if (*p) p++;
      break;
    }
    if (ch == '\n') {
      p++;
      break;
    }
    p++;
    if (ch == '=' && value && !flags->hasValue) {
      valueStart = stored;
      flags->hasValue = true;
      continue;
    }
    line[stored++] = ch;
    if (stored >= capacity - 1) {
      flags->lineCut = true;
      break;
    }
  }
  line[stored] = 0;

  if (value) {
    value[0] = 0;
    if (flags->hasValue) {
      // The expansion goes straight into the value buffer: the platform
      // cuts it at capacity - 1 characters and terminates it.
      PlatformExpandEnvironment(line + valueStart, value, capacity);
      line[valueStart] = 0;
    }
  }
  return p;
}

// ---------------------------------------------------------------------------
// Value parts
//
// A value is split at commas outside double quotes. A quote opens a quoted
// stretch only when another quote follows somewhere, so an unbalanced quote
// is an ordinary character. Two quotes in a row stand for one quote, except
// that a part consisting of exactly two quotes is an empty quoted string.
// Spaces and tabs after a comma are dropped; no other space is.
// ---------------------------------------------------------------------------

const char* SplitValuePart(const char* source, char* part) {
  if (!source || *source == 0) {
    part[0] = 0;
    return nullptr;
  }
  const int32_t limit = kScriptLineSize - 1;
  int32_t stored = 0;
  bool inQuotes = false;
  const char* p = source;
  while (*p) {
    char ch = *p;
    if (ch == '"') {
      if (p[1] == '"') {
        bool emptyQuoted = !inQuotes && p == source && (p[2] == ',' || p[2] == 0);
        if (!emptyQuoted) {
          if (stored < limit) part[stored++] = '"';
          p += 2;
          continue;
        }
      }
      if (inQuotes) {
        inQuotes = false;
        p++;
        continue;
      }
      if (StrChr(p + 1, '"')) {
        inQuotes = true;
        p++;
        continue;
      }
      if (stored < limit) part[stored++] = ch;
      p++;
      continue;
    }
    if (ch == ',' && !inQuotes) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      part[stored] = 0;
      return p;
    }
    if (stored < limit) part[stored++] = ch;
    p++;
  }
  part[stored] = 0;
  return p;
}

// ---------------------------------------------------------------------------
// Text blocks
//
// A block is read line by line without values (so '=' is text and nothing
// is expanded). A leading "{" line is skipped while the block is still
// empty; a "}" line ends it. Each whole line is stored with its trailing
// spaces removed and CR LF appended; a piece cut at the line limit is
// stored without a break so it joins its continuation. The text never grows
// past kScriptBlockTextLimit characters plus the final CR LF, which with the
// terminator fits the kScriptBlockSize buffer exactly.
// ---------------------------------------------------------------------------

char* ReadScriptBlock(const char* cursor) {
  char* text = (char*)MemAlloc(kScriptBlockSize);
  if (!text) {
    OutOfMemory();
    return nullptr;
  }
  int32_t length = 0;
  char line[kScriptLineSize];
  ScriptLineFlags flags;
  const char* p = cursor;
  while ((p = ReadScriptLine(p, line, nullptr, kScriptLineSize, &flags)) != nullptr) {
    if (line[0] == '{' && length == 0) continue;
    if (line[0] == '}') break;
    int32_t lineLength = StrLen(line);
    int32_t counted = length;
    if (counted >= 2 && text[counted - 2] == '\r' && text[counted - 1] == '\n') counted -= 2;
    if (counted + lineLength > kScriptBlockTextLimit) break;
    MemCopy(text + length, line, (size_t)lineLength);
    length += lineLength;
    if (!flags.lineCut) {
      while (length > 0 && text[length - 1] == ' ') length--;
      text[length++] = '\r';
      text[length++] = '\n';
    }
  }
  text[length] = 0;
  return text;
}

// ---------------------------------------------------------------------------
// Small text helpers
// ---------------------------------------------------------------------------

void UnescapeText(char* text) {
  char* out = text;
  const char* in = text;
  while (*in) {
    if (in[0] == '\\' && in[1] == '\\') {
      *out++ = '\\';
      in += 2;
    } else if (in[0] == '\\' && in[1] == 'n') {
      *out++ = '\n';
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

void AddEndSlash(char* path, int32_t size) {
  // The last character is found by stepping, so the trail byte of a
  // double-byte character that happens to be 0x5C is not taken for '\'.
  const char* last = nullptr;
  const char* p = path;
  while (*p) {
    last = p;
    p = CharNextDbcs(p);
  }
  if (last && *last == '\\' && last + 1 == p) return;
  int32_t length = (int32_t)(p - path);
  if (length + 1 >= size) return;
  path[length] = '\\';
  path[length + 1] = 0;
}

// ---------------------------------------------------------------------------
// Keywords
// ---------------------------------------------------------------------------

static const char* const kKeywordNames[kScriptKeywordCount] = {
    "Delete",   "Text",     "Title",   "Path",     "Silent",   "Overwrite", "Setup",
    "TempMode", "License",  "Presetup", "ExtSign", "Shortcut", "SavePath",
};

int FindScriptKeyword(const char* name) {
  for (int i = 0; i < kScriptKeywordCount; i++)
    if (StrCmpI(name, kKeywordNames[i]) == 0) return i;
  return KeywordNone;
}
