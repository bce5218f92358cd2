// FilePosKeeper. See file_pos_keeper.h.
#include "io/file_pos_keeper.h"

#include "io/disk_file.h"

// Splits the position into 32-bit halves; the close tally taken here is compared on leaving the
// scope.
FilePosKeeper::FilePosKeeper(DiskFile* f) : file(f) {
  int64_t position = file->Tell();
  savedLow = (uint32_t)position;
  savedHigh = (uint32_t)((uint64_t)position >> 32);
  closeTally = file->closeTally;
}

// A changed tally means the file was closed in between, so no seek is made.
FilePosKeeper::~FilePosKeeper() {
  if (file->closeTally == closeTally)
    file->Seek((int64_t)(((uint64_t)savedHigh << 32) | savedLow), SeekBegin);
}
