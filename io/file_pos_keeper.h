// FilePosKeeper: keeps a file's position for the length of a scope.
//
// Readers that look ahead in an archive (the leading-block scan, the
// comment search) must not disturb the position the caller stands at.
// The keeper notes the position and the file's close tally; on leaving the
// scope it seeks back, unless the file was closed in between (then the
// position means nothing and the file must not be touched).
#pragma once
#include <stdint.h>

class DiskFile;

struct FilePosKeeper {
  explicit FilePosKeeper(DiskFile* file);
  ~FilePosKeeper();
  FilePosKeeper(const FilePosKeeper&) = delete;
  FilePosKeeper& operator=(const FilePosKeeper&) = delete;

  DiskFile* file;
  uint32_t savedLow;
  uint32_t savedHigh;
  int closeTally;
};
