// The window side of the message catalog: the reading direction, and the
// translation, scaling and right-to-left layout of a dialog as it opens
// (called by DialogCommon). Windows only (dialog_translation_win32.cpp);
// the lookups and the scaling arithmetic are in io/message_catalog.h.
#pragma once
#include "io/message_catalog.h"

// Sets `rtl` when the module has a dialog resource named "RTL" or the
// catalog asks for right to left. Called once, right after loading.
void DecideReadingDirection(MessageCatalog* catalog);

// Translates the caption and control texts of a dialog that has just been
// created from the template `dialogName`, and scales it by its size factors.
void TranslateDialog(const MessageCatalog* catalog, void* dialog, const char* dialogName);

// Adds WS_EX_LAYOUTRTL to the window when the catalog is right to left.
void ApplyRtlLayout(const MessageCatalog* catalog, void* window);
