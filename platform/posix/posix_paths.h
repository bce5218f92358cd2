// Helpers shared by the POSIX files of the platform layer: the program's
// names turned into native paths, Windows file times against timespec, and
// the Windows-style mask match of the folder listings.
#pragma once
#include <stdint.h>
#include <time.h>

#include "platform/files.h"
#include "support/text_types.h"

// Bytes of a native path buffer, terminator included.
const int kNativePathBytes = 4 * 1024;

// 1970-01-01 as a Windows file time (100-ns units since 1601-01-01).
const int64_t kUnixEpochFileTime = 116444736000000000LL;

// Converts a program name to a native path in out (kNativePathBytes): a
// wide name, when given and not empty, is written in UTF-8, otherwise the
// narrow bytes are taken as they are; '\' becomes '/'. False when there is
// no name, it is empty or it does not fit.
bool PosixNativeName(const char* name, const wchar16* nameW, char* out);

struct timespec PosixTimespec(PlatformFileTime t);
PlatformFileTime PosixFileTime(const struct timespec& ts);

// Case-insensitive (ASCII) match of a name against a mask with '*' and '?'.
bool PosixMaskMatches(const char* mask, const char* name);
