// The user-interface libraries the dialogs need: both rich-edit modules
// (the start dialog's text pane is a "RichEdit" window) and the common
// controls (the progress bar). Loaded once before the first dialog, freed
// after the last one.
#pragma once

void LoadUiModules();
void FreeUiModules();
