// PackedStream: the channel between the archive and the decoders.
//
// A decoder never touches the archive file. It asks the stream for packed
// bytes (ReadPacked) and hands it the bytes it has unpacked (WriteUnpacked).
// On the way in the stream limits reading to the current entry's packed
// data (`packedLeft`), follows that data into the next volume through
// `volumeSwitch`, keeps a CRC32 of the raw packed bytes of entries that
// continue in the next volume (`splitCrc`), decrypts AES data in place and
// reports progress. On the way out it writes to the output DiskFile, to a
// memory buffer (DirectToMemory) or nowhere (`discardOutput`), and keeps the
// CRC32 of the unpacked bytes (`outputCrc`), which the callers compare.
//
// Besides an archive, the stream can read from memory (AttachMemorySource)
// so that decoders are fed without a file in tests, fuzzers and benchmarks.
//
// The callers arm the stream per entry by setting the public fields
// directly; nothing is reset between entries except by Clear.
#pragma once
#include <stdint.h>

#include "crypt/aes_decryptor.h"
#include "support/text_types.h"

class ArchiveReader;
class DiskFile;
struct FileEntry;
class LzDecoder;
struct PackedStream;

// Switches the archive to the next volume and re-arms the stream for the
// continuation of the current entry (packedLeft, spansNextVolume,
// volumeLength, packedTaken, splitCrc). Returns false when the next volume
// cannot be had.
typedef bool (*VolumeSwitchFn)(ArchiveReader* archive, PackedStream* stream, int32_t command);

struct PackedStream {
  // Memory output (DirectToMemory).
  bool toMemory;
  uint32_t memoryLeft;
  uint8_t* memoryCursor;

  int64_t packedLeft;  // packed bytes of the entry still to read in this volume
  bool reportProgress;
  bool discardOutput;  // unpacked bytes go nowhere, the CRC is still formed
  bool noOutputCrc;    // outputCrc is not updated

  ArchiveReader* sourceArchive;
  DiskFile* outputFile;
  const FileEntry* serviceHeader;  // set while a service block is read

  AesDecryptor decryptor;

  int32_t runCommand;
  bool spansNextVolume;
  bool volumeMissing;
  int64_t volumeLength;
  int64_t packedTaken;
  int64_t unpackedGiven;
  uint32_t splitCrc;   // raw CRC32 register over packed bytes of a split entry
  uint32_t outputCrc;  // raw CRC32 register over unpacked bytes
  int32_t cipherVersion;

  // Memory source: used instead of the archive while it is set.
  const uint8_t* memorySource;

  // Not reset by Clear: fixed by the stream's owner.
  VolumeSwitchFn volumeSwitch;

  PackedStream();
  PackedStream(const PackedStream&) = delete;
  PackedStream& operator=(const PackedStream&) = delete;

  // Every field (but volumeSwitch and the decryptor's tables) to its
  // initial value.
  void Clear();
  // Stores each argument that is given; the other stays as it was.
  void Attach(ArchiveReader* archive, DiskFile* output);
  // Reads `size` packed bytes from memory instead of the archive; sets
  // packedLeft to size.
  void AttachMemorySource(const uint8_t* data, int64_t size);
  void PrepareDecryption(int32_t method, const char* password, const uint8_t* salt, bool encrypt,
                         bool keepInput);
  void DirectToMemory(uint8_t* buffer, uint32_t size);

  // Bytes placed in buffer (0 at the end of the entry's data) or -1.
  int32_t ReadPacked(uint8_t* buffer, int32_t count);
  void WriteUnpacked(const uint8_t* buffer, int32_t count);
};

// The state of one extraction run: its packed-data channel, its decoder and
// its password. The decoder is created on the heap with its own window.
// Further run counters belong to the extraction run and are added there.
struct ExtractionContext {
  PackedStream stream;
  int32_t extractedCount;
  LzDecoder* decoder;
  char password[128];

  // The extraction run's own state (extract/extraction_run.cpp): the
  // command, the archive and output names, and the per-archive flags.
  char command = 0;
  char archivePath[kPathSize] = {};
  wchar16 archivePathW[kPathSize] = {};
  char outputPath[kPathSize] = {};
  wchar16 outputPathW[kPathSize] = {};  // empty unless the entry has a Unicode name
  bool lastWritten = false;      // service blocks that follow apply to the last output
  bool avSeen = false;           // the next file entry ends the archive
  bool passwordRefused = false;  // the password prompt for a file was cancelled

  ExtractionContext();
  ~ExtractionContext();
  ExtractionContext(const ExtractionContext&) = delete;
  ExtractionContext& operator=(const ExtractionContext&) = delete;
};
