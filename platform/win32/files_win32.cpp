// Win32 implementation of the file layer (platform/files.h).
//
// The wide (W) functions are used when the system belongs to the NT family
// and a non-empty wide name is given; the Windows 9x family has only the
// narrow (A) ones. Positions are 64-bit through SetFilePointer with its high
// half, which every version of the system has.
#include "platform/files.h"
#include "platform/runtime.h"

#include <windows.h>

namespace {

// Wide calls are used only when NtMajorVersion reports an NT system (non-zero) and the wide name
// is non-null and non-empty; otherwise the narrow name goes to the A function.
bool UseWide(const wchar16* nameW) {
  return NtMajorVersion() != 0 && nameW && nameW[0];
}

const wchar_t* W(const wchar16* s) { return (const wchar_t*)s; }

// OpenReadExisting opens read-only and every other mode adds write access. OpenCreateAlways
// creates or truncates, OpenCreateNew fails on an existing file, and any other mode needs the file
// to exist. *error is set on every path.
PlatformFile WinOpen(const char* name, const wchar16* nameW, int mode, bool shareWrite,
                     bool sequential, int* error) {
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  DWORD flags = sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0;
  if (mode != OpenReadExisting) access |= GENERIC_WRITE;
  if (shareWrite) share |= FILE_SHARE_WRITE;
  if (mode == OpenCreateAlways) disposition = CREATE_ALWAYS;
  if (mode == OpenCreateNew) disposition = CREATE_NEW;
  HANDLE h = UseWide(nameW)
                 ? CreateFileW(W(nameW), access, share, NULL, disposition, flags, NULL)
                 : CreateFileA(name, access, share, NULL, disposition, flags, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    // Only not-found and already-exists get codes of their own; a missing folder or a sharing
    // violation comes back as OpenOtherError.
    DWORD last = GetLastError();
    *error = last == ERROR_FILE_NOT_FOUND                                 ? OpenNotFound
             : last == ERROR_FILE_EXISTS || last == ERROR_ALREADY_EXISTS ? OpenExists
                                                                          : OpenOtherError;
    return kInvalidFile;
  }
  *error = OpenOk;
  return (PlatformFile)h;
}

bool WinClose(PlatformFile file) { return CloseHandle((HANDLE)file) != 0; }

// Returns the bytes read, 0 at end of file, or -1; a negative count is rejected before the DWORD
// cast would turn it into a huge size.
int32_t WinRead(PlatformFile file, void* buffer, int32_t count) {
  DWORD done = 0;
  if (count < 0 || !ReadFile((HANDLE)file, buffer, (DWORD)count, &done, NULL)) return -1;
  return (int32_t)done;
}

// *written gets the count actually written even on failure, but the result is true only when all
// count bytes went out, so a short write reports false with its partial count.
bool WinWrite(PlatformFile file, const void* buffer, int32_t count, int32_t* written) {
  DWORD done = 0;
  BOOL ok = WriteFile((HANDLE)file, buffer, (DWORD)count, &done, NULL);
  *written = (int32_t)done;
  return ok && done == (DWORD)count;
}

// The offset is split into a signed high half and a low half: -1 with SeekEnd gives high -1 and
// low 0xFFFFFFFF, one byte before the end.
bool WinSeek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  LONG high = (LONG)(offset >> 32);
  DWORD how = method == SeekBegin ? FILE_BEGIN : method == SeekCurrent ? FILE_CURRENT : FILE_END;
  // SetFilePointer returns 0xFFFFFFFF both on failure and as a real low half (position
  // 0x1FFFFFFFF), so the last error is cleared first and only a non-zero one marks failure.
  SetLastError(0);
  DWORD low = SetFilePointer((HANDLE)file, (LONG)(uint32_t)offset, &high, how);
  if (low == 0xFFFFFFFFu && GetLastError() != NO_ERROR) return false;
  *position = ((int64_t)high << 32) | low;
  return true;
}

// Cuts the file at the current position, so the caller seeks to the wanted length first.
bool WinTruncate(PlatformFile file) { return SetEndOfFile((HANDLE)file) != 0; }

int WinFileType(PlatformFile file) {
  switch (GetFileType((HANDLE)file)) {
    case FILE_TYPE_DISK: return FileTypeDisk;
    case FILE_TYPE_CHAR: return FileTypeChar;
    case FILE_TYPE_PIPE: return FileTypePipe;
    default: return FileTypeUnknown;
  }
}

// Example: 0x0000000200000003 gives dwHighDateTime 2 and dwLowDateTime 3.
void ToFiletime(PlatformFileTime t, FILETIME* ft) {
  ft->dwLowDateTime = (DWORD)(uint64_t)t;
  ft->dwHighDateTime = (DWORD)((uint64_t)t >> 32);
}

// A null pointer passes NULL to SetFileTime, which leaves that time unchanged; c, a and m are
// filled and read only when their pointer is set.
bool WinSetTimes(PlatformFile file, const PlatformFileTime* created,
                 const PlatformFileTime* accessed, const PlatformFileTime* modified) {
  FILETIME c, a, m;
  if (created) ToFiletime(*created, &c);
  if (accessed) ToFiletime(*accessed, &a);
  if (modified) ToFiletime(*modified, &m);
  return SetFileTime((HANDLE)file, created ? &c : NULL, accessed ? &a : NULL,
                     modified ? &m : NULL) != 0;
}

bool WinDeletePath(const char* name, const wchar16* nameW) {
  return (UseWide(nameW) ? DeleteFileW(W(nameW)) : DeleteFileA(name)) != 0;
}

bool WinSetAttributes(const char* name, const wchar16* nameW, uint32_t attributes) {
  return (UseWide(nameW) ? SetFileAttributesW(W(nameW), attributes)
                         : SetFileAttributesA(name, attributes)) != 0;
}

uint32_t WinGetAttributes(const char* name, const wchar16* nameW) {
  return UseWide(nameW) ? GetFileAttributesW(W(nameW)) : GetFileAttributesA(name);
}

}  // namespace

// Both tables start with the same entries; written out twice so that both
// are constant-initialised, ready before any static constructor runs.
#define NATIVE_FILE_API { \
      WinOpen,     WinClose,      WinRead,          WinWrite, \
      WinSeek,     WinTruncate,   WinFileType,      WinSetTimes, \
      WinDeletePath, WinSetAttributes, WinGetAttributes, \
  }
const PlatformFileApi kNativeFileApi = NATIVE_FILE_API;
// Callers such as the script file-system calls go through g_fileApi, whose entries can be
// replaced; kNativeFileApi keeps the Win32 functions whatever g_fileApi holds.
PlatformFileApi g_fileApi = NATIVE_FILE_API;

static PlatformFileTime FromFiletime(const FILETIME& ft) {
  return (PlatformFileTime)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

PlatformFileTime PlatformUtcToLocal(PlatformFileTime utc) {
  FILETIME in, out;
  ToFiletime(utc, &in);
  // On a failed conversion the input comes back unchanged.
  if (!FileTimeToLocalFileTime(&in, &out)) return utc;
  return FromFiletime(out);
}

PlatformFileTime PlatformLocalToUtc(PlatformFileTime local) {
  FILETIME in, out;
  ToFiletime(local, &in);
  if (!LocalFileTimeToFileTime(&in, &out)) return local;
  return FromFiletime(out);
}

// UTC in FILETIME units, 100-nanosecond ticks since 1601, the same units as the conversions above.
PlatformFileTime PlatformNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FromFiletime(ft);
}
