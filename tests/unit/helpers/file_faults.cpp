// FileFaults: see file_faults.h.
#include "file_faults.h"

#include "platform/files.h"

// The one installed FileFaults that every Fault* wrapper reads through; the constructor sets it
// and the destructor clears it, so the wrappers dereference it only while an instance is
// installed.
static FileFaults* g_active = nullptr;

// The caller has already incremented count, so it is 1-based, and a 0 switches either test off.
// For example, with at=2 and from=0 only call 2 fails; with at=0 and from=3, calls 3, 4, 5 and on
// all fail.
static bool Hit(int count, int at, int from) {
  return (at && count == at) || (from && count >= from);
}

static PlatformFile FaultOpen(const char* name, const wchar16* nameW, int mode, bool shareWrite,
                              bool sequential, int* error) {
  FileFaults* f = g_active;
  if (Hit(++f->opens, f->failOpenAt, 0)) {
    *error = OpenOtherError;
    return kInvalidFile;
  }
  return kNativeFileApi.open(name, nameW, mode, shareWrite, sequential, error);
}

static bool FaultClose(PlatformFile file) {
  FileFaults* f = g_active;
  bool ok = kNativeFileApi.close(file);  // the handle is released either way
  // The counter advances on every close, including closes the real layer failed, and a chosen
  // failure overrides a real success.
  return Hit(++f->closes, f->failCloseAt, 0) ? false : ok;
}

static int32_t FaultRead(PlatformFile file, void* buffer, int32_t count) {
  FileFaults* f = g_active;
  if (Hit(++f->reads, f->failReadAt, f->failReadFrom)) return -1;
  // This check runs after the read counter was incremented, so a read refused for its size still
  // counts as a read.
  if (f->maxReadSize && count > f->maxReadSize) return -1;
  return kNativeFileApi.read(file, buffer, count);
}

static bool FaultWrite(PlatformFile file, const void* buffer, int32_t count, int32_t* written) {
  FileFaults* f = g_active;
  if (Hit(++f->writes, f->failWriteAt, f->failWriteFrom)) {
    *written = 0;
    // For example, with partialWrite 10 and count 4, the real write stores 4 bytes and the call
    // still returns false; `written` then holds what the real write reported, and stays 0 when
    // partialWrite is 0.
    int32_t part = f->partialWrite < count ? f->partialWrite : count;
    if (part > 0) kNativeFileApi.write(file, buffer, part, written);
    return false;
  }
  return kNativeFileApi.write(file, buffer, count, written);
}

static bool FaultSeek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  FileFaults* f = g_active;
  if (Hit(++f->seeks, 0, f->failSeekFrom)) return false;
  return kNativeFileApi.seek(file, offset, method, position);
}

static int FaultFileType(PlatformFile file) {
  FileFaults* f = g_active;
  return f->fileType >= 0 ? f->fileType : kNativeFileApi.fileType(file);
}

static bool FaultDelete(const char* name, const wchar16* nameW) {
  g_active->deletes++;
  return kNativeFileApi.deletePath(name, nameW);
}

FileFaults::FileFaults() {
  g_active = this;
  // Starting from a copy of the native table keeps every entry that is not replaced below pointing
  // at the real functions.
  g_fileApi = kNativeFileApi;
  g_fileApi.open = FaultOpen;
  g_fileApi.close = FaultClose;
  g_fileApi.read = FaultRead;
  g_fileApi.write = FaultWrite;
  g_fileApi.seek = FaultSeek;
  g_fileApi.fileType = FaultFileType;
  g_fileApi.deletePath = FaultDelete;
}

FileFaults::~FileFaults() {
  g_fileApi = kNativeFileApi;
  g_active = nullptr;
}
