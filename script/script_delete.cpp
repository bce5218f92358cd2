// The Delete command: removes the files and folders of the destination
// that match the value (a name or wildcard mask relative to the current
// folder, which is the destination during the delete phase).
//
// A match is freed of its attributes, a folder is removed with all its
// contents, and a file that cannot be deleted (typically one in use) is
// moved aside to "<name>.<n>.tmp" and, on the NT family, left to the system
// to delete at the next restart. Two guards:
//  - a wildcard mask run in a drive or share root stops at the first
//    folder it matches, so a destination chosen as "C:\" never loses its
//    folders to "*.*";
//  - the matches are listed completely before the first one is touched.
//    Renaming while the directory search is still running could hand the
//    renamed file back to the search as a new match, which would then be
//    moved aside again and again.
#include "platform/file_meta.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/script_fs.h"
#include "script/script_commands.h"
#include "support/dyn_array.h"
#include "support/path_names.h"
#include "support/strings.h"

// A match that could not be deleted goes to the first free
// "<name>.<n>.tmp", to be deleted by the system at the next restart.
static void MoveAside(const char* path) {
  if (StrLen(path) + 16 >= kPathSize) return;  // room for ".<n>.tmp"
  char aside[kPathSize];
  for (uint32_t n = 0;; n++) {
    FormatStr(aside, "%s.%u.tmp", path, n);
    if (ScriptFsAttributes(aside) == kScriptFsMissing) break;
    if (n == 0xFFFFFFFFu) return;
  }
  if (PlatformMoveFile(path, aside) && NtMajorVersion() != 0) ScriptFsDeleteAtRestart(aside);
}

bool IsRootFolder(const char* folder) {
  char root[kPathSize];
  RootOfPath(folder, root);
  AddEndSlash(root);
  int32_t length = StrLen(folder);
  return length < 4 || StrLen(root) >= length;
}

void RunDeleteCommand(const ScriptLine* line) {
  const char* value = line->value;
  char current[kPathSize];
  if (!ScriptFsCurrentFolder(current, kPathSize)) return;
  char mask[kPathSize];
  StrCopy(mask, current);
  AddEndSlash(mask);
  if (StrLen(mask) + StrLen(value) >= kPathSize) return;
  StrAppend(mask, value);
  int32_t folderLength = (int32_t)(NamePart(mask) - mask);

  // Each match is stored as a folder flag byte and its full name with its
  // terminator.
  DynArray<char> matches;
  ScriptFsListing listing;
  ScriptFsOpenListing(&listing, mask);
  char name[kPathSize];
  bool isFolder = false;
  while (ScriptFsNextEntry(&listing, name, kPathSize, &isFolder)) {
    int32_t nameLength = StrLen(name);
    if (folderLength + nameLength >= kPathSize) continue;
    int32_t at = matches.used;
    matches.Grow(1 + folderLength + nameLength + 1);
    if (!matches.data) break;
    matches[at] = isFolder ? 1 : 0;
    MemCopy(&matches[at + 1], mask, (size_t)folderLength);
    MemCopy(&matches[at + 1 + folderLength], name, (size_t)nameLength + 1);
  }
  ScriptFsCloseListing(&listing);

  bool inRoot = IsRootFolder(current);
  bool wildcard = HasWildcards(value, nullptr);

  for (int32_t at = 0; at < matches.used;) {
    bool folder = matches[at] != 0;
    const char* path = &matches[at + 1];
    at += 1 + StrLen(path) + 1;

    ScriptFsSetAttributes(path, 0);
    if (folder && NtMajorVersion() != 4) {
      if (wildcard && inRoot) break;
      ScriptFsRemoveTree(path);
    }
    if (ScriptFsAttributes(path) == kScriptFsMissing) continue;
    if (g_fileApi.deletePath(path, nullptr)) continue;
    MoveAside(path);
  }
}
