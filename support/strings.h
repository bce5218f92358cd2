// String primitives of the program's own runtime, narrow and wide.
//
// Narrow strings are zero-terminated bytes (ANSI, or OEM for archived
// names); wide strings are zero-terminated UTF-16 units (`wchar16`). The
// comparisons answer "equal or not" except the case-insensitive ones, which
// order like the system's locale comparison. Lengths and counts are 32-bit.
// The searches take a const string and hand back a pointer into it; the
// non-const overloads only save callers a cast.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include "support/text_types.h"

// --- Narrow -------------------------------------------------------------

int StrLen(const char* s);
// Copies src with its terminator; returns the terminator written in dst.
char* StrCopy(char* dst, const char* src);
// Copies while fewer than n bytes were copied, stopping after the
// terminator. When n bytes were copied without meeting it, dst is left
// unterminated. Returns dst.
char* StrCopyN(char* dst, const char* src, int n);
// StrCopy at the end of dst; returns dst.
char* StrAppend(char* dst, const char* src);

// First/last byte ch before the terminator, or null (ch 0 gives null).
const char* StrChr(const char* s, int ch);
const char* StrRChr(const char* s, int ch);
// First byte of s that is one of the bytes of set, or null.
const char* StrPBrk(const char* s, const char* set);
inline char* StrChr(char* s, int ch) { return (char*)StrChr((const char*)s, ch); }
inline char* StrRChr(char* s, int ch) { return (char*)StrRChr((const char*)s, ch); }
inline char* StrPBrk(char* s, const char* set) { return (char*)StrPBrk((const char*)s, set); }

// 0 when equal byte for byte, -1 otherwise: no ordering.
int StrCmp(const char* a, const char* b);
// As StrCmp over at most n bytes.
int StrCmpN(const char* a, const char* b, int n);
// Locale comparison ignoring case: -1 less, 0 equal, +1 greater, -2 when
// the system comparison failed. Callers treat any nonzero as different.
int StrCmpI(const char* a, const char* b);
// As StrCmpI over at most n bytes of each string.
int StrCmpNI(const char* a, const char* b, int n);

// Formats into dst, which must hold 1024 bytes: the result is cut at 1023
// characters. Returns the length of the result. The format language is the
// common subset of the system formatter: %s %c %d %u %x %X with flags,
// width and precision, and %%. (No floating point, no 64-bit or wide
// arguments: they are not formatted alike on every platform.)
int FormatStr(char* dst, const char* format, ...);
// As FormatStr into a buffer of `size` bytes (cut at min(size, 1024) - 1).
int FormatStrN(char* dst, int size, const char* format, ...);
int FormatStrV(char* dst, int size, const char* format, va_list args);

inline bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }
// Value of the leading decimal digits; 0 when s does not begin with one.
// No sign, no overflow check (the value wraps).
uint32_t ParseUInt(const char* s);

// --- Wide ---------------------------------------------------------------
// Same rules as the narrow ones, in 16-bit units.

int WStrLen(const wchar16* s);
wchar16* WStrCopy(wchar16* dst, const wchar16* src);
// Copies at least one unit; stops after the terminator or after n units and
// adds no terminator when cut. Returns dst.
wchar16* WStrCopyN(wchar16* dst, const wchar16* src, int n);
wchar16* WStrAppend(wchar16* dst, const wchar16* src);
const wchar16* WStrChr(const wchar16* s, int ch);
const wchar16* WStrRChr(const wchar16* s, int ch);
const wchar16* WStrPBrk(const wchar16* s, const wchar16* set);
inline wchar16* WStrChr(wchar16* s, int ch) { return (wchar16*)WStrChr((const wchar16*)s, ch); }
inline wchar16* WStrRChr(wchar16* s, int ch) { return (wchar16*)WStrRChr((const wchar16*)s, ch); }
inline wchar16* WStrPBrk(wchar16* s, const wchar16* set) {
  return (wchar16*)WStrPBrk((const wchar16*)s, set);
}
uint32_t ParseUIntW(const wchar16* s);

// An absent wide string stands for an empty one wherever one is handed on.
extern const wchar16 kEmptyWide[1];
inline const wchar16* WideOrEmpty(const wchar16* s) { return s ? s : kEmptyWide; }
