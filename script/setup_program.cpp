// Setup programs: starting the program or document a Setup or Presetup
// line names.
//
// A run goes: append the self-extractor's own command-line tail (so a
// silent switch given to the installer reaches the setup program too),
// split the text into file and parameters, choose the verb ("Install" for
// setup information files), prefer the full path of a file that exists in
// the destination, and hand it to the shell. When the shell refuses, the
// file is tried once more as written, with the shell's own error boxes
// allowed. A pre-setup program, and a setup program of a temporary-folder
// run, is then waited for: the folder it runs from must stay until it has
// ended. Documents get a pause instead, since the program that shows them
// may not be the process the shell hands back.
//
// Only the file the script names is started: a missing Presetup file is
// looked for under its name and its name with ".exe" and skipped when
// neither exists; nothing else in the destination is searched.
#include "script/setup_program.h"

#include "extract/file_system.h"
#include "platform/shell.h"
#include "script/sfx_state.h"
#include "support/path_names.h"
#include "support/strings.h"

// Pauses after a program that was not a ".exe": long enough for the shell
// to have opened the document before the run goes on (or, in a
// temporary-folder run, before the folder is removed).
enum {
  kPresetupPauseMs = 200,
  kSetupPauseMs = 1000,
  kTempSetupPauseMs = 7000,
};

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

void AppendCommandTail(char* command, const char* tail) {
  if (tail[0] == 0) return;
  int32_t length = StrLen(command);
  int32_t tailLength = StrLen(tail);
  bool space = tail[0] != ' ';
  if (length + (space ? 1 : 0) + tailLength >= kScriptLineSize) return;
  if (space) command[length++] = ' ';
  StrCopy(command + length, tail);
}

void SplitSetupCommand(char* command, SetupCommand* split) {
  split->file = command[0] == '"' ? command + 1 : command;
  split->parameters = nullptr;
  for (char* p = command; *p; p++) {
    if (*p == '"') {
      // A quoted stretch may hold spaces; its closing quote becomes the
      // space that ends the file. Without one the rest is the file.
      char* close = StrChr(p + 1, '"');
      if (!close) return;
      *close = ' ';
      p = close;
    }
    if (*p == ' ') {
      *p = 0;
      split->parameters = p + 1;
      return;
    }
    if (p[1] == '/') {
      split->parameters = p + 1;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Starting and waiting
// ---------------------------------------------------------------------------

// A Presetup file that does not exist is still started when the same name
// with ".exe" exists (the shell adds the extension itself).
static bool PresetupExists(const char* file) {
  char withExe[kScriptLineSize];
  if (StrLen(file) + 4 >= kScriptLineSize) return false;
  StrCopy(withExe, file);
  StrAppend(withExe, ".exe");
  return PathExists(withExe, nullptr);
}

void RunSetupProgram(char* command, bool isPresetup, void* window) {
  if (StrLen(command) > kLongestSetupCommand) return;
  AppendCommandTail(command, g_sfx.commandTail);
  SetupCommand split;
  SplitSetupCommand(command, &split);

  ShellStartRequest request;
  request.verb = HasExtension(split.file, "inf") ? "Install" : nullptr;
  request.file = split.file;
  request.parameters = split.parameters;
  request.showErrors = false;

  char fullPath[kPathSize];
  if (PathExists(split.file, nullptr)) {
    FullPathName(split.file, fullPath);
    request.file = fullPath;
  } else if (isPresetup && !PresetupExists(split.file)) {
    return;
  }

  void* process = nullptr;
  if (!g_shellApi.start(&request, &process)) {
    // Once more as written (a leading quote included), and this time the
    // shell may explain its failure to the user.
    request.file = command;
    request.showErrors = true;
    if (!g_shellApi.start(&request, &process)) return;
  }
  if (g_sfx.tempMode || isPresetup) g_shellApi.waitForProcess(process, window);
  g_shellApi.closeProcess(process);

  if (HasExtension(split.file, "exe")) return;
  uint32_t pause = isPresetup ? kPresetupPauseMs : g_sfx.tempMode ? kTempSetupPauseMs : kSetupPauseMs;
  g_shellApi.pause(pause);
}
