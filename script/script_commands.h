// Script commands: RunScript runs the whole installer script once for one
// phase of the run, and each of the thirteen keywords acts only in its own
// phases (Silent and Overwrite in every phase).
//
// The commands change the run record (g_sfx), windows (through the UI
// hooks, so a run without a user simply has no windows), the file system
// (Delete) and the registry (saved destinations). They report nothing and
// never stop the script: a command that cannot do its work is skipped.
#pragma once
#include <stdint.h>
#include "script/script_reader.h"
#include "script/sfx_state.h"
#include "support/text_types.h"

// One line of the script as the commands see it.
struct ScriptLine {
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  char parts[kScriptValueParts][kScriptLineSize];
  ScriptLineFlags flags;
  const char* next;  // the cursor after this line: where a text block begins
};

// The services of the setup issue that the commands start. They are called
// through this table so that tests can watch them; it starts with the real
// functions.
struct ScriptServices {
  void (*runSetupProgram)(char* command, bool isPresetup, void* window);
  void (*createShortcut)(const char (*parts)[kScriptLineSize]);
};
extern ScriptServices g_scriptServices;

// Runs the script text for one phase (a ScriptPhase). A null text returns at
// once. `window` is the dialog the phase belongs to (none in PhaseSetup).
void RunScript(void* window, const char* text, int phase);

// The registry key of saved destinations, under the current user.
extern const char kSavedDestinationsKey[];

// The registry value name of a script destination: ':', '\' and '/' each
// become '%'. `name` holds kPathSize bytes.
void SavedDestinationName(const char* scriptPath, char* name);

// Remembers the folder the user confirmed with Install, when SavePath is in
// force and Path gave a destination. Failures are ignored.
void SaveDestination(const char* folder);

// Replaces `folder` (kPathSize bytes) by the destination saved for it, when
// SavePath is in force and one was saved; otherwise leaves it.
void LoadSavedDestination(char* folder);

// Whether a folder is a drive or share root ("C:\", "\\server\share", or
// any path shorter than four characters): there, a wildcard Delete stops
// at the first folder it matches.
bool IsRootFolder(const char* folder);

// The commands, one per keyword that acts (script_commands.cpp,
// script_destination.cpp, script_delete.cpp). Each is called only in a
// phase in which it acts.
void RunDeleteCommand(const ScriptLine* line);
void RunTextCommand(const ScriptLine* line);
void RunPathCommand(void* window, const ScriptLine* line);
void RunSilentCommand(const ScriptLine* line);
void RunOverwriteCommand(const ScriptLine* line);
void RunTempModeCommand(void* window, const ScriptLine* line, int phase);
void RunLicenseCommand(void* window, const ScriptLine* line);
