// Constants of the method 2.9 LZ format, shared by the decoder and the
// compressor in tools/pack.
//
// The symbol alphabets, the window geometry and the slot tables live here
// in one place so that encoder and decoder cannot drift apart. The distance
// slot table is computed (DistSlotBase/DistSlotBits) rather than spelled
// out: it follows a simple rule of bit widths and the module stays small.
#pragma once
#include <stdint.h>

// ---------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------
enum : uint32_t {
  kLzWindowSize = 0x400000,  // 4 MiB ring shared by every block kind
  kLzWindowMask = kLzWindowSize - 1,
  // Longest single copy the stream can ask for (PPM escape 4: 255 + 32).
  kLzMaxCopy = 287,
  // The window is written out when fewer free positions than this remain
  // ahead of the output position.
  kLzFlushRoom = 260,
};

// ---------------------------------------------------------------------------
// Alphabets
// ---------------------------------------------------------------------------
enum : int32_t {
  kMainSymbols = 299,    // literals 0..255, control 256..270, lengths 271..298
  kDistSymbols = 60,     // distance slots
  kLowBitsSymbols = 17,  // low 4 distance bits 0..15, repeat symbol 16
  kRepLenSymbols = 28,   // length slots of repeated-distance matches
  kLevelSymbols = 20,    // code-length alphabet of the block header
  kAllLengths = kMainSymbols + kDistSymbols + kLowBitsSymbols + kRepLenSymbols,  // 404
  kMaxCodeLength = 15,
};

// Main-table control symbols.
enum : int32_t {
  kSymEndOfBlock = 256,
  kSymFilter = 257,
  kSymRepeatLast = 258,   // repeat the last match (distance and length)
  kSymRepeatDist0 = 259,  // 259..262: distHistory[0..3] with a new length
  kSymShortMatch0 = 263,  // 263..270: length-2 matches at short distances
  kSymLongMatch0 = 271,   // 271..298: length slots of new-distance matches
};

// Level-table symbols above 15.
enum : int32_t {
  kLevelRepeat3 = 16,   // repeat previous length 3..10 times (3 bits)
  kLevelRepeat11 = 17,  // repeat previous length 11..138 times (7 bits)
  kLevelZero3 = 18,     // 3..10 zero lengths (3 bits)
  kLevelZero11 = 19,    // 11..138 zero lengths (7 bits)
};

// The low-bits repeat symbol reuses the previous low 4 bits 16 times
// (this one and the next 15 long distances that need low bits).
enum : int32_t { kLowBitsRepeat = 16, kLowBitsRepeatCount = 15 };

// Distances at or above these get one more length unit each.
enum : uint32_t { kLongDist1 = 0x2000, kLongDist2 = 0x40000 };

// ---------------------------------------------------------------------------
// Length slots (main symbols 271..298 and RepLenTable symbols 0..27)
// ---------------------------------------------------------------------------
// Slots 0..7 have no extra bits; from slot 8 on every four slots add a bit.
constexpr uint32_t LengthSlotBits(int32_t slot) {
  return slot < 8 ? 0u : (uint32_t)(slot - 4) / 4u;
}
constexpr uint32_t LengthSlotBase(int32_t slot) {
  if (slot < 8) return (uint32_t)slot;
  uint32_t bits = LengthSlotBits(slot);
  return (4u + (uint32_t)(slot & 3)) << bits;
}

// ---------------------------------------------------------------------------
// Short distances (main symbols 263..270)
// ---------------------------------------------------------------------------
static const uint8_t kShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
static const uint8_t kShortDistBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// ---------------------------------------------------------------------------
// Distance slots (DistTable symbols 0..59)
// ---------------------------------------------------------------------------
// Four slots of 0 extra bits, two each of 1..15 bits, fourteen of 16 bits
// and twelve of 18 bits; every base is the previous base plus the previous
// slot's range.
struct DistSlotTable {
  uint32_t base[kDistSymbols];
  uint8_t bits[kDistSymbols];
};

// Fills the table from the rule above (cheap; callers keep one copy).
inline void BuildDistSlotTable(DistSlotTable* t) {
  int32_t slot = 0;
  uint32_t base = 0;
  for (uint32_t width = 0; width <= 18; width++) {
    int32_t count = width == 0 ? 4 : width <= 15 ? 2 : width == 16 ? 14 : width == 18 ? 12 : 0;
    for (int32_t i = 0; i < count; i++, slot++) {
      t->base[slot] = base;
      t->bits[slot] = (uint8_t)width;
      base += 1u << width;
    }
  }
}
