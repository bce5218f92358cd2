// DiskFile: the program's only wrapper over operating-system files.
//
// Every failure is handled here, in one of two ways chosen by
// `reportErrors`: reported through the error reporter (read, seek, close and
// unretried write failures are fatal and end the process from inside the
// failing call), or handed back quietly to the caller (the fatal stop's own
// closing, probes that expect to fail). Writes that fail ask the user to
// retry, so a full disk can be cleared without losing the run.
//
// Every open file is entered in the OpenFileTable, and the fatal stop closes
// them all through CloseEveryFile; files this run created and has not
// finished are deleted rather than kept half-written.
#include "io/disk_file.h"

#include "io/error_reporter.h"
#include "io/file_pos_keeper.h"
#include "io/open_file_table.h"
#include "io/time_record.h"
#include "support/strings.h"

// A character device or pipe may refuse large reads; one retry with this
// many bytes follows such a failure.
static const int32_t kDeviceReadChunk = 20000;

DiskFile::DiskFile()
    : handle(kInvalidFile),
      createdHere(false),
      createdNew(false),
      deletable(true),
      reportErrors(true),
      lastError(None),
      closeTally(0),
      deleting(false) {
  pathName[0] = 0;
  pathNameW[0] = 0;
}

DiskFile::~DiskFile() {
  if (IsOpen()) {
    if (createdHere) Delete();
    // A file that may not be deleted is still closed: the handle must not
    // outlive the object.
    if (IsOpen()) {
      reportErrors = false;
      Close();
    }
  }
  // The table must never point at a destroyed file, even one whose close
  // failed while CloseEveryFile kept its slot.
  UnregisterOpenFile(this);
}

static void StoreNames(DiskFile* f, const char* name, const wchar16* nameW) {
  StrCopyN(f->pathName, name ? name : "", kPathSize);
  f->pathName[kPathSize - 1] = 0;
  if (nameW && nameW[0]) {
    WStrCopyN(f->pathNameW, nameW, kPathSize);
    f->pathNameW[kPathSize - 1] = 0;
  } else {
    f->pathNameW[0] = 0;
  }
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

bool DiskFile::Open(const char* name, const wchar16* nameW, bool forUpdate, bool shared) {
  lastError = None;
  int error = OpenOk;
  PlatformFile h = g_fileApi.open(name, nameW, forUpdate ? OpenUpdateExisting : OpenReadExisting,
                                  shared, true, &error);
  if (h == kInvalidFile && error == OpenNotFound) lastError = NotFound;
  createdHere = false;
  createdNew = false;
  if (h == kInvalidFile) return false;
  handle = h;
  StoreNames(this, name, nameW);
  RegisterOpenFile(this);
  return true;
}

bool DiskFile::OpenForRead(const char* name, const wchar16* nameW) {
  if (Open(name, nameW, false, false)) return true;
  ReportOpenFailure(name);
  return false;
}

bool DiskFile::Create(const char* name, const wchar16* nameW) {
  int error = OpenOk;
  handle = g_fileApi.open(name, nameW, OpenCreateAlways, false, false, &error);
  createdHere = true;
  createdNew = false;
  StoreNames(this, name, nameW);
  if (handle == kInvalidFile) return false;
  RegisterOpenFile(this);
  return true;
}

bool DiskFile::CreateNew(const char* name, const wchar16* nameW, bool* exists) {
  int error = OpenOk;
  handle = g_fileApi.open(name, nameW, OpenCreateNew, false, false, &error);
  *exists = error == OpenExists;
  createdHere = true;
  StoreNames(this, name, nameW);
  if (handle == kInvalidFile) return false;
  createdNew = true;
  RegisterOpenFile(this);
  return true;
}

bool DiskFile::CreateWithReport(const char* name, const wchar16* nameW) {
  if (Create(name, nameW)) return true;
  NoteExitCode(ExitCreate);
  ReportCreateFailure(name);
  return false;
}

bool DiskFile::Close() {
  bool ok = true;
  if (handle != kInvalidFile) {
    ok = g_fileApi.close(handle);
    if ((ok || !g_openFiles.closingAll) && !deleting) UnregisterOpenFile(this);
    handle = kInvalidFile;
  }
  closeTally++;
  if (!ok && reportErrors) CloseFailure(pathName);
  return ok;
}

// The file leaves the open-file table only once its name is gone: so
// whoever walks the table at any moment finds an unfinished file until
// it is deleted (vak's handler of a second Ctrl-C deletes what it finds
// there, and would miss a file closed but not yet deleted). The slot is
// then emptied as Close would have done it.
bool DiskFile::Delete() {
  if (!deletable) return false;
  bool release = true;
  if (handle != kInvalidFile) {
    deleting = true;
    release = Close() || !g_openFiles.closingAll;
    deleting = false;
  }
  bool gone = g_fileApi.deletePath(pathName, pathNameW);
  if (release) UnregisterOpenFile(this);
  return gone;
}

bool DiskFile::CloseEveryFile() {
  bool all = true;
  g_openFiles.closingAll++;
  for (int i = 0; i < kOpenFileSlots; i++) {
    DiskFile* f = g_openFiles.slots[i];
    if (!f) continue;
    f->reportErrors = false;
    bool ok = f->createdHere ? f->Delete() : f->Close();
    if (ok) g_openFiles.slots[i] = nullptr;
    else all = false;
  }
  g_openFiles.closingAll--;
  return all;
}

// ---------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------

int32_t DiskFile::ReadOnce(void* buffer, int32_t count) {
  int32_t n = g_fileApi.read(handle, buffer, count);
  if (n < 0 && count > kDeviceReadChunk && IsCharOrPipe())
    n = g_fileApi.read(handle, buffer, kDeviceReadChunk);
  return n;
}

int32_t DiskFile::Read(void* buffer, int32_t count) {
  int32_t n = ReadOnce(buffer, count);
  if (n == -1) {
    lastError = ReadFailed;
    if (reportErrors) ReadFailure(pathName);
    return -1;
  }
  return n;
}

uint8_t DiskFile::ReadOneByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void DiskFile::Write(const void* buffer, int32_t count) {
  if (count == 0) return;
  for (;;) {
    int32_t written = 0;
    if (g_fileApi.write(handle, buffer, count, &written)) return;
    if (!reportErrors) return;
    if (!RetryWritePrompt(pathName)) {
      WriteFailure(pathName);
      return;
    }
    // Retry writes the whole buffer again from where it began.
    if (written > 0 && written < count) Seek(Tell() - written, SeekBegin);
  }
}

// ---------------------------------------------------------------------------
// Positions and size
// ---------------------------------------------------------------------------

bool DiskFile::SeekQuiet(int64_t offset, int method) {
  if (handle == kInvalidFile) return true;
  if (offset < 0 && method != SeekBegin) {
    int64_t base = method == SeekCurrent ? Tell() : SizeOnDisk();
    offset += base;
    method = SeekBegin;
  }
  int64_t position;
  return g_fileApi.seek(handle, offset, method, &position);
}

void DiskFile::Seek(int64_t offset, int method) {
  if (!SeekQuiet(offset, method) && reportErrors) SeekFailure(pathName);
}

int64_t DiskFile::Tell() {
  int64_t position;
  if (g_fileApi.seek(handle, 0, SeekCurrent, &position)) return position;
  if (reportErrors) SeekFailure(pathName);
  return -1;
}

int64_t DiskFile::SizeOnDisk() {
  FilePosKeeper keep(this);
  Seek(0, SeekEnd);
  return Tell();
}

void DiskFile::CutAtPosition() { g_fileApi.truncate(handle); }

void DiskFile::ReserveSize(int64_t size) {
  if (SeekQuiet(size, SeekBegin)) {
    CutAtPosition();
    Seek(0, SeekBegin);
  }
}

// ---------------------------------------------------------------------------
// Metadata
// ---------------------------------------------------------------------------

void DiskFile::SetTimes(const TimeRecord* modified, const TimeRecord* created,
                        const TimeRecord* accessed) {
  PlatformFileTime m = 0, c = 0, a = 0;
  bool hasM = modified && IsTimeSet(modified);
  bool hasC = created && IsTimeSet(created);
  bool hasA = accessed && IsTimeSet(accessed);
  if (hasM) m = ToFileTime(modified);
  if (hasC) c = ToFileTime(created);
  if (hasA) a = ToFileTime(accessed);
  g_fileApi.setTimes(handle, hasC ? &c : nullptr, hasA ? &a : nullptr, hasM ? &m : nullptr);
}

// A file that was new when this object made it has the archive attribute
// alone: asking for that again would be one more lookup of its name.
void DiskFile::SetAttributes(uint32_t attributes) {
  if (createdNew && attributes == kAttribArchive) return;
  g_fileApi.setAttributes(pathName, pathNameW, attributes);
}

bool DiskFile::IsCharOrPipe() {
  if (handle == kInvalidFile) return false;
  int type = g_fileApi.fileType(handle);
  return type == FileTypeChar || type == FileTypePipe;
}
