// POSIX implementation of the file layer (platform/files.h).
//
// The program names files with '\' separators and in two encodings; here a
// wide name, when given and not empty, is converted to UTF-8 and otherwise
// the narrow bytes are taken as they are, and '\' becomes '/'. Windows
// attributes are mapped onto the permission bits as far as they can be
// (read-only clears the write bits); the rest is accepted and dropped.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/posix_paths.h"

namespace {

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

PlatformFile PosixOpen(const char* name, const wchar16* nameW, int mode, bool shareWrite,
                       bool sequential, int* error) {
  char path[kNativePathBytes];
  *error = OpenOtherError;
  if (!PosixNativeName(name, nameW, path)) return kInvalidFile;
  int flags = O_CLOEXEC;
  if (mode == OpenReadExisting) flags |= O_RDONLY;
  else if (mode == OpenUpdateExisting) flags |= O_RDWR;
  else if (mode == OpenCreateNew) flags |= O_RDWR | O_CREAT | O_EXCL;  // a link too: EEXIST
  else flags |= O_RDWR | O_CREAT | O_TRUNC;
  int fd = open(path, flags, 0666);
  if (fd < 0) {
    if (errno == ENOENT) *error = OpenNotFound;
    if (errno == EEXIST) *error = OpenExists;
    return kInvalidFile;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // folders are not files here
    close(fd);
    return kInvalidFile;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  if (sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *error = OpenOk;
  return (PlatformFile)fd;
}

bool PosixClose(PlatformFile file) { return close((int)file) == 0; }

int32_t PosixRead(PlatformFile file, void* buffer, int32_t count) {
  if (count < 0) return -1;
  for (;;) {
    ssize_t n = read((int)file, buffer, (size_t)count);
    if (n >= 0) return (int32_t)n;
    if (errno != EINTR) return -1;
  }
}

bool PosixWrite(PlatformFile file, const void* buffer, int32_t count, int32_t* written) {
  *written = 0;
  const char* p = (const char*)buffer;
  while (*written < count) {
    ssize_t n = write((int)file, p + *written, (size_t)(count - *written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    *written += (int32_t)n;
  }
  return true;
}

bool PosixSeek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  int whence = method == SeekBegin ? SEEK_SET : method == SeekCurrent ? SEEK_CUR : SEEK_END;
  off_t r = lseek((int)file, (off_t)offset, whence);
  if (r < 0) return false;
  *position = (int64_t)r;
  return true;
}

bool PosixTruncate(PlatformFile file) {
  off_t pos = lseek((int)file, 0, SEEK_CUR);
  return pos >= 0 && ftruncate((int)file, pos) == 0;
}

int PosixFileType(PlatformFile file) {
  struct stat st;
  if (fstat((int)file, &st) != 0) return FileTypeUnknown;
  if (S_ISCHR(st.st_mode)) return FileTypeChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileTypePipe;
  return FileTypeDisk;
}

bool PosixSetTimes(PlatformFile file, const PlatformFileTime* created,
                   const PlatformFileTime* accessed, const PlatformFileTime* modified) {
  (void)created;  // no settable creation time here
  struct timespec ts[2];
  ts[0].tv_sec = 0; ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = 0; ts[1].tv_nsec = UTIME_OMIT;
  if (accessed) ts[0] = PosixTimespec(*accessed);
  if (modified) ts[1] = PosixTimespec(*modified);
  return futimens((int)file, ts) == 0;
}

bool PosixDeletePath(const char* name, const wchar16* nameW) {
  char path[kNativePathBytes];
  return PosixNativeName(name, nameW, path) && unlink(path) == 0;
}

bool PosixSetAttributes(const char* name, const wchar16* nameW, uint32_t attributes) {
  char path[kNativePathBytes];
  struct stat st;
  if (!PosixNativeName(name, nameW, path) || stat(path, &st) != 0) return false;
  // A folder keeps its permissions: on Windows a read-only folder still
  // takes new files (the bit only marks folders the shell customises),
  // which here only write permission allows.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t m = st.st_mode & 07777;
  if (attributes & 0x01) m &= ~(mode_t)0222;
  else m |= S_IWUSR;
  return chmod(path, m) == 0;
}

uint32_t PosixGetAttributes(const char* name, const wchar16* nameW) {
  char path[kNativePathBytes];
  struct stat st;
  if (!PosixNativeName(name, nameW, path) || stat(path, &st) != 0) return 0xFFFFFFFFu;
  uint32_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  return a;
}

}  // namespace

// Both tables start with the same entries; written out twice so that both
// are constant-initialised, ready before any static constructor runs.
#define NATIVE_FILE_API { \
      PosixOpen,     PosixClose,      PosixRead,          PosixWrite, \
      PosixSeek,     PosixTruncate,   PosixFileType,      PosixSetTimes, \
      PosixDeletePath, PosixSetAttributes, PosixGetAttributes, \
  }
const PlatformFileApi kNativeFileApi = NATIVE_FILE_API;
PlatformFileApi g_fileApi = NATIVE_FILE_API;

// ---------------------------------------------------------------------------
// Time zones
// ---------------------------------------------------------------------------

// Offset of local time from UTC, in seconds, at the given UTC second.
static int64_t LocalOffsetAt(int64_t unixSeconds) {
  time_t t = (time_t)unixSeconds;
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  return (int64_t)local.tm_gmtoff;
}

PlatformFileTime PlatformUtcToLocal(PlatformFileTime utc) {
  int64_t sec = (utc - kUnixEpochFileTime) / 10000000;
  return utc + LocalOffsetAt(sec) * 10000000;
}

PlatformFileTime PlatformLocalToUtc(PlatformFileTime local) {
  // The offset at the local reading taken as UTC, then corrected once: this
  // is right everywhere except inside the hour a clock change skips.
  int64_t sec = (local - kUnixEpochFileTime) / 10000000;
  int64_t off = LocalOffsetAt(sec);
  off = LocalOffsetAt(sec - off);
  return local - off * 10000000;
}

PlatformFileTime PlatformNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return PosixFileTime(ts);
}
