// What happens when the output name of an entry is already taken: replace
// the existing object, keep it (skip the entry), write under a name the
// user types, or stop the run.
//
// The decision comes from the process-wide answer flags `overwriteAll` and
// `skipAll` (set by the script's Overwrite command, the vak tool's options
// or the "to All" buttons), otherwise from the replace question, which the
// user interface answers through g_ui.askReplaceFile and g_ui.askRenameFile.
// Without a user (no hooks) the existing file is kept.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

class DiskFile;
struct ExtractOptions;

// The answers "to All" in force for the rest of the run; both false at
// process start (ask).
struct AnswersToAll {
  bool overwriteAll;
  bool skipAll;
};
extern AnswersToAll g_answersToAll;
void SetAnswersToAll(bool overwriteAll, bool skipAll);

enum OverwriteAnswer { AnswerReplace, AnswerSkip, AnswerRename, AnswerCancel };

// Results of the replace question.
enum ReplaceResult {
  ReplaceYes = 1,
  ReplaceNo = 2,
  ReplaceYesToAll = 3,
  ReplaceRename = 4,
  ReplaceCancel = 5,
  ReplaceNoToAll = 6,
};

// Makes the output name free and, with a file, creates it there. Without a
// file (a folder must be made where a file of that name exists) success
// means the old file was deleted. name (kPathSize bytes) and wideName
// (kPathSize units, may be null) may be changed by a rename. *declined
// (when given) is set when the existing file is kept by choice. A Cancel
// ends the process with the user-break code.
bool PrepareOutputFile(ExtractOptions* options, DiskFile* file, char* name, uint32_t dosTime,
                       int64_t size, bool* declined, int32_t overwriteMode, wchar16* wideName);

// One decision about one existing file; on AnswerRename name holds the new
// name.
void AskOverwrite(OverwriteAnswer* answer, char* name, int64_t size, uint32_t dosTime);

// Moves the 8.3 alias of an unrelated existing file out of the way when
// the output name equals only that alias. True when something changed.
bool FixShortNameClash(char* name, wchar16* wideName);
