// Platform layer: file handles. The only door between DiskFile and the
// operating system. Handles are opaque integers; kInvalidFile marks none.
// Names are narrow (ANSI) plus an optional wide (UTF-16) twin; the wide one
// is used when the system has wide file functions and it is given.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

typedef intptr_t PlatformFile;
const PlatformFile kInvalidFile = -1;

enum SeekMethod { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

enum PlatformOpenError { OpenOk = 0, OpenNotFound = 1, OpenOtherError = 2 };

// To be completed by the file layer; see archive/disk_file.h for the users.
