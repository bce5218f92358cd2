// The hook table starts empty: no user until the module, the tool or a
// test fills it.
#include "io/ui_hooks.h"

UiHooks g_ui;
