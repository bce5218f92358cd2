// Message lines in the start dialog's text pane.
//
// The pane is a rich-edit control: each line is inserted at the end with
// the pane's default character format, error lines in bold dark red
// (0x0000A0) and the format set back to plain right after them, so the
// next line starts plain. The first line empties the pane (the start text
// goes away) and marks messagesShown. With a plain edit control as the pane
// the format messages do nothing and the lines come without colours.
//
// While the dialog is hidden (a silent install runs before it is ever
// shown) the lines are kept in memory and written when it is shown: the
// pane then holds the same lines, and an install without errors, which
// never shows the dialog, spends nothing on a pane nobody sees (each line
// is half a dozen messages, a re-wrap and a redraw of the caret).
#include <windows.h>
#include <richedit.h>

#include "app/start_dialog.h"
#include "resources/resource_ids.h"
#include "support/dyn_array.h"
#include "support/memory.h"
#include "support/strings.h"
#include "ui/html_view.h"
#include "ui/sfx_windows.h"

namespace {

const COLORREF kErrorColour = 0x0000A0;  // red 160, green 0, blue 0
const WPARAM kEnd = 100000000;           // beyond any text: the caret goes to the end

// Lines written while the dialog was hidden: each an error flag byte,
// then the text and its terminator.
DynArray<char> g_keptLines;
bool g_paneSwitched = false;  // the pane shows message lines, not the start text

void SwitchToMessages(HWND pane) {
  if (g_windows.mainView != nullptr) HideHtmlText(g_windows.mainView);
  ShowWindow(pane, SW_SHOW);
  SendMessageA(pane, EM_SETSEL, 0, -1);
  SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "");
  g_paneSwitched = true;
}

void KeepLine(bool error, const char* text) {
  int32_t length = StrLen(text);
  int32_t at = g_keptLines.used;
  g_keptLines.Grow(length + 2);
  g_keptLines[at] = error ? 1 : 0;
  MemCopy(&g_keptLines[at + 1], text, (size_t)length + 1);
}

void AppendLine(HWND pane, bool error, const char* text) {
  if (!g_paneSwitched) SwitchToMessages(pane);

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

}  // namespace

void FlushPaneLines() {
  HWND dialog = (HWND)g_windows.mainDialog;
  HWND pane = dialog != nullptr ? GetDlgItem(dialog, IDC_START_PANE) : nullptr;
  if (pane != nullptr) {
    for (int32_t at = 0; at < g_keptLines.used;) {
      const char* text = &g_keptLines[at + 1];
      AppendLine(pane, g_keptLines[at] != 0, text);
      at += StrLen(text) + 2;
    }
  }
  g_keptLines.Reset();
}

void WritePaneLine(bool error, const char* text) {
  HWND dialog = (HWND)g_windows.mainDialog;
  if (dialog == nullptr) return;
  g_windows.messagesShown = true;
  if (!IsWindowVisible(dialog)) {
    KeepLine(error, text);
    return;
  }
  HWND pane = GetDlgItem(dialog, IDC_START_PANE);
  if (pane == nullptr) return;
  if (g_keptLines.used > 0) FlushPaneLines();
  AppendLine(pane, error, text);
}
