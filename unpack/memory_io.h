// MemoryIo: a decoder's doors over plain memory, for the tests, fuzzers
// and benchmarks that run a decoder without an archive.
//
// Input comes from one buffer; output goes to a buffer (DirectToMemory),
// nowhere (`discardOutput`), or is only counted. The CRC32 of the output
// is kept unless `noOutputCrc` is set, as the archive's packed-data stream
// keeps it, so a caller compares it the same way.
#pragma once
#include <stdint.h>

#include "unpack/decoder_io.h"

struct MemoryIo {
  const uint8_t* source = nullptr;
  int64_t packedLeft = 0;  // input bytes still to give
  uint8_t* memoryCursor = nullptr;
  uint32_t memoryLeft = 0;  // room left in the output buffer
  bool toMemory = false;
  bool discardOutput = false;
  bool noOutputCrc = false;
  int64_t unpackedGiven = 0;
  uint32_t outputCrc = 0xFFFFFFFFu;  // raw CRC32 register over the output

  // Every field to its initial value.
  void Clear() { *this = MemoryIo(); }
  // Reads `size` bytes of `data` as the packed input.
  void AttachMemorySource(const uint8_t* data, int64_t size) {
    source = data;
    packedLeft = size;
  }
  // Output into `buffer` of `size` bytes; a write that does not fit in what
  // is left is dropped (and still counted).
  void DirectToMemory(uint8_t* buffer, uint32_t size) {
    toMemory = true;
    memoryCursor = buffer;
    memoryLeft = size;
  }
  DecoderIo Io();
};
