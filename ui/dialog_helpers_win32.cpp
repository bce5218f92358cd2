// Dialog services on Windows: the single-message pump, the progress bar
// and EnableDialogItem.
//
// The pump peeks before it takes a message, so a caller inside long work
// never blocks in GetMessage. A WM_QUIT it happens to take is posted again,
// so the modal loop that owns the thread still sees it.
#include "ui/dialog_helpers.h"

#include <windows.h>
#include <commctrl.h>

#include "app/sfx_state.h"
#include "resources/resource_ids.h"

void PumpOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  if (!GetMessageA(&message, nullptr, 0, 0)) {
    PostQuitMessage((int)message.wParam);
    return;
  }
  HWND dialog = (HWND)g_sfx.mainDialog;
  if (dialog != nullptr && IsDialogMessageA(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void UpdateProgress(int64_t total, int64_t done) {
  HWND dialog = (HWND)g_sfx.mainDialog;
  if (dialog == nullptr) return;
  SendDlgItemMessageA(dialog, IDC_START_PROGRESS, PBM_SETPOS, (WPARAM)ProgressPercent(total, done), 0);
}

void EnableDialogItem(void* dialog, int id, bool enable) {
  EnableWindow(GetDlgItem((HWND)dialog, id), enable ? TRUE : FALSE);
}
