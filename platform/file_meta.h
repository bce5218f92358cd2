// Platform layer: the file-system calls of the extraction besides reading
// and writing files — folders, the absolute form of a path, times of a
// path by name, renaming, symbolic links, security descriptors and
// alternate data streams.
//
// Names are narrow (ANSI) plus an optional wide twin, used as in
// platform/files.h: the wide one when the system has wide file functions
// and it is given and not empty. On POSIX '\' is taken as '/'.
#pragma once
#include <stdint.h>
#include "platform/files.h"
#include "support/text_types.h"

enum PlatformCreateDirResult {
  CreateDirDone = 0,
  CreateDirFailed = 1,
  CreateDirNoParent = 2,  // failed because a parent folder is missing
};

// Creates one folder (no security attributes).
int PlatformCreateDir(const char* name, const wchar16* nameW);

// The absolute form of name into out (outSize bytes); false on failure.
bool PlatformFullPathName(const char* name, char* out, int outSize);

// Sets the times of an existing folder or file, opened by its name for
// writing attributes; a null time is left as it is. UTC file times.
bool PlatformSetPathTimes(const char* name, const wchar16* nameW, const PlatformFileTime* created,
                          const PlatformFileTime* accessed, const PlatformFileTime* modified);

// Renames a file (narrow names); fails when the target exists.
bool PlatformMoveFile(const char* from, const char* to);

// True when the path itself (not what it points at) is a link to another
// place: a symbolic link, or on Windows also a junction (a reparse point
// whose tag stands for another name).
bool PlatformIsSymbolicLink(const char* name, const wchar16* nameW);

// --- Security descriptors and alternate data streams ---------------------

// Whether the file system keeps security descriptors and alternate data
// streams at all. Where it does not, such service blocks are skipped.
bool PlatformHasSecurityDescriptors();
bool PlatformHasDataStreams();

// Enables the security and restore privileges of the process; true when
// the security privilege is held (so the system ACL may be set).
bool PlatformEnablePrivileges();

// Sets owner, group and DACL (and the SACL with withSacl) of the path from
// a self-relative security descriptor of `size` bytes.
bool PlatformSetSecurity(const char* name, const wchar16* nameW, const uint8_t* descriptor,
                         uint32_t size, bool withSacl);
