// Platform layer: the process services of the program's runtime — the
// system's last-error value, the string table of the program's own module
// and the system version. Ending the process and message formatting are
// services the runtime itself stands on: see support/system.h.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include "support/system.h"

uint32_t PlatformGetLastError();
void PlatformSetLastError(uint32_t value);

// Loads string `id` of the program's own string table into dst (at most
// size - 1 characters, always terminated); returns its length, 0 when
// there is no such string.
int PlatformLoadString(int id, char* dst, int size);

// 0 on the Windows 9x family, otherwise the major version of Windows NT.
// Computed once and cached. Elsewhere 6: wide file names are available.
int NtMajorVersion();
