// Folders, full paths, path times, renaming, privileges and security
// descriptors on Win32 (platform/file_meta.h). The wide functions are used
// on the NT family when a non-empty wide name is given.
#include "platform/file_meta.h"
#include "platform/runtime.h"

#include <windows.h>

namespace {

bool UseWide(const wchar16* nameW) { return NtMajorVersion() != 0 && nameW && nameW[0]; }
const wchar_t* W(const wchar16* s) { return (const wchar_t*)s; }

template <typename C>
bool HasWildcard(const C* s) {
  for (; *s; s++)
    if (*s == '*' || *s == '?') return true;
  return false;
}

void ToFiletime(PlatformFileTime t, FILETIME* ft) {
  ft->dwLowDateTime = (DWORD)(uint64_t)t;
  ft->dwHighDateTime = (DWORD)((uint64_t)t >> 32);
}

// Looks the privilege up and enables it; true only when the system says
// it was really granted (a partial success reports ERROR_NOT_ALL_ASSIGNED).
bool EnableOne(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES p;
  p.PrivilegeCount = 1;
  p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(NULL, name, &p.Privileges[0].Luid)) return false;
  if (!AdjustTokenPrivileges(token, FALSE, &p, 0, NULL, NULL)) return false;
  return GetLastError() == ERROR_SUCCESS;
}

}  // namespace

int PlatformCreateDir(const char* name, const wchar16* nameW) {
  BOOL ok = UseWide(nameW) ? CreateDirectoryW(W(nameW), NULL) : CreateDirectoryA(name, NULL);
  if (ok) return CreateDirDone;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CreateDirNoParent
                                                                        : CreateDirFailed;
}

bool PlatformFullPathName(const char* name, char* out, int outSize) {
  char* filePart;
  DWORD n = GetFullPathNameA(name, (DWORD)outSize, out, &filePart);
  return n != 0 && n < (DWORD)outSize;
}

bool PlatformSetPathTimes(const char* name, const wchar16* nameW, const PlatformFileTime* created,
                          const PlatformFileTime* accessed, const PlatformFileTime* modified) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = UseWide(nameW) ? CreateFileW(W(nameW), GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, NULL)
                            : CreateFileA(name, GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c, a, m;
  if (created) ToFiletime(*created, &c);
  if (accessed) ToFiletime(*accessed, &a);
  if (modified) ToFiletime(*modified, &m);
  BOOL ok = SetFileTime(h, created ? &c : NULL, accessed ? &a : NULL, modified ? &m : NULL);
  CloseHandle(h);
  return ok != 0;
}

bool PlatformMoveFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

// A link is a reparse point that stands for another name: a symbolic link
// or a junction (the tag's name-surrogate bit). Other reparse points, such
// as cloud placeholders or deduplicated files, hold their own data and are
// written like plain files. A reparse point whose tag the system does not
// report is taken for a link. The Windows 9x family has none.
bool PlatformIsSymbolicLink(const char* name, const wchar16* nameW) {
  if (NtMajorVersion() == 0) return false;
  bool wide = nameW && nameW[0];
  if (!wide && (!name || !name[0])) return false;
  DWORD attributes = wide ? GetFileAttributesW(W(nameW)) : GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  // The tag comes with a directory search, which would take '*' and '?' as
  // wildcards; a name holding them cannot exist here anyway.
  DWORD tag = 0;
  HANDLE search = INVALID_HANDLE_VALUE;
  if (wide && !HasWildcard(nameW)) {
    WIN32_FIND_DATAW found;
    search = FindFirstFileW(W(nameW), &found);
    tag = found.dwReserved0;
  } else if (!wide && !HasWildcard(name)) {
    WIN32_FIND_DATAA found;
    search = FindFirstFileA(name, &found);
    tag = found.dwReserved0;
  }
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return tag == 0 || IsReparseTagNameSurrogate(tag);
}

bool PlatformHasSecurityDescriptors() { return NtMajorVersion() != 0; }
bool PlatformHasDataStreams() { return NtMajorVersion() != 0; }

bool PlatformEnablePrivileges() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  bool security = EnableOne(token, "SeSecurityPrivilege");
  EnableOne(token, "SeRestorePrivilege");
  CloseHandle(token);
  return security;
}

bool PlatformSetSecurity(const char* name, const wchar16* nameW, const uint8_t* descriptor,
                         uint32_t size, bool withSacl) {
  SECURITY_INFORMATION info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                              DACL_SECURITY_INFORMATION;
  if (withSacl) info |= SACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR sd = (PSECURITY_DESCRIPTOR)descriptor;
  BOOL ok = nameW && nameW[0] ? SetFileSecurityW(W(nameW), info, sd) : SetFileSecurityA(name, info, sd);
  return ok != 0;
}
