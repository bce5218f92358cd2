// DialogCommon on Windows: the catalog's layout and translation hooks.
#include "ui/dialog_common.h"

#include <windows.h>

#include "ui/dialog_translation.h"

void DialogCommon(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam,
                  const char* dialogName) {
  switch (message) {
    case WM_SETFONT:
      ApplyRtlLayout(&g_catalog, dialog);
      break;
    case WM_INITDIALOG:
      TranslateDialog(&g_catalog, dialog, dialogName);
      break;
  }
}
