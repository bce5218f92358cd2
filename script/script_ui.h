// The Windows forms of the script's window effects (caption, destination
// field and its list, the TempMode question, ending a dialog). The module
// installs them into its hook table at start-up; elsewhere the entries stay
// empty and the script runs without a user.
#pragma once

struct UiHooks;

// Fills the script entries of `hooks` (Windows builds only).
void InstallScriptUiHooks(UiHooks* hooks);
