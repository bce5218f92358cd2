// The destination commands: Path, saved destinations, and TempMode.
//
// Path resolves the script's folder (relative to the programs folder unless
// it is rooted or starts with ".\"), keeps it as `scriptPath`, lets a
// destination the user confirmed in an earlier run replace it, and fills
// the start dialog's destination field. Saved destinations are string
// values under the current user's key, one per script destination, named
// after `scriptPath` with its separators replaced, so the same archive
// finds its earlier answer and different archives do not collide.
//
// TempMode makes the run an unattended extraction into a fresh folder
// "VakSFX<n>" under the user's temporary folder, optionally after a Yes/No
// question that cancels the whole run when not answered Yes.
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/script_fs.h"
#include "script/script_commands.h"
#include "script/temp_folder.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"

const char kSavedDestinationsKey[] = "Software\\Quovex SFX";

static const char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// ---------------------------------------------------------------------------
// Saved destinations
// ---------------------------------------------------------------------------

void SavedDestinationName(const char* scriptPath, char* name) {
  int32_t i = 0;
  for (; scriptPath[i] && i < kPathSize - 1; i++) {
    char ch = scriptPath[i];
    name[i] = (ch == ':' || ch == '\\' || ch == '/') ? '%' : ch;
  }
  name[i] = 0;
}

void SaveDestination(const char* folder) {
  if (!g_sfx.savePath || g_sfx.scriptPath[0] == 0) return;
  char name[kPathSize];
  SavedDestinationName(g_sfx.scriptPath, name);
  PlatformRegistryWrite(RegistryCurrentUser, kSavedDestinationsKey, name, folder);
}

void LoadSavedDestination(char* folder) {
  if (!g_sfx.savePath) return;
  char name[kPathSize];
  char saved[kPathSize];
  SavedDestinationName(folder, name);
  if (PlatformRegistryRead(RegistryCurrentUser, kSavedDestinationsKey, name, saved, kPathSize))
    StrCopy(folder, saved);
}

// ---------------------------------------------------------------------------
// Path
// ---------------------------------------------------------------------------

void RunPathCommand(void* window, const ScriptLine* line) {
  const char* value = line->value;
  if (*value == '"') value++;
  int32_t valueLength = StrLen(value);
  if (valueLength >= kPathSize) return;

  char result[kPathSize];
  if (value[0] == '.' && value[1] == '\\') {
    StrCopy(result, value + 2);  // relative to the folder current at Install
  } else if (value[0] == '\\' || (value[0] && value[1] == ':')) {
    StrCopy(result, value);
  } else if (PlatformRegistryRead(RegistryLocalMachine, kWindowsKey, "ProgramFilesDir", result,
                                  kPathSize)) {
    if (result[0]) AddEndSlash(result);
    if (StrLen(result) + valueLength < kPathSize - 1) StrAppend(result, value);
  } else {
    StrCopy(result, value);
  }
  int32_t length = StrLen(result);
  if (length > 0 && result[length - 1] == '"') result[length - 1] = 0;

  StrCopy(g_sfx.scriptPath, result);
  LoadSavedDestination(result);

  if (g_ui.setDestination) g_ui.setDestination(window, result);
  if (g_ui.addDestinationProposal) {
    g_ui.addDestinationProposal(window, g_sfx.scriptPath);
    if (StrCmp(g_sfx.scriptPath, result) != 0) g_ui.addDestinationProposal(window, result);
  }
}

// ---------------------------------------------------------------------------
// TempMode
// ---------------------------------------------------------------------------

// The first "VakSFX<n>" under the temporary folder that does not exist.
// False when the temporary folder is so long that the numbered names would
// be cut (they could then never differ, and the search would not end).
static bool ChooseTempFolder(char* folder) {
  char base[kPathSize];
  if (!PlatformGetTempFolder(base, kPathSize)) base[0] = 0;
  AddEndSlash(base);
  if (StrLen(base) + (int32_t)sizeof(kTempFolderPrefix) + 10 >= kPathSize) return false;
  for (uint32_t n = 0;; n++) {
    FormatStr(folder, "%s%s%u", base, kTempFolderPrefix, n);
    if (ScriptFsAttributes(folder) == kScriptFsMissing) return true;
    if (n == 0xFFFFFFFFu) return false;
  }
}

// Cuts text after at most `limit` bytes without splitting a double-byte
// character.
static void CutText(char* text, int32_t limit) {
  char* p = text;
  while (*p) {
    char* next = CharNextDbcs(p);
    if (next - text > limit) {
      *p = 0;
      return;
    }
    p = next;
  }
}

static void AskTempModeQuestion(void* window, const ScriptLine* line) {
  // "question@title" when the value has no comma; otherwise (or when
  // nothing follows the '@') the first two value parts.
  char question[kScriptLineSize];
  const char* title;
  const char* at = StrChrDbcs(line->value, '@');
  if (!StrChr(line->value, ',') && at && at[1]) {
    int32_t length = (int32_t)(at - line->value);
    MemCopy(question, line->value, (size_t)length);
    question[length] = 0;
    title = at + 1;
  } else {
    StrCopy(question, line->parts[0]);
    title = line->parts[1];
  }
  UnescapeText(question);
  CutText(question, 2048);

  bool yes = g_ui.askTempModeQuestion && g_ui.askTempModeQuestion(window, question, title);
  if (!yes) {
    g_sfx.tempDeclined = true;
    g_runState = CancelRequested;
    if (g_ui.endDialog) g_ui.endDialog(window, 1);
  }
}

void RunTempModeCommand(void* window, const ScriptLine* line, int phase) {
  if (phase == PhasePrepare) {
    // A temporary-folder run does not wait for Install (unless a later
    // Silent=0 says so).
    if (g_sfx.silentMode == 0) g_sfx.silentMode = 2;
    g_sfx.tempMode = true;
    return;
  }
  char folder[kPathSize];
  if (ChooseTempFolder(folder)) {
    // Remembered so that the end of the run removes this folder and no
    // other (RemoveTempFolder).
    StrCopy(g_sfx.tempFolder, folder);
    if (g_ui.setDestination) g_ui.setDestination(window, folder);
  }
  if (line->value[0] && !g_sfx.silentSwitch) AskTempModeQuestion(window, line);
}
