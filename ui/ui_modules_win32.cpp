// Loading of the rich-edit and common-control libraries.
//
// InitCommonControls is called for the old systems, then
// InitCommonControlsEx is looked up at run time with all classes of its
// version (mask 0x7FF), so the module also starts where it is missing.
// A library that cannot be loaded leaves its handle null; the start
// dialog then keeps its plain edit pane.
#include "ui/ui_modules.h"

#include <windows.h>
#include <commctrl.h>

namespace {

HMODULE g_richEdit1;
HMODULE g_richEdit2;

// The type of the header's declaration, calling convention included: a
// pointer type written by hand could drop WINAPI, which only the 32-bit
// build would feel, and only at run time.
typedef decltype(&InitCommonControlsEx) InitCommonControlsExFn;

}  // namespace

void LoadUiModules() {
  g_richEdit1 = LoadLibraryA("riched32.dll");
  g_richEdit2 = LoadLibraryA("riched20.dll");
  InitCommonControls();
  HMODULE controls = LoadLibraryA("COMCTL32.DLL");
  if (controls == nullptr) return;
  InitCommonControlsExFn init =
      (InitCommonControlsExFn)(void*)GetProcAddress(controls, "InitCommonControlsEx");
  if (init != nullptr) {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = 8;
    classes.dwICC = 0x7FF;
    init(&classes);
  }
  FreeLibrary(controls);
}

void FreeUiModules() {
  if (g_richEdit1) FreeLibrary(g_richEdit1);
  if (g_richEdit2) FreeLibrary(g_richEdit2);
  g_richEdit1 = nullptr;
  g_richEdit2 = nullptr;
}
