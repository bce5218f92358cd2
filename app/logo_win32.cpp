// The logo for the screen's DPI.
//
// The dialogs are laid out in dialog units, so at 144 DPI the logo's place
// is half as large again as at 96 DPI, while a bitmap control shows a
// bitmap at its own pixel size. The logo is therefore scaled once at start
// to DPI / 96 of its 96-DPI size: from the double-size image where the
// installer has one (sharp: it is only made smaller), else from the normal
// image. HALFTONE stretching averages the source pixels instead of
// dropping or repeating whole rows and columns.
#include "app/logo.h"

#include "resources/resource_ids.h"

namespace {

// A copy of `source` at width x height, or null.
HBITMAP ScaledCopy(HBITMAP source, int width, int height) {
  BITMAP info;
  if (GetObjectA(source, sizeof(info), &info) == 0) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
  if (from != nullptr && to != nullptr && scaled != nullptr) {
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (from != nullptr) DeleteDC(from);
  if (to != nullptr) DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return scaled;
}

}  // namespace

HBITMAP LoadLogoForDpi(HINSTANCE instance) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  int imageDpi = 192;
  HBITMAP logo = dpi >= 144 ? LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_LOGO_2X)) : nullptr;
  if (logo == nullptr) {
    imageDpi = 96;
    logo = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_LOGO));
  }
  if (logo == nullptr || dpi <= 0 || dpi == imageDpi) return logo;
  BITMAP info;
  if (GetObjectA(logo, sizeof(info), &info) == 0) return logo;
  HBITMAP scaled = ScaledCopy(logo, MulDiv(info.bmWidth, dpi, imageDpi), MulDiv(info.bmHeight, dpi, imageDpi));
  if (scaled == nullptr) return logo;
  DeleteObject(logo);
  return scaled;
}
