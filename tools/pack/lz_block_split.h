// Where the LZ compressor ends its Huffman blocks.
//
// A new block costs a header (its code lengths) but lets the tables follow
// the data; it pays where the symbol statistics change. Tokens are cut into
// segments of a fixed count; a shortest-path search over the segment ends
// picks the blocks whose estimated cost (the entropy of each table's
// symbols under the block's own frequencies, plus a header) is least.
// Entropy stands in for the Huffman code lengths: it is cheap to evaluate
// for every candidate block from prefix counts, and the two differ little
// on blocks of thousands of symbols.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/pack/lz_tokens.h"

namespace lzenc {

// The most tokens one block takes.
const size_t kMaxBlockTokens = 0x40000;

struct BlockSplitter {
  // Tokens per segment, and the most tokens one block may take.
  size_t segmentTokens = 1024;
  size_t maxBlockTokens = kMaxBlockTokens;
  // Estimated bits of a block header.
  double headerBits = 1000;

  // Block ends (token counts from 0, increasing, the last one = count)
  // for tokens[0, count).
  std::vector<size_t> Split(const Token* tokens, size_t count);

 private:
  std::vector<uint32_t> prefix_;  // per segment end, 404 cumulative counts
  std::vector<double> best_;
  std::vector<size_t> from_;
};

}  // namespace lzenc
