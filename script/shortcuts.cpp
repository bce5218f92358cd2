// Shortcuts. Until the shell-link code is in place a Shortcut line creates
// nothing; the script commands already call this entry in the shortcut
// phase.
#include "script/shortcuts.h"

void CreateScriptShortcut(const char (*parts)[kScriptLineSize]) {}
