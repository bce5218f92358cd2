// Dialog services on Windows: the single-message pump, the progress bar,
// EnableDialogItem, the folder chooser and auto-completion.
//
// The pump peeks before it takes a message, so a caller inside long work
// never blocks in GetMessage. A WM_QUIT it happens to take is posted again,
// so the modal loop that owns the thread still sees it.
#include "ui/dialog_helpers.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
// Only for the declaration of SHAutoComplete: without its string functions,
// whose macros would rename those of support/strings.h.
#define NO_SHLWAPI_STRFCNS
#include <shlwapi.h>

#include "platform/runtime.h"
#include "resources/resource_ids.h"
#include "support/strings.h"
#include "ui/sfx_windows.h"

void PumpOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (!GetMessageA(&message, nullptr, 0, 0)) {
    PostQuitMessage((int)message.wParam);
    return;
  }
  HWND dialog = (HWND)g_windows.mainDialog;
  if (dialog != nullptr && IsDialogMessageA(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void UpdateProgress(int64_t total, int64_t done) {
  HWND dialog = (HWND)g_windows.mainDialog;
  if (dialog == nullptr) return;
  SendDlgItemMessageA(dialog, IDC_START_PROGRESS, PBM_SETPOS, (WPARAM)ProgressPercent(total, done), 0);
}

void EnableDialogItem(void* dialog, int id, bool enable) {
  EnableWindow(GetDlgItem((HWND)dialog, id), enable ? TRUE : FALSE);
}

bool ChooseFolder(void* owner, const char* title, char* folder) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  char displayName[MAX_PATH];
  BROWSEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.hwndOwner = (HWND)owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST items = SHBrowseForFolderA(&info);
  bool chosen = false;
  if (items != nullptr) {
    // The path is at most MAX_PATH bytes, well inside the caller's buffer.
    chosen = SHGetPathFromIDListA(items, folder) != FALSE;
    allocator->Free(items);
  }
  allocator->Release();
  return chosen;
}

namespace {

typedef decltype(&SHAutoComplete) AutoCompleteFn;  // the header's type, WINAPI included
AutoCompleteFn g_autoComplete;  // found once, then reused

const DWORD kFileSystemOnly = 0x10;  // SHACF_FILESYS_ONLY

}  // namespace

void EnableAutoComplete(void* window) {
  if (NtMajorVersion() < 5) return;
  if (g_autoComplete == nullptr) {
    HMODULE shellUtilities = GetModuleHandleA("shlwapi.dll");
    if (shellUtilities != nullptr)
      g_autoComplete = (AutoCompleteFn)(void*)GetProcAddress(shellUtilities, "SHAutoComplete");
    if (g_autoComplete == nullptr) return;
  }
  HWND target = (HWND)window;
  char className[80];
  if (GetClassNameA(target, className, sizeof(className)) == 0 || lstrcmpiA(className, "EDIT") != 0)
    target = FindWindowExA(target, nullptr, "EDIT", nullptr);
  if (target != nullptr) g_autoComplete(target, kFileSystemOnly);
}
