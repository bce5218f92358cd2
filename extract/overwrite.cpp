// Overwrite and rename: see overwrite.h.
//
// PrepareOutputFile loops while the name exists, because a renamed target
// may exist too and is then asked about in turn. The short-name repair runs
// once per call, before the first question: a system that gives every long
// name an 8.3 alias could otherwise let an entry replace an unrelated file
// whose alias happens to equal the entry's name.
#include "extract/overwrite.h"

#include "extract/file_finder.h"
#include "extract/file_system.h"
#include "io/disk_file.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/file_meta.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"

AnswersToAll g_answersToAll;

void SetAnswersToAll(bool overwriteAll, bool skipAll) {
  g_answersToAll.overwriteAll = overwriteAll;
  g_answersToAll.skipAll = skipAll;
}

// ---------------------------------------------------------------------------
// The question
// ---------------------------------------------------------------------------

static int ReplaceQuestion(const char* name, int64_t size, uint32_t dosTime) {
  if (g_answersToAll.overwriteAll) return ReplaceYes;
  if (g_answersToAll.skipAll) return ReplaceNo;
  if (!g_ui.askReplaceFile) return ReplaceNo;
  return g_ui.askReplaceFile(name, (uint32_t)size, dosTime);
}

void AskOverwrite(OverwriteAnswer* answer, char* name, int64_t size, uint32_t dosTime) {
  for (;;) {
    switch (ReplaceQuestion(name, size, dosTime)) {
      case ReplaceYesToAll:
        g_answersToAll.overwriteAll = true;
        // fall through
      case ReplaceYes:
        *answer = AnswerReplace;
        // A read-only, hidden or system file can then be replaced.
        SetPathAttributes(name, nullptr, 0);
        return;
      case ReplaceNoToAll:
        g_answersToAll.skipAll = true;
        *answer = AnswerSkip;
        return;
      case ReplaceRename:
        if (g_ui.askRenameFile && g_ui.askRenameFile(name)) {
          *answer = AnswerRename;
          return;
        }
        break;  // rename cancelled: the replace question again
      case ReplaceCancel:
        g_runState = CancelRequested;
        *answer = AnswerCancel;
        return;
      default:  // No, and anything the dialog should never return
        *answer = AnswerSkip;
        return;
    }
  }
}

// ---------------------------------------------------------------------------
// Preparing the output name
// ---------------------------------------------------------------------------

bool PrepareOutputFile(ExtractOptions* options, DiskFile* file, char* name, uint32_t dosTime,
                       int64_t size, bool* declined, int32_t overwriteMode, wchar16* wideName) {
  if (declined) *declined = false;
  // Most names are new: creating the file only if nothing has the name
  // asks the file system once, where testing first and creating then asks
  // twice (on some systems each is a search of the folder). Anything in
  // the way (a file, a folder, a short name that aliases another file, a
  // link) fails it, and then the questions below decide as before.
  bool exists = false;
  if (file && file->CreateNew(name, wideName, &exists)) return true;
  bool shortNameChecked = false;
  while (PathExists(name, wideName)) {
    if (!shortNameChecked) {
      shortNameChecked = true;
      if (FixShortNameClash(name, wideName)) continue;
    }
    char answerName[kPathSize];
    StrCopy(answerName, name);
    OverwriteAnswer answer;
    AskOverwrite(&answer, answerName, size, dosTime);
    if (answer == AnswerReplace) break;
    if (answer == AnswerSkip) {
      if (declined) *declined = true;
      return false;
    }
    if (answer == AnswerCancel) Abort(ExitUserBreak);
    // AnswerRename: a bare name replaces only the name part.
    answerName[kPathSize - 1] = 0;
    if (NamePart(answerName) == answerName) {
      char* leaf = NamePart(name);
      int dir = (int)(leaf - name);
      if (dir + StrLen(answerName) < kPathSize) StrCopy(leaf, answerName);
    } else {
      StrCopy(name, answerName);
    }
    if (wideName) wideName[0] = 0;
  }
  if (file && file->Create(name, wideName)) return true;
  SetPathAttributes(name, wideName, 0);
  CreateParentDirs(name, wideName, true);
  if (file) return file->Create(name, wideName);
  return DeletePath(name, wideName);
}

// ---------------------------------------------------------------------------
// Short-name clash
// ---------------------------------------------------------------------------

// name with its name part replaced by leaf, into out (kPathSize bytes).
static bool ReplaceNamePart(const char* name, const char* leaf, char* out) {
  int dir = (int)(NamePart(name) - name);
  if (dir + StrLen(leaf) >= kPathSize) return false;
  MemCopy(out, name, (size_t)dir);
  StrCopy(out + dir, leaf);
  return true;
}

bool FixShortNameClash(char* name, wchar16* wideName) {
  FoundFile* found = (FoundFile*)MemAlloc(sizeof(FoundFile));
  if (!found) return false;
  bool changed = false;
  do {
    if (!LookUp(name, wideName, found) || found->name[0] == 0 || found->shortName[0] == 0) break;
    if (StrCmpI(NamePart(found->name), found->shortName) == 0) break;
    if (StrCmpI(NamePart(name), found->shortName) != 0) break;

    char temp[kPathSize];
    bool free = false;
    for (int n = 0; n < 10000; n += 123) {
      char leaf[32];
      FormatStr(leaf, "rtmp%d", n);
      if (!ReplaceNamePart(name, leaf, temp)) break;
      if (!PathExists(temp, nullptr)) {
        free = true;
        break;
      }
    }
    if (!free) break;

    char longName[kPathSize];
    if (!ReplaceNamePart(name, NamePart(found->name), longName)) break;
    if (!PlatformMoveFile(longName, temp)) break;
    DiskFile holder;
    bool holding = false;
    if (!PathExists(name, wideName)) holding = holder.Create(name, nullptr);
    PlatformMoveFile(temp, longName);
    if (holding) {
      holder.Close();
      holder.Delete();
    }
    changed = true;
  } while (false);
  MemFree(found);
  return changed;
}
