// Tests of the LZ compressor's parts in tools/pack: the slot arithmetic
// against the decoder's tables, the binary-tree match finder against a
// brute-force search, the block splitter, and round trips of the optimal
// levels where their state matters (the window ring, solid entries,
// Reset). Decoding is by the module's own decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "tools/pack/lz_block_split.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/lz_match_tree.h"
#include "tools/pack/lz_tokens.h"
#include "unpack/lz_constants.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace lzenc;

Bytes Decode(const Bytes& packed, size_t size, LzDecoder* decoder, MemoryIo* stream,
             bool solid) {
  Bytes out(size + 1, 0xEE);
  stream->Clear();
  stream->AttachMemorySource(packed.data(), (int64_t)packed.size());
  stream->DirectToMemory(out.data(), (uint32_t)size);
  decoder->expectedSize = (int64_t)size;
  decoder->DecodeEntry(29, solid);
  out.resize(size - stream->memoryLeft);
  return out;
}

// Words from a small vocabulary with numbers: many matches of every
// length and distance, and repeats of earlier stretches.
Bytes Text(size_t size, uint32_t seed) {
  static const char* words[] = {"struct ", "int ", "define ", "value", "(void)", ";\n",
                                "const ", "char* ", "_t ", "{\n", "}\n", "return "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    if (out.size() > 4096 && rng() % 40 == 0) {
      size_t from = rng() % (out.size() - 2000);
      out.insert(out.end(), out.begin() + from, out.begin() + from + 50 + rng() % 1500);
      continue;
    }
    const char* w = words[rng() % 12];
    out.insert(out.end(), w, w + strlen(w));
    if (rng() % 3 == 0) {
      char n[16];
      snprintf(n, sizeof n, "%u", (unsigned)(rng() % 1000));
      out.insert(out.end(), n, n + strlen(n));
    }
  }
  out.resize(size);
  return out;
}

TEST(LzSlotTest, SlotsAgreeWithTheDecoderTables) {
  DistSlotTable table;
  BuildDistSlotTable(&table);
  for (uint32_t v = 0; v < kLzWindowSize; v++) {
    int slot = DistSlot(v);
    ASSERT_GE(v, table.base[slot]) << v;
    ASSERT_LT(v - table.base[slot], 1u << table.bits[slot]) << v;
  }
  for (uint32_t v = 0; v < 256; v++) {
    int slot = LengthSlot(v);
    ASSERT_GE(v, LengthSlotBase(slot)) << v;
    ASSERT_LT(v - LengthSlotBase(slot), 1u << LengthSlotBits(slot)) << v;
  }
  // Distances and lengths where the format adds length units.
  EXPECT_EQ(LongMinLength(0x1FFF), 3u);
  EXPECT_EQ(LongMinLength(0x2000), 4u);
  EXPECT_EQ(LongMinLength(0x3FFFF), 4u);
  EXPECT_EQ(LongMinLength(0x40000), 5u);
  EXPECT_EQ(ShortSlot(1), 0);
  EXPECT_EQ(ShortSlot(5), 1);
  EXPECT_EQ(ShortSlot(256), 7);
}

TEST(LzMatchTreeTest, MatchesAreRealAndTheLongestIsFound) {
  // A deep tree on a small input finds what a brute-force search finds:
  // at every position the longest match within reach, and only matches
  // that are real, longer than every nearer one, and codable. Matches may
  // not run past a boundary every 500 bytes (as at filtered blocks): the
  // shrinking limit before each one must not disorder the tree.
  Bytes data = Text(20000, 3);
  const uint32_t size = (uint32_t)data.size();
  MatchTree tree(1 << 12, kMaxMatch);
  LzMatch found[kMaxMatchesPerPosition];
  const int32_t epoch = 1000;  // logical positions need not equal indexes
  for (int32_t p = 0; p + 4 < (int32_t)size; p++) {
    uint32_t avail = std::min<uint32_t>(kMaxMatch, 500 - p % 500);
    int n = tree.Find(data.data(), p, epoch, avail, size - p, found);
    uint32_t brute = 0;
    for (int32_t q = 0; q < p; q++) {
      uint32_t len = 0;
      while (len < avail && data[q + len] == data[p + len]) len++;
      if (len >= LongMinLength((uint32_t)(p - q)) && len > brute) brute = len;
    }
    uint32_t longest = 0;
    for (int k = 0; k < n; k++) {
      const LzMatch& m = found[k];
      ASSERT_LE(m.distance, (uint32_t)p);
      ASSERT_LE(m.length, avail);
      ASSERT_EQ(0, memcmp(&data[p], &data[p - m.distance], m.length)) << p;
      // The nearest 2-byte match is offered as it is; others are exact.
      if (m.length > 2 && m.length < avail)
        ASSERT_NE(data[p + m.length], data[p + m.length - m.distance]) << p;
      if (k > 0) ASSERT_GT(m.length, found[k - 1].length) << p;
      if (m.length == 2) ASSERT_LE(m.distance, 256u);
      else ASSERT_GE(m.length, LongMinLength(m.distance));
      longest = std::max(longest, m.length);
    }
    // (A 3-byte match is looked up by hash: a collision may hide it. The
    // last kMaxMatch positions stay out of the tree.)
    if (brute >= 4 && p + kMaxMatch <= size) ASSERT_EQ(longest, brute) << "position " << p;
  }
}

TEST(LzMatchTreeTest, NothingBeforeTheEpochOrBeyondTheWindow) {
  // Positions of an earlier stream (below the epoch) are not offered.
  Bytes data(20000, 'x');
  MatchTree tree(64, 64);
  LzMatch found[kMaxMatchesPerPosition];
  for (int32_t p = 0; p < 10000; p++) tree.Skip(data.data(), p, 0, 20000 - p);
  // The same bytes again as a new stream at epoch 10000, index 0.
  EXPECT_EQ(tree.Find(data.data(), 0, 10000, 64, 20000, found), 0);
  EXPECT_GT(tree.Find(data.data(), 1, 10000, 64, 19999, found), 0);
  EXPECT_EQ(found[0].distance, 1u);
}

TEST(LzBlockSplitTest, NewTablesWhereTheStatisticsChange) {
  // Two halves with different literal alphabets split once, at the seam
  // (a segment end); one alphabet throughout stays one block.
  std::vector<Token> tokens;
  std::mt19937 rng(4);
  for (int i = 0; i < 40000; i++) tokens.push_back(Token{kLiteral, 0, -1, 1, (uint32_t)('a' + rng() % 4)});
  for (int i = 0; i < 40000; i++) tokens.push_back(Token{kLiteral, 0, -1, 1, (uint32_t)('w' + rng() % 4)});
  BlockSplitter splitter;
  splitter.segmentTokens = 1000;
  std::vector<size_t> ends = splitter.Split(tokens.data(), tokens.size());
  EXPECT_EQ(ends, (std::vector<size_t>{40000, 80000}));
  ends = splitter.Split(tokens.data(), 40000);
  EXPECT_EQ(ends, (std::vector<size_t>{40000}));
  // No block longer than the limit: as few blocks as it allows.
  splitter.maxBlockTokens = 16000;
  ends = splitter.Split(tokens.data(), 40000);
  ASSERT_EQ(ends.size(), 3u);
  for (size_t i = 0; i < ends.size(); i++) EXPECT_LE(ends[i] - (i ? ends[i - 1] : 0), 16000u);
  EXPECT_EQ(ends.back(), 40000u);
}

TEST(LzOptimalLevelTest, WindowRingSolidEntriesAndReset) {
  // The tree's ring and the logical positions across an entry larger than
  // the window, solid entries that find each other, and Reset.
  BuildCrcTable();
  MemoryIo stream;
  LzDecoder decoder(stream.Io());
  decoder.Setup(nullptr);
  {
    const int level = 5;
    Bytes block = Text(5 << 19, 5);
    Bytes big = block;
    big.insert(big.end(), block.begin(), block.end());  // 2.5 MiB back: inside the window
    big.insert(big.end(), block.begin(), block.begin() + 200000);  // 5 MiB back: outside
    LzEncoderState state(level);
    Bytes packed;
    LzCompress(big.data(), big.size(), &state, packed);
    ASSERT_EQ(Decode(packed, big.size(), &decoder, &stream, false), big) << level;

    Bytes small = Text(50000, 6);
    Bytes next;
    LzCompress(small.data(), small.size(), &state, next);
    ASSERT_EQ(Decode(next, small.size(), &decoder, &stream, true), small) << level;
    Bytes again;
    LzCompress(small.data(), small.size(), &state, again);  // found in the entry before
    EXPECT_LT(again.size() * 20, next.size()) << level;
    ASSERT_EQ(Decode(again, small.size(), &decoder, &stream, true), small) << level;

    state.Reset();
    Bytes fresh;
    LzCompress(small.data(), small.size(), &state, fresh);
    ASSERT_EQ(Decode(fresh, small.size(), &decoder, &stream, false), small) << level;
  }
}

}  // namespace
