// The start dialog STARTDLG: the program's main window, whose message
// handling carries the whole run (set-up, Install, Cancel, Close).
#pragma once
#include <windows.h>

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// One line in the start dialog's text pane: error lines bold and dark red,
// the others plain. Nothing when the dialog does not exist.
void WritePaneLine(bool error, const char* text);
// Writes the lines kept while the dialog was hidden (when it is shown).
void FlushPaneLines();

// The fatal stop's last step before the process ends: shows the start
// dialog with its Close button and waits until the user closes it.
void FinishAfterFatalError();
