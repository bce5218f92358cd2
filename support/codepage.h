// Conversions between the OEM code page (names as stored in archives), the
// ANSI code page (every narrow string the program handles), UTF-16 and
// UTF-8, and the stepping through narrow strings of a double-byte ANSI
// code page.
//
// The code-page services themselves belong to the system (platform/
// codepage.h); this layer fixes the calling rules: whole zero-terminated
// strings, conversions that report success as a flag and never show a
// message. The lead-byte table is filled once at start-up and read-only
// afterwards, so every path routine can ask it cheaply.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

// Whole zero-terminated strings; src and dst may be the same buffer.
void OemTextToAnsi(const char* src, char* dst);
void AnsiTextToOem(const char* src, char* dst);
// Converts into one process-wide 1024-byte buffer and returns it; the next
// call overwrites it. A longer source is cut at 1023 bytes.
const char* OemTextToAnsiShared(const char* src);
// The upper-case form of one OEM character, through the ANSI code page.
char UpperOemChar(char ch);

// ANSI <-> UTF-16 of a whole string with its terminator, into a
// destination of the given capacity. False when the system conversion
// fails, including a source that does not fit.
bool AnsiToWide(const char* src, wchar16* dst, int dstUnits);
bool WideToAnsi(const wchar16* src, char* dst, int dstBytes);

// UTF-16 to little-endian bytes (low byte first), up to and including the
// terminator unit, at most `units` units; and back, stopping after a zero
// unit or after `units` units.
void WideToBytesLE(const wchar16* src, uint8_t* dst, int units);
void BytesLEToWide(const uint8_t* src, wchar16* dst, int units);

// UTF-8 to UTF-16 into dstUnits units including the terminator (dstUnits
// must be at least 1). Never fails: an invalid or truncated sequence, or a
// full destination, ends the result at the last good character.
void DecodeUtf8(const char* src, wchar16* dst, int dstUnits);

// --- Double-byte code pages ---------------------------------------------

struct LeadByteTable {
  uint8_t lead[256];  // lead[b] != 0: b starts a two-byte character
  uint8_t multiByte;  // the ANSI code page has characters of two bytes
};
extern LeadByteTable g_leadBytes;

// Fills g_leadBytes from the system's ANSI code page (program start).
void InitLeadByteTable();
// Installs another table: how tests exercise the double-byte paths on a
// system whose code page has none.
void InstallLeadByteTable(const LeadByteTable& table);

inline bool IsLeadByte(char ch) { return g_leadBytes.lead[(uint8_t)ch] != 0; }

// Next character: p + 2 after a lead byte, else p + 1. A lead byte followed
// by the terminator steps one byte, so the terminator is always seen.
const char* CharNextDbcs(const char* p);
inline char* CharNextDbcs(char* p) { return (char*)CharNextDbcs((const char*)p); }
// First/last single-byte character equal to ch; the trail byte of a
// two-byte character never matches. Null when there is none.
const char* StrChrDbcs(const char* s, int ch);
const char* StrRChrDbcs(const char* s, int ch);
inline char* StrChrDbcs(char* s, int ch) { return (char*)StrChrDbcs((const char*)s, ch); }
inline char* StrRChrDbcs(char* s, int ch) { return (char*)StrRChrDbcs((const char*)s, ch); }
