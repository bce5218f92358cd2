// Environment services on POSIX: getenv, with the expansion rule of
// ExpandEnvironmentStringsA rebuilt here (a set name between percent signs
// is replaced; an unset name is copied with both percent signs and the scan
// goes on after them; a lone percent sign is copied with the rest).
#include "platform/environment.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Appends count bytes to dst while there is room; returns false once full.
bool Put(char* dst, int32_t dstSize, int32_t* length, const char* src, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (*length >= dstSize - 1) return false;
    dst[(*length)++] = src[i];
  }
  return true;
}

}  // namespace

int32_t PlatformExpandEnvironment(const char* src, char* dst, int32_t dstSize) {
  int32_t length = 0;
  const char* p = src;
  while (*p) {
    if (*p != '%') {
      if (!Put(dst, dstSize, &length, p, 1)) break;
      p++;
      continue;
    }
    const char* close = strchr(p + 1, '%');
    if (!close) {
      Put(dst, dstSize, &length, p, strlen(p));
      break;
    }
    char name[1024];
    size_t nameLength = (size_t)(close - p - 1);
    const char* found = nullptr;
    if (nameLength > 0 && nameLength < sizeof(name)) {
      memcpy(name, p + 1, nameLength);
      name[nameLength] = 0;
      found = getenv(name);
    }
    bool room = found ? Put(dst, dstSize, &length, found, strlen(found))
                      : Put(dst, dstSize, &length, p, nameLength + 2);
    if (!room) break;
    p = close + 1;
  }
  dst[length] = 0;
  return length;
}

bool PlatformGetTempFolder(char* dst, int32_t dstSize) {
  const char* folder = getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  size_t length = strlen(folder);
  bool slash = folder[length - 1] == '/';
  if ((int32_t)(length + (slash ? 1 : 2)) > dstSize) return false;
  memcpy(dst, folder, length);
  if (!slash) dst[length++] = '/';
  dst[length] = 0;
  return true;
}
