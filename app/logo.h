// The logo bitmap of the start and licence dialogs, sized for the screen.
#pragma once
#include <windows.h>

// The logo for the system DPI: the double-size image (resource
// IDB_LOGO_2X) at 144 DPI and above when the module has one, else the
// normal one (IDB_LOGO), scaled to DPI / 96 of its 96-DPI size. Null when
// the module has no logo.
HBITMAP LoadLogoForDpi(HINSTANCE instance);
