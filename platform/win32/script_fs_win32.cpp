// Script file-system calls on Windows: the narrow kernel and shell calls,
// each as the script command names it.
#include "platform/script_fs.h"

#include "platform/files.h"

#include <windows.h>
#include <shellapi.h>

// When the buffer is too short, GetCurrentDirectoryA returns the size it needs, terminator
// included: a 10-character folder with dstSize 10 returns 11, giving false and an empty dst.
bool ScriptFsCurrentFolder(char* dst, int32_t dstSize) {
  DWORD length = GetCurrentDirectoryA((DWORD)dstSize, dst);
  if (length == 0 || length >= (DWORD)dstSize) {
    if (dstSize > 0) dst[0] = 0;
    return false;
  }
  return true;
}

// The null wide name makes the file layer use the narrow call; a failure comes back as
// INVALID_FILE_ATTRIBUTES.
uint32_t ScriptFsAttributes(const char* path) { return g_fileApi.getAttributes(path, nullptr); }

bool ScriptFsSetAttributes(const char* path, uint32_t attributes) {
  return g_fileApi.setAttributes(path, nullptr, attributes);
}

// With no new name and MOVEFILE_DELAY_UNTIL_REBOOT, the file is only registered for deletion at
// the next restart.
bool ScriptFsDeleteAtRestart(const char* path) {
  return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool ScriptFsRemoveTree(const char* path) {
  // The shell takes a list of names ended by two terminators.
  char list[MAX_PATH * 4 + 2];
  int length = lstrlenA(path);
  // The path and its two terminators must fit: with MAX_PATH 260 the list holds 1042 bytes, so at
  // most 1040 characters are accepted.
  if (length + 2 > (int)sizeof(list)) return false;
  for (int i = 0; i < length; i++) list[i] = path[i];
  list[length] = 0;
  list[length + 1] = 0;
  SHFILEOPSTRUCTA operation;
  ZeroMemory(&operation, sizeof(operation));
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  // No progress, no question and no error box: a file a setup program's
  // child still holds would otherwise show one box per removal attempt.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  return SHFileOperationA(&operation) == 0;
}

// Fails on a folder that still has entries; ScriptFsRemoveTree removes the contents too.
bool ScriptFsRemoveEmptyFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

void ScriptFsOpenListing(ScriptFsListing* listing, const char* mask) {
  listing->handle = INVALID_HANDLE_VALUE;
  listing->started = false;
  int length = lstrlenA(mask);
  // An over-long mask is stored empty, so the first ScriptFsNextEntry returns false without
  // searching. No search is opened here; the first ScriptFsNextEntry opens it.
  if (length >= (int)sizeof(listing->mask)) length = 0;
  for (int i = 0; i < length; i++) listing->mask[i] = mask[i];
  listing->mask[length] = 0;
}

bool ScriptFsNextEntry(ScriptFsListing* listing, char* name, int32_t nameSize, bool* isFolder) {
  WIN32_FIND_DATAA data;
  for (;;) {
    // started records whether FindFirstFileA has run; once it is set, an invalid handle means the
    // search failed or finished.
    if (!listing->started) {
      listing->started = true;
      if (listing->mask[0] == 0) return false;
      listing->handle = FindFirstFileA(listing->mask, &data);
      if (listing->handle == INVALID_HANDLE_VALUE) return false;
    } else {
      if (listing->handle == INVALID_HANDLE_VALUE) return false;
      if (!FindNextFileA(listing->handle, &data)) {
        // Closing at the end leaves the handle invalid, so further calls keep returning false.
        ScriptFsCloseListing(listing);
        return false;
      }
    }
    const char* found = data.cFileName;
    if (lstrcmpA(found, ".") == 0 || lstrcmpA(found, "..") == 0) continue;
    int length = lstrlenA(found);
    // A name that does not fit nameSize with its terminator is skipped, not cut.
    if (length + 1 > nameSize) continue;
    for (int i = 0; i <= length; i++) name[i] = found[i];
    *isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
  }
}

void ScriptFsCloseListing(ScriptFsListing* listing) {
  // A null handle is treated like an invalid one, and the reset makes a second call do nothing.
  if (listing->handle != INVALID_HANDLE_VALUE && listing->handle != nullptr) FindClose(listing->handle);
  listing->handle = INVALID_HANDLE_VALUE;
}
