// Platform layer: the file-system calls of the script's Delete and
// TempMode commands.
//
// Deleting with a mask needs a folder listing, attribute changes, deletion,
// a move aside, a delete-at-restart request and the removal of a whole
// folder tree; choosing a temporary folder needs an existence test. Paths
// are narrow (ANSI). On POSIX the program's separator '\' is taken as '/'.
#pragma once
#include <stdint.h>

enum { kScriptFsMissing = 0xFFFFFFFFu, kScriptFsFolder = 0x10u };

// The process's current folder into dst; false when it does not fit.
bool ScriptFsCurrentFolder(char* dst, int32_t dstSize);

// Deleting a file and renaming go through the file layer:
// g_fileApi.deletePath (platform/files.h) and PlatformMoveFile
// (platform/file_meta.h).

// Windows attribute bits of a path (kScriptFsFolder for a folder), or
// kScriptFsMissing when it does not exist. Unlike g_fileApi's entries these
// look at a symbolic link itself, never its target (as the Windows calls
// do), and a folder's read-only bit is cleared too, so that its tree can be
// removed afterwards; on Windows both are the file layer's calls.
uint32_t ScriptFsAttributes(const char* path);
bool ScriptFsSetAttributes(const char* path, uint32_t attributes);

// Asks the system to delete the path at the next restart.
bool ScriptFsDeleteAtRestart(const char* path);
// Removes a folder with everything in it, silently and without asking.
// Links inside it are removed, never followed.
bool ScriptFsRemoveTree(const char* path);
// Removes a folder only when it is empty.
bool ScriptFsRemoveEmptyFolder(const char* path);

// One listing of the entries of a folder that match a mask (the last
// component of `mask` may hold '*' and '?'); "." and ".." are never given.
struct ScriptFsListing {
  void* handle;
  bool started;
  char mask[1024];
};

void ScriptFsOpenListing(ScriptFsListing* listing, const char* mask);
// The next match's name (the name only, without its folder) into name of
// nameSize bytes; false at the end. Closes the search at its end.
bool ScriptFsNextEntry(ScriptFsListing* listing, char* name, int32_t nameSize, bool* isFolder);
void ScriptFsCloseListing(ScriptFsListing* listing);
