// Setup programs: the Setup and Presetup commands start a program (or open
// a document) named by the script, and a temporary-folder run removes its
// folder at the end.
#pragma once

// Starts the command (a script value, kScriptLineSize bytes, changed in
// place). isPresetup: started before extraction and waited for.
void RunSetupProgram(char* command, bool isPresetup);
