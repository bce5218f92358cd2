// Platform layer: the process services of the program's runtime — ending
// the process, the system's last-error value, message formatting, the
// string table of the program's own module and the system version.
#pragma once
#include <stdarg.h>
#include <stdint.h>

[[noreturn]] void PlatformExitProcess(int code);

uint32_t PlatformGetLastError();
void PlatformSetLastError(uint32_t value);

// Formats into dst of `size` bytes (size >= 1) and returns the length
// written. The result is cut at min(size, 1024) - 1 characters, as the
// system formatter never writes more than 1024 bytes. The format language
// is the subset common to wvsprintfA and vsnprintf (see FormatStr).
int PlatformFormatV(char* dst, int size, const char* format, va_list args);

// Loads string `id` of the program's own string table into dst (at most
// size - 1 characters, always terminated); returns its length, 0 when
// there is no such string.
int PlatformLoadString(int id, char* dst, int size);

// 0 on the Windows 9x family, otherwise the major version of Windows NT.
// Computed once and cached. Elsewhere 6: wide file names are available.
int NtMajorVersion();
