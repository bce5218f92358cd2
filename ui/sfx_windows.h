// SfxWindows: the Windows side of the run, zero at process start: the
// program's module handle, its icon and logo, the start dialog and its two
// HTML views, and the start dialog's own state while it runs.
//
// Handles are kept as opaque pointers so that the portable headers that
// mention them need no Windows headers.
#pragma once

struct HtmlView;

struct SfxWindows {
  void* instance;    // HINSTANCE of the program's own module
  void* appIcon;     // HICON, resource 100
  void* logoBitmap;  // HBITMAP, resource 101
  void* mainDialog;  // HWND of the start dialog while it exists
  HtmlView* mainView;
  HtmlView* licenseView;
  // The start dialog.
  bool messagesShown;  // a message line has replaced the start text
  bool extracting;     // Install is running: only Cancel may arrive
  bool closeMode;      // the Install button has become Close
  bool fatalStop;      // a fatal error stopped the run
};

extern SfxWindows g_windows;
