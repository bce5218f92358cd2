// RunScript and the commands that only set run flags or collect texts:
// Text, Title, Silent, Overwrite, License, SavePath, and the hand-over of
// Setup, Presetup and Shortcut to their runners. The destination commands
// (Path, TempMode, saved destinations) live in script_destination.cpp and
// Delete in script_delete.cpp.
//
// The script is read whole in every phase. Each line is cut, its value
// split into six parts whatever the keyword (the commands that take parts
// need them ready), and the keyword looked up; then the dispatcher's phase
// table decides whether the command acts now. A command that reads a text
// block reads it from a copy of the cursor, so the block's own lines are
// looked at as command lines afterwards, too.
#include "script/script_commands.h"
#include "extract/overwrite.h"

#include "io/error_reporter.h"
#include "io/ui_hooks.h"
#include "script/setup_program.h"
#include "script/shortcuts.h"
#include "support/memory.h"
#include "support/strings.h"

ScriptServices g_scriptServices = {RunSetupProgram, CreateScriptShortcut};

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

void RunTextCommand(const ScriptLine* line) {
  char* block = nullptr;
  const char* text = line->value;
  if (!line->flags.hasValue) {
    block = ReadScriptBlock(line->next);
    if (!block) return;
    text = block;
  }
  int32_t textLength = StrLen(text);
  if (g_sfx.startText) {
    // Texts of several Text commands are joined with an HTML line break.
    int32_t oldLength = StrLen(g_sfx.startText);
    char* grown = (char*)MemRealloc(g_sfx.startText, (size_t)oldLength + 4 + textLength + 1);
    if (!grown) {
      MemFree(block);
      OutOfMemory();
      return;
    }
    MemCopy(grown + oldLength, "<br>", 4);
    MemCopy(grown + oldLength + 4, text, (size_t)textLength + 1);
    g_sfx.startText = grown;
  } else {
    char* copy = (char*)MemAlloc((size_t)textLength + 1);
    if (!copy) {
      MemFree(block);
      OutOfMemory();
      return;
    }
    MemCopy(copy, text, (size_t)textLength + 1);
    g_sfx.startText = copy;
  }
  MemFree(block);
}

void RunLicenseCommand(void* window, const ScriptLine* line) {
  if (line->value[0] && g_ui.setWindowTitle) g_ui.setWindowTitle(window, line->value);
  char* block = ReadScriptBlock(line->next);
  if (!block) return;
  MemFree(g_sfx.licenseText);
  g_sfx.licenseText = block;
}

// ---------------------------------------------------------------------------
// Run flags
// ---------------------------------------------------------------------------

void RunSilentCommand(const ScriptLine* line) {
  // A fully silent run (the -s switch, or an earlier Silent=1) is never
  // made less silent.
  if (g_sfx.silentMode == 1) return;
  char first = line->value[0];
  g_sfx.silentMode = IsDigit(first) ? first - '0' : 2;
}

void RunOverwriteCommand(const ScriptLine* line) {
  switch (line->value[0]) {
    case 0:
    case '1':
      SetAnswersToAll(true, false);
      break;
    case '0':
      SetAnswersToAll(false, false);
      break;
    case '2':
      SetAnswersToAll(false, true);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

static void RunCommand(void* window, ScriptLine* line, int keyword, int phase) {
  switch (keyword) {
    case KeywordDelete:
      if (phase == PhaseDelete) RunDeleteCommand(line);
      break;
    case KeywordText:
      if (phase == PhaseStartDialog) RunTextCommand(line);
      break;
    case KeywordTitle:
      if (phase == PhaseStartDialog && g_ui.setWindowTitle) g_ui.setWindowTitle(window, line->value);
      break;
    case KeywordPath:
      if (phase == PhaseStartDialog) RunPathCommand(window, line);
      break;
    case KeywordSilent:
      RunSilentCommand(line);
      break;
    case KeywordOverwrite:
      RunOverwriteCommand(line);
      break;
    case KeywordSetup:
      if (phase == PhaseSetup) g_scriptServices.runSetupProgram(line->value, false, window);
      break;
    case KeywordTempMode:
      if (phase == PhasePrepare || phase == PhaseTempFolder) RunTempModeCommand(window, line, phase);
      break;
    case KeywordLicense:
      if (phase == PhaseLicense) RunLicenseCommand(window, line);
      break;
    case KeywordPresetup:
      if (phase == PhasePresetup) g_scriptServices.runSetupProgram(line->value, true, window);
      break;
    case KeywordShortcut:
      if (phase == PhaseShortcut) g_scriptServices.createShortcut(line->parts);
      break;
    case KeywordSavePath:
      if (phase == PhasePrepare) g_sfx.savePath = true;
      break;
    default:  // ExtSign and names that are no keyword
      break;
  }
}

void RunScript(void* window, const char* text, int phase) {
  if (!text) return;
  // About 32 KB of line, value and parts: on the heap rather than the stack
  // of a dialog procedure that may be deep in message handling.
  ScriptLine* line = (ScriptLine*)MemAlloc(sizeof(ScriptLine));
  if (!line) {
    OutOfMemory();
    return;
  }
  const char* cursor = text;
  while ((cursor = ReadScriptLine(cursor, line->name, line->value, kScriptLineSize,
                                  &line->flags)) != nullptr) {
    line->next = cursor;
    const char* source = line->value;
    for (int i = 0; i < kScriptValueParts; i++) source = SplitValuePart(source, line->parts[i]);
    int keyword = FindScriptKeyword(line->name);
    if (keyword != KeywordNone) RunCommand(window, line, keyword, phase);
  }
  MemFree(line);
}
