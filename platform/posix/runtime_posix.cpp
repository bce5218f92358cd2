// Process services on POSIX. The last-error value is errno; formatting is
// vsnprintf held to the same 1024-byte ceiling as the Windows formatter;
// the string table is the English one of resources/messages.def, compiled
// in; and wide file names are always available, so the version is that of
// an NT system.
#include "platform/runtime.h"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

void PlatformExitProcess(int code) {
  fflush(nullptr);
  exit(code);
}

uint32_t PlatformGetLastError() { return (uint32_t)errno; }
void PlatformSetLastError(uint32_t value) { errno = (int)value; }

int PlatformFormatV(char* dst, int size, const char* format, va_list args) {
  int cap = size < 1024 ? size : 1024;
  if (cap <= 0) return 0;
  int length = vsnprintf(dst, (size_t)cap, format, args);
  if (length < 0) {
    dst[0] = 0;
    return 0;
  }
  return length < cap ? length : cap - 1;
}

struct StringEntry {
  int id;
  const char* text;
};

static const StringEntry kStringTable[] = {
#define VAK_MESSAGE(id, text) {id, text},
#include "resources/messages.def"
#undef VAK_MESSAGE
};

int PlatformLoadString(int id, char* dst, int size) {
  if (size <= 0) return 0;
  dst[0] = 0;
  for (const StringEntry& entry : kStringTable) {
    if (entry.id != id) continue;
    int length = 0;
    while (length < size - 1 && entry.text[length]) {
      dst[length] = entry.text[length];
      length++;
    }
    dst[length] = 0;
    return length;
  }
  return 0;
}

int NtMajorVersion() { return 6; }
