// CRC-32 (reflected polynomial 0xEDB88320), the one checksum of the program.
//
// CrcUpdate performs no inversion: a checksum starts at 0xFFFFFFFF and the
// finished value is the complement of the last result.
#pragma once
#include <stddef.h>
#include <stdint.h>

extern uint32_t g_crcTable[256];

void BuildCrcTable();
uint32_t CrcUpdate(uint32_t crc, const void* data, size_t length);

// Convenience for whole buffers: the finished (complemented) CRC-32.
inline uint32_t Crc32(const void* data, size_t length) {
  return ~CrcUpdate(0xFFFFFFFFu, data, length);
}
