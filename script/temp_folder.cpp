// Removing the temporary folder at the end of a TempMode run.
//
// After a TempMode installation the current folder is the "VakSFX<n>"
// folder that Install created and entered; the run steps out of it to its
// parent and removes it with everything in it. Because this deletes a
// whole tree, three guards must all pass first:
//  - the TempMode question was not declined (then nothing was extracted);
//  - the current folder's own name begins with "VakSFX";
//  - the current folder is the very folder this run chose. A run that
//    never entered its folder (the destination could not be made current,
//    Cancel before Install, a fatal error while reading the archive) is
//    still in the folder it was started from, which may well be another
//    installer's "VakSFX" folder: a setup program started from one
//    temporary folder that runs a second self-extractor, for example.
#include "script/temp_folder.h"

#include "extract/file_system.h"
#include "platform/script_fs.h"
#include "platform/shell.h"
#include "script/sfx_state.h"
#include "support/path_names.h"
#include "support/strings.h"

const char kTempFolderPrefix[7] = "VakSFX";

enum { kRemoveAttempts = 10, kRemoveRetryMs = 300 };

// The prefix test compares the first six characters of the name without
// regard to case.
static bool HasTempFolderName(const char* folder) {
  const char* name = NamePart(folder);
  int32_t prefixLength = (int32_t)sizeof(kTempFolderPrefix) - 1;
  return StrLen(name) >= prefixLength && StrCmpNI(name, kTempFolderPrefix, prefixLength) == 0;
}

// A path with every run of separators made one '\' and no final one, so
// that "C:\Temp\\VakSFX0\" and "C:/Temp/VakSFX0" compare equal.
static void NormalizeSeparators(const char* path, char* out) {
  int32_t length = 0;
  for (const char* p = path; *p && length < kPathSize - 1; p++) {
    if (IsPathSeparator(*p)) {
      if (length > 0 && out[length - 1] == '\\') continue;
      out[length++] = '\\';
    } else {
      out[length++] = *p;
    }
  }
  if (length > 1 && out[length - 1] == '\\') length--;
  out[length] = 0;
}

static bool IsChosenTempFolder(const char* folder) {
  if (g_sfx.tempFolder[0] == 0) return false;
  char full[kPathSize];
  FullPathName(g_sfx.tempFolder, full);
  char chosen[kPathSize];
  char current[kPathSize];
  NormalizeSeparators(full, chosen);
  NormalizeSeparators(folder, current);
  return StrCmpI(chosen, current) == 0;
}

void RemoveTempFolder() {
  char folder[kPathSize];
  if (!ScriptFsCurrentFolder(folder, kPathSize)) return;
  if (g_sfx.tempDeclined) return;
  if (!HasTempFolderName(folder) || !IsChosenTempFolder(folder)) return;
  // A folder cannot be removed while it is the current one.
  g_shellApi.setCurrentFolder("..");
  // The setup program that ran from the folder may have ended a moment
  // before the system lets go of the folder (its working folder and image
  // are released after the process is signalled), so a removal that
  // leaves the folder is tried again a few times.
  for (int attempt = 0; attempt < kRemoveAttempts; attempt++) {
    if (attempt > 0) g_shellApi.pause(kRemoveRetryMs);
    ScriptFsRemoveTree(folder);
    if (ScriptFsAttributes(folder) == kScriptFsMissing) return;
  }
}
