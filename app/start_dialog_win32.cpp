// The start dialog's procedure: window preparation, the set-up of a run,
// and the Install, Close and Cancel commands; plus the fatal stop, which
// turns this dialog into the place where the user reads what went wrong.
//
// The work of a run happens inside these handlers, on the one thread. Long
// work keeps the window alive through PumpOneMessage, so this procedure is
// re-entered while Install is running: then Install, Browse and the
// destination field are disabled and only Cancel can arrive, whose only
// effect on the running work is runState.
#include "app/start_dialog.h"

#include <richedit.h>

#include "app/run_flow.h"
#include "app/start_text.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "resources/resource_ids.h"
#include "script/script_commands.h"
#include "script/sfx_state.h"
#include "script/temp_folder.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"
#include "ui/dialog_common.h"
#include "ui/dialog_helpers.h"
#include "ui/html_view.h"
#include "ui/license_dialog.h"
#include "ui/sfx_windows.h"

namespace {

// ---------------------------------------------------------------------------
// Window preparation
// ---------------------------------------------------------------------------

// The resource template holds a plain multi-line edit where the text pane
// goes. It is replaced by a read-only rich-edit control of the same id in
// the same place, so that error lines can be coloured. Without the
// rich-edit class the plain edit stays and serves as the pane.
void ReplacePanePlaceholder(HWND dialog) {
  HWND placeholder = GetDlgItem(dialog, IDC_START_PANE);
  if (placeholder == nullptr) return;
  RECT box;
  GetWindowRect(placeholder, &box);
  MapWindowPoints(nullptr, dialog, (POINT*)&box, 2);
  // Free the id for the new control (a child window's id is its menu slot).
  SetWindowLongPtrA(placeholder, GWLP_ID, 0);
  DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY |
                ES_AUTOVSCROLL | ES_MULTILINE;
  HWND pane = CreateWindowExA(0, "RichEdit", "", style, box.left, box.top, box.right - box.left + 1,
                              box.bottom - box.top + 1, dialog, (HMENU)(INT_PTR)IDC_START_PANE,
                              (HINSTANCE)g_windows.instance, nullptr);
  if (pane == nullptr) {
    SetWindowLongPtrA(placeholder, GWLP_ID, IDC_START_PANE);
    return;
  }
  SetWindowPos(pane, placeholder, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
  DestroyWindow(placeholder);
  LRESULT font = SendMessageA(dialog, WM_GETFONT, 0, 0);
  if (font != 0) SendMessageA(pane, WM_SETFONT, (WPARAM)font, 0);
  SendMessageA(pane, EM_EXLIMITTEXT, 0, 0x400000);
}

void PrepareWindow(HWND dialog) {
  g_windows.mainDialog = dialog;
  if (g_windows.appIcon != nullptr) SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)g_windows.appIcon);
  if (g_windows.logoBitmap != nullptr)
    SendDlgItemMessageA(dialog, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)g_windows.logoBitmap);
  ReplacePanePlaceholder(dialog);
  char folder[kPathSize];
  DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
  if (length == 0 || length >= sizeof(folder)) folder[0] = 0;
  SetDlgItemTextA(dialog, IDC_START_DESTINATION, folder);
  EnableAutoComplete(GetDlgItem(dialog, IDC_START_DESTINATION));
}

void ShowCloseButton(HWND dialog) { SetDlgItemTextA(dialog, IDOK, LoadText(MsgClose)); }

// The installer's help in the text pane, through the HTML view, until the
// first message line or the script's own text replaces it.
void ShowDefaultStartText(HWND dialog) {
  if (g_windows.messagesShown || g_sfx.silentMode != 0 || g_windows.mainView == nullptr) return;
  char text[kStartTextSize];
  BuildDefaultStartText(text, sizeof(text));
  ShowHtmlText(g_windows.mainView, g_windows.instance, GetDlgItem(dialog, IDC_START_PANE), text);
}

// The script's Text replaces the default text; the view keeps a copy.
void ShowScriptStartText(HWND dialog) {
  if (g_sfx.startText == nullptr || g_sfx.silentMode != 0 || g_windows.mainView == nullptr) return;
  ShowHtmlText(g_windows.mainView, g_windows.instance, GetDlgItem(dialog, IDC_START_PANE), g_sfx.startText);
  MemFree(g_sfx.startText);
  g_sfx.startText = nullptr;
}

// Set-up of a run: the archive comment, the default text, the silent start.
void SetUpRun(HWND dialog) {
  PrepareWindow(dialog);
  g_windows.messagesShown = false;
  ReadArchiveComment(g_sfx.modulePath, &g_sfx.commentText, &g_sfx.commentLength);
  if (g_sfx.commentLength > 0) RunScript(dialog, g_sfx.commentText, PhasePrepare);
  ShowDefaultStartText(dialog);
  if (g_sfx.commentLength > 0) {
    RunScript(dialog, g_sfx.commentText, PhaseStartDialog);
    ShowScriptStartText(dialog);
    // A declined licence cancels the run before anything is installed.
    if (g_sfx.silentMode != 1 && !RunLicenseDialog(dialog)) {
      g_runState = CancelRequested;
      EndDialog(dialog, 1);
      return;
    }
    RunScript(dialog, g_sfx.commentText, PhaseTempFolder);
  }
  if (g_sfx.silentMode == 2) EnableDialogItem(dialog, IDC_START_DESTINATION, false);
  if (g_sfx.tempMode) {
    EnableDialogItem(dialog, IDC_START_BROWSE, false);
    EnableDialogItem(dialog, IDC_START_DESTINATION, false);
  }
  // Silent mode 1 installs before the dialog is first shown; the other
  // silent modes once it is on screen.
  if (g_sfx.silentMode != 0 && g_runState == Running) {
    if (g_sfx.silentMode == 1)
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    else
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
  if (g_windows.fatalStop) ShowCloseButton(dialog);
}

// ---------------------------------------------------------------------------
// Install
// ---------------------------------------------------------------------------

// Creates the folder and every missing parent, one level at a time; a level
// that exists or cannot be made is passed over, since only the final
// SetCurrentDirectoryA decides whether the destination is usable.
void CreateFolderChain(const char* folder) {
  char path[kPathSize];
  StrCopyN(path, folder, kPathSize - 1);
  path[kPathSize - 1] = 0;
  for (char* p = path; *p != 0; p = CharNextDbcs(p)) {
    if ((*p == '\\' || *p == '/') && p != path && p[-1] != ':') {
      char separator = *p;
      *p = 0;
      CreateDirectoryA(path, nullptr);
      *p = separator;
    }
  }
  CreateDirectoryA(path, nullptr);
}

bool EnterDestination(const char* folder) {
  CreateFolderChain(folder);
  return SetCurrentDirectoryA(folder) != 0;
}

void ReportInaccessibleDestination(HWND dialog, const char* folder) {
  char text[kPathSize + 256];
  FormatStrN(text, sizeof(text), "\"%s\"\n%s", folder, LoadText(MsgFolderNotAccessible));
  MessageBoxA(dialog, text, LoadText(MsgError), MB_ICONEXCLAMATION);
  NoteExitCode(ExitWarning);
  g_errorReporter.errorLineCount++;
}

void ClearPane(HWND pane) {
  SendMessageA(pane, EM_SETSEL, 0, -1);
  SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "");
}

// While the extraction runs, only Cancel may reach this dialog.
void DisableInstallControls(HWND dialog) {
  EnableDialogItem(dialog, IDC_START_BROWSE, false);
  EnableDialogItem(dialog, IDC_START_DESTINATION, false);
  EnableDialogItem(dialog, IDOK, false);
}

int FinalReportMessage(int code) {
  if (code == ExitCreate) return MsgFilesNotCreated;
  if (code == ExitCrc) return MsgFilesCorrupt;
  return MsgErrorsEncountered;
}

void Install(HWND dialog) {
  char folder[kPathSize];
  GetDlgItemTextA(dialog, IDC_START_DESTINATION, folder, sizeof(folder));
  HWND pane = GetDlgItem(dialog, IDC_START_PANE);
  if (g_errorReporter.errorLineCount == 0) ClearPane(pane);
  SetFocus(pane);
  if (!EnterDestination(folder)) {
    ReportInaccessibleDestination(dialog, folder);
    EndDialog(dialog, 0);
    return;
  }
  g_windows.extracting = true;
  DisableInstallControls(dialog);
  RunInstallPhases(dialog, folder);
  EnableDialogItem(dialog, IDOK, true);
  g_windows.extracting = false;
  if (g_errorReporter.errorLineCount > 0) {
    g_windows.closeMode = true;
    ShowCloseButton(dialog);
    MessageBoxA(dialog, LoadText(FinalReportMessage(g_errorReporter.code)), LoadText(MsgError),
                MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(dialog, 1);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void CloseAfterRun(HWND dialog) {
  if (g_windows.fatalStop) g_runState = Closed;
  EndDialog(dialog, 1);
}

// Cancel during an extraction only asks the work to stop; when that work
// has already written error lines the dialog stays, so they can be read.
void Cancel(HWND dialog) {
  if (g_windows.extracting) g_runState = CancelRequested;
  if (!g_windows.extracting || g_errorReporter.errorLineCount == 0) {
    g_runState = Closed;
    EndDialog(dialog, 0);
  }
}

// A folder chosen in the shell's chooser replaces the destination.
void Browse(HWND dialog) {
  char folder[kPathSize];
  if (ChooseFolder(dialog, LoadText(MsgSelectDestFolder), folder))
    SetDlgItemTextA(dialog, IDC_START_DESTINATION, folder);
}

INT_PTR HandleCommand(HWND dialog, int command) {
  switch (command) {
    case IDOK:
      if (g_windows.closeMode)
        CloseAfterRun(dialog);
      else
        Install(dialog);
      return TRUE;
    case IDCANCEL:
      Cancel(dialog);
      return TRUE;
    case IDC_START_BROWSE:
      Browse(dialog);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "STARTDLG");
  switch (message) {
    case WM_INITDIALOG:
      SetUpRun(dialog);
      return TRUE;
    case WM_COMMAND:
      return HandleCommand(dialog, LOWORD(wParam));
    case WM_SHOWWINDOW:
      if (wParam) FlushPaneLines();
      return FALSE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Fatal stop
// ---------------------------------------------------------------------------

// The dialog comes back with its Close button and the process waits until
// the user has read the messages and closed it. A run that showed nothing
// yet has nothing to read: the dialog closes at once. The wait sleeps in
// WaitMessage while the queue is empty instead of spinning on the pump.
void FinishAfterFatalError() {
  HWND dialog = (HWND)g_windows.mainDialog;
  g_windows.closeMode = true;
  if (dialog != nullptr) {
    // The extraction disabled the button; the user leaves by it.
    ShowCloseButton(dialog);
    EnableDialogItem(dialog, IDOK, true);
  }
  g_windows.extracting = false;
  g_windows.fatalStop = true;
  if (dialog != nullptr) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (g_sfx.commentLength == 0 && !g_windows.messagesShown) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    while (g_runState != Closed) {
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      PumpOneMessage();
    }
  }
  // The process ends next; a temporary-folder run leaves nothing behind.
  if (g_sfx.tempMode) RemoveTempFolder();
}
