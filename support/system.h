// The operating-system services the runtime stands on: the process heap,
// the code pages, the system's text formatter and the end of the process.
//
// They are declared here, at the bottom of the program, so that the runtime
// includes nothing above itself; each platform implements them
// (platform/win32 with the system calls, platform/posix as a Western
// European Windows would answer). Code above the runtime uses the runtime's
// own operations (support/memory.h, support/codepage.h, support/strings.h)
// rather than these.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include "support/text_types.h"

// ---------------------------------------------------------------------------
// Heap: null on failure, never a report.
// ---------------------------------------------------------------------------
void* PlatformHeapAlloc(size_t size);
// A block whose bytes all read as zero; fresh pages from the system are
// already zero, so large blocks cost no separate clearing pass.
void* PlatformHeapAllocZeroed(size_t size);
void* PlatformHeapRealloc(void* block, size_t size);
void PlatformHeapFree(void* block);

// ---------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------
// On Windows these are the system calls themselves; elsewhere they behave
// as a Western European Windows: ANSI is Windows-1252, OEM is code page 437,
// and there is no double-byte code page. Results follow the Windows calls
// they stand for, so the runtime above has one set of rules.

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

// ---------------------------------------------------------------------------
// Formatting and the end of the process
// ---------------------------------------------------------------------------

// Formats into dst of `size` bytes (size >= 1) and returns the length
// written. The result is cut at min(size, 1024) - 1 characters, as the
// system formatter never writes more than 1024 bytes. The format language
// is the subset common to wvsprintfA and vsnprintf (see FormatStr).
int PlatformFormatV(char* dst, int size, const char* format, va_list args);

[[noreturn]] void PlatformExitProcess(int code);
