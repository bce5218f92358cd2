// PackedStream: see packed_stream.h.
//
// Reading is a loop over the current volume's part of the entry: a request
// is cut at packedLeft, and when the part ends while the entry continues in
// the next volume the volume switch re-arms packedLeft and the loop goes
// on, so a decoder sees one uninterrupted byte stream.
#include "archive/packed_stream.h"

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "io/disk_file.h"
#include "io/periodic_yield.h"
#include "io/ui_hooks.h"
#include "support/dyn_array.h"
#include "support/memory.h"

// ---------------------------------------------------------------------------
// Archive access
// ---------------------------------------------------------------------------
// The few things the stream needs from the archive reader: read packed
// bytes, whether the header that governs the data continues in the next
// volume, and the position of the current block for progress.

static bool ArchiveOpen(const ArchiveReader* archive) { return archive && archive->IsOpen(); }

// The header of the data being read: the service block's while one is
// read, else the archive's current file entry. Without an archive (memory
// source) the caller's spansNextVolume stands for it.
static bool GoverningHeaderSpans(const PackedStream* stream) {
  if (stream->serviceHeader) return (stream->serviceHeader->flags & 0x02) != 0;
  if (stream->sourceArchive) return (stream->sourceArchive->entryHead.flags & 0x02) != 0;
  return stream->spansNextVolume;
}

// Position inside the current volume file.
static void ReportReadProgress(PackedStream* stream) {
  if (!stream->reportProgress || !g_ui.showProgress) return;
  g_ui.showProgress(stream->volumeLength, stream->sourceArchive->blockStart + stream->packedTaken);
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

PackedStream::PackedStream() : volumeSwitch(nullptr) { Clear(); }

void PackedStream::Clear() {
  toMemory = false;
  memoryLeft = 0;
  memoryCursor = nullptr;
  packedLeft = 0;
  reportProgress = true;
  discardOutput = false;
  noOutputCrc = false;
  sourceArchive = nullptr;
  outputFile = nullptr;
  serviceHeader = nullptr;
  runCommand = 0;
  spansNextVolume = false;
  volumeMissing = false;
  volumeLength = 0;
  packedTaken = 0;
  unpackedGiven = 0;
  splitCrc = 0xFFFFFFFFu;
  outputCrc = 0xFFFFFFFFu;
  cipherVersion = 0;
  memorySource = nullptr;
}

void PackedStream::Attach(ArchiveReader* archive, DiskFile* output) {
  if (archive) sourceArchive = archive;
  if (output) outputFile = output;
}

void PackedStream::AttachMemorySource(const uint8_t* data, int64_t size) {
  memorySource = data;
  packedLeft = size;
}

void PackedStream::DirectToMemory(uint8_t* buffer, uint32_t size) {
  toMemory = true;
  memoryCursor = buffer;
  memoryLeft = size;
}

// ---------------------------------------------------------------------------
// Packed input
// ---------------------------------------------------------------------------

int32_t PackedStream::ReadPacked(uint8_t* buffer, int32_t count) {
  int32_t total = 0;
  int32_t last = 0;
  uint8_t* position = buffer;
  while (count > 0) {
    int32_t chunk = packedLeft < count ? (int32_t)packedLeft : count;
    if (chunk < 0) chunk = 0;
    if (memorySource) {
      MemCopy(position, memorySource, (size_t)chunk);
      memorySource += chunk;
      last = chunk;
    } else {
      // No archive to read from: fail at once, without progress or yield.
      if (!ArchiveOpen(sourceArchive)) return -1;
      last = sourceArchive->Read(position, chunk);
    }
    if (last == -1) break;
    // The packed CRC of a split entry covers the raw bytes actually read.
    if (GoverningHeaderSpans(this)) splitCrc = CrcUpdate(splitCrc, position, (size_t)last);
    packedTaken += last;
    position += last;
    total += last;
    count -= last;
    packedLeft -= last;
    if (packedLeft == 0 && spansNextVolume) {
      if (!volumeSwitch || !volumeSwitch(sourceArchive, this, runCommand)) {
        volumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (sourceArchive) ReportReadProgress(this);
  int32_t result = -1;
  if (last != -1) {
    result = total;
    if (cipherVersion != 0) DecryptBlocks(decryptor, buffer, (total + 15) & ~15);
  }
  PeriodicYield();
  return result;
}

// ---------------------------------------------------------------------------
// Unpacked output
// ---------------------------------------------------------------------------

void PackedStream::WriteUnpacked(const uint8_t* buffer, int32_t count) {
  if (toMemory) {
    if ((uint32_t)count <= memoryLeft) {
      MemCopy(memoryCursor, buffer, (size_t)count);
      memoryCursor += count;
      memoryLeft -= (uint32_t)count;
    }
  } else if (!discardOutput && outputFile) {
    outputFile->Write(buffer, count);
  }
  unpackedGiven += count;
  if (!noOutputCrc) outputCrc = CrcUpdate(outputCrc, buffer, (size_t)count);
  PeriodicYield();
}

static int32_t ReadPackedThrough(void* owner, uint8_t* buffer, int32_t count) {
  return ((PackedStream*)owner)->ReadPacked(buffer, count);
}

static void WriteUnpackedThrough(void* owner, const uint8_t* bytes, int32_t count) {
  ((PackedStream*)owner)->WriteUnpacked(bytes, count);
}

DecoderIo PackedStream::Io() { return DecoderIo{ReadPackedThrough, WriteUnpackedThrough, this}; }
