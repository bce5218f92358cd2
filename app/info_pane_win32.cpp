// Message lines in the start dialog's text pane.
//
// The pane is a rich-edit control: each line is inserted at the end with
// the pane's default character format, error lines in bold dark red
// (0x0000A0) and the format set back to plain right after them, so the
// next line starts plain. The first line empties the pane (the start text
// goes away) and marks messagesShown. With a plain edit control as the pane
// the format messages do nothing and the lines come without colours.
#include <windows.h>
#include <richedit.h>

#include "app/start_dialog.h"
#include "resources/resource_ids.h"
#include "ui/html_view.h"
#include "ui/sfx_windows.h"

namespace {

const COLORREF kErrorColour = 0x0000A0;  // red 160, green 0, blue 0
const WPARAM kEnd = 100000000;           // beyond any text: the caret goes to the end

void SwitchToMessages(HWND pane) {
  if (g_windows.mainView != nullptr) HideHtmlText(g_windows.mainView);
  ShowWindow(pane, SW_SHOW);
  SendMessageA(pane, EM_SETSEL, 0, -1);
  SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "");
  g_windows.messagesShown = true;
}

}  // namespace

void WritePaneLine(bool error, const char* text) {
  HWND dialog = (HWND)g_windows.mainDialog;
  if (dialog == nullptr) return;
  HWND pane = GetDlgItem(dialog, IDC_START_PANE);
  if (pane == nullptr) return;
  if (!g_windows.messagesShown) SwitchToMessages(pane);

  SendMessageA(pane, EM_SETSEL, kEnd, kEnd);
  CHARFORMATA format;
  ZeroMemory(&format, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(pane, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&format);
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD;
  if (error) {
    format.dwEffects &= ~CFE_AUTOCOLOR;
    format.dwEffects |= CFE_BOLD;
    format.crTextColor = kErrorColour;
    format.dwMask |= CFM_COLOR;
  }
  SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
  SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM)text);
  SendMessageA(pane, EM_SETSEL, kEnd, kEnd);
  if (error) {
    format.dwEffects |= CFE_AUTOCOLOR;
    format.dwEffects &= ~CFE_BOLD;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
  }
  SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "\r\n");
}
