// BitReader buffer ownership; the bit access itself is inline in the header.
#include "unpack/bit_reader.h"

#include "support/memory.h"

BitReader::BitReader() {
  buffer = (uint8_t*)MemAllocZeroed(kBitBufferSize + kBitBufferSlack);
}

BitReader::~BitReader() { MemFree(buffer); }
