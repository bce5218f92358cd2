// LzTables: the decode tables of an LZ block, built for the symbol loop.
//
// Each of the four codes of a block (main, distance, low distance bits,
// repeated-match length) gets a table indexed by the next N input bits
// whose entry says at once what the symbol means, so that a symbol costs
// one lookup and no second lookup in a slot table:
// - main entries carry a literal, or a match kind with its length base
//   (or short distance base) and the number of extra bits that follow the
//   code;
// - distance entries carry the slot's base, its directly read extra bits
//   and whether the low 4 bits come from the low-bits code;
// - repeated-length entries carry base and extra bits.
// Where the code and its extra bits together fit in the index bits, the
// extra bits are folded in as well: the entry then holds the final value
// and consumes both.
//
// An entry of 0 means the code is longer than the index bits; the symbol
// then comes from the exact rule of code_table.h (DecodeSymbolSlow) and is
// turned into an entry by the same functions that fill the tables, so both
// ways give the same result. The CodeTables stay beside the fast tables
// for that rule.
//
// Index widths: 11 bits for the main code keep the table at 8 KB, and
// at least 11 bits are always left in the loop's buffer to look up the
// next symbol early (lz_symbol_loop.cpp). Main entries holding two
// literals where both codes fit were tried: on the benchmark sets fewer
// than 1.2% of literal entries could be pairs and the loop was 2-8% faster
// without them.
#pragma once
#include <stdint.h>

#include "unpack/code_table.h"
#include "unpack/lz_constants.h"

enum : int32_t {
  kMainIndexBits = 11,
  kDistIndexBits = 10,
  kRepLenIndexBits = 9,
};

// ---------------------------------------------------------------------------
// Main entries (32 bits)
// ---------------------------------------------------------------------------
// Literal entries have the top bit set:
//   bits 0..5   code length
//   bits 8..15  the literal
// Other entries:
//   bits 0..5   code length (with folded extra bits: both)
//   bits 6..8   extra bits that follow the code
//   bits 9..11  kind (LzKind)
//   bits 16..31 value: long match length base + 3, short distance base + 1,
//               or the distance history index of a repeated match
// The bits to consume sit at the bottom of every entry, six of them, so
// that a shift by the whole entry consumes them (shifts take their count
// modulo 64).
enum : uint32_t {
  kEntryLiteral = 0x80000000u,
  kEntryBitsMask = 63,
};

enum LzKind : uint32_t {
  KindLong = 0,        // main symbols 271..298
  KindRepeatDist = 1,  // 259..262
  KindShort = 2,       // 263..270
  KindRepeatLast = 3,  // 258
  KindFilter = 4,      // 257
  KindEndOfBlock = 5,  // 256
};

inline uint32_t EntryBits(uint32_t entry) { return entry & kEntryBitsMask; }
inline uint32_t EntryExtra(uint32_t entry) { return (entry >> 6) & 7; }
inline uint32_t EntryKind(uint32_t entry) { return (entry >> 9) & 7; }
inline uint32_t EntryValue(uint32_t entry) { return entry >> 16; }
inline uint32_t EntryLiteral(uint32_t entry) { return (entry >> 8) & 0xFF; }

// The entry of main symbol `symbol` with a code of `length` bits.
uint32_t MainEntry(uint32_t symbol, uint32_t length);

// ---------------------------------------------------------------------------
// Distance entries (32 bits)
// ---------------------------------------------------------------------------
//   bits 0..5   code length (with folded extra bits: both)
//   bits 6..10  extra bits read directly after the code
//   bit  11     the low 4 bits follow from the low-bits code (slots >= 10);
//               the direct extra bits are then the bits above them
//   bits 12..31 the slot's base (plus folded extra bits), shifted right by
//               4 when bit 11 is set
// The distance is ((base field + extra) << 4) + 1 + low bits with bit 11
// set, else base field + extra + 1. Slot bases from slot 10 on are
// multiples of 16 up to 3,932,160, so the shifted field needs 18 bits;
// below slot 10 bases and extra bits stay under 32.
enum : uint32_t { kDistLowBitsFlag = 1u << 11 };

inline uint32_t DistEntryBits(uint32_t entry) { return entry & 63; }
inline uint32_t DistEntryExtra(uint32_t entry) { return (entry >> 6) & 31; }
inline uint32_t DistEntryField(uint32_t entry) { return entry >> 12; }
// 4 when the low bits follow, else 0.
inline uint32_t DistEntryShift(uint32_t entry) { return (entry >> 9) & 4; }

// The entry of distance slot `slot` with a code of `length` bits.
uint32_t DistEntry(const DistSlotTable* slots, uint32_t slot, uint32_t length);

// ---------------------------------------------------------------------------
// Repeated-length entries (32 bits)
// ---------------------------------------------------------------------------
//   bits 0..5   code length (with folded extra bits: both)
//   bits 6..8   extra bits that follow
//   bits 9..31  length base + 2
inline uint32_t RepLenEntryBits(uint32_t entry) { return entry & 63; }
inline uint32_t RepLenEntryExtra(uint32_t entry) { return (entry >> 6) & 7; }
inline uint32_t RepLenEntryBase(uint32_t entry) { return entry >> 9; }
uint32_t RepLenEntry(uint32_t slot, uint32_t length);

struct LzTables {
  CodeTable main;
  CodeTable dist;
  CodeTable lowBits;
  CodeTable repLen;
  uint32_t mainFast[1 << kMainIndexBits];
  uint32_t distFast[1 << kDistIndexBits];
  uint32_t repLenFast[1 << kRepLenIndexBits];
};

// Builds all four codes from the 404 code lengths of a block header.
void BuildLzTables(const uint8_t* lengths, const DistSlotTable* slots, LzTables* tables);
