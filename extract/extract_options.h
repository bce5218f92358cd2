// ExtractOptions: the options of one extraction run.
//
// The record is created with every field zero or empty and then given the
// defaults of this program by InitExtractOptions; the run flow sets the
// command, the mask, the archive name and restoreSecurity on top. The
// archive reader keeps a pointer to the record in force, because the
// password typed for encrypted headers is stored here and serves every
// later header of the archive.
#pragma once
#include <stdint.h>
#include "support/memory.h"
#include "support/name_list.h"
#include "support/text_types.h"

struct ExtractOptions {
  char command[16];              // "X": extract with paths; "T": test (decode and check only)
  char password[kPasswordSize];  // empty until a prompt fills it
  char destPath[kPathSize];      // empty: names are relative to the current folder
  wchar16 destPathW[kPathSize];
  NameList fileMasks;
  NameList exclusionMasks;
  NameList inclusionMasks;
  NameList archiveNames;
  int32_t overwriteMode;    // 0: ask
  bool neverAskVolumes;     // false: the next-volume prompt is shown
  bool keepBroken;          // false: files with a CRC error are deleted
  int32_t modTimeMode;      // non-zero sets modification times (4)
  int32_t createTimeMode;   // 0: not set
  int32_t accessTimeMode;   // 0: not set
  int32_t versionMode;      // 0: names with a version number never match
  bool restoreSecurity;
  int32_t dictionarySize;   // bytes of the LZ window
};

// Zero and empty everything, then the defaults of this program.
inline void InitExtractOptions(ExtractOptions* o) {
  o->command[0] = 'X';
  o->command[1] = 0;
  MemFill(o->password, 0, sizeof(o->password));
  o->destPath[0] = 0;
  o->destPathW[0] = 0;
  o->fileMasks.Reset();
  o->exclusionMasks.Reset();
  o->inclusionMasks.Reset();
  o->archiveNames.Reset();
  o->overwriteMode = 0;
  o->neverAskVolumes = false;
  o->keepBroken = false;
  o->modTimeMode = 4;
  o->createTimeMode = 0;
  o->accessTimeMode = 0;
  o->versionMode = 0;
  o->restoreSecurity = true;
  o->dictionarySize = 4 * 1024 * 1024;
}
