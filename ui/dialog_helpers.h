// Small services shared by the dialogs: one message dispatched from inside
// long work, the progress bar, and enabling a control.
//
// Windows travel as opaque pointers (HWND) so that portable code may call
// these through its hooks without Windows headers.
#pragma once
#include <stdint.h>

// Dispatches at most one waiting window message and returns at once when
// none is waiting. Keyboard messages for the start dialog get its dialog
// navigation (Enter, Esc, Tab), as in its own modal loop.
void PumpOneMessage();

// The start dialog's progress bar (control 104) at done of total.
void UpdateProgress(int64_t total, int64_t done);

// The bar position for done of total, 0 to 100: the low 32 bits of both,
// both shifted right by 8 when done exceeds 1,000,000 (so the product
// below fits), 0 for a total of 0, 100 when done exceeds total.
int ProgressPercent(int64_t total, int64_t done);

void EnableDialogItem(void* dialog, int id, bool enable);

// The shell's folder chooser owned by owner, with title above the tree.
// True when a file-system folder was chosen; its path is then in folder
// (kPathSize bytes).
bool ChooseFolder(void* owner, const char* title, char* folder);

// File-system auto-completion for an edit control, or for the edit field
// of a combo box. Only on Windows NT 5 and later, and only when the shell's
// light-weight utility library is already loaded in the process.
void EnableAutoComplete(void* window);
