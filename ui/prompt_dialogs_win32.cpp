// The password prompt and the next-volume request: see prompt_dialogs.h.
//
// One procedure per dialog; each passes every message to DialogCommon
// first (translation, scaling, right-to-left layout) and then handles
// only its initialisation and its buttons.
#include "ui/prompt_dialogs.h"

#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "resources/resource_ids.h"
#include "script/sfx_state.h"
#include "support/memory.h"
#include "support/strings.h"
#include "ui/dialog_common.h"
#include "ui/sfx_windows.h"

namespace {

// Every prompt in this file uses this as its owner.
HWND StartDialog() { return (HWND)g_windows.mainDialog; }

// ---------------------------------------------------------------------------
// GETPASSWORD1
// ---------------------------------------------------------------------------

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "GETPASSWORD1");
  switch (message) {
    case WM_INITDIALOG:
      // The lParam of WM_INITDIALOG is the `name` that AskPassword passes through DialogBoxParamA.
      SetDlgItemTextA(dialog, IDC_PASSWORD_NAME, (const char*)lParam);
      return TRUE;  // the focus goes to the first control, the password field
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The typed text goes straight into the shared buffer, cut to its size. AskPassword copies
        // it from there, and a later request finds it non-empty and skips this dialog.
        GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, g_sfx.passwordBuffer,
                        sizeof(g_sfx.passwordBuffer));
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// ASKNEXTVOL
// ---------------------------------------------------------------------------
// The dialog edits the caller's name buffer in place; its size travels with
// it.

struct VolumeRequest {
  char* name;
  int size;
};

// Offers the name part of the current volume as the filter. For example, "C:\disk\data.part2.rar"
// gives "data.part2.rar". `leaf` points into `request->name`, which ChooseFile overwrites, so it
// is copied into `pattern` first.
void BrowseForVolume(HWND dialog, VolumeRequest* request) {
  // The name component offered as the first filter.
  const char* leaf = request->name;
  for (const char* p = request->name; *p; p++)
    if (*p == '\\' || *p == '/') leaf = p + 1;
  char pattern[kPathSize];
  StrCopyN(pattern, leaf, kPathSize);
  if (ChooseFile(dialog, LoadText(MsgNextVolume), request->name, pattern))
    SetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, request->name);
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "ASKNEXTVOL");
  // Messages that arrive before WM_INITDIALOG find nothing stored yet, so `request` is null for
  // them; the check in WM_COMMAND relies on this.
  VolumeRequest* request = (VolumeRequest*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      // Keeps the caller's request with the dialog for the messages that follow.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, ((VolumeRequest*)lParam)->name);
      return TRUE;
    case WM_COMMAND:
      if (!request) break;
      switch (LOWORD(wParam)) {
        case IDOK:
          // The edited name is cut to the caller's buffer size.
          GetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, request->name, request->size);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_NEXTVOL_BROWSE:
          BrowseForVolume(dialog, request);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// The prompts
// ---------------------------------------------------------------------------

bool AskPassword(int mode, const char* name, char* password, int size) {
  HWND owner = StartDialog();
  // Encrypted headers can be asked about before the start dialog is shown. A hidden owner is then
  // dropped, so the prompt has no owner.
  if (mode == 2 && owner && !IsWindowVisible(owner)) owner = nullptr;
  // The dialog appears only while no password is kept; otherwise the kept one is reused.
  if (g_sfx.passwordBuffer[0] == 0) {
    INT_PTR result = DialogBoxParamA((HINSTANCE)g_windows.instance, "GETPASSWORD1", owner,
                                     PasswordDialogProc, (LPARAM)name);
    if (result == 0) {
      // On cancel the caller's buffer is zeroed and the run is marked as cancelled.
      MemFill(password, 0, (size_t)size);
      g_runState = CancelRequested;
      return false;
    }
  }
  StrCopyN(password, g_sfx.passwordBuffer, size);
  // If OK is pressed on an empty field, the result is false without marking a cancel, and the next
  // request asks again because the buffer is still empty.
  password[size - 1] = 0;
  return password[0] != 0;
}

bool AskNextVolume(char* name, int size) {
  VolumeRequest request = {name, size};
  // Only OK (result 1) counts. Cancel and any other result give false.
  return DialogBoxParamA((HINSTANCE)g_windows.instance, "ASKNEXTVOL", StartDialog(),
                         NextVolumeDialogProc, (LPARAM)&request) == 1;
}

bool ChooseFile(void* owner, const char* title, char* path, const char* pattern) {
  // Filter pairs (text, pattern), each zero-terminated, ended by an empty
  // string: the given pattern first, then "All files".
  char filter[2 * kPathSize + 256];
  int at = 0;
  auto add = [&](const char* text) {
    int n = StrLen(text);
    // The n + 2 reserves room for the text's terminator and the list's final empty string. A text
    // that does not fit is left out.
    if (at + n + 2 > (int)sizeof(filter)) return;
    MemCopy(filter + at, text, (size_t)n + 1);
    at += n + 1;
  };
  // The pattern serves as its own description as well as the filter.
  if (pattern && *pattern) {
    add(pattern);
    add(pattern);
  }
  add(LoadText(MsgAllFiles));
  add("*");
  filter[at] = 0;

  char folder[kPathSize];
  folder[0] = 0;
  bool hasFolder = false;
  // A starting folder is supplied only when `path` has no separator or drive colon. Otherwise the
  // chooser starts from the folder inside `path`.
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') hasFolder = true;
  if (!hasFolder) GetCurrentDirectoryA(kPathSize, folder);

  OPENFILENAMEA ofn;
  MemFill(&ofn, 0, sizeof(ofn));
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the layout without the later fields
  ofn.hwndOwner = (HWND)owner;
  ofn.hInstance = (HINSTANCE)g_windows.instance;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = kPathSize;
  ofn.lpstrTitle = title;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  if (GetOpenFileNameA(&ofn)) return true;
  // When the name in `path` is rejected as invalid, it is cleared and the chooser is shown once
  // more. A cancel or any other error gives false.
  if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
  path[0] = 0;
  return GetOpenFileNameA(&ofn) != 0;
}

