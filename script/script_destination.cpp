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
// question that cancels the whole run when not answered Yes. The folder is
// created the moment it is chosen, so that it belongs to this run alone.
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/environment.h"
#include "platform/file_meta.h"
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

// Creates the first "VakSFX<n>" under the temporary folder that does not
// exist yet. Creating is the test: two installers started at the same
// moment cannot both have VakSFX0, the second goes on to VakSFX1, and each
// run owns its folder (the first to finish can no longer remove the other's
// files). False, with the name that could not be made in `folder`, when
// there is no temporary folder, when it is so long that the numbered names
// would be cut, or when it refuses a new folder.
static bool CreateTempFolder(char* folder) {
  char base[kPathSize];
  bool known = PlatformGetTempFolder(base, kPathSize);
  if (!known) base[0] = 0;
  AddEndSlash(base);
  if (!known || StrLen(base) + (int32_t)sizeof(kTempFolderPrefix) + 10 >= kPathSize) {
    StrCopyN(folder, base, kPathSize - (int32_t)sizeof(kTempFolderPrefix));
    folder[kPathSize - (int32_t)sizeof(kTempFolderPrefix)] = 0;
    StrAppend(folder, kTempFolderPrefix);
    return false;
  }
  for (uint32_t n = 0;; n++) {
    FormatStr(folder, "%s%s%u", base, kTempFolderPrefix, n);
    if (PlatformCreateDir(folder, nullptr) == CreateDirDone) return true;
    // Taken: the next number. A name that is not there either could not
    // be made, unless another run removed it in between: once more.
    if (ScriptFsAttributes(folder) == kScriptFsMissing)
      return PlatformCreateDir(folder, nullptr) == CreateDirDone;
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
  // A second TempMode line keeps the folder the first one made.
  if (g_sfx.tempFolder[0] == 0) {
    char folder[kPathSize];
    if (!CreateTempFolder(folder)) {
      // Without a folder of its own the run would install into the folder
      // it was started from: it stops here and says which folder failed.
      ReportError(nullptr, LoadText(MsgCannotCreateFolder), folder);
      Abort(ExitCreate);
    }
    // Remembered so that the end of the run removes this folder and no
    // other (RemoveTempFolder).
    StrCopy(g_sfx.tempFolder, folder);
  }
  if (g_ui.setDestination) g_ui.setDestination(window, g_sfx.tempFolder);
  if (line->value[0] && !g_sfx.silentSwitch) AskTempModeQuestion(window, line);
}
