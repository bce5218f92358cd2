// Program entry of the self-extractor module.
//
// ProgramMain prepares the process, runs the modal start dialog (inside
// whose message handling the whole run happens) and, when the dialog has
// closed, releases everything and ends the process with the error
// reporter's code. It never returns. The start-up steps keep their order:
// the lead-byte table before anything handles a name, the command line
// before the dialog decides about silent mode, the environment variable
// before any program is started, the UI libraries before the first dialog.
#include <windows.h>

#include "app/command_line.h"
#include "app/logo.h"
#include "app/start_dialog.h"
#include "app/wiring.h"
#include "crypt/key_derivation.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "resources/resource_ids.h"
#include "script/script_commands.h"
#include "script/sfx_state.h"
#include "script/temp_folder.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "ui/dialog_translation.h"
#include "ui/html_view.h"
#include "ui/sfx_windows.h"
#include "ui/ui_modules.h"

namespace {

void ReadCommandLine() {
  CommandLineScan scan = {g_sfx.silentMode, g_sfx.silentSwitch};
  ScanCommandLine(GetCommandLineA(), g_sfx.commandTail, kPathSize, &scan);
  g_sfx.silentMode = scan.silentMode;
  g_sfx.silentSwitch = scan.silentSwitch;
}

// Every program the run starts finds the self-extractor's path in "sfxname".
void PublishModulePath() {
  DWORD length = GetModuleFileNameA(nullptr, g_sfx.modulePath, kPathSize);
  if (length >= kPathSize) g_sfx.modulePath[kPathSize - 1] = 0;
  SetEnvironmentVariableA("sfxname", g_sfx.modulePath);
}

void LoadImages() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  g_windows.instance = instance;
  g_windows.appIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
  g_windows.logoBitmap = LoadLogoForDpi(instance);
}

// The two HTML views, reachable through g_sfx while the start dialog runs.
HtmlView s_mainView;
HtmlView s_licenseView;

// The catalog of translations appended to the module, and with it the
// reading direction of every dialog.
void LoadTranslations() {
  LoadMessageCatalog(&g_catalog, g_sfx.modulePath, g_sfx.modulePath);
  DecideReadingDirection(&g_catalog);
}

// The icon from LoadIconA is shared by the system and is not destroyed.
void ReleaseRunResources() {
  ReleaseHtmlView(&s_mainView);
  ReleaseHtmlView(&s_licenseView);
  FreeUiModules();
  if (g_sfx.tempMode) RemoveTempFolder();
  // Passwords do not outlive the run: the typed one and the key cache's copies.
  MemFill(g_sfx.passwordBuffer, 0, sizeof(g_sfx.passwordBuffer));
  ClearKeyCache();
  if (g_sfx.commentLength > 0) MemFree(g_sfx.commentText);
  g_sfx.commentText = nullptr;
  if (g_windows.logoBitmap != nullptr) DeleteObject((HBITMAP)g_windows.logoBitmap);
  g_windows.logoBitmap = nullptr;
  g_windows.appIcon = nullptr;
}

}  // namespace

[[noreturn]] void ProgramMain() {
  WireModule();
  InitLeadByteTable();
  ReadCommandLine();
  PublishModulePath();
  LoadImages();
  LoadUiModules();
  LoadTranslations();
  g_windows.mainView = &s_mainView;
  g_windows.licenseView = &s_licenseView;

  DialogBoxParamA((HINSTANCE)g_windows.instance, "STARTDLG", nullptr, StartDialogProc, 0);
  g_windows.mainDialog = nullptr;
  g_windows.mainView = nullptr;
  g_windows.licenseView = nullptr;

  // The setup program runs only after an Install that completed without
  // error lines (not after Cancel, Close or a refused destination).
  if (g_runState == Running && g_errorReporter.errorLineCount == 0)
    RunScript(nullptr, g_sfx.commentText, PhaseSetup);
  ReleaseRunResources();
  // A run that was cancelled or closed without any other outcome is a
  // user break.
  if (g_errorReporter.code == ExitSuccess && g_runState != Running) NoteExitCode(ExitUserBreak);
  g_runState = Closed;
  ExitProcess((UINT)g_errorReporter.code);
}

// The process starts here, without the C runtime's start-up code (the
// module needs none of it: no arguments, no exit handlers, no TLS). __main
// runs the static constructors, should any global ever need one. The
// process always ends in ExitProcess, so handlers registered for the exit
// (destructors of globals) would never run: atexit only has to accept them,
// and the library's version needs the runtime start-up that is left out.
extern "C" void __main();
extern "C" int atexit(void (*)(void)) { return 0; }
extern "C" void WINAPI ModuleEntry() {
  __main();
  ProgramMain();
}
