// DiskFile: the program's only wrapper over operating-system files, with
// failure reporting, the write retry prompt and the process-wide table of
// open files that the fatal stop closes (deleting unfinished new files).
#pragma once
#include <stdint.h>
#include "platform/files.h"
#include "support/text_types.h"

struct TimeRecord;

class DiskFile {
 public:
  enum LastError { None = 0, NotFound = 1, ReadFailed = 2 };

  DiskFile();
  virtual ~DiskFile();

  bool Open(const char* name, const wchar16* nameW, bool forUpdate, bool shared);
  bool OpenForRead(const char* name, const wchar16* nameW);
  bool Create(const char* name, const wchar16* nameW);
  // Creates the file only when nothing of that name exists (*exists tells
  // when that was the reason it failed): one lookup where asking first and
  // creating then takes two.
  bool CreateNew(const char* name, const wchar16* nameW, bool* exists);
  bool CreateWithReport(const char* name, const wchar16* nameW);
  bool Close();
  bool Delete();
  int32_t Read(void* buffer, int32_t count);
  int32_t ReadOnce(void* buffer, int32_t count);
  void Write(const void* buffer, int32_t count);
  void Seek(int64_t offset, int method);
  bool SeekQuiet(int64_t offset, int method);
  int64_t Tell();
  int64_t SizeOnDisk();
  uint8_t ReadOneByte();
  void CutAtPosition();
  void ReserveSize(int64_t size);
  void SetTimes(const TimeRecord* modified, const TimeRecord* created, const TimeRecord* accessed);
  void SetAttributes(uint32_t attributes);
  bool IsCharOrPipe();
  bool IsOpen() const { return handle != kInvalidFile; }
  static bool CloseEveryFile();

  PlatformFile handle;
  bool createdHere;
  bool createdNew;  // CreateNew made it: it has a new file's attributes
  bool deletable;
  bool reportErrors;
  char pathName[kPathSize];
  wchar16 pathNameW[kPathSize];
  int lastError;
  int closeTally;

 private:
  bool deleting;  // Delete runs: Close leaves the open-file table to it
};
