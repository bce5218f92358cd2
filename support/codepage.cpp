// Code-page conversions and double-byte stepping over the platform's
// code-page services.
//
// DecodeUtf8 is our own: names stored as UTF-8 must decode the same on
// every system, and its rule for bad input is to stop, not to substitute,
// so a damaged name is cut at its last good character.
#include "support/codepage.h"
#include "support/strings.h"
#include "support/system.h"

// ---------------------------------------------------------------------------
// OEM and ANSI
// ---------------------------------------------------------------------------

void OemTextToAnsi(const char* src, char* dst) {
  PlatformOemToAnsi(src, dst, (uint32_t)StrLen(src) + 1);
}

void AnsiTextToOem(const char* src, char* dst) {
  PlatformAnsiToOem(src, dst, (uint32_t)StrLen(src) + 1);
}

// Shared by every message that shows an archived (OEM) name.
static char g_oemShared[1024];

const char* OemTextToAnsiShared(const char* src) {
  uint32_t length = 0;
  while (length < sizeof(g_oemShared) - 1 && src[length]) length++;
  PlatformOemToAnsi(src, g_oemShared, length);
  g_oemShared[length] = 0;
  return g_oemShared;
}

char UpperOemChar(char ch) {
  char c;
  PlatformOemToAnsi(&ch, &c, 1);
  c = PlatformUpperAnsiChar(c);
  PlatformAnsiToOem(&c, &c, 1);
  return c;
}

// ---------------------------------------------------------------------------
// ANSI and UTF-16
// ---------------------------------------------------------------------------

bool AnsiToWide(const char* src, wchar16* dst, int dstUnits) {
  return dstUnits > 0 && PlatformAnsiToWide(src, -1, dst, dstUnits) != 0;
}

bool WideToAnsi(const wchar16* src, char* dst, int dstBytes) {
  return dstBytes > 0 && PlatformWideToAnsi(src, -1, dst, dstBytes) != 0;
}

void WideToBytesLE(const wchar16* src, uint8_t* dst, int units) {
  for (int i = 0; i < units; i++) {
    wchar16 u = src[i];
    dst[2 * i] = (uint8_t)u;
    dst[2 * i + 1] = (uint8_t)(u >> 8);
    if (u == 0) break;
  }
}

void BytesLEToWide(const uint8_t* src, wchar16* dst, int units) {
  for (int i = 0; i < units; i++) {
    dst[i] = (wchar16)(src[2 * i] | src[2 * i + 1] << 8);
    if (dst[i] == 0) break;
  }
}

// ---------------------------------------------------------------------------
// UTF-8
//
// State: `in` is the next source byte, `out` the next destination unit and
// `room` the units still free, one having been set aside for the
// terminator at the start. Every way out of the loop writes the terminator
// at `out`.
// ---------------------------------------------------------------------------

static bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

void DecodeUtf8(const char* src, wchar16* dst, int dstUnits) {
  const uint8_t* in = (const uint8_t*)src;
  wchar16* out = dst;
  int room = dstUnits - 1;
  while (*in) {
    uint32_t b0 = *in++;
    uint32_t cp;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      if (!IsContinuation(in[0])) break;
      cp = (b0 & 0x1F) << 6 | (in[0] & 0x3Fu);
      in += 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      // The terminator is no continuation byte, so the tests stop at it.
      if (!IsContinuation(in[0]) || !IsContinuation(in[1])) break;
      cp = (b0 & 0x0F) << 12 | (in[0] & 0x3Fu) << 6 | (in[1] & 0x3Fu);
      in += 2;
    } else if ((b0 & 0xF8) == 0xF0) {
      if (!IsContinuation(in[0]) || !IsContinuation(in[1]) || !IsContinuation(in[2])) break;
      cp = (b0 & 0x07) << 18 | (in[0] & 0x3Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
      in += 3;
    } else {
      break;  // stray continuation byte, or 0xF8..0xFF
    }
    if (--room < 0) break;
    if (cp <= 0xFFFF) {
      *out++ = (wchar16)cp;
    } else {
      if (--room < 0 || cp > 0x10FFFF) break;
      *out++ = (wchar16)(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = (wchar16)(0xDC00 + (cp & 0x3FF));
    }
  }
  *out = 0;
}

// ---------------------------------------------------------------------------
// Double-byte code pages
// ---------------------------------------------------------------------------

LeadByteTable g_leadBytes;

void InitLeadByteTable() {
  g_leadBytes.multiByte = PlatformAnsiMaxCharSize() > 1;
  for (int b = 0; b < 256; b++) g_leadBytes.lead[b] = PlatformIsLeadByte((uint8_t)b);
}

void InstallLeadByteTable(const LeadByteTable& table) { g_leadBytes = table; }

const char* CharNextDbcs(const char* p) {
  return IsLeadByte(*p) && p[1] != 0 ? p + 2 : p + 1;
}

const char* StrChrDbcs(const char* s, int ch) {
  char c = (char)ch;
  for (; *s; s = CharNextDbcs(s))
    if (*s == c && !IsLeadByte(*s)) return s;
  return nullptr;
}

const char* StrRChrDbcs(const char* s, int ch) {
  char c = (char)ch;
  const char* found = nullptr;
  for (; *s; s = CharNextDbcs(s))
    if (*s == c && !IsLeadByte(*s)) found = s;
  return found;
}
