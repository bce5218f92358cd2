// ArchiveReader: locating the archive and reading block headers.
// See archive_reader.h for the shape; the rules of each step are written
// next to the code that enforces them.
#include "archive/archive_reader.h"

#include <stddef.h>

#include "archive/header_buffer.h"
#include "crypt/crc32.h"
#include "io/error_reporter.h"
#include "io/file_pos_keeper.h"
#include "io/message_catalog.h"
#include "io/periodic_yield.h"
#include "io/ui_hooks.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"

// Encrypted headers begin after the marker (7) and the main header (13).
static const int64_t kFirstEncryptedBlock = kMarkerSize + kMainHeaderSize;
// Password prompt mode for archive headers.
static const int kPasswordForHeaders = 2;
// Bytes of the search window always left zero after the data read, so that
// a marker test near the end never reads past the window.
static const int32_t kWindowTail = 16;

static void ClearEntry(FileEntry* e) {
  e->serviceData.Reset();
  MemFill(e, 0, offsetof(FileEntry, serviceData));
  MemFill(e->salt, 0, sizeof(e->salt));
  ClearTime(&e->modTime);
  ClearTime(&e->createTime);
  ClearTime(&e->accessTime);
  ClearTime(&e->archiveTime);
}

ArchiveReader::ArchiveReader(char* passwordBuffer, bool neverAskVolumes)
    : password(passwordBuffer ? passwordBuffer : ownPassword),
      neverAskVolumes(neverAskVolumes),
      headerCipherReady(false),
      sfxOffset(0),
      blockStart(0),
      blockEnd(0),
      blockType(0),
      computedCrc(0),
      isSolid(false),
      hasComment(false),
      encryptedHeaders(false),
      sawBadHeader(false),
      headerBroken(false) {
  MemFill(ownPassword, 0, sizeof(ownPassword));
  headerDecryptor.state = nullptr;
  headerDecryptor.decrypt = nullptr;
  MemFill(blockSalt, 0, sizeof(blockSalt));
  MemFill(markerBytes, 0, sizeof(markerBytes));
  MemFill(&archiveHead, 0, sizeof(archiveHead));
  archiveHead.hdrType = BlockMain;
  archiveHead.hdrSize = kMainHeaderSize;
  ClearEntry(&entryHead);
  ClearEntry(&serviceHead);
  MemFill(&endHead, 0, sizeof(endHead));
}

ArchiveReader::~ArchiveReader() {}

// ---------------------------------------------------------------------------
// Locating the archive
// ---------------------------------------------------------------------------

bool ArchiveReader::OpenArchive(const char* name, const wchar16* nameW) {
  if (!OpenForRead(name, nameW)) return false;
  if (FindArchiveStart(false)) return true;
  ReportError(pathName, LoadText(MsgUnknownFormat));
  Close();
  return false;
}

void ArchiveReader::RequireArchive(bool tolerateBrokenHeader) {
  if (FindArchiveStart(tolerateBrokenHeader)) return;
  ReportError(pathName, LoadText(MsgUnknownFormat));
  Abort(ExitFatal);
}

// The marker is at offset 0, or somewhere from offset 7 on within one
// window read in a single call. Offsets 1 to 6 are never looked at: an
// image cannot be that short, and starting after the first 7 bytes read
// keeps the search to one read.
bool ArchiveReader::LocateMarker() {
  if (Read(markerBytes, kMarkerSize) != kMarkerSize) return false;
  sfxOffset = 0;
  if (IsMarker(markerBytes)) return true;

  uint8_t* window = (uint8_t*)MemAlloc(kSfxSearchWindow);
  if (!window) OutOfMemory();
  MemFill(window + kSfxSearchWindow - kWindowTail, 0, kWindowTail);
  int64_t base = Tell();
  int32_t n = Read(window, kSfxSearchWindow - kWindowTail);
  bool found = false;
  for (int32_t i = 0; i < n; i++) {
    if (window[i] == kArchiveMarker[0] && IsMarker(window + i)) {
      sfxOffset = (uint32_t)(base + i);
      Seek(sfxOffset, SeekBegin);
      Read(markerBytes, kMarkerSize);
      found = true;
      break;
    }
  }
  MemFree(window);
  return found;
}

bool ArchiveReader::FindArchiveStart(bool tolerateBrokenHeader) {
  encryptedHeaders = false;
  if (!LocateMarker()) return false;

  if (ReadNextHeader() == 0) return false;
  SkipToNextBlock();
  if (computedCrc != archiveHead.hdrCrc) {
    ReportError(pathName, LoadText(MsgArchiveHeaderCorrupt));
    if (!tolerateBrokenHeader) return false;
  }
  isSolid = (archiveHead.flags & MainSolid) != 0;
  hasComment = (archiveHead.flags & MainHasComment) != 0;
  encryptedHeaders = (archiveHead.flags & MainEncryptedHeaders) != 0;
  if (archiveHead.cryptVersion > kMaxCryptVersion) {
    NoteExitCode(ExitWarning);
    return false;
  }
  ScanLeadingBlocks();
  // A wrong password for encrypted headers closes the archive during the
  // scan; a closed file is no archive to go on with.
  return IsOpen();
}

// A comment block before the first file header counts as a comment even
// when the main header does not announce one.
void ArchiveReader::ScanLeadingBlocks() {
  FilePosKeeper keep(this);
  int64_t savedStart = blockStart, savedEnd = blockEnd;
  while (ReadNextHeader() != 0 && blockType == BlockService) {
    if (StrCmp(serviceHead.entryName, kSubBlockComment) == 0) hasComment = true;
    SkipToNextBlock();
  }
  blockStart = savedStart;
  blockEnd = savedEnd;
}

// ---------------------------------------------------------------------------
// Reading headers
// ---------------------------------------------------------------------------

void ArchiveReader::ReportCorruptHeader(const char* name, int code) {
  ReportError(pathName, LoadText(MsgFileHeaderCorrupt), name);
  sawBadHeader = true;
  NoteExitCode(code);
}

// Reads the salt in front of an encrypted header and sets the cipher up.
// The password is asked for once per archive; cancelling ends the run.
bool ArchiveReader::PrepareHeaderDecryption(HeaderBuffer* buffer) {
  if (Read(blockSalt, kSaltSize) != kSaltSize) return false;
  if (password[0] == 0) {
    bool given =
        g_ui.askPassword && g_ui.askPassword(kPasswordForHeaders, pathName, password, kPasswordSize);
    if (!given) {
      Close();
      Abort(ExitUserBreak);
    }
  }
  bool keepInput = archiveHead.cryptVersion >= 36;
  headerCipherReady = g_setupHeaderCipher &&
                      g_setupHeaderCipher(&headerDecryptor, password, blockSalt, keepInput);
  buffer->encrypted = true;
  buffer->cipher = headerCipherReady ? &headerDecryptor : nullptr;
  return true;
}

// Extended times: a flag word, then per time (modification, creation,
// access, archiving) a 4-bit group: bit 3 present, bit 2 one second more,
// bits 1-0 the count of sub-second bytes, least significant first at the
// top of a 24-bit value in 100-ns units. Only the other three times carry
// their own MS-DOS time; the modification time builds on DosTime.
static void DecodeExtendedTimes(HeaderBuffer* b, FileEntry* e, bool apply) {
  uint32_t flags = b->Get2();
  TimeRecord* times[4] = {&e->modTime, &e->createTime, &e->accessTime, &e->archiveTime};
  for (int i = 0; i < 4; i++) {
    uint32_t group = (flags >> ((3 - i) * 4)) & 0x0F;
    if (!(group & 8)) continue;
    TimeRecord t = e->modTime;
    if (i > 0) UnpackDosTime(&t, b->Get4());
    if (group & 4) t.second++;
    int n = group & 3;
    uint32_t remainder = 0;
    for (int j = 0; j < n; j++) remainder |= (uint32_t)b->Get1() << (8 * (3 - n + j));
    t.remainder = (int32_t)remainder;
    if (apply) *times[i] = t;
  }
}

// '/' becomes the program's separator '\'; trail bytes of double-byte
// characters are stepped over, never changed.
static void NormaliseSeparators(FileEntry* e) {
  for (char* p = e->entryName; *p;) {
    if (*p == '/') *p = '\\';
    p = g_leadBytes.multiByte ? CharNextDbcs(p) : p + 1;
  }
  for (wchar16* w = e->entryNameW; *w; w++) {
    if (*w == '/') *w = '\\';
  }
}

void ArchiveReader::DecodeEntry(HeaderBuffer* b, FileEntry* e) {
  bool isFile = blockType == BlockFile;
  e->packedLow = b->Get4();
  e->sizeLow = b->Get4();
  e->hostSys = b->Get1();
  e->dataCrc = b->Get4();
  e->dosTime = b->Get4();
  e->unpackVersion = b->Get1();
  e->method = b->Get1();
  e->nameLen = b->Get2();
  e->attrib = b->Get4();
  if (e->flags & EntryLargeSizes) {
    e->packedHigh = b->Get4();
    e->sizeHigh = b->Get4();
  } else {
    e->packedHigh = 0;
    e->sizeHigh = 0;
    // Unknown size: the largest positive value the high half allows.
    if (e->sizeLow == 0xFFFFFFFFu) {
      e->sizeLow = 0;
      e->sizeHigh = 0x7FFFFFFF;
    }
  }
  e->packSize64 = (int64_t)(((uint64_t)e->packedHigh << 32) | e->packedLow);
  e->unpSize64 = (int64_t)(((uint64_t)e->sizeHigh << 32) | e->sizeLow);

  // The name field: at most kMaxNameField bytes are consumed; the rest of a
  // longer field is not part of the name (the following fields are read
  // from there on). Zero beyond the field, as DecodeUnicodeName needs.
  char field[kMaxNameField + 1];
  int32_t fieldSize = e->nameLen < (int32_t)kMaxNameField ? (int32_t)e->nameLen : (int32_t)kMaxNameField;
  MemFill(field, 0, sizeof(field));
  b->GetBytes(field, fieldSize);
  StrCopyN(e->entryName, field, kPathSize);
  e->entryName[kPathSize - 1] = 0;
  e->entryNameW[0] = 0;

  if (!isFile) {
    int32_t dataSize = (int32_t)e->hdrSize - e->nameLen - kFileHeaderFixedSize;
    if (e->flags & EntryHasSalt) dataSize -= kSaltSize;
    e->serviceData.Reset();
    if (dataSize > 0) {
      e->serviceData.Grow(dataSize);
      b->GetBytes(e->serviceData.data, dataSize);
    }
  } else if (e->flags & EntryUnicodeName) {
    int32_t zero = 0;
    while (zero < fieldSize && field[zero] != 0) zero++;
    if (zero == fieldSize) {
      // Pure UTF-8; the narrow name is rebuilt in the OEM code page.
      DecodeUtf8(field, e->entryNameW, kPathSize);
      char ansi[kPathSize];
      if (WideToAnsi(e->entryNameW, ansi, kPathSize)) AnsiTextToOem(ansi, e->entryName);
    } else {
      DecodeUnicodeName(field, (const uint8_t*)field + zero + 1, fieldSize - zero - 1,
                        e->entryNameW, kPathSize);
    }
    if (e->entryNameW[0] == 0) e->flags &= ~EntryUnicodeName;
  }

  if (isFile) {
    if (e->unpackVersion < 20 && (e->attrib & 0x10)) e->flags |= EntryFolderMask;
    if (e->hostSys >= HostFirstUnnormalised) e->attrib = IsFolderEntry(e) ? 0x10 : 0x20;
    NormaliseSeparators(e);
  }

  if (e->flags & EntryHasSalt) b->GetBytes(e->salt, kSaltSize);
  UnpackDosTime(&e->modTime, e->dosTime);
  ClearTime(&e->createTime);
  ClearTime(&e->accessTime);
  ClearTime(&e->archiveTime);
  if (e->flags & EntryHasExtTime) DecodeExtendedTimes(b, e, isFile);

  blockEnd = (int64_t)((uint64_t)blockEnd + (uint64_t)e->packSize64);

  int32_t checked = b->filled;
  if ((e->flags & EntryCrcFieldsOnly) && b->cursor < checked) checked = b->cursor;
  if (HeaderCheck(b->Bytes(), checked) != e->hdrCrc) {
    // A damaged service block must never be taken for a known one.
    if (!isFile) {
      int len = StrLen(e->entryName);
      if (len > kPathSize - 6) len = kPathSize - 6;
      StrCopy(e->entryName + len, "- ???");
    }
    // A file header is a corrupt header (3): the entry is not extracted
    // (extract/extraction_run.cpp). A service block is only left unused.
    sawBadHeader = true;
    headerBroken = true;
    NoteExitCode(isFile ? ExitCrc : ExitWarning);
    ReportError(pathName, LoadText(MsgFileHeaderCorrupt), OemTextToAnsiShared(e->entryName));
  }
}

int32_t ArchiveReader::ReadNextHeader() {
  blockStart = Tell();
  headerBroken = false;
  HeaderBuffer b;
  b.source = this;

  bool encrypted = encryptedHeaders && blockStart >= (int64_t)sfxOffset + kFirstEncryptedBlock;
  if (encrypted && !PrepareHeaderDecryption(&b)) return 0;

  if (b.Read(kBlockPrefixSize) == 0) {
    // Nothing at all: the regular end, unless a block was to reach further.
    int64_t size = SizeOnDisk();
    if (blockStart > size || blockEnd > size) {
      ReportError(pathName, LoadText(MsgUnexpectedEnd));
      NoteExitCode(ExitWarning);
    }
    return 0;
  }
  uint16_t hdrCrc = b.Get2();
  uint8_t type = b.Get1();
  uint16_t flags = b.Get2();
  uint16_t hdrSize = b.Get2();
  if (hdrSize < kBlockPrefixSize) {
    ReportCorruptHeader("???", ExitCrc);
    return 0;
  }

  if (type == BlockComment || (type == BlockMain && (flags & MainHasComment)))
    b.Read(6);
  else
    b.Read(hdrSize - kBlockPrefixSize);
  blockEnd = blockStart + hdrSize;
  blockType = type;

  switch (type) {
    case BlockMain:
      archiveHead.hdrCrc = hdrCrc;
      archiveHead.hdrType = type;
      archiveHead.flags = flags;
      archiveHead.hdrSize = hdrSize;
      archiveHead.extra1 = b.Get2();
      archiveHead.extra2 = b.Get4();
      archiveHead.cryptVersion = (flags & MainHasCryptVersion) ? b.Get1() : 0;
      break;
    case BlockEnd:
      endHead.hdrCrc = hdrCrc;
      endHead.hdrType = type;
      endHead.flags = flags;
      endHead.hdrSize = hdrSize;
      endHead.endField4 = (flags & EndHasField4) ? b.Get4() : 0;
      endHead.endField2 = (flags & EndHasField2) ? b.Get2() : 0;
      break;
    case BlockFile:
    case BlockService: {
      FileEntry* e = type == BlockFile ? &entryHead : &serviceHead;
      e->hdrCrc = hdrCrc;
      e->hdrType = type;
      e->flags = flags;
      e->hdrSize = hdrSize;
      DecodeEntry(&b, e);
      break;
    }
    case BlockComment:
      break;
    default:
      if (flags & BlockHasArea) blockEnd += b.Get4();
      break;
  }

  computedCrc = HeaderCheck(b.Bytes(), b.filled);

  if (encrypted) {
    blockEnd += (kCipherUnit - hdrSize % kCipherUnit) % kCipherUnit + kSaltSize;
    if (hdrCrc != computedCrc) {
      // A padded end block may be followed by zeros instead of a valid
      // check; it is accepted when the 7 bytes before the position are 0.
      bool padded = false;
      if (type == BlockEnd && (flags & EndPadded)) {
        FilePosKeeper keep(this);
        int64_t here = Tell();
        padded = here >= kMarkerSize;
        if (padded) {
          Seek(here - kMarkerSize, SeekBegin);
          for (int i = 0; i < kMarkerSize; i++) padded = ReadOneByte() == 0 && padded;
        }
      }
      if (!padded) {
        ReportError(pathName, LoadText(MsgEncryptedCrcFailed), pathName);
        Close();
        sawBadHeader = true;
        NoteExitCode(ExitCrc);
        return 0;
      }
    }
  }

  // A block must end after it starts, or reading would never advance.
  if (blockEnd <= blockStart) {
    ReportCorruptHeader("???", ExitCrc);
    return 0;
  }
  return b.filled;
}

// A block whose stated size reaches far beyond the end of the file (a
// damaged or hostile size) is no seek failure: some systems refuse such a
// position, others accept it. Either way the file end is where reading
// goes on, and the next ReadNextHeader reports the unexpected end.
void ArchiveReader::SkipToNextBlock() {
  if (SeekQuiet(blockEnd, SeekBegin)) return;
  int64_t size = SizeOnDisk();
  Seek(blockEnd > size ? size : blockEnd, SeekBegin);
}

int32_t ArchiveReader::FindBlockOfType(int type) {
  for (int32_t count = 1;; count++) {
    int32_t size = ReadNextHeader();
    if (size == 0 || (type != BlockEnd && blockType == BlockEnd)) return 0;
    if (count % 128 == 0) PeriodicYield();
    if (blockType == type) return size;
    SkipToNextBlock();
  }
}

int32_t ArchiveReader::FindServiceBlock(const char* name) {
  for (;;) {
    int32_t size = ReadNextHeader();
    if (size == 0 || blockType == BlockEnd) return 0;
    if (blockType == BlockService && StrCmp(serviceHead.entryName, name) == 0) return size;
    SkipToNextBlock();
  }
}
