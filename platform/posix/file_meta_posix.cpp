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

#include "platform/posix/posix_paths.h"

namespace {

// A null time leaves that time as it is.
struct timespec TimespecOrOmit(const PlatformFileTime* t) {
  if (t) return PosixTimespec(*t);
  struct timespec ts;
  ts.tv_sec = 0;
  ts.tv_nsec = UTIME_OMIT;
  return ts;
}

}  // namespace

int PlatformCreateDir(const char* name, const wchar16* nameW) {
  char path[kNativePathBytes];
  if (!PosixNativeName(name, nameW, path)) return CreateDirFailed;
  if (mkdir(path, 0777) == 0) return CreateDirDone;
  return errno == ENOENT ? CreateDirNoParent : CreateDirFailed;
}

bool PlatformFullPathName(const char* name, char* out, int outSize) {
  char path[kNativePathBytes];
  if (!PosixNativeName(name, nullptr, path) || outSize < 1) return false;
  char full[2 * kNativePathBytes];
  if (path[0] == '/') {
    strcpy(full, path);
  } else {
    if (!getcwd(full, kNativePathBytes)) return false;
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
  char path[kNativePathBytes];
  if (!PosixNativeName(name, nameW, path)) return false;
  struct timespec ts[2] = {TimespecOrOmit(accessed), TimespecOrOmit(modified)};
  return utimensat(AT_FDCWD, path, ts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PlatformMoveFile(const char* from, const char* to) {
  char a[kNativePathBytes], b[kNativePathBytes];
  if (!PosixNativeName(from, nullptr, a) || !PosixNativeName(to, nullptr, b)) return false;
  struct stat st;
  if (lstat(b, &st) == 0) return false;
  return rename(a, b) == 0;
}

bool PlatformIsSymbolicLink(const char* name, const wchar16* nameW) {
  char path[kNativePathBytes];
  struct stat st;
  return PosixNativeName(name, nameW, path) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool PlatformHasSecurityDescriptors() { return false; }
bool PlatformHasDataStreams() { return false; }
bool PlatformEnablePrivileges() { return false; }

bool PlatformSetSecurity(const char* name, const wchar16* nameW, const uint8_t* descriptor,
                         uint32_t size, bool withSacl) {
  return false;
}
