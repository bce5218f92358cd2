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
// prefix table indexed by the next N bits holds symbol and length for
// every prefix whose code is at most N bits long. It is exact for any
// length set: a limit of length k is a multiple of 2^(16 - k), so for
// k <= N all 16-bit values sharing an N-bit prefix choose the same length
// and, from the top bits alone, the same symbol. Prefixes that need a
// longer code take the rule itself. `quick` is such a table with
// kQuickBits; the LZ decoder builds wider ones of its own (lz_tables.h)
// with ForEachCode.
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
// count is at most kMainSymbols). Without `withQuick` the quick table is
// left alone, for callers with a prefix table of their own.
void BuildCodeTable(const uint8_t* lengths, CodeTable* table, int32_t count, bool withQuick = true);

// The decoding rule for a 16-bit look-ahead `bits`: returns the symbol and
// stores the code length in *length.
uint32_t DecodeSymbolSlow(const CodeTable* table, uint32_t bits, int32_t* length);

// Calls fill(first, count, symbol, length) for the `bits`-bit prefixes
// (bits at most 15) in increasing order, in runs: `count` prefixes from
// `first` whose code has `length` bits (at most `bits`) and is `symbol`'s,
// and at the end one run with length 0 for the prefixes that need a
// longer code (the slow rule).
template <typename Fill>
void ForEachCode(const CodeTable* table, int32_t bits, Fill fill) {
  // The prefixes of length k lie in [lengthLimit[k-1], lengthLimit[k]),
  // 2^(bits - k) of them per code (limits of length k are multiples of
  // 2^(16 - k)); a capped limit of 0xFFFF behaves as 0x10000 since
  // look-aheads are even, and leaves nothing to longer codes.
  const uint32_t shift = 16 - (uint32_t)bits;
  const uint32_t all = 1u << bits;
  uint32_t prefix = 0;
  for (int32_t k = 1; k <= bits && prefix < all; k++) {
    uint32_t limit = table->lengthLimit[k] == 0xFFFF ? 0x10000 : table->lengthLimit[k];
    uint32_t end = limit >> shift;
    uint32_t run = 1u << (bits - k);
    uint32_t index = table->firstSlot[k] + (((prefix << shift) - table->lengthLimit[k - 1]) >> (16 - k));
    for (; prefix < end; prefix += run, index++) {
      uint32_t symbol = index < table->symbolCount ? table->symbols[index] : table->symbols[0];
      fill(prefix, end - prefix < run ? end - prefix : run, symbol, k);
    }
  }
  if (prefix < all) fill(prefix, all - prefix, 0u, 0);
}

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
