// Block ends for the LZ compressor; see lz_block_split.h.
//
// The cost of a block [i, j) of segments comes from prefix counts: the
// counts of the block are a difference of two rows, and each table costs
// N log2 N - sum of f log2 f bits for its N symbols with frequencies f. A
// table of n log2 n for every count a block can reach keeps that a few
// hundred additions per candidate.
#include "tools/pack/lz_block_split.h"

#include <math.h>
#include <string.h>

#include "tools/pack/lz_block_coder.h"

namespace lzenc {

namespace {

// n log2 n for n up to the size asked for.
const float* NLogN(size_t upTo) {
  static std::vector<float> table;
  if (table.size() <= upTo) {
    size_t from = table.size();
    table.resize(upTo + 1);
    for (size_t n = from; n <= upTo; n++) table[n] = n ? (float)((double)n * log2((double)n)) : 0.0f;
  }
  return table.data();
}

}  // namespace

std::vector<size_t> BlockSplitter::Split(const Token* tokens, size_t count) {
  std::vector<size_t> ends;
  if (count == 0) {
    ends.push_back(0);
    return ends;
  }
  const size_t segments = (count + segmentTokens - 1) / segmentTokens;
  const size_t maxSegments = maxBlockTokens / segmentTokens > 0 ? maxBlockTokens / segmentTokens : 1;
  prefix_.assign((segments + 1) * kAllLengths, 0);
  for (size_t s = 0; s < segments; s++) {
    uint32_t* row = &prefix_[(s + 1) * kAllLengths];
    memcpy(row, row - kAllLengths, kAllLengths * sizeof(uint32_t));
    size_t begin = s * segmentTokens;
    size_t n = count - begin < segmentTokens ? count - begin : segmentTokens;
    CountSymbols(tokens + begin, n, false, row);
    row[kSymEndOfBlock]--;  // counted once per block, not per segment
  }
  const float* nlogn = NLogN(maxSegments * segmentTokens + 1);

  best_.assign(segments + 1, 0.0);
  from_.assign(segments + 1, 0);
  for (size_t j = 1; j <= segments; j++) {
    best_[j] = HUGE_VAL;
    const uint32_t* rowJ = &prefix_[j * kAllLengths];
    size_t lowest = j > maxSegments ? j - maxSegments : 0;
    for (size_t i = j; i-- > lowest;) {
      const uint32_t* rowI = &prefix_[i * kAllLengths];
      double bits = headerBits;
      for (int t = 0; t < 4; t++) {
        uint32_t total = 0;
        float sum = 0;
        for (int k = kTableOffset[t]; k < kTableOffset[t] + kTableSymbols[t]; k++) {
          uint32_t c = rowJ[k] - rowI[k];
          total += c;
          sum += nlogn[c];
        }
        bits += (double)nlogn[total] - (double)sum;
      }
      double cost = best_[i] + bits;
      if (cost < best_[j]) {
        best_[j] = cost;
        from_[j] = i;
      }
    }
  }
  for (size_t j = segments; j > 0; j = from_[j]) ends.push_back(j * segmentTokens < count ? j * segmentTokens : count);
  std::vector<size_t> ordered(ends.rbegin(), ends.rend());
  return ordered;
}

}  // namespace lzenc
