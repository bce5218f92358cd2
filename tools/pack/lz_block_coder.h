// Huffman blocks of the LZ format from tokens: symbol statistics, code
// lengths, the block header (absolute or delta code lengths, whichever is
// shorter), the low-bits repeat plan and the coded symbols.
//
// The parsers use the same statistics and estimates to price their
// choices and to decide where a block should end, so these are plain
// functions over token arrays with no state of their own; the encoder
// keeps the previous block's code lengths that delta headers refer to.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/pack/bit_writer.h"
#include "tools/pack/lz_tokens.h"
#include "unpack/lz_constants.h"

namespace lzenc {

// Offsets of the four tables in the 404 code lengths, and their sizes.
extern const int kTableOffset[4];
extern const int kTableSymbols[4];

// Symbol frequencies of tokens, in the order of the 404 lengths, the
// end-of-block symbol included. With `planned` the low-bits symbols come
// from PlanLowBits; otherwise every long distance counts its plain low
// bits (estimates).
void CountSymbols(const Token* tokens, size_t count, bool planned, uint32_t* freqs);

// Length-limited code lengths of the four tables from frequencies.
void BuildLengths(const uint32_t* freqs, uint8_t* lengths);

// The distance slot table, built once.
const DistSlotTable& DistSlots();

// Marks the long matches that use the low-bits repeat symbol: where a
// match's low bits equal the last ones and so do those of the next long
// matches (up to 15 of them, at least 4).
void PlanLowBits(Token* tokens, size_t count);

// Writes one block of tokens: header, symbols, end-of-block code (new
// tables follow, or with lastBlock the entry ends). `prevLengths` is the
// previous block's code lengths and becomes this block's; symbolCounts,
// when given, gains the main-table frequencies.
void EncodeBlock(Token* tokens, size_t count, bool lastBlock,
                 const std::vector<std::vector<uint8_t>>& filterRecords, uint8_t* prevLengths,
                 uint64_t* symbolCounts, BitWriter& out);

}  // namespace lzenc
