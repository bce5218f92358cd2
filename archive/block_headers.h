// The block format: constants and the decoded forms of the headers.
//
// After the 7-byte marker an archive is a sequence of blocks. Each begins
// with a 7-byte prefix (16-bit check value, type, flags, header size);
// what follows depends on the type. All fields are little-endian. The
// decoded records below are what ArchiveReader::ReadNextHeader fills; the
// archive writer (tools/pack) produces the same layouts from the same
// constants, so the two cannot drift apart.
#pragma once
#include <stdint.h>
#include "io/time_record.h"
#include "support/dyn_array.h"
#include "support/text_types.h"

// ---------------------------------------------------------------------------
// Sizes and limits
// ---------------------------------------------------------------------------

enum {
  kMarkerSize = 7,
  kBlockPrefixSize = 7,
  kMainHeaderSize = 13,        // prefix + Extra1 + Extra2
  kFileHeaderFixedSize = 32,   // prefix up to and including Attrib
  kMaxNameField = 4095,        // name bytes consumed at most
  kSaltSize = 8,
  kSfxSearchWindow = 0x80000,  // bytes searched for the marker
  kMaxCryptVersion = 36,       // newest header encryption understood
};

extern const uint8_t kArchiveMarker[kMarkerSize];  // "Vak!" 1A 07 00

// ---------------------------------------------------------------------------
// Block types and flags
// ---------------------------------------------------------------------------

enum BlockType {
  BlockMain = 0x73,
  BlockFile = 0x74,
  BlockComment = 0x75,  // old embedded comment: 6 bytes after the prefix
  BlockOld76 = 0x76,    // ends the extraction of further files
  BlockOld79 = 0x79,    // ends the extraction of further files
  BlockService = 0x7A,  // named service block (SubBlock)
  BlockEnd = 0x7B,
};

// Any block type: a data area of AreaSize bytes follows the header (types
// other than main, file, service and end).
enum { BlockHasArea = 0x8000 };

enum MainFlags {
  MainVolume = 0x0001,
  MainHasComment = 0x0002,
  MainLocked = 0x0004,
  MainSolid = 0x0008,
  MainNewNaming = 0x0010,
  MainHasAuthInfo = 0x0020,
  MainHasRecovery = 0x0040,
  MainEncryptedHeaders = 0x0080,
  MainFirstVolume = 0x0100,
  MainHasCryptVersion = 0x0200,
};

enum EntryFlags {
  EntrySplitBefore = 0x0001,  // continued from the previous volume
  EntrySplitAfter = 0x0002,   // continued in the next volume
  EntryEncrypted = 0x0004,
  EntryCrcFieldsOnly = 0x0008,  // header check covers the decoded fields only
  EntrySolid = 0x0010,
  EntryFolderMask = 0x00E0,   // all three bits set: a folder
  EntryLargeSizes = 0x0100,   // PackedHigh and SizeHigh present
  EntryUnicodeName = 0x0200,
  EntryHasSalt = 0x0400,
  EntryHasVersion = 0x0800,   // name ends in ";n"
  EntryHasExtTime = 0x1000,
};

enum EndFlags {
  EndNextVolume = 0x0001,
  EndHasField4 = 0x0002,
  EndPadded = 0x0004,  // an encrypted end block may fail its check when padded
  EndHasField2 = 0x0008,
};

// Host systems whose attributes are Windows attributes (0 to 2).
enum { HostLastWindowsLike = 2, HostFirstUnnormalised = 6 };

enum { MethodStored = 0x30, MethodBest = 0x35 };

// Names of service blocks (SubBlock names).
extern const char kSubBlockComment[];   // "CMT" archive comment
extern const char kSubBlockAcl[];       // "ACL" security descriptor of the preceding file
extern const char kSubBlockStream[];    // "STM" alternate stream of the preceding file
extern const char kSubBlockAuth[];      // "AV" no file is extracted after it
extern const char kSubBlockRecovery[];  // "RR" read, no effect

// ---------------------------------------------------------------------------
// Decoded headers
// ---------------------------------------------------------------------------

struct MainHeader {
  uint16_t hdrCrc;
  uint8_t hdrType;
  uint16_t flags;
  uint16_t hdrSize;
  uint16_t extra1;
  uint32_t extra2;
  uint8_t cryptVersion;  // 0 unless MainHasCryptVersion
};

// A file header (type 0x74) or a named service block (type 0x7A).
struct FileEntry {
  uint16_t hdrCrc;
  uint8_t hdrType;
  uint16_t flags;
  uint16_t hdrSize;
  uint32_t packedLow;
  uint32_t sizeLow;
  uint8_t hostSys;
  uint32_t dataCrc;
  uint32_t dosTime;
  uint8_t unpackVersion;
  uint8_t method;
  uint16_t nameLen;
  uint32_t attrib;
  uint32_t packedHigh;
  uint32_t sizeHigh;
  int64_t packSize64;
  int64_t unpSize64;
  char entryName[kPathSize];      // OEM code page as stored
  wchar16 entryNameW[kPathSize];  // empty without a Unicode name
  DynArray<uint8_t> serviceData;  // type 0x7A only
  uint8_t salt[kSaltSize];
  TimeRecord modTime;
  TimeRecord createTime;
  TimeRecord accessTime;
  TimeRecord archiveTime;
};

struct EndBlock {
  uint16_t hdrCrc;
  uint8_t hdrType;
  uint16_t flags;
  uint16_t hdrSize;
  uint32_t endField4;
  uint16_t endField2;
};

// ---------------------------------------------------------------------------
// Shared rules
// ---------------------------------------------------------------------------

// The header check value: low 16 bits of the finished CRC-32 of the header
// bytes from offset 2 to `size`. A size of 2 or less gives 0.
uint16_t HeaderCheck(const uint8_t* header, int32_t size);

bool IsMarker(const uint8_t* bytes);

// Folder: all three bits of EntryFolderMask set.
inline bool IsFolderFlags(uint16_t flags) { return (flags & EntryFolderMask) == EntryFolderMask; }

// Decodes the "narrow name, zero, encoded bytes" form of a Unicode name:
// `narrow` must be readable for `limit` bytes (zero beyond the name) and
// `out` holds `limit` units.
void DecodeUnicodeName(const char* narrow, const uint8_t* encoded, int32_t encodedSize,
                       wchar16* out, int32_t limit);
