// DialogCommon: the first step of every dialog procedure of the program.
//
// Each procedure (STARTDLG, LICENSEDLG, GETPASSWORD1, ASKNEXTVOL,
// REPLACEFILEDLG, RENAMEDLG) passes every message here before its own
// handling, with the name of the template the dialog was made from. On
// WM_SETFONT the dialog gets right-to-left layout when the message catalog
// asks for it; on WM_INITDIALOG its texts are translated and it is scaled
// by the catalog's size factors. Other messages pass untouched.
//
// Windows and message parameters travel as opaque integers so that the
// header needs no Windows headers.
#pragma once
#include <stdint.h>

void DialogCommon(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam,
                  const char* dialogName);
