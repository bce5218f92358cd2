// CodeTable: canonical Huffman decoding from transmitted code lengths.
//
// A table is built from one code length (0..15) per symbol. Codes are
// canonical: shorter codes first, and within a length in symbol order.
// `lengthLimit[k]` is the exclusive upper limit, left-aligned in 16 bits, of
// all codes of up to k bits (capped at 0xFFFF), `firstSlot[k]` the index in
// `symbols` of the first symbol of length k.
//
// The format sends no check that the lengths form a complete prefix code,
// so over-full and incomplete length sets must decode exactly as the limit
// rule says (DecodeSymbolSlow is that rule, step by step). For speed a
// quick table indexed by the next kQuickBits bits holds symbol and length
// for every prefix whose code is at most kQuickBits long. It is exact for
// any length set: limits of lengths up to kQuickBits are multiples of
// 2^(16 - kQuickBits), so all 16-bit values sharing such a prefix choose
// the same length and, from the top bits alone, the same symbol. Prefixes
// that need a longer code are marked 0 and take the rule itself.
#pragma once
#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/lz_constants.h"

enum : int32_t { kQuickBits = 10 };

struct CodeTable {
  uint32_t symbolCount;
  uint32_t lengthLimit[16];
  uint32_t firstSlot[16];
  uint16_t symbols[kMainSymbols];
  // (symbol << 4) | code length, or 0 when the prefix needs the slow rule.
  uint16_t quick[1 << kQuickBits];
};

// Fills `table` from `count` lengths (only the low 4 bits of each are used;
// count is at most kMainSymbols).
void BuildCodeTable(const uint8_t* lengths, CodeTable* table, int32_t count);

// The decoding rule for a 16-bit look-ahead `bits`: returns the symbol and
// stores the code length in *length.
uint32_t DecodeSymbolSlow(const CodeTable* table, uint32_t bits, int32_t* length);

// Decodes one symbol from the reader and consumes its code.
inline uint32_t DecodeSymbol(BitReader* in, const CodeTable* table) {
  uint32_t bits = in->PeekBits();
  uint32_t entry = table->quick[bits >> (16 - kQuickBits)];
  if (entry != 0) {
    in->SkipBits((int32_t)(entry & 15));
    return entry >> 4;
  }
  int32_t length;
  uint32_t symbol = DecodeSymbolSlow(table, bits, &length);
  in->SkipBits(length);
  return symbol;
}
