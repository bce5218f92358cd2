// ArchiveReader: a DiskFile that finds the archive inside a file and reads
// its block headers one at a time.
//
// The archive is usually appended to an executable image, so opening it
// means finding the 7-byte marker: at offset 0, or searched for in the
// first half megabyte after the image's own first bytes. After the main
// header the reader walks blocks: ReadNextHeader decodes one header into
// the record of its kind (archiveHead, entryHead, serviceHead, endHead)
// and sets blockStart/blockEnd; SkipToNextBlock moves past its data.
//
// Corrupt input is answered where it is found, always in the same way:
// a report through the error reporter, an exit code, and a result of 0
// (stop) or, for a header whose only fault is its check value, the header
// itself with `headerBroken` set (the caller decides; service blocks are
// renamed so that they match no known name).
#pragma once
#include <stdint.h>
#include "archive/block_headers.h"
#include "archive/header_cipher.h"
#include "io/disk_file.h"

class ArchiveReader : public DiskFile {
 public:
  // `passwordBuffer` (kPasswordSize bytes) holds the password for
  // encrypted headers: the extraction run passes its options' password,
  // so that a password typed for the headers also serves the entries that
  // follow. Without one the reader keeps its own.
  explicit ArchiveReader(char* passwordBuffer = nullptr, bool neverAskVolumes = false);
  ~ArchiveReader() override;

  // Opens the file and finds the archive; reports failures.
  bool OpenArchive(const char* name, const wchar16* nameW);
  // The archive test after a volume change: fatal when it fails.
  void RequireArchive(bool tolerateBrokenHeader);
  // True when the file holds an acceptable archive; the position is then
  // right after the main header.
  bool FindArchiveStart(bool tolerateBrokenHeader);
  static bool IsMarker(const uint8_t* bytes) { return ::IsMarker(bytes); }

  // Header bytes decoded, or 0 at the end of the archive or after a
  // header error that ends reading.
  int32_t ReadNextHeader();
  void SkipToNextBlock();
  // Size of the first header of that type (or service block of that name)
  // from the current position on, or 0.
  int32_t FindBlockOfType(int type);
  int32_t FindServiceBlock(const char* name);

  char* password;  // empty until the password prompt fills it
  char ownPassword[kPasswordSize];
  bool neverAskVolumes;  // a missing volume is absent without asking the user
  HeaderCipher headerDecryptor;
  bool headerCipherReady;
  uint8_t blockSalt[kSaltSize];
  // The service-data channel (a PackedStream) joins here with the
  // decompression layer.
  uint8_t markerBytes[kMarkerSize];
  uint32_t sfxOffset;
  int64_t blockStart;
  int64_t blockEnd;
  uint8_t blockType;
  uint16_t computedCrc;
  MainHeader archiveHead;
  FileEntry entryHead;
  FileEntry serviceHead;
  EndBlock endHead;
  bool isSolid;
  bool hasComment;
  bool encryptedHeaders;
  bool sawBadHeader;
  // The file or service header just read failed its check: any field of
  // it, the name too, may be damaged.
  bool headerBroken;

 private:
  bool LocateMarker();
  void ScanLeadingBlocks();
  bool PrepareHeaderDecryption(struct HeaderBuffer* buffer);
  void DecodeEntry(struct HeaderBuffer* buffer, FileEntry* entry);
  void ReportCorruptHeader(const char* name, int code);
};

// Folder entry: all three folder bits of the flags set.
inline bool IsFolderEntry(const FileEntry* e) { return IsFolderFlags(e->flags); }
// Volume label: a Windows-like host and attribute bit 0x08.
inline bool IsLabelEntry(const FileEntry* e) {
  return e->hostSys <= HostLastWindowsLike && (e->attrib & 0x08) != 0;
}
// Hosts other than the Windows-like ones get plain folder/file attributes.
inline void NormaliseHostAttributes(FileEntry* e) {
  if (e->hostSys > HostLastWindowsLike) e->attrib = IsFolderEntry(e) ? 0x10 : 0x20;
}
