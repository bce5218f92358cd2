// Platform layer: the system's code-page services.
//
// On Windows these are the system calls themselves; elsewhere they behave
// as a Western European Windows: ANSI is Windows-1252, OEM is code page 437,
// and there is no double-byte code page. Results follow the Windows calls
// they stand for, so the support layer above has one set of rules.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

// OEM -> ANSI and back over `length` bytes (terminators convert to
// themselves). src and dst may be the same buffer.
void PlatformOemToAnsi(const char* src, char* dst, uint32_t length);
void PlatformAnsiToOem(const char* src, char* dst, uint32_t length);
// The upper-case form of one ANSI character.
char PlatformUpperAnsiChar(char ch);

// MultiByteToWideChar / WideCharToMultiByte with the ANSI code page and no
// flags: srcLength counts the source including its terminator (-1: up to
// and including the terminator). Returns the number of units or bytes
// written, 0 on failure (including a destination that is too small).
int PlatformAnsiToWide(const char* src, int srcLength, wchar16* dst, int dstUnits);
int PlatformWideToAnsi(const wchar16* src, int srcLength, char* dst, int dstBytes);

// The ANSI code page's longest character in bytes, and its lead bytes.
int PlatformAnsiMaxCharSize();
bool PlatformIsLeadByte(uint8_t b);

// Locale comparison ignoring case (CompareStringA with the user's locale,
// NORM_IGNORECASE | SORT_STRINGSORT) of a[0..lengthA) and b[0..lengthB):
// 1 less, 2 equal, 3 greater, 0 on failure.
int PlatformCompareTextI(const char* a, int lengthA, const char* b, int lengthB);
