// CRC-32 update, eight bytes per step once the data address is aligned.
//
// The tables are computed at run time rather than stored in the image,
// which keeps the module small (they live in zero-initialised data). The
// aligned loop is "slicing by eight": table k maps a byte to its CRC
// contribution k bytes further on, so the eight look-ups of a step are
// independent of each other instead of one chain of eight; it gives exactly
// the result of the byte-at-a-time rule.
//
// On processors with PCLMULQDQ, runs of 64 bytes and more are folded with
// carry-less multiplies instead: four 128-bit lanes each step, each lane
// multiplied by x^(512+32) and x^(512-32+32) mod P (the constants below)
// and added to the next 64 bytes, then the lanes folded into one. The
// remaining 128-bit value leaves the same remainder as the data it
// replaces, so the table path finishes it like any 16 bytes of data (no
// Barrett reduction needed). Same result, several times faster; the
// decoders form the CRC of every output byte.
#include "crypt/crc32.h"

#include "crypt/cpu_features.h"

#if VAK_X86_FAST_PATHS
#include <immintrin.h>
#endif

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

static uint32_t CrcUpdateTable(uint32_t crc, const void* data, size_t length) {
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

#if VAK_X86_FAST_PATHS
// Folds 128-bit lane x forward over 128 (or 512) bits with the constant
// pair k (x^(n+32) mod P in the low half, x^(n-32) mod P in the high half,
// bit-reflected) and adds data.
__attribute__((target("sse4.1,pclmul"))) static inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// length >= 64.
VAK_SIMD_ENTRY __attribute__((target("sse4.1,pclmul"))) static uint32_t CrcUpdateFolded(
    uint32_t crc, const uint8_t* p, size_t length) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  const __m128i* v = (const __m128i*)p;
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(v), _mm_cvtsi32_si128((int)crc));
  __m128i x1 = _mm_loadu_si128(v + 1);
  __m128i x2 = _mm_loadu_si128(v + 2);
  __m128i x3 = _mm_loadu_si128(v + 3);
  v += 4;
  length -= 64;
  for (; length >= 64; length -= 64, v += 4) {
    x0 = Fold(x0, k512, _mm_loadu_si128(v));
    x1 = Fold(x1, k512, _mm_loadu_si128(v + 1));
    x2 = Fold(x2, k512, _mm_loadu_si128(v + 2));
    x3 = Fold(x3, k512, _mm_loadu_si128(v + 3));
  }
  __m128i x = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
  for (; length >= 16; length -= 16, v++) x = Fold(x, k128, _mm_loadu_si128(v));
  uint8_t rest[16];
  _mm_storeu_si128((__m128i*)rest, x);
  crc = CrcUpdateTable(0, rest, 16);
  return CrcUpdateTable(crc, v, length);
}
#endif

uint32_t CrcUpdate(uint32_t crc, const void* data, size_t length) {
  if (g_crcTable[1] == 0) BuildCrcTable();
#if VAK_X86_FAST_PATHS
  if (length >= 64 && (CpuFeatures() & CpuPclmul)) return CrcUpdateFolded(crc, (const uint8_t*)data, length);
#endif
  return CrcUpdateTable(crc, data, length);
}
