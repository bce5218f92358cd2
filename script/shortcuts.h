// Shortcuts: the Shortcut command creates a shell link to an extracted
// file on the desktop, in the Start menu, its programs menu or the startup
// folder.
#pragma once
#include "support/text_types.h"

// Creates the link described by the six parts of a Shortcut value (each
// kScriptLineSize bytes): where, target, subfolder, description, link name,
// icon file.
void CreateScriptShortcut(const char (*parts)[kScriptLineSize]);
