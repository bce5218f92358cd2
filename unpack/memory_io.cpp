// MemoryIo: see memory_io.h.
#include "unpack/memory_io.h"

#include "crypt/crc32.h"
#include "support/memory.h"

static int32_t ReadFromMemory(void* owner, uint8_t* buffer, int32_t count) {
  MemoryIo* io = (MemoryIo*)owner;
  int32_t n = io->packedLeft < count ? (int32_t)io->packedLeft : count;
  // A negative packedLeft would give a negative n; clamping to 0 makes the read report the end of
  // the input.
  if (n < 0) n = 0;
  MemCopy(buffer, io->source, (size_t)n);
  io->source += n;
  io->packedLeft -= n;
  return n;
}

static void WriteToMemory(void* owner, const uint8_t* bytes, int32_t count) {
  MemoryIo* io = (MemoryIo*)owner;
  if (io->toMemory) {
    // A write that does not fit in the room left is dropped whole, not cut short; the count and
    // CRC below still include it.
    if ((uint32_t)count <= io->memoryLeft) {
      MemCopy(io->memoryCursor, bytes, (size_t)count);
      io->memoryCursor += count;
      io->memoryLeft -= (uint32_t)count;
    }
  }
  io->unpackedGiven += count;
  if (!io->noOutputCrc) io->outputCrc = CrcUpdate(io->outputCrc, bytes, (size_t)count);
}

DecoderIo MemoryIo::Io() { return DecoderIo{ReadFromMemory, WriteToMemory, this}; }
