// File-system routines around the extraction: attributes, existence,
// deletion, folder creation (one folder and whole chains), folder times,
// the absolute form of a path, and the link guard.
//
// Each routine takes a narrow name and an optional wide twin; the wide one
// is used on systems with wide file functions when it is given and not
// empty (the rule of the platform layer). Nothing here reports an error:
// callers decide what a failure means.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

struct TimeRecord;

enum : uint32_t {
  kNoAttributes = 0xFFFFFFFFu,  // GetPathAttributes of a missing path
  kAttrReadOnly = 0x01,
  kAttrDirectory = 0x10,
};

uint32_t GetPathAttributes(const char* name, const wchar16* wideName);
bool PathExists(const char* name, const wchar16* wideName);
inline bool IsDirAttr(uint32_t attributes) {
  return attributes != kNoAttributes && (attributes & kAttrDirectory) != 0;
}
bool SetPathAttributes(const char* name, const wchar16* wideName, uint32_t attributes);
bool DeletePath(const char* name, const wchar16* wideName);

// 0 created (and given `attributes`), 1 failed, 2 failed because a parent
// folder is missing.
int CreateDir(const char* name, const wchar16* wideName, uint32_t attributes);
// Creates every folder along the path, at each '\'; with parentsOnly false
// the last component too. Single failures are ignored.
void CreateParentDirs(const char* name, const wchar16* wideName, bool parentsOnly);
// Sets the given (and set) times of an existing folder or file; a
// read-only one keeps its attributes afterwards. The wide name, when given,
// is used as everywhere else: a narrow name that only approximates a
// Unicode name would miss the folder.
void SetDirTimes(const char* name, const TimeRecord* mtime, const TimeRecord* ctime,
                 const TimeRecord* atime, const wchar16* wideName = nullptr);
// out = the absolute form of name, or a copy of name when that fails
// (nothing happens when out is name itself). out holds kPathSize bytes.
void FullPathName(const char* name, char* out);

// True when some existing component of the relative path (the last one
// included) is a symbolic link: writing through it could leave the
// destination folder, so the extraction refuses such a path. The folder
// part of the last path found free is remembered: a path in the same
// folder has only its last component tested, until ForgetCheckedFolders.
bool PathCrossesLink(const char* name, const wchar16* wideName);
void ForgetCheckedFolders();
