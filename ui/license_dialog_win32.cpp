// The licence dialog: see license_dialog.h.
//
// The text is shown through the licence HTML view laid over the edit
// control 101; where the browser is not available the view writes a plain
// rendering into the edit control itself, which is why that control gets a
// large text limit and the dialog's own background first. The view keeps
// its own copy, so the script's text is freed as soon as it is shown.
#include "ui/license_dialog.h"

#include <windows.h>
#include <richedit.h>

#include "resources/resource_ids.h"
#include "script/script_commands.h"
#include "script/sfx_state.h"
#include "support/memory.h"
#include "ui/dialog_common.h"
#include "ui/html_view.h"
#include "ui/sfx_windows.h"

namespace {

void PrepareLicenseText(HWND dialog) {
  if (g_windows.logoBitmap != nullptr)
    SendDlgItemMessageA(dialog, IDC_LICENSE_LOGO, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)g_windows.logoBitmap);
  SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_EXLIMITTEXT, 0, 65536);
  SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
}

// False when there is no licence: the dialog then ends at once.
bool ShowLicense(HWND dialog) {
  RunScript(dialog, g_sfx.commentText, PhaseLicense);
  if (g_sfx.licenseText == nullptr) return false;
  if (g_windows.licenseView != nullptr)
    ShowHtmlText(g_windows.licenseView, g_windows.instance, GetDlgItem(dialog, IDC_LICENSE_TEXT), g_sfx.licenseText);
  else
    SetDlgItemTextA(dialog, IDC_LICENSE_TEXT, g_sfx.licenseText);
  MemFree(g_sfx.licenseText);
  g_sfx.licenseText = nullptr;
  return true;
}

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "LICENSEDLG");
  switch (message) {
    case WM_INITDIALOG:
      PrepareLicenseText(dialog);
      if (!ShowLicense(dialog)) EndDialog(dialog, 1);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:  // Accept
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:  // Decline, or the close box
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool RunLicenseDialog(void* owner) {
  INT_PTR result = DialogBoxParamA((HINSTANCE)g_windows.instance, "LICENSEDLG", (HWND)owner, LicenseDialogProc, 0);
  return result != 0;
}
