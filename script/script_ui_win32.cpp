// Script window effects on Windows: each hook is the one system call the
// command names, on the dialog the script phase runs for. The destination
// field is control 101 of the start dialog, a drop-down combo box.
#include "script/script_ui.h"

#include <windows.h>

#include "app/ui_hooks.h"

namespace {

const int kDestinationField = 101;

void SetTitle(void* window, const char* text) { SetWindowTextA((HWND)window, text); }

void SetDestination(void* window, const char* folder) {
  SetDlgItemTextA((HWND)window, kDestinationField, folder);
}

void AddDestinationProposal(void* window, const char* folder) {
  SendDlgItemMessageA((HWND)window, kDestinationField, CB_ADDSTRING, 0, (LPARAM)folder);
}

bool AskQuestion(void* window, const char* question, const char* title) {
  return MessageBoxA((HWND)window, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void EndModalDialog(void* window, int result) { EndDialog((HWND)window, result); }

}  // namespace

void InstallScriptUiHooks(UiHooks* hooks) {
  hooks->setWindowTitle = SetTitle;
  hooks->setDestination = SetDestination;
  hooks->addDestinationProposal = AddDestinationProposal;
  hooks->askTempModeQuestion = AskQuestion;
  hooks->endDialog = EndModalDialog;
}
