// OpenFileTable: the process-wide list of open DiskFiles that the fatal
// stop closes.
//
// A fatal error ends the process from inside whatever operation failed, far
// from the owners of the open files. So every successfully opened or
// created file enters this table, and Abort walks it: unfinished new files
// are deleted rather than left half-written. 256 slots are plenty for one
// thread working on one archive; a file that finds the table full is simply
// not entered (and so not closed by the fatal stop).
#pragma once
#include <stdint.h>

class DiskFile;

enum { kOpenFileSlots = 256 };

struct OpenFileTable {
  DiskFile* slots[kOpenFileSlots];
  // Non-zero while CloseEveryFile runs: Close then leaves the emptying of
  // a slot to it.
  int32_t closingAll;
};

extern OpenFileTable g_openFiles;

// Enters the file in the first free slot; false when the table is full.
bool RegisterOpenFile(DiskFile* file);
// Empties the file's slot, if it has one.
void UnregisterOpenFile(DiskFile* file);
