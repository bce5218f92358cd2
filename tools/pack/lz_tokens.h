// The LZ compressor's intermediate form: tokens (what the parsers choose,
// one per literal, match or filter record), the decoder's distance
// history as the parsers mirror it, and the slot arithmetic of the format
// that turns a length or a distance into a symbol and extra bits.
//
// Parsers produce tokens, the block coder (lz_block_coder) turns them into
// Huffman blocks; both sides share these helpers so that what a parser
// prices is exactly what the block coder writes.
#pragma once
#include <stdint.h>
#include <string.h>

#include "unpack/lz_constants.h"

namespace lzenc {

// Longest match every match symbol can express (rep lengths end at 257).
const uint32_t kMaxMatch = 257;
// Matches reach back at most this far: a margin below the window size.
const uint32_t kMaxDistance = kLzWindowSize - 0x100;

// kFilter: a filter record (symbol 257 and the record bytes); its value is
// the index of the record in the encoder's list for the entry.
enum TokenKind : uint8_t { kLiteral, kLong, kRep, kLast, kShort, kFilter };

// Eight bytes: the encoder holds a few blocks of tokens at a time (the
// block splitter looks ahead), a large part of its memory. The bit-fields
// share one 32-bit type: Windows compilers start a new unit wherever the
// declared type's size changes.
struct Token {
  uint32_t kind : 8;  // a TokenKind
  uint32_t repIndex : 2;
  int32_t lowSymbol : 6;  // long matches with distance slot >= 10: 0..16, or -1 (implied)
  uint32_t length : 16;
  uint32_t value;  // literal byte or distance
};
static_assert(sizeof(Token) == 8, "a token takes eight bytes");

// The decoder's match state, mirrored: distHistory[0..3] most recent
// first, and the last match for symbol 258. The decoder's repeatDist is
// always dist[0] once a match has been coded, so it is not kept apart.
struct History {
  uint32_t dist[4] = {0, 0, 0, 0};
  uint32_t repeatLength = 0;

  void Push(uint32_t distance, uint32_t length) {
    dist[3] = dist[2];
    dist[2] = dist[1];
    dist[1] = dist[0];
    dist[0] = distance;
    repeatLength = length;
  }
  void MoveToFront(int i, uint32_t length) {
    uint32_t d = dist[i];
    for (int j = i; j > 0; j--) dist[j] = dist[j - 1];
    dist[0] = d;
    repeatLength = length;
  }
  // The effect of a token on the decoder's state.
  void Apply(const Token& t) {
    if (t.kind == kLong || t.kind == kShort) Push(t.value, t.length);
    else if (t.kind == kRep) MoveToFront(t.repIndex, t.length);
  }
};

// Length units a long match gets for free at far distances.
inline uint32_t LongLengthAdjust(uint32_t distance) {
  return (distance >= kLongDist1 ? 1u : 0u) + (distance >= kLongDist2 ? 1u : 0u);
}
// Shortest long match at a distance: 3, 4 from 0x2000, 5 from 0x40000.
inline uint32_t LongMinLength(uint32_t distance) { return 3 + LongLengthAdjust(distance); }

// Slot of a length value (match length minus its symbol's base 2 or 3):
// 0..7 alone, then four slots per extra bit.
inline int LengthSlot(uint32_t value) {
  if (value < 8) return (int)value;
  int top = 31 - __builtin_clz(value);  // 3..7
  return 4 * (top - 1) + (int)((value >> (top - 2)) & 3);
}

// Slot of a distance value (distance - 1): below 0x20000 two slots per
// power of two (bases 4, 6, 8, 12, ...), then 16-bit slots up to 0x100000
// and 18-bit slots up to the window size.
inline int DistSlot(uint32_t value) {
  if (value < 4) return (int)value;
  if (value < 0x20000) {
    int top = 31 - __builtin_clz(value);
    return 2 * top + (int)((value >> (top - 1)) & 1);
  }
  if (value < 0x100000) return 34 + (int)((value - 0x20000) >> 16);
  return 48 + (int)((value - 0x100000) >> 18);
}

// Hashes of the 3- and 4-byte prefixes at p (multiplicative), into
// kHash3Bits and kHash4Bits bits: the heads of both match finders.
const int kHash3Bits = 16;
const int kHash4Bits = 20;

inline uint32_t Hash3(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
  return (v * 2654435761u) >> (32 - kHash3Bits);
}

inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHash4Bits);
}

// How many bytes of a and b agree, from `from` (known to agree) up to
// `limit`; eight at a time, the first difference found by its lowest set
// bit (little-endian loads).
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
  uint32_t n = from;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

// Short match slot (symbols 263..270) of a distance 1..256.
inline int ShortSlot(uint32_t distance) {
  for (int k = 7; k >= 0; k--)
    if (distance - 1 >= kShortDistBase[k]) return k;
  return 0;
}

}  // namespace lzenc
