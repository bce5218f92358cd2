// A test double for the platform file layer: wraps the real file functions
// in g_fileApi and makes chosen calls fail, so that read errors, full
// disks, failed closes and refusing devices can be tested with real files.
//
//   FileFaults faults;            // installed until it goes out of scope
//   faults.failReadAt = 2;        // the second read fails
//   faults.partialWrite = 10;     // a failing write still writes 10 bytes
#pragma once
#include <stdint.h>

struct FileFaults {
  FileFaults();
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // 1-based number of the call that fails; 0 never. A "from" variant makes
  // that call and every later one fail.
  int failOpenAt = 0;
  int failReadAt = 0;
  int failReadFrom = 0;
  int failWriteAt = 0;
  int failWriteFrom = 0;
  int failCloseAt = 0;
  int failSeekFrom = 0;
  // Bytes a failing write still writes before it fails.
  int32_t partialWrite = 0;
  // Reads asking for more than this many bytes fail (a device's limit); 0
  // means no limit.
  int32_t maxReadSize = 0;
  // Reported kind of every handle; -1 keeps the real one.
  int fileType = -1;

  // Calls seen so far.
  int opens = 0, reads = 0, writes = 0, closes = 0, seeks = 0, deletes = 0;
};
