// "ACL" and "STM" service blocks: see service_blocks.h.
//
// Both blocks come from the archive and are handed to the system, so their
// contents are checked first. A security descriptor is passed to the
// system as a pointer; its internal offsets must not lead outside the bytes
// that were unpacked. A stream name is appended to the file's path; it may
// only name a stream of that file, never a path of its own.
#include "extract/service_blocks.h"

#include "archive/archive_reader.h"
#include "archive/comment.h"
#include "extract/extract_options.h"
#include "extract/file_finder.h"
#include "extract/file_system.h"
#include "io/disk_file.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "platform/file_meta.h"
#include "platform/runtime.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"

// ---------------------------------------------------------------------------
// Security descriptors
// ---------------------------------------------------------------------------
// Self-relative layout: revision (1), padding (1), control (2), then the
// offsets of owner, group, system ACL and discretionary ACL (4 each). A SID
// is revision (1), sub-authority count (1), authority (6) and 4 bytes per
// sub-authority; an ACL is revision (1), padding (1), size (2), ACE count
// (2), padding (2), then the ACEs, each with its size at offset 2.

static const uint16_t kSelfRelative = 0x8000, kDaclPresent = 0x0004, kSaclPresent = 0x0010;

static uint32_t Read16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t Read32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static bool SidInBounds(const uint8_t* d, uint32_t size, uint32_t offset) {
  if (offset == 0) return true;
  if (offset > size || size - offset < 8) return false;
  uint32_t count = d[offset + 1];
  return count <= 15 && size - offset >= 8 + 4 * count;
}

static bool AclInBounds(const uint8_t* d, uint32_t size, uint32_t offset) {
  if (offset == 0) return true;
  if (offset > size || size - offset < 8) return false;
  uint32_t aclSize = Read16(d + offset + 2);
  if (aclSize < 8 || aclSize > size - offset) return false;
  uint32_t at = 8;
  for (uint32_t i = 0, n = Read16(d + offset + 4); i < n; i++) {
    if (aclSize - at < 4) return false;
    uint32_t aceSize = Read16(d + offset + at + 2);
    if (aceSize < 4 || aceSize > aclSize - at) return false;
    at += aceSize;
  }
  return true;
}

bool IsDescriptorInBounds(const uint8_t* d, uint32_t size) {
  if (!d || size < 20 || d[0] != 1) return false;
  uint32_t control = Read16(d + 2);
  if (!(control & kSelfRelative)) return false;
  if (!SidInBounds(d, size, Read32(d + 4)) || !SidInBounds(d, size, Read32(d + 8))) return false;
  if ((control & kSaclPresent) && !AclInBounds(d, size, Read32(d + 12))) return false;
  if ((control & kDaclPresent) && !AclInBounds(d, size, Read32(d + 16))) return false;
  return true;
}

bool EnablePrivileges() {
  static bool requested = false;
  static bool securityHeld = false;
  if (!requested) {
    requested = true;  // set first: a failure is not retried
    securityHeld = PlatformEnablePrivileges();
  }
  return securityHeld;
}

void ApplySecurity(ArchiveReader* archive, const char* name, const wchar16* wideName) {
  if (!PlatformHasSecurityDescriptors()) return;
  DynArray<uint8_t> descriptor;
  if (!UnpackServiceData(archive, &descriptor, nullptr)) return;
  bool withSacl = EnablePrivileges();
  bool ok = IsDescriptorInBounds(descriptor.data, (uint32_t)descriptor.used) &&
            PlatformSetSecurity(name, wideName, descriptor.data, (uint32_t)descriptor.used,
                                withSacl);
  if (!ok) {
    ReportError(archive->pathName, LoadText(MsgAclNotApplied), archive->pathName, name);
    NoteExitCode(ExitWarning);
  }
}

// ---------------------------------------------------------------------------
// Alternate data streams
// ---------------------------------------------------------------------------

bool IsPlainStreamName(const wchar16* s) {
  static const char kType[] = ":$DATA";
  if (s[0] != ':') return false;
  int i = 1;
  for (; s[i] && s[i] != ':'; i++) {
    if (s[i] < 0x20 || s[i] == '\\' || s[i] == '/') return false;
  }
  if (i == 1) return false;  // no name
  if (s[i] == 0) return true;
  for (int k = 0; kType[k]; k++) {
    wchar16 c = s[i + k];
    if (c >= 'a' && c <= 'z') c = (wchar16)(c - 'a' + 'A');
    if (c != (wchar16)kType[k]) return false;
  }
  return s[i + 6] == 0;
}

void ApplyStream(ArchiveReader* archive, const char* name, const wchar16* wideName) {
  if (NtMajorVersion() == 0) return;
  wchar16 path[kPathSize];
  path[0] = 0;
  if (wideName && wideName[0]) WStrCopy(path, wideName);
  else if (!AnsiToWide(name, path, kPathSize)) path[0] = 0;
  // "x" followed by ":stream" would read as a drive letter.
  if (path[0] && !path[1]) {
    path[3] = 0;
    path[2] = path[0];
    path[0] = '.';
    path[1] = '\\';
  }

  // The stream path must fit the file layer's name buffers whole: a cut
  // name could name the file itself, which a failed stream would delete.
  const FileEntry* head = &archive->serviceHead;
  int32_t units = head->serviceData.used / 2;
  int32_t length = WStrLen(path);
  if (path[0] == 0 || length + units >= kPathSize) {
    NoteExitCode(ExitCrc);
    return;
  }
  BytesLEToWide(head->serviceData.data, path + length, units);
  path[length + units] = 0;
  if (!IsPlainStreamName(path + length)) {
    NoteExitCode(ExitCrc);
    return;
  }
  if (!PlatformHasDataStreams()) return;

  char pathA[kPathSize];
  if (!WideToAnsi(path, pathA, kPathSize)) pathA[0] = 0;
  FoundFile* found = (FoundFile*)MemAlloc(sizeof(FoundFile));
  if (!found) OutOfMemory();
  bool known = LookUp(name, wideName, found);
  bool readOnlyCleared = known && (found->attributes & kAttrReadOnly) != 0;
  if (readOnlyCleared) SetPathAttributes(name, wideName, found->attributes & ~kAttrReadOnly);
  {
    DiskFile stream;
    if (stream.CreateWithReport(pathA, path) && UnpackServiceData(archive, nullptr, &stream))
      stream.Close();
  }
  if (known) {
    // Writing a stream changes the file's times: put them back.
    DiskFile file;
    if (file.Open(name, wideName, true, false)) {
      g_fileApi.setTimes(file.handle, &found->rawCreated, &found->rawAccessed, &found->rawModified);
      file.Close();
    }
  }
  if (readOnlyCleared) SetPathAttributes(name, wideName, found->attributes);
  MemFree(found);
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

void ApplyServiceBlock(ExtractOptions* options, ArchiveReader* archive, const char* name,
                       const wchar16* wideName) {
  const char* block = archive->serviceHead.entryName;
  if (options->restoreSecurity && StrCmp(block, kSubBlockAcl) == 0)
    ApplySecurity(archive, name, wideName);
  else if (StrCmp(block, kSubBlockStream) == 0)
    ApplyStream(archive, name, wideName);
}
