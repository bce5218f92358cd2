// Match copies of the LZ decoder, into its output ring.
//
// The rule is a byte-by-byte copy: each destination byte takes the byte
// `distance` positions behind it, so a distance below the length repeats
// the last `distance` bytes. The ring keeps everything ahead of the output
// position free (lz_decoder.h), so a copy here may store whole words past
// its end: up to kCopyOvershoot bytes, which later output overwrites. That
// is what lets a copy run in 16-byte words without handling its tail, and
// a short copy run without a loop.
//
// Which word size gives the byte rule depends on the distance only:
// - 16 and more: the 16 bytes read are final before they are read;
// - 8..15: the same with 8-byte words;
// - 1: one byte repeated, stored 16 at a time;
// - 2..7: the output repeats with the distance as its period, and so with
//   any multiple of it; once the first multiple of at least 8 bytes is
//   written byte by byte, the rest is copied from that far back in 8-byte
//   words.
// Plain 16-byte moves through memcpy compile to one load and one store on
// processors with 16-byte registers and to smaller moves elsewhere, so no
// processor-specific code is needed.
#pragma once
#include <stdint.h>
#include <string.h>

enum : uint32_t {
  // Bytes a copy may store past its end (and read past its source's end).
  kCopyOvershoot = 32,
};

static inline void Move8(uint8_t* d, const uint8_t* s) {
  uint64_t word;
  memcpy(&word, s, 8);
  memcpy(d, &word, 8);
}

static inline void Move16(uint8_t* d, const uint8_t* s) {
  uint8_t word[16];
  memcpy(word, s, 16);
  memcpy(d, word, 16);
}

// Copies `length` (at least 1) bytes to dst from src, which lies
// `distance` (at least 1) bytes behind dst -- or anywhere at all when the
// two runs cannot overlap and distance is given as 16 or more. The source
// run and the destination run, each with kCopyOvershoot bytes more, lie
// inside one buffer. Returns dst + length.
static inline __attribute__((always_inline)) uint8_t* CopyMatchWords(uint8_t* dst, const uint8_t* src,
                                                                    uint32_t distance, uint32_t length) {
  uint8_t* end = dst + length;
  if (distance >= 16) {
    // Most matches are short: two words without a test, then a loop.
    Move16(dst, src);
    Move16(dst + 16, src + 16);
    dst += 32;
    src += 32;
    while (dst < end) {
      Move16(dst, src);
      dst += 16;
      src += 16;
    }
  } else if (distance >= 8) {
    do {
      Move8(dst, src);
      dst += 8;
      src += 8;
    } while (dst < end);
  } else if (distance == 1) {
    uint64_t v = 0x0101010101010101ull * *src;
    do {
      memcpy(dst, &v, 8);
      memcpy(dst + 8, &v, 8);
      dst += 16;
    } while (dst < end);
  } else {
    uint32_t period = distance * ((8 + distance - 1) / distance);
    uint8_t* words = dst + period;
    do {
      *dst++ = *src++;
    } while (dst < end && dst < words);
    src = dst - period;
    while (dst < end) {
      Move8(dst, src);
      dst += 8;
      src += 8;
    }
  }
  return end;
}
