// The window side of the message catalog (see dialog_translation.h): the
// reading direction, the translation and scaling of a dialog as it opens,
// and right-to-left layout.
//
// A dialog is translated in WM_INITDIALOG, after its controls exist and
// before the dialog's own handling fills any of them, so only template
// texts are looked up. Right-to-left layout is set in WM_SETFONT instead:
// the dialog manager sends it before it creates the controls, and controls
// created under a parent with WS_EX_LAYOUTRTL inherit the mirrored layout.
#include <windows.h>

#include "ui/dialog_translation.h"

namespace {

enum { kWindowTextSize = 1024, kMaxChildren = 512 };

void TranslateWindowText(const MessageCatalog* catalog, HWND window, const char* dialogName,
                         bool keepEmpty) {
  char text[kWindowTextSize];
  text[0] = 0;
  GetWindowTextA(window, text, kWindowTextSize);
  if (keepEmpty && text[0] == 0) return;
  Translate(catalog, text, text, kWindowTextSize, dialogName, DialogText);
  SetWindowTextA(window, text);
}

CatalogRect ToCatalogRect(const RECT& r) { return {(int32_t)r.left, (int32_t)r.top, (int32_t)r.right, (int32_t)r.bottom}; }

}  // namespace

void DecideReadingDirection(MessageCatalog* catalog) {
  if (FindResourceA(GetModuleHandleA(nullptr), "RTL", (LPCSTR)RT_DIALOG) != nullptr || CatalogAsksRtl(catalog))
    catalog->rtl = 1;
}

void TranslateDialog(const MessageCatalog* catalog, void* dialogHandle, const char* dialogName) {
  // Without a catalog every text stays as it is and nothing is scaled.
  if (catalog->text == nullptr) return;
  HWND dialog = (HWND)dialogHandle;
  int32_t widthFactor = 100, heightFactor = 100;
  DialogSizeFactors(catalog, dialogName, &widthFactor, &heightFactor);
  bool scaled = widthFactor != 100 || heightFactor != 100;

  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  int32_t frameWidth = (int32_t)(window.right - window.left + 1) - (int32_t)client.right;
  int32_t frameHeight = (int32_t)(window.bottom - window.top + 1) - (int32_t)client.bottom;
  if (scaled) {
    int32_t width, height;
    ScaledDialogSize((int32_t)client.right, (int32_t)client.bottom, frameWidth, frameHeight, widthFactor,
                     heightFactor, &width, &height);
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  TranslateWindowText(catalog, dialog, dialogName, false);

  // Children are placed in client coordinates: above the client area lie
  // the caption and the top border, which is the frame height less the
  // bottom border.
  frameHeight -= GetSystemMetrics(SM_CYDLGFRAME);
  CatalogRect dialogRect = ToCatalogRect(window);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int count = 0; child != nullptr && count < kMaxChildren; count++) {
    TranslateWindowText(catalog, child, dialogName, true);
    if (scaled) {
      RECT r;
      GetWindowRect(child, &r);
      ChildPlacement p = ScaledChildPlacement(ToCatalogRect(r), dialogRect, frameWidth, frameHeight,
                                              widthFactor, heightFactor);
      SetWindowPos(child, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

void ApplyRtlLayout(const MessageCatalog* catalog, void* window) {
  if (!catalog->rtl) return;
  HWND handle = (HWND)window;
  SetWindowLongA(handle, GWL_EXSTYLE, GetWindowLongA(handle, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
}
