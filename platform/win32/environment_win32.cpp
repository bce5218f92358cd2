// Environment services on Windows: the system calls themselves. The one
// addition is the cut of an expansion that does not fit: the system then
// only reports the size it needs, so the expansion is repeated into a heap
// block of that size and its beginning is copied.
#include "platform/environment.h"

#include <windows.h>

#include "support/system.h"

int32_t PlatformExpandEnvironment(const char* src, char* dst, int32_t dstSize) {
  DWORD needed = ExpandEnvironmentStringsA(src, dst, (DWORD)dstSize);
  if (needed != 0 && needed <= (DWORD)dstSize) {
    dst[dstSize - 1] = 0;
    return lstrlenA(dst);
  }
  dst[0] = 0;
  if (needed == 0) return 0;
  char* whole = (char*)PlatformHeapAlloc(needed);
  if (!whole) return 0;
  int32_t length = 0;
  if (ExpandEnvironmentStringsA(src, whole, needed) != 0) {
    while (length < dstSize - 1 && whole[length]) {
      dst[length] = whole[length];
      length++;
    }
  }
  dst[length] = 0;
  PlatformHeapFree(whole);
  return length;
}

bool PlatformGetTempFolder(char* dst, int32_t dstSize) {
  DWORD length = GetTempPathA((DWORD)dstSize, dst);
  if (length == 0 || length >= (DWORD)dstSize) {
    dst[0] = 0;
    return false;
  }
  return true;
}
