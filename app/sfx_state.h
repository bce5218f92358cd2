// SfxState: the one process-wide record of a run, zero at process start.
//
// Window and module handles are kept as opaque pointers so that portable
// code (extraction, script) can read the run flags without Windows headers.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

struct HtmlView;

enum RunState { Running = 0, CancelRequested = 1, Closed = 2 };

enum ScriptPhase {
  PhaseStartDialog = 0,
  PhaseTempFolder = 1,
  PhaseDelete = 2,
  PhaseLicense = 3,
  PhaseSetup = 4,
  PhasePresetup = 5,
  PhaseShortcut = 6,
  PhasePrepare = 7,
};

struct SfxState {
  char modulePath[kPathSize];
  char commandTail[kPathSize];
  int silentMode;
  bool silentSwitch;
  char* commentText;
  int commentLength;
  char* startText;
  char* licenseText;
  void* mainDialog;  // HWND of the start dialog while it exists
  int runState;
  int errorLineCount;
  bool messagesShown;
  bool extracting;
  bool closeMode;
  bool fatalStop;
  // Script settings.
  bool tempMode;
  bool tempDeclined;
  bool savePath;
  bool overwriteAll;
  bool skipAll;
  char scriptPath[kPathSize];
  // The folder TempMode chose for this run's extraction ("VakSFX<n>" under
  // the temporary folder); empty when none was chosen. Only this folder is
  // ever removed at the end of the run.
  char tempFolder[kPathSize];
  char passwordBuffer[128];
  void* appIcon;     // HICON, resource 100
  void* logoBitmap;  // HBITMAP, resource 101
  HtmlView* mainView;
  HtmlView* licenseView;
  void* instance;    // HINSTANCE of the program's own module
};

extern SfxState g_sfx;
