// Folders, full paths, path times, renaming and links on POSIX
// (platform/file_meta.h). Names follow platform/files.h: a wide name is
// written in UTF-8, a narrow one taken as its bytes, '\' becomes '/'.
// There are no security descriptors or alternate data streams here; the
// extraction skips those service blocks.
#include "platform/file_meta.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kNativeBytes = 4 * 1024;
const int64_t kUnixEpoch = 116444736000000000LL;

bool ToNative(const char* name, const wchar16* nameW, char* out) {
  int o = 0;
  if (nameW && nameW[0]) {
    for (int i = 0; nameW[i]; i++) {
      uint32_t c = nameW[i];
      if (c >= 0xD800 && c < 0xDC00 && nameW[i + 1] >= 0xDC00 && nameW[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (nameW[i + 1] - 0xDC00);
        i++;
      }
      if (o + 5 >= kNativeBytes) return false;
      if (c == '\\') c = '/';
      if (c < 0x80) {
        out[o++] = (char)c;
      } else if (c < 0x800) {
        out[o++] = (char)(0xC0 | (c >> 6));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out[o++] = (char)(0xE0 | (c >> 12));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else {
        out[o++] = (char)(0xF0 | (c >> 18));
        out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      }
    }
  } else {
    if (!name) return false;
    for (int i = 0; name[i]; i++) {
      if (o + 1 >= kNativeBytes) return false;
      out[o++] = name[i] == '\\' ? '/' : name[i];
    }
  }
  out[o] = 0;
  return o > 0;
}

struct timespec ToTimespec(const PlatformFileTime* t) {
  struct timespec ts;
  if (!t) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  int64_t u = *t - kUnixEpoch;
  int64_t sec = u / 10000000, rem = u % 10000000;
  if (rem < 0) {
    rem += 10000000;
    sec--;
  }
  ts.tv_sec = (time_t)sec;
  ts.tv_nsec = (long)(rem * 100);
  return ts;
}

}  // namespace

int PlatformCreateDir(const char* name, const wchar16* nameW) {
  char path[kNativeBytes];
  if (!ToNative(name, nameW, path)) return CreateDirFailed;
  if (mkdir(path, 0777) == 0) return CreateDirDone;
  return errno == ENOENT ? CreateDirNoParent : CreateDirFailed;
}

bool PlatformFullPathName(const char* name, char* out, int outSize) {
  char path[kNativeBytes];
  if (!ToNative(name, nullptr, path) || outSize < 1) return false;
  char full[2 * kNativeBytes];
  if (path[0] == '/') {
    strcpy(full, path);
  } else {
    if (!getcwd(full, kNativeBytes)) return false;
    size_t n = strlen(full);
    if (n == 0 || full[n - 1] != '/') strcat(full, "/");
    strcat(full, path);
  }
  if ((int)strlen(full) >= outSize) return false;
  strcpy(out, full);
  return true;
}

bool PlatformSetPathTimes(const char* name, const wchar16* nameW, const PlatformFileTime* created,
                          const PlatformFileTime* accessed, const PlatformFileTime* modified) {
  (void)created;  // no settable creation time here
  char path[kNativeBytes];
  if (!ToNative(name, nameW, path)) return false;
  struct timespec ts[2] = {ToTimespec(accessed), ToTimespec(modified)};
  return utimensat(AT_FDCWD, path, ts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PlatformMoveFile(const char* from, const char* to) {
  char a[kNativeBytes], b[kNativeBytes];
  if (!ToNative(from, nullptr, a) || !ToNative(to, nullptr, b)) return false;
  struct stat st;
  if (lstat(b, &st) == 0) return false;
  return rename(a, b) == 0;
}

bool PlatformIsSymbolicLink(const char* name, const wchar16* nameW) {
  char path[kNativeBytes];
  struct stat st;
  return ToNative(name, nameW, path) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool PlatformHasSecurityDescriptors() { return false; }
bool PlatformHasDataStreams() { return false; }
bool PlatformEnablePrivileges() { return false; }

bool PlatformSetSecurity(const char* name, const wchar16* nameW, const uint8_t* descriptor,
                         uint32_t size, bool withSacl) {
  return false;
}
