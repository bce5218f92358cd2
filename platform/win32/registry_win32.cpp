// Registry on Windows: string values through the advapi32 calls. A read
// goes into a scratch block first, so a failed or oversized read leaves the
// caller's buffer untouched, and the result is always terminated even when
// the stored data was not (RegQueryValueExA does not promise that).
#include "platform/registry.h"

#include <windows.h>

#include "support/system.h"

namespace {

HKEY RootKey(int root) { return root == RegistryLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

bool PlatformRegistryRead(int root, const char* key, const char* name, char* dst, int32_t dstSize) {
  if (dstSize < 1) return false;
  HKEY handle;
  if (RegOpenKeyExA(RootKey(root), key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  char* scratch = (char*)PlatformHeapAlloc((size_t)dstSize);
  bool ok = false;
  if (scratch) {
    DWORD type = 0;
    DWORD size = (DWORD)dstSize;
    if (RegQueryValueExA(handle, name, nullptr, &type, (BYTE*)scratch, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      if (size > 0 && scratch[size - 1] == 0) size--;
      if (size < (DWORD)dstSize) {
        for (DWORD i = 0; i < size; i++) dst[i] = scratch[i];
        dst[size] = 0;
        ok = true;
      }
    }
    PlatformHeapFree(scratch);
  }
  RegCloseKey(handle);
  return ok;
}

bool PlatformRegistryWrite(int root, const char* key, const char* name, const char* data) {
  HKEY handle;
  if (RegCreateKeyExA(RootKey(root), key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  DWORD size = (DWORD)lstrlenA(data) + 1;
  bool ok = RegSetValueExA(handle, name, 0, REG_SZ, (const BYTE*)data, size) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool PlatformRegistryDelete(int root, const char* key, const char* name) {
  HKEY handle;
  if (RegOpenKeyExA(RootKey(root), key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return false;
  bool ok = RegDeleteValueA(handle, name) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}
