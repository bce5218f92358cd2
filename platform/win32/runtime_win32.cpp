// Process services of Windows. wvsprintfA writes at most 1024 bytes and
// takes no destination size, so every text is formatted into a local
// buffer and cut to the caller's size and to 1023 characters. Strings come from the string table of the program's own
// module (the executable, not a DLL).
#include "platform/runtime.h"
#include <windows.h>

void PlatformExitProcess(int code) { ExitProcess((UINT)code); }

uint32_t PlatformGetLastError() { return GetLastError(); }
void PlatformSetLastError(uint32_t value) { SetLastError(value); }

int PlatformFormatV(char* dst, int size, const char* format, va_list args) {
  if (size <= 0) return 0;
  // Some implementations fill all 1024 bytes without a terminator when the
  // text is longer, so format with room to spare and cut here.
  char buffer[1040];
  int length = wvsprintfA(buffer, format, args);
  if (length < 0) length = 0;
  int limit = (size < 1024 ? size : 1024) - 1;
  if (length > limit) length = limit;
  for (int i = 0; i < length; i++) dst[i] = buffer[i];
  dst[length] = 0;
  return length;
}

int PlatformLoadString(int id, char* dst, int size) {
  if (size <= 0) return 0;
  dst[0] = 0;
  int length = LoadStringA(GetModuleHandleA(nullptr), (UINT)id, dst, size);
  if (length <= 0) {
    dst[0] = 0;
    return 0;
  }
  return length;
}

int NtMajorVersion() {
  static int cached = -1;
  if (cached < 0) {
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT)
      cached = (int)info.dwMajorVersion;
    else
      cached = 0;
  }
  return cached;
}
