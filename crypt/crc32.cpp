// CRC-32 update, eight bytes per step once the data address is aligned.
//
// The table is computed at run time rather than stored in the image, which
// keeps the module small. The aligned loop folds a little-endian word into
// the register and applies four byte steps; it gives exactly the result of
// the byte-at-a-time rule.
#include "crypt/crc32.h"

uint32_t g_crcTable[256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_crcTable[i] = c;
  }
}

static inline uint32_t CrcStep(uint32_t crc) { return g_crcTable[crc & 0xFF] ^ (crc >> 8); }

static inline uint32_t LoadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t CrcUpdate(uint32_t crc, const void* data, size_t length) {
  if (g_crcTable[1] == 0) BuildCrcTable();
  const uint8_t* p = (const uint8_t*)data;
  for (; length > 0 && ((uintptr_t)p & 7) != 0; length--, p++) crc = CrcStep(crc ^ *p);
  for (; length >= 8; length -= 8, p += 8) {
    crc ^= LoadLe32(p);
    crc = CrcStep(CrcStep(CrcStep(CrcStep(crc))));
    crc ^= LoadLe32(p + 4);
    crc = CrcStep(CrcStep(CrcStep(CrcStep(crc))));
  }
  for (; length > 0; length--, p++) crc = CrcStep(crc ^ *p);
  return crc;
}
