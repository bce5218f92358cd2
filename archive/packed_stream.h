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
// Besides an archive, the stream can read from memory (AttachMemorySource),
// so that its volume, CRC and decryption rules can be tried without a file.
// Decoders reach the stream through its DecoderIo (Io()).
//
// The callers arm the stream per entry by setting the public fields
// directly; nothing is reset between entries except by Clear.
#pragma once
#include <stdint.h>

#include "crypt/aes_decryptor.h"
#include "support/text_types.h"
#include "unpack/decoder_io.h"

class ArchiveReader;
class DiskFile;
struct FileEntry;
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
  // Decryption of what follows under the key of password and salt (none
  // with an empty password). Memory that cannot be had is fatal.
  void PrepareDecryption(int32_t method, const char* password, const uint8_t* salt, bool encrypt,
                         bool keepInput);
  void DirectToMemory(uint8_t* buffer, uint32_t size);

  // Bytes placed in buffer (0 at the end of the entry's data) or -1.
  int32_t ReadPacked(uint8_t* buffer, int32_t count);
  void WriteUnpacked(const uint8_t* buffer, int32_t count);
  // The doors a decoder reads and writes this stream through.
  DecoderIo Io();
};
