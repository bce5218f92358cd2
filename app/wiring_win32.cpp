// The module's connections (see wiring.h): how portable code reaches the
// user on Windows.
//
// Lines go to the start dialog's pane, questions become message boxes
// owned by the start dialog (none once it has closed) or the prompt
// dialogs, the progress updates the bar and keeps the dialog alive, and the
// script's effects on windows are the plain window calls.
#include "app/wiring.h"

#include <windows.h>

#include "app/run_flow.h"
#include "app/start_dialog.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/ui_hooks.h"
#include "resources/resource_ids.h"
#include "ui/dialog_helpers.h"
#include "ui/progress_throttle.h"
#include "ui/prompt_dialogs.h"
#include "ui/replace_dialogs.h"
#include "ui/sfx_windows.h"

namespace {

HWND Owner() { return (HWND)g_windows.mainDialog; }

bool AskRetryWrite(const char* message) {
  int answer = MessageBoxA(Owner(), message, LoadText(MsgError), MB_RETRYCANCEL | MB_ICONEXCLAMATION);
  return answer == IDRETRY;
}

// Progress and dispatches cost a round trip through the window system
// each: the bar moves when the value it shows changes, and the work
// dispatches a waiting message at most every few tens of milliseconds
// (progress_throttle.h). The modal loops of the dialogs pump on their own.
ProgressThrottle g_throttle;

void PumpSometimes() {
  if (PumpDue(&g_throttle, GetTickCount())) PumpOneMessage();
}

void ShowProgress(int64_t size, int64_t position) {
  if (BarChanges(&g_throttle, ProgressPercent(size, position))) UpdateProgress(size, position);
  PumpSometimes();
}

void EndProcess(int code) { ExitProcess((UINT)code); }

void SetWindowTitle(void* window, const char* text) { SetWindowTextA((HWND)window, text); }

void SetDestination(void* window, const char* folder) {
  SetDlgItemTextA((HWND)window, IDC_START_DESTINATION, folder);
}

void AddDestinationProposal(void* window, const char* folder) {
  SendDlgItemMessageA((HWND)window, IDC_START_DESTINATION, CB_ADDSTRING, 0, (LPARAM)folder);
}

bool AskTempModeQuestion(void* window, const char* question, const char* title) {
  return MessageBoxA((HWND)window, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void EndModalDialog(void* window, int result) { EndDialog((HWND)window, result); }

}  // namespace

void WireModule() {
  WireCore();
  g_ui.writeLine = WritePaneLine;
  g_ui.askRetryWrite = AskRetryWrite;
  g_ui.finishAfterFatalError = FinishAfterFatalError;
  g_ui.pumpOneMessage = PumpSometimes;
  g_ui.showProgress = ShowProgress;
  g_ui.exitProcess = EndProcess;
  g_ui.setWindowTitle = SetWindowTitle;
  g_ui.setDestination = SetDestination;
  g_ui.addDestinationProposal = AddDestinationProposal;
  g_ui.askTempModeQuestion = AskTempModeQuestion;
  g_ui.endDialog = EndModalDialog;
  g_ui.askPassword = AskPassword;
  g_ui.askNextVolume = AskNextVolume;
  g_ui.askReplaceFile = AskReplaceFile;
  g_ui.askRenameFile = AskRenameFile;
}
