// SHA-1 with the in-place block schedule of the key derivation.
//
// The block function keeps the message schedule in a ring of sixteen words,
// as FIPS 180-1 allows, and with keepInput clear that ring is the caller's
// own 64-byte block: the words are read big-endian and written back in
// little-endian order, then each new schedule word replaces the one sixteen
// steps older. After 80 steps the block holds W[64..79]. The computation
// itself runs on a local copy of the ring (so it is the same code for both
// modes and independent of the host's byte order); the bytes are stored
// back once at the end, which leaves exactly what the in-place ring would.
//
// On processors with the SHA instructions, blocks whose bytes nobody looks
// at afterwards (keepInput set, or the hasher's own buffer) go through
// them; the in-place variant's blocks taken from the caller keep the
// portable function, which leaves the schedule words behind.
#include "crypt/sha1.h"

#include "crypt/cpu_features.h"
#include "support/memory.h"

#if VAK_X86_FAST_PATHS
#include <immintrin.h>
#endif

// With keepInput set the block function works here instead of on the
// caller's bytes. HashFinish overwrites it so no password-derived schedule
// words stay behind. Not reentrant; the program has one thread.
static uint8_t g_sha1WorkArea[64];

static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

static inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

void HashStart(Sha1Hasher& hasher) {
  hasher.state[0] = 0x67452301u;
  hasher.state[1] = 0xEFCDAB89u;
  hasher.state[2] = 0x98BADCFEu;
  hasher.state[3] = 0x10325476u;
  hasher.state[4] = 0xC3D2E1F0u;
  hasher.countLow = 0;
  hasher.countHigh = 0;
}

// ---------------------------------------------------------------------------
// Block function
// ---------------------------------------------------------------------------

// One step of the 80: f is the round's boolean function of B, C, D.
#define SHA1_STEP(f, k, w)                                  \
  do {                                                      \
    uint32_t next = Rotl(a, 5) + (f) + e + (k) + (w);       \
    e = d;                                                  \
    d = c;                                                  \
    c = Rotl(b, 30);                                        \
    b = a;                                                  \
    a = next;                                               \
  } while (0)

static inline uint32_t Schedule(uint32_t w[16], int t) {
  if (t < 16) return w[t];
  uint32_t wt = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
  w[t & 15] = wt;
  return wt;
}

void HashBlock(uint32_t state[5], uint8_t block[64], bool keepInput) {
  uint8_t* ring = block;
  if (keepInput) {
    MemCopy(g_sha1WorkArea, block, 64);
    ring = g_sha1WorkArea;
  }

  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = LoadBe32(ring + 4 * t);

  // W[t] for t >= 16 replaces W[t - 16] in the ring.
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  int t = 0;
  for (; t < 20; t++) SHA1_STEP((b & c) | (~b & d), 0x5A827999u, Schedule(w, t));
  for (; t < 40; t++) SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u, Schedule(w, t));
  for (; t < 60; t++) SHA1_STEP((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, Schedule(w, t));
  for (; t < 80; t++) SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u, Schedule(w, t));
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  // The ring now holds W[64..79] at positions 0..15.
  for (int t = 0; t < 16; t++) StoreLe32(ring + 4 * t, w[t]);
}

#undef SHA1_STEP

#if VAK_X86_FAST_PATHS
// The block function with the SHA instructions. Four rounds per
// SHA1RNDS4; the message schedule rotates through four registers: at group
// g (rounds 4g..4g+3) the current words are finished (SHA1MSG2) for the
// next group, started (SHA1MSG1) for group g+3 and partly added for group
// g+2. Work done past group 19 is unused. Reads block only.
#define SHA_TARGET __attribute__((target("sse4.1,sha")))
#define SHA1_GROUP(g, f, cur, m1, m2, m3, eNext, eThis)             \
  eThis = _mm_sha1nexte_epu32(eThis, cur);                         \
  eNext = abcd;                                                    \
  if ((g) >= 3) m1 = _mm_sha1msg2_epu32(m1, cur);                  \
  abcd = _mm_sha1rnds4_epu32(abcd, eThis, f);                      \
  if ((g) >= 1) m3 = _mm_sha1msg1_epu32(m3, cur);                  \
  if ((g) >= 2) m2 = _mm_xor_si128(m2, cur);

VAK_SIMD_ENTRY SHA_TARGET static void HashBlockShaNi(uint32_t state[5], const uint8_t block[64]) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
  __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0), e1;
  __m128i abcdSaved = abcd, eSaved = e0;
  const __m128i* v = (const __m128i*)block;
  __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(v), byteSwap);
  __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(v + 1), byteSwap);
  __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(v + 2), byteSwap);
  __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(v + 3), byteSwap);
  // Group 0: the first words are added to E directly.
  e0 = _mm_add_epi32(e0, m0);
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  SHA1_GROUP(1, 0, m1, m2, m3, m0, e0, e1)
  SHA1_GROUP(2, 0, m2, m3, m0, m1, e1, e0)
  SHA1_GROUP(3, 0, m3, m0, m1, m2, e0, e1)
  SHA1_GROUP(4, 0, m0, m1, m2, m3, e1, e0)
  SHA1_GROUP(5, 1, m1, m2, m3, m0, e0, e1)
  SHA1_GROUP(6, 1, m2, m3, m0, m1, e1, e0)
  SHA1_GROUP(7, 1, m3, m0, m1, m2, e0, e1)
  SHA1_GROUP(8, 1, m0, m1, m2, m3, e1, e0)
  SHA1_GROUP(9, 1, m1, m2, m3, m0, e0, e1)
  SHA1_GROUP(10, 2, m2, m3, m0, m1, e1, e0)
  SHA1_GROUP(11, 2, m3, m0, m1, m2, e0, e1)
  SHA1_GROUP(12, 2, m0, m1, m2, m3, e1, e0)
  SHA1_GROUP(13, 2, m1, m2, m3, m0, e0, e1)
  SHA1_GROUP(14, 2, m2, m3, m0, m1, e1, e0)
  SHA1_GROUP(15, 3, m3, m0, m1, m2, e0, e1)
  SHA1_GROUP(16, 3, m0, m1, m2, m3, e1, e0)
  SHA1_GROUP(17, 3, m1, m2, m3, m0, e0, e1)
  SHA1_GROUP(18, 3, m2, m3, m0, m1, e1, e0)
  SHA1_GROUP(19, 3, m3, m0, m1, m2, e0, e1)
  e0 = _mm_sha1nexte_epu32(e0, eSaved);
  abcd = _mm_add_epi32(abcd, abcdSaved);
  _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}
#undef SHA1_GROUP
#undef SHA_TARGET
#endif

// The block function for a block whose bytes are not looked at again
// (rewritten or not): the SHA instructions when there are any.
static void HashBlockAnyWay(uint32_t state[5], uint8_t block[64], bool keepInput) {
#if VAK_X86_FAST_PATHS
  if (CpuFeatures() & CpuShaNi) {
    HashBlockShaNi(state, block);
    return;
  }
#endif
  HashBlock(state, block, keepInput);
}

// ---------------------------------------------------------------------------
// Streaming
// ---------------------------------------------------------------------------

void HashData(Sha1Hasher& hasher, uint8_t* data, size_t length, bool keepInput) {
  size_t j = (hasher.countLow >> 3) & 63;  // bytes already in the buffer
  uint64_t bits = ((uint64_t)hasher.countHigh << 32 | hasher.countLow) + (uint64_t)length * 8;
  hasher.countLow = (uint32_t)bits;
  hasher.countHigh = (uint32_t)(bits >> 32);

  size_t i = 0;
  if (j + length > 63) {
    i = 64 - j;
    MemCopy(hasher.buffer + j, data, i);
    // What the in-place variant leaves in the hasher's own buffer is
    // overwritten before it is hashed again, so any block function will do.
    HashBlockAnyWay(hasher.state, hasher.buffer, keepInput);
    // Whole blocks are taken straight from the caller's data; with
    // keepInput clear this is where the caller's bytes are rewritten.
    if (keepInput) {
      for (; i + 63 < length; i += 64) HashBlockAnyWay(hasher.state, data + i, true);
    } else {
      for (; i + 63 < length; i += 64) HashBlock(hasher.state, data + i, false);
    }
    j = 0;
  }
  MemCopy(hasher.buffer + j, data + i, length - i);
}

void HashFinish(Sha1Hasher& hasher, uint32_t words[5], bool keepInput) {
  uint8_t lengthBlock[8];
  StoreBe32(lengthBlock, hasher.countHigh);
  StoreBe32(lengthBlock + 4, hasher.countLow);

  uint8_t pad = 0x80;
  HashData(hasher, &pad, 1, keepInput);
  while ((hasher.countLow & 504) != 448) {
    pad = 0;
    HashData(hasher, &pad, 1, keepInput);
  }
  HashData(hasher, lengthBlock, 8, keepInput);

  for (int k = 0; k < 5; k++) words[k] = hasher.state[k];

  MemFill(&hasher, 0, sizeof hasher);
  MemFill(lengthBlock, 0, sizeof lengthBlock);
  if (keepInput) {
    // Overwrite the work area with the schedule of a zero block; the
    // state it produces is thrown away.
    uint32_t scratch[5] = {0, 0, 0, 0, 0};
    HashBlock(scratch, hasher.buffer, true);
  }
}

void Sha1DigestBytes(const uint32_t words[5], uint8_t digest[20]) {
  for (int k = 0; k < 5; k++) StoreBe32(digest + 4 * k, words[k]);
}
