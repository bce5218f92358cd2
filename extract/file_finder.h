// FileFinder: one directory search, and LookUp, the search for exactly one
// path. They answer what exists under a name: its attributes, size, times
// (as TimeRecords in local time and as raw UTC file times) and, where the
// system keeps one, its 8.3 short name.
//
// A search uses the wide system functions on systems that have them, else
// the narrow ones; the result always carries both forms of the name, and
// its wide name is emptied when the narrow one says everything (printable
// ASCII). Failures are not reported: the search just ends.
#pragma once
#include <stdint.h>
#include "io/time_record.h"
#include "platform/files.h"
#include "support/text_types.h"

struct FoundFile {
  char name[kPathSize];       // the mask's folder part followed by the found name
  wchar16 nameW[kPathSize];   // the same in UTF-16, or empty
  uint64_t size;
  uint32_t attributes;
  uint32_t dosTime;           // of the modification time
  bool isDir;
  TimeRecord modTime, createTime, accessTime;  // local time
  char shortName[kPathSize];  // 8.3 alias, or empty
  PlatformFileTime rawCreated, rawAccessed, rawModified;  // UTC
};

struct FileFinder {
  char mask[kPathSize];
  wchar16 maskW[kPathSize];  // used instead of mask when not empty
  bool firstCall;
  void* search;  // the platform search, null when none is open

  FileFinder();
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // Sets the masks (the wide one may be null) and starts over.
  void SetMask(const char* narrowMask, const wchar16* wideMask);
  void Close();
};

// The next entry matching the mask, "." and ".." skipped; false at the end
// (the search is then closed).
bool ScanNext(FileFinder* finder, FoundFile* out);
// One search for exactly that path; false at once for a name with
// wildcards.
bool LookUp(const char* name, const wchar16* wideName, FoundFile* out);
