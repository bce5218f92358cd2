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
#include "crypt/sha1.h"

#include "support/memory.h"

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
    HashBlock(hasher.state, hasher.buffer, keepInput);
    // Whole blocks are taken straight from the caller's data; with
    // keepInput clear this is where the caller's bytes are rewritten.
    for (; i + 63 < length; i += 64) HashBlock(hasher.state, data + i, keepInput);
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
