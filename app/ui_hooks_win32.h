// The module's user: fills g_ui with the start dialog and message-box
// versions of every hook. Called first thing at program start.
#pragma once

void InstallModuleUiHooks();
