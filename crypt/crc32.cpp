// CRC-32 update, eight bytes per step once the data address is aligned.
//
// The tables are computed at run time rather than stored in the image,
// which keeps the module small (they live in zero-initialised data). The
// aligned loop is "slicing by eight": table k maps a byte to its CRC
// contribution k bytes further on, so the eight look-ups of a step are
// independent of each other instead of one chain of eight; it gives exactly
// the result of the byte-at-a-time rule.
#include "crypt/crc32.h"

uint32_t g_crcTable[256];
// Slices 1..7; g_crcTable is slice 0.
static uint32_t crcSlices[7][256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_crcTable[i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = g_crcTable[i];
    for (int k = 0; k < 7; k++) {
      c = g_crcTable[c & 0xFF] ^ (c >> 8);
      crcSlices[k][i] = c;
    }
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
    uint32_t low = crc ^ LoadLe32(p);
    uint32_t high = LoadLe32(p + 4);
    crc = crcSlices[6][low & 0xFF] ^ crcSlices[5][(low >> 8) & 0xFF] ^
          crcSlices[4][(low >> 16) & 0xFF] ^ crcSlices[3][low >> 24] ^
          crcSlices[2][high & 0xFF] ^ crcSlices[1][(high >> 8) & 0xFF] ^
          crcSlices[0][(high >> 16) & 0xFF] ^ g_crcTable[high >> 24];
  }
  for (; length > 0; length--, p++) crc = CrcStep(crc ^ *p);
  return crc;
}
