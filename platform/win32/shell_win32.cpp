// Shell services on Windows: ShellExecuteExA for setup programs, the wait
// that keeps the start dialog hidden and mute, the special folders through
// item lists, shell links through IShellLinkA and IPersistFile, and
// SHChangeNotify.
#include "platform/shell.h"

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

// ---------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------

bool Start(const ShellStartRequest* request, void** process) {
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  if (!request->showErrors) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = request->verb;
  info.lpFile = request->file;
  info.lpParameters = request->parameters;
  info.lpDirectory = nullptr;  // the current folder: the destination
  info.nShow = SW_SHOWNORMAL;
  *process = nullptr;
  if (!ShellExecuteExA(&info)) return false;
  *process = info.hProcess;
  return true;
}

// Messages of this thread that arrive during the wait are dropped. The
// drain is bounded: PeekMessageA hands out WM_PAINT again and again until
// the window is validated, and removing it validates nothing.
void DropPendingMessages() {
  MSG message;
  for (int i = 0; i < 256 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); i++) {
  }
}

void WaitForProcess(void* process, void* window) {
  HWND dialog = (HWND)window;
  bool hidden = false;
  if (dialog != nullptr && IsWindowVisible(dialog)) {
    ShowWindow(dialog, SW_HIDE);
    hidden = true;
  }
  if (process != nullptr) {
    WaitForInputIdle((HANDLE)process, 2000);
    while (WaitForSingleObject((HANDLE)process, 100) == WAIT_TIMEOUT) DropPendingMessages();
  }
  if (hidden) ShowWindow(dialog, SW_SHOWNORMAL);
}

void CloseProcess(void* process) {
  if (process != nullptr) CloseHandle((HANDLE)process);
}

void Pause(uint32_t milliseconds) { Sleep(milliseconds); }

bool SetCurrentFolder(const char* folder) { return SetCurrentDirectoryA(folder) != 0; }

// ---------------------------------------------------------------------------
// Special folders and links
// ---------------------------------------------------------------------------

bool SpecialFolder(int id, char* path, int32_t pathSize) {
  if (pathSize > 0) path[0] = 0;
  // SHGetPathFromIDListA writes up to MAX_PATH bytes.
  char found[MAX_PATH + 1];
  found[0] = 0;
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  LPITEMIDLIST items = nullptr;
  bool ok = false;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, id, &items)) && items != nullptr) {
    ok = SHGetPathFromIDListA(items, found) != 0;
    allocator->Free(items);
  }
  allocator->Release();
  if (!ok || lstrlenA(found) + 1 > pathSize) return false;
  lstrcpyA(path, found);
  return true;
}

bool SaveLink(IShellLinkA* link, const ShellLinkRequest* request) {
  link->SetPath(request->target);
  link->SetDescription(request->description ? request->description : "");
  if (request->iconFile) link->SetIconLocation(request->iconFile, 0);
  if (request->arguments) link->SetArguments(request->arguments);
  if (request->workingFolder && request->workingFolder[0])
    link->SetWorkingDirectory(request->workingFolder);

  IPersistFile* file = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, (void**)&file)) || file == nullptr) return false;
  WCHAR wide[MAX_PATH];
  bool saved = false;
  // A link path the shell cannot take (over MAX_PATH) is not saved.
  if (MultiByteToWideChar(CP_ACP, 0, request->linkPath, -1, wide, MAX_PATH) != 0)
    saved = SUCCEEDED(file->Save(wide, TRUE));
  file->Release();
  return saved;
}

bool CreateLink(const ShellLinkRequest* request) {
  OleInitialize(nullptr);
  IShellLinkA* link = nullptr;
  bool saved = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 (void**)&link)) &&
      link != nullptr) {
    saved = SaveLink(link, request);
    link->Release();
  }
  OleUninitialize();
  return saved;
}

void FolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

}  // namespace

// Both tables are filled at compile time, so no start-up code runs first.
#define NATIVE_SHELL_API                                                                        \
  {Start, WaitForProcess, CloseProcess, Pause, SetCurrentFolder, SpecialFolder, CreateLink, \
   FolderChanged}
const PlatformShellApi kNativeShellApi = NATIVE_SHELL_API;
PlatformShellApi g_shellApi = NATIVE_SHELL_API;
