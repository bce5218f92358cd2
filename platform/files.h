// Platform layer: file handles. The only door between DiskFile and the
// operating system. Handles are opaque integers; kInvalidFile marks none.
// Names are narrow (ANSI) plus an optional wide (UTF-16) twin; the wide one
// is used when the system has wide file functions and it is given.
//
// Every operation goes through one table of function pointers, g_fileApi,
// which the platform implementation fills statically. Tests replace single
// entries (wrapping the real ones) to inject faults such as a failed read,
// a full disk or a failed close, the way a database's virtual file system
// layer does, without touching the code under test.
//
// On POSIX a wide name is converted to UTF-8, and the program's path
// separator '\' becomes '/', so the same archive paths work on both systems.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

typedef intptr_t PlatformFile;
const PlatformFile kInvalidFile = -1;

enum SeekMethod { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

enum PlatformOpenError { OpenOk = 0, OpenNotFound = 1, OpenOtherError = 2, OpenExists = 3 };

// How a file is opened.
enum PlatformOpenMode {
  OpenReadExisting = 0,   // read only, must exist
  OpenUpdateExisting = 1, // read and write, must exist
  OpenCreateAlways = 2,   // read and write, created or emptied
  OpenCreateNew = 3,      // read and write, created; OpenExists when the name
                          // exists in any form (a folder, a link, a dangling one)
};
inline bool IsCreateMode(int mode) { return mode == OpenCreateAlways || mode == OpenCreateNew; }

// The attribute a new file has (and that most archived files carry).
const uint32_t kAttribArchive = 0x20;

// Kinds of handle, for IsCharOrPipe.
enum PlatformFileType { FileTypeDisk = 0, FileTypeChar = 1, FileTypePipe = 2, FileTypeUnknown = 3 };

// File times are Windows file times on every platform: 100-ns units since
// 1601-01-01, either UTC or local (the conversions below say which).
typedef int64_t PlatformFileTime;

struct PlatformFileApi {
  // Opens or creates a file. *error gets a PlatformOpenError. shareWrite
  // lets other openers write too (the "shared" open); sequential hints that
  // the file is read from start to end.
  PlatformFile (*open)(const char* name, const wchar16* nameW, int mode, bool shareWrite,
                       bool sequential, int* error);
  bool (*close)(PlatformFile file);
  // Bytes read, 0 at the end of the file, -1 on failure.
  int32_t (*read)(PlatformFile file, void* buffer, int32_t count);
  // Success; *written gets the bytes actually written (also on failure).
  bool (*write)(PlatformFile file, const void* buffer, int32_t count, int32_t* written);
  // Moves the position; *position gets the new absolute position.
  bool (*seek)(PlatformFile file, int64_t offset, int method, int64_t* position);
  // Cuts (or extends) the file at the current position.
  bool (*truncate)(PlatformFile file);
  int (*fileType)(PlatformFile file);
  // UTC times; a null pointer leaves that time unchanged.
  bool (*setTimes)(PlatformFile file, const PlatformFileTime* created,
                   const PlatformFileTime* accessed, const PlatformFileTime* modified);
  bool (*deletePath)(const char* name, const wchar16* nameW);
  // Windows attribute bits (0x01 read-only, 0x10 directory, 0x20 archive...).
  bool (*setAttributes)(const char* name, const wchar16* nameW, uint32_t attributes);
  // 0xFFFFFFFF when the path does not exist.
  uint32_t (*getAttributes)(const char* name, const wchar16* nameW);
};

extern PlatformFileApi g_fileApi;
// The platform's own table, for test doubles that wrap single entries and
// to restore g_fileApi afterwards.
extern const PlatformFileApi kNativeFileApi;

// Local time <-> UTC for file times (the system's time zone rules at that
// moment of time).
PlatformFileTime PlatformUtcToLocal(PlatformFileTime utc);
PlatformFileTime PlatformLocalToUtc(PlatformFileTime local);
// The current time as a UTC file time.
PlatformFileTime PlatformNow();
