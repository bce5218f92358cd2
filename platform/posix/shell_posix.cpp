// Shell services on POSIX: there is no shell to start documents with and
// no special folders or links, so those calls fail and the script skips
// them; pausing and changing the current folder are the system's own.
// Tests replace entries of g_shellApi to watch what would be started.
#include "platform/shell.h"

#include <time.h>
#include <unistd.h>

#include "platform/posix/posix_paths.h"

namespace {

bool Start(const ShellStartRequest*, void** process) {
  *process = nullptr;
  return false;
}

void WaitForProcess(void*, void*) {}

void CloseProcess(void*) {}

void Pause(uint32_t milliseconds) {
  struct timespec delay;
  delay.tv_sec = (time_t)(milliseconds / 1000);
  delay.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
  while (nanosleep(&delay, &delay) != 0) {
  }
}

bool SetCurrentFolder(const char* folder) {
  char native[kNativePathBytes];
  return PosixNativeName(folder, nullptr, native) && chdir(native) == 0;
}

bool SpecialFolder(int, char* path, int32_t pathSize) {
  if (pathSize > 0) path[0] = 0;
  return false;
}

bool CreateLink(const ShellLinkRequest*) { return false; }

void FolderChanged(const char*) {}

}  // namespace

// Both tables are filled at compile time, so no start-up code runs first.
#define NATIVE_SHELL_API                                                                        \
  {Start, WaitForProcess, CloseProcess, Pause, SetCurrentFolder, SpecialFolder, CreateLink, \
   FolderChanged}
const PlatformShellApi kNativeShellApi = NATIVE_SHELL_API;
PlatformShellApi g_shellApi = NATIVE_SHELL_API;
