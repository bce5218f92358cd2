// SfxState: the installer's run record, zero at process start.
//
// It holds what the script, the dialogs and the run flow share about one
// run and that needs no window system: the module's path and command tail,
// the silent mode, the comment (the script) and the texts it sets, the
// temporary-folder and saved-path settings, and the password typed at the
// prompt. The window and module handles of the Windows program live apart
// (ui/sfx_windows.h); the run's cancel state and its error lines belong to
// the reporting layer (io/run_state.h, io/error_reporter.h), and the
// replace answers "to All" to the extraction (extract/overwrite.h).
#pragma once
#include <stdint.h>
#include "support/text_types.h"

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
  // Script settings.
  bool tempMode;
  bool tempDeclined;
  bool savePath;
  char scriptPath[kPathSize];
  // The folder TempMode chose for this run's extraction ("VakSFX<n>" under
  // the temporary folder); empty when none was chosen. Only this folder is
  // ever removed at the end of the run.
  char tempFolder[kPathSize];
  char passwordBuffer[128];
};

extern SfxState g_sfx;
