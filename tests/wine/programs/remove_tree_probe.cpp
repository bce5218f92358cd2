// remove_tree_probe: how the temporary folder's removal calls the shell.
// The folder of a temporary-folder run may still hold a file that a setup
// program's child has open; the removal is tried up to ten times and must
// not show a shell error box for each try. Wine's shell shows none either
// way, so the probe looks at the request itself: it takes the place of
// SHFileOperationA in its own import table (the module's platform code,
// linked in, calls through that entry), notes the flags and passes the
// call on to the shell. Run under Wine by the scenario
// setup.temp_removal_without_error_boxes (scenarios/setup.cmake).
//
// Exit status 0 when every request asked for no error box and the folder
// went once the file was let go, 1 with a message otherwise.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include "platform/script_fs.h"

namespace {

typedef decltype(&SHFileOperationA) FileOperationFn;  // the header's type, WINAPI included

int g_calls = 0;
FILEOP_FLAGS g_flagsSeen = FOF_NOERRORUI | FOF_SILENT | FOF_NOCONFIRMATION;

int WINAPI RecordFileOperation(LPSHFILEOPSTRUCTA operation) {
  g_calls++;
  g_flagsSeen &= operation->fFlags;
  auto shell = (FileOperationFn)(void*)GetProcAddress(LoadLibraryA("shell32.dll"), "SHFileOperationA");
  return shell ? shell(operation) : 1;
}

int Fail(const char* what) {
  fprintf(stderr, "remove_tree_probe: %s\n", what);
  return 1;
}

}  // namespace

// The import table entry the platform code calls through (its name
// carries the call's stack size on i686).
#if defined(__i386__)
extern "C" void* g_fileOperationEntry __asm__("__imp__SHFileOperationA@4");
#else
extern "C" void* g_fileOperationEntry __asm__("__imp_SHFileOperationA");
#endif
void* g_fileOperationEntry = (void*)&RecordFileOperation;

int main() {
  CreateDirectoryA("held", nullptr);
  HANDLE file = CreateFileA("held\\open.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot make the held file");
  bool removedWhileHeld = ScriptFsRemoveTree("held") &&
                          GetFileAttributesA("held") == INVALID_FILE_ATTRIBUTES;
  CloseHandle(file);
  bool removed = ScriptFsRemoveTree("held") && GetFileAttributesA("held") == INVALID_FILE_ATTRIBUTES;
  if (g_calls != 2) return Fail("the removal did not go through SHFileOperationA");
  if (!(g_flagsSeen & FOF_NOERRORUI)) return Fail("the shell may show error boxes (no FOF_NOERRORUI)");
  if (!(g_flagsSeen & FOF_SILENT) || !(g_flagsSeen & FOF_NOCONFIRMATION))
    return Fail("the shell may show progress or ask");
  if (removedWhileHeld) return Fail("a folder with an open file went (the test proves nothing)");
  if (!removed) return Fail("the folder stayed after the file was let go");
  return 0;
}
