// Setup programs: the Setup and Presetup commands start a program (or open
// a document) named by the script, with the self-extractor's own
// command-line tail appended, through the shell (platform/shell.h).
//
// The command is taken apart in place: the tail is appended, then the text
// is cut into the file and its parameters. Those two rules are separate
// functions so that they can be checked without starting anything.
#pragma once
#include "support/text_types.h"

// The longest command that is started; a longer one starts nothing.
enum { kLongestSetupCommand = 1013 };

// Appends the self-extractor's command-line tail to the command (a buffer
// of kScriptLineSize bytes), with one space between unless the tail begins
// with one. An empty tail changes nothing.
void AppendCommandTail(char* command, const char* tail);

// The command cut into the file to start and its parameters. `file` and
// `parameters` point into the command; `parameters` is null when there
// are none.
struct SetupCommand {
  char* file;
  char* parameters;
};

// Splits the command in place: a leading quote is skipped and the matching
// closing quote ends the file; otherwise the first space ends it. The
// parameters follow the space that ended the file, or begin at a '/'
// written directly after the file's name (the name then keeps the switch).
void SplitSetupCommand(char* command, SetupCommand* split);

// Starts the command (a script value, kScriptLineSize bytes, changed in
// place). isPresetup: the pre-setup program, started before extraction,
// skipped when it does not exist, and always waited for; a Setup program
// is waited for in a temporary-folder run. `window` is the dialog kept
// alive during the wait (null once the start dialog has closed).
void RunSetupProgram(char* command, bool isPresetup, void* window);
