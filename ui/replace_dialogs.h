// The questions about an existing output file: REPLACEFILEDLG (replace,
// keep, rename, or stop, each once or for all) and RENAMEDLG (the new
// name). The decision logic that uses them is extract/overwrite.cpp; these
// are the dialogs behind its g_ui.askReplaceFile and g_ui.askRenameFile.
#pragma once
#include <stdint.h>

// REPLACEFILEDLG owned by the start dialog, about the existing `name`
// (relative to the current folder) and the archived file of `size` bytes
// (low 32 bits) and MS-DOS time `dosTime`. Returns the dialog's result
// (1 Yes, 2 No, 3 Yes to All, 4 Rename, 5 Cancel, 6 No to All); a dialog
// that cannot be shown answers No, which keeps the existing file.
int AskReplaceFile(const char* name, uint32_t size, uint32_t dosTime);

// RENAMEDLG showing `name` (a 1,024-byte buffer), which receives the typed
// name (at most 79 characters) on OK. False for Cancel.
bool AskRenameFile(char* name);
