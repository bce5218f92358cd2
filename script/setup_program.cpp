// Setup programs. Until the program runner is in place a Setup or Presetup
// line starts nothing; the script commands already call this entry at the
// right moments.
#include "script/setup_program.h"

void RunSetupProgram(char* command, bool isPresetup) {}
