// Tests of the method 2.9 LZ layer: bit input, code tables, the decoder
// (against hand-built streams for each symbol kind and against the
// compressor in tools/pack), the decode tables (against the slow rule,
// and by hand), the compressor's parts (slot arithmetic, the match tree
// against a brute-force search, the block splitter), its input refill and
// bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "helpers/test_bytes.h"
#include "tools/pack/bit_writer.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/huffman_builder.h"
#include "tools/pack/lz_block_split.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/lz_match_tree.h"
#include "tools/pack/lz_tokens.h"
#include "unpack/code_table.h"
#include "unpack/lz_constants.h"
#include "unpack/lz_decoder.h"
#include "unpack/lz_tables.h"
#include "unpack/match_copy.h"
#include "unpack/memory_io.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testbytes::RandomBytes;

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------

// A decoder fed from memory and writing to memory, reused across entries
// (solid groups) like the extraction run's.
struct Harness {
  MemoryIo stream;
  LzDecoder decoder{stream.Io()};
  Bytes output;

  Harness() {
    BuildCrcTable();
    decoder.Setup(nullptr);
  }

  // Decodes one entry; the output buffer has `room` bytes (default the
  // expected size) so that a write beyond it is visible as dropped.
  Bytes Decode(const Bytes& packed, int64_t expected, bool solid = false, int method = 29,
               int64_t room = -1) {
    stream.Clear();
    stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
    output.assign((size_t)(room < 0 ? expected : room) + 1, 0xEE);
    stream.DirectToMemory(output.data(), (uint32_t)(output.size() - 1));
    decoder.expectedSize = expected;
    decoder.DecodeEntry(method, solid);
    return Bytes(output.begin(), output.begin() + (output.size() - 1 - stream.memoryLeft));
  }
};

Bytes Compress(const Bytes& data, int level = 3) {
  LzEncoderState state(level);
  Bytes out;
  LzCompress(data.data(), data.size(), &state, out);
  return out;
}

Bytes TextData(size_t size, uint32_t seed) {
  static const char* words[] = {"the ", "window ", "decoder ", "match ", "of ", "and ",
                                "literal ", "distance ", "table\n", "block ", "a ", "entry, "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % 12];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

// Structured binary: records with small counters and repeated fields, so
// that long distances, repeated distances and short matches all occur.
Bytes BinaryData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  uint32_t counter = 0;
  while (out.size() < size) {
    uint8_t record[24];
    memcpy(record, &counter, 4);
    for (int i = 4; i < 24; i++) record[i] = (uint8_t)((rng() % 7 == 0) ? rng() : i * 3);
    out.insert(out.end(), record, record + 24);
    counter += 1 + rng() % 3;
    if (rng() % 50 == 0 && out.size() > 5000) {  // copy an older stretch
      size_t from = rng() % (out.size() - 4000);
      Bytes copy(out.begin() + from, out.begin() + from + 300 + rng() % 3000);
      out.insert(out.end(), copy.begin(), copy.end());
    }
  }
  out.resize(size);
  return out;
}

// Writes streams symbol by symbol with fixed, simple tables: every symbol
// of every table has a code, so any sequence can be expressed.
struct StreamBuilder {
  Bytes bytes;
  BitWriter bits{&bytes};
  uint8_t lengths[kAllLengths];
  uint32_t codes[kAllLengths];

  static constexpr int kOffsets[4] = {0, kMainSymbols, kMainSymbols + kDistSymbols,
                                      kMainSymbols + kDistSymbols + kLowBitsSymbols};

  StreamBuilder() {
    for (int i = 0; i < kAllLengths; i++)
      lengths[i] = i < kMainSymbols ? 9 : i < kMainSymbols + kDistSymbols ? 6 : 5;
    AssignCodes();
  }

  void AssignCodes() {
    static const int counts[4] = {kMainSymbols, kDistSymbols, kLowBitsSymbols, kRepLenSymbols};
    for (int t = 0; t < 4; t++)
      AssignCanonicalCodes(lengths + kOffsets[t], counts[t], codes + kOffsets[t]);
  }

  // Block header with absolute lengths: level symbols 0..15 all get 5-bit
  // codes, so each length is one plain level symbol.
  void Header() {
    bits.AlignToByte();
    bits.Put(0, 2);
    for (int i = 0; i < kLevelSymbols; i++) bits.Put(i < 16 ? 5 : 0, 4);
    uint8_t level[kLevelSymbols];
    uint32_t levelCodes[kLevelSymbols];
    for (int i = 0; i < kLevelSymbols; i++) level[i] = i < 16 ? 5 : 0;
    AssignCanonicalCodes(level, kLevelSymbols, levelCodes);
    for (int i = 0; i < kAllLengths; i++) bits.Put(levelCodes[lengths[i]], 5);
  }

  void Sym(int table, uint32_t s) {
    int i = kOffsets[table] + (int)s;
    bits.Put(codes[i], lengths[i]);
  }
  void Lit(uint8_t c) { Sym(0, c); }
  void Extra(uint32_t v, int n) { bits.Put(v, n); }

  // A long match through length slot and distance slot arithmetic.
  void Long(uint32_t length, uint32_t distance, int lowSymbol = -1) {
    DistSlotTable t;
    BuildDistSlotTable(&t);
    uint32_t adjust = (distance >= kLongDist1) + (distance >= kLongDist2);
    uint32_t lv = length - 3 - adjust;
    int slot = 0;
    while (slot + 1 < kRepLenSymbols && LengthSlotBase(slot + 1) <= lv) slot++;
    Sym(0, (uint32_t)(kSymLongMatch0 + slot));
    Extra(lv - LengthSlotBase(slot), (int)LengthSlotBits(slot));
    uint32_t dv = distance - 1;
    int d = 0;
    while (d + 1 < kDistSymbols && t.base[d + 1] <= dv) d++;
    Sym(1, (uint32_t)d);
    uint32_t extra = dv - t.base[d];
    if (d <= 9) {
      Extra(extra, t.bits[d]);
    } else {
      if (t.bits[d] > 4) Extra(extra >> 4, t.bits[d] - 4);
      if (lowSymbol == -1) Sym(2, extra & 15);
      else if (lowSymbol >= 0) Sym(2, (uint32_t)lowSymbol);
      // lowSymbol -2: the decoder is in a low-bits repeat run, nothing sent
    }
  }

  void EndEntry(bool newTablesDue) {
    Sym(0, kSymEndOfBlock);
    bits.Put(newTablesDue ? 1 : 0, 2);
  }
  Bytes Finish() {
    bits.Put(0, 32);  // room for the decoder's look-ahead
    return bytes;
  }
};
constexpr int StreamBuilder::kOffsets[4];

// ---------------------------------------------------------------------------
// Bit input and code tables
// ---------------------------------------------------------------------------

TEST(BitReaderTest, PeekAndSkipTakeBitsTopFirst) {
  BitReader r;
  r.buffer[0] = 0xA5;
  r.buffer[1] = 0x0F;
  r.buffer[2] = 0xF0;
  EXPECT_EQ(r.PeekBits(), 0xA50Fu);
  r.SkipBits(4);
  EXPECT_EQ(r.PeekBits(), 0x50FFu);
  r.SkipBits(12);
  EXPECT_EQ(r.bytePos, 2);
  EXPECT_EQ(r.bitPos, 0);
}

TEST(CodeTableTest, DegenerateAndSmallTables) {
  BitReader r;
  CodeTable t;
  uint8_t zeros[kLevelSymbols] = {0};
  BuildCodeTable(zeros, &t, kLevelSymbols);
  r.buffer[0] = 0xFF;
  r.buffer[1] = 0xFF;
  EXPECT_EQ(DecodeSymbol(&r, &t), 0u);
  EXPECT_EQ(r.bytePos * 8 + r.bitPos, 15);

  uint8_t two[kLevelSymbols] = {0};
  two[3] = two[7] = 1;
  BuildCodeTable(two, &t, kLevelSymbols);
  r.ResetBits();
  r.buffer[0] = 0x40;  // bits 0 1 0 ...
  EXPECT_EQ(DecodeSymbol(&r, &t), 3u);
  EXPECT_EQ(DecodeSymbol(&r, &t), 7u);
  EXPECT_EQ(DecodeSymbol(&r, &t), 3u);

  uint8_t canon[4] = {1, 2, 3, 3};
  BuildCodeTable(canon, &t, 4);
  EXPECT_EQ(t.lengthLimit[1], 0x8000u);
  EXPECT_EQ(t.lengthLimit[2], 0xC000u);
  EXPECT_EQ(t.lengthLimit[3], 0xFFFFu);
  r.ResetBits();
  r.buffer[0] = 0x5B;  // 0 10 110 11|1
  r.buffer[1] = 0x80;
  for (uint32_t want : {0u, 1u, 2u, 3u}) EXPECT_EQ(DecodeSymbol(&r, &t), want);
}

// The quick table must agree with the limit rule for every 16-bit
// look-ahead, on complete, incomplete and over-full length sets alike.
TEST(CodeTableTest, QuickDecodeEqualsRuleForAnyLengths) {
  std::mt19937 rng(7);
  BitReader r;
  CodeTable t;
  for (int round = 0; round < 60; round++) {
    int count = round % 3 == 0 ? kMainSymbols : round % 3 == 1 ? kDistSymbols : kLevelSymbols;
    uint8_t lengths[kMainSymbols];
    int maxLen = 1 + (int)(rng() % 15);
    for (int i = 0; i < count; i++)
      lengths[i] = (uint8_t)((rng() % 3 == 0) ? 0 : 1 + rng() % maxLen) | (uint8_t)(rng() % 2 << 4);
    BuildCodeTable(lengths, &t, count);
    for (uint32_t v = 0; v < 0x10000; v++) {
      r.ResetBits();
      r.buffer[0] = (uint8_t)(v >> 8);
      r.buffer[1] = (uint8_t)v;
      r.buffer[2] = 0;
      int32_t want;
      uint32_t symbol = DecodeSymbolSlow(&t, v, &want);
      ASSERT_EQ(DecodeSymbol(&r, &t), symbol) << "round " << round << " v " << v;
      ASSERT_EQ(r.bytePos * 8 + r.bitPos, want);
    }
  }
}

// What a decode table entry says, spelled out: symbols read by the limit
// rule, extra bits read after them, as the block format lays them out.
struct Decoded {
  uint32_t literal;        // a literal, or 256
  uint32_t kind, value;    // otherwise: kind and length / distance / index
  uint32_t bits;           // bits taken from the look-ahead
  bool operator==(const Decoded& o) const {
    return literal == o.literal && kind == o.kind && value == o.value && bits == o.bits;
  }
};

uint32_t TakeBits(uint64_t v, uint32_t at, uint32_t n) { return n ? (uint32_t)((v << at) >> (64 - n)) : 0; }

uint32_t RuleSymbol(const CodeTable* t, uint64_t v, uint32_t* length) {
  int32_t n;
  uint32_t s = DecodeSymbolSlow(t, (uint32_t)(v >> 48), &n);
  *length = (uint32_t)n;
  return s;
}

TEST(LzTablesTest, EntriesSayWhatTheRuleAndTheSlotsSay) {
  std::mt19937 rng(5);
  DistSlotTable slots;
  BuildDistSlotTable(&slots);
  std::unique_ptr<LzTables> t(new LzTables);
  for (int round = 0; round < 24; round++) {
    // Complete codes from frequencies, short over-full sets, sparse sets
    // and random lengths up to 15 (codes longer than any index).
    uint8_t lengths[kAllLengths];
    int style = round % 4;
    for (int i = 0; i < kAllLengths; i++) {
      uint32_t r = rng();
      lengths[i] = style == 1 ? (uint8_t)(1 + r % 6) : style == 2 ? (uint8_t)(r % 9 == 0 ? 1 + r % 15 : 0)
                                                                  : (uint8_t)(r % 16);
    }
    if (style == 0) {
      const int counts[4] = {kMainSymbols, kDistSymbols, kLowBitsSymbols, kRepLenSymbols};
      for (int k = 0, at = 0; k < 4; at += counts[k++]) {
        std::vector<uint32_t> freqs(counts[k]);
        for (uint32_t& f : freqs) f = rng() % 3 ? rng() % (1u << (rng() % 16)) : 0;
        BuildCodeLengths(freqs.data(), counts[k], 15, lengths + at);
      }
    }
    BuildLzTables(lengths, &slots, t.get());
    for (int probe = 0; probe < 20000; probe++) {
      uint64_t v = ((uint64_t)rng() << 32) | rng();
      // Main code: a literal, or a match kind with its extra bits added.
      uint32_t e = t->mainFast[v >> (64 - kMainIndexBits)];
      uint32_t l1;
      uint32_t s1 = RuleSymbol(&t->main, v, &l1);
      if (e == 0) e = MainEntry(s1, l1);
      Decoded want{256, 0, 0, 0}, got{256, 0, 0, 0};
      if (s1 < 256) {
        ASSERT_TRUE(e & kEntryLiteral);
        want.literal = s1;
        want.bits = l1;
        got.literal = EntryLiteral(e);
        got.bits = EntryBits(e);
      } else {
        ASSERT_FALSE(e & kEntryLiteral);
        want.kind = got.kind = EntryKind(e);
        uint32_t extra = 0, base = 0;
        if (s1 >= (uint32_t)kSymLongMatch0) {
          ASSERT_EQ(got.kind, (uint32_t)KindLong);
          base = LengthSlotBase((int)s1 - kSymLongMatch0) + 3;
          extra = LengthSlotBits((int)s1 - kSymLongMatch0);
        } else if (s1 >= (uint32_t)kSymShortMatch0) {
          ASSERT_EQ(got.kind, (uint32_t)KindShort);
          base = kShortDistBase[s1 - kSymShortMatch0] + 1u;
          extra = kShortDistBits[s1 - kSymShortMatch0];
        } else if (s1 >= (uint32_t)kSymRepeatDist0) {
          ASSERT_EQ(got.kind, (uint32_t)KindRepeatDist);
          base = s1 - kSymRepeatDist0;
        } else {
          ASSERT_EQ(got.kind, s1 == 258u ? (uint32_t)KindRepeatLast : s1 == 257u ? (uint32_t)KindFilter
                                                                                  : (uint32_t)KindEndOfBlock);
        }
        want.value = base + TakeBits(v, l1, extra);
        want.bits = l1 + extra;
        got.value = EntryValue(e) + TakeBits(v, EntryBits(e), EntryExtra(e));
        got.bits = EntryBits(e) + EntryExtra(e);
      }
      ASSERT_TRUE(got == want) << "round " << round << " look-ahead " << std::hex << v;

      // Distance code: slot base + 1 plus its direct extra bits (above
      // the low 4 bits from slot 10 on).
      uint32_t d = t->distFast[v >> (64 - kDistIndexBits)];
      uint32_t ld;
      uint32_t slot = RuleSymbol(&t->dist, v, &ld);
      if (d == 0) d = DistEntry(&slots, slot, ld);
      uint32_t direct = slot >= 10 ? slots.bits[slot] - 4u : slots.bits[slot];
      uint32_t wantDistance = slots.base[slot] + 1 + (TakeBits(v, ld, direct) << (slot >= 10 ? 4 : 0));
      uint32_t gotDistance =
          ((DistEntryField(d) + TakeBits(v, DistEntryBits(d), DistEntryExtra(d))) << DistEntryShift(d)) + 1;
      ASSERT_EQ(gotDistance, wantDistance) << "round " << round << " slot " << slot;
      ASSERT_EQ(DistEntryBits(d) + DistEntryExtra(d), ld + direct);
      ASSERT_EQ(DistEntryShift(d) != 0, slot >= 10);

      // Repeated-match length: slot base + 2 plus extra bits.
      uint32_t r = t->repLenFast[v >> (64 - kRepLenIndexBits)];
      uint32_t lr;
      uint32_t rslot = RuleSymbol(&t->repLen, v, &lr);
      if (r == 0) r = RepLenEntry(rslot, lr);
      ASSERT_EQ(RepLenEntryBase(r) + TakeBits(v, RepLenEntryBits(r), RepLenEntryExtra(r)),
                LengthSlotBase((int)rslot) + 2 + TakeBits(v, lr, LengthSlotBits((int)rslot)));
      ASSERT_EQ(RepLenEntryBits(r) + RepLenEntryExtra(r), lr + LengthSlotBits((int)rslot));
    }
  }
}

// Pinned by hand: 'a' and 'b' have 2-bit codes 00 and 01, length slot 9
// (base 10, 1 extra bit) the 3-bit code 100, distance slot 12 (base 64, 5
// extra bits: 1 above the low 4) the 1-bit code 0. The look-ahead 01 ...
// is 'b' in 2 bits; 100 1 ... is a long match of length 10 + 1 + 3 = 14 in
// 4 bits; a distance code 0 1 is 64 + (1 << 4) + 1 = 81 before its low
// bits, in 2 bits.
TEST(LzTablesTest, EntriesWithFoldedExtraBitsByHand) {
  uint8_t lengths[kAllLengths] = {0};
  lengths['a'] = lengths['b'] = 2;
  lengths[kSymLongMatch0 + 9] = 3;
  lengths[kMainSymbols + 12] = 1;
  DistSlotTable slots;
  BuildDistSlotTable(&slots);
  std::unique_ptr<LzTables> t(new LzTables);
  BuildLzTables(lengths, &slots, t.get());
  uint32_t b = t->mainFast[0x1 << (kMainIndexBits - 2)];  // 01 ...
  EXPECT_TRUE(b & kEntryLiteral);
  EXPECT_EQ(EntryLiteral(b), (uint32_t)'b');
  EXPECT_EQ(EntryBits(b), 2u);
  uint32_t match = t->mainFast[0x9 << (kMainIndexBits - 4)];  // 1001 ...
  EXPECT_EQ(EntryKind(match), (uint32_t)KindLong);
  EXPECT_EQ(EntryValue(match), 14u);  // the extra bits that follow are 0
  EXPECT_EQ(EntryBits(match) + EntryExtra(match), 4u);
  uint32_t d = t->distFast[0x1 << (kDistIndexBits - 2)];  // 01 ...
  EXPECT_EQ((DistEntryField(d) << DistEntryShift(d)) + 1, 81u);  // extra and low bits 0
  EXPECT_EQ(DistEntryBits(d) + DistEntryExtra(d), 2u);
  EXPECT_EQ(DistEntryShift(d), 4u);
}

TEST(HuffmanBuilderTest, LengthsAreLimitedAndComplete) {
  // Fibonacci frequencies force a deep tree.
  uint32_t freqs[40];
  freqs[0] = freqs[1] = 1;
  for (int i = 2; i < 40; i++) freqs[i] = freqs[i - 1] + freqs[i - 2];
  uint8_t lengths[40];
  BuildCodeLengths(freqs, 40, 15, lengths);
  uint64_t kraft = 0;
  for (int i = 0; i < 40; i++) {
    ASSERT_GE(lengths[i], 1);
    ASSERT_LE(lengths[i], 15);
    kraft += 1ull << (15 - lengths[i]);
  }
  EXPECT_EQ(kraft, 1ull << 15);
  EXPECT_LE(lengths[39], lengths[0]);
}

// ---------------------------------------------------------------------------
// Decoder: hand-built streams
// ---------------------------------------------------------------------------

TEST(LzDecoderTest, DistanceOneRepeatsTheLastByte) {
  StreamBuilder b;
  b.Header();
  b.Lit('a');
  b.Long(10, 1);
  b.EndEntry(true);
  Harness h;
  EXPECT_EQ(h.Decode(b.Finish(), 11), Bytes(11, 'a'));
}

TEST(LzDecoderTest, LongDistancesAddLengthUnits) {
  for (uint32_t distance : {0x1FFFu, 0x2000u, 0x3FFFFu, 0x40000u}) {
    Bytes data = RandomBytes(distance, distance);
    StreamBuilder b;
    b.Header();
    for (uint8_t c : data) b.Lit(c);
    b.Long(20, distance);
    b.EndEntry(true);
    Harness h;
    Bytes out = h.Decode(b.Finish(), distance + 20);
    ASSERT_EQ(out.size(), distance + 20u);
    EXPECT_TRUE(std::equal(out.begin() + distance, out.end(), data.begin())) << distance;
  }
}

TEST(LzDecoderTest, RepeatSymbolsFollowTheDistanceHistory) {
  StreamBuilder b;
  b.Header();
  b.Sym(0, kSymRepeatLast);  // at the start: repeatLength is 0, nothing happens
  for (int i = 0; i < 64; i++) b.Lit((uint8_t)('A' + i % 26) ^ (uint8_t)(i / 26 * 32));
  b.Long(3, 40);
  b.Long(3, 30);
  b.Long(3, 20);
  b.Long(3, 10);  // history (10, 20, 30, 40)
  b.Sym(0, kSymRepeatDist0 + 2);  // 261: distance 30 to the front
  b.Sym(3, 2);                   // length slot 2: 4 bytes
  b.Sym(0, kSymRepeatDist0);     // 259: distance 30 again
  b.Sym(3, 0);                   // length 2
  b.Sym(0, kSymRepeatLast);      // 258: length 2, distance 30
  b.Sym(0, kSymShortMatch0 + 3);  // short: base 16 + 1 + extra
  b.Extra(5, 4);                 // distance 22
  b.Sym(0, kSymRepeatDist0 + 3);  // 262: distHistory[3] = 20 (after 30,30,22)
  b.Sym(3, 1);                   // length 3
  b.EndEntry(true);
  Harness h;
  Bytes out = h.Decode(b.Finish(), 1000);

  // The same operations by the rule.
  Bytes want;
  for (int i = 0; i < 64; i++) want.push_back((uint8_t)('A' + i % 26) ^ (uint8_t)(i / 26 * 32));
  auto copy = [&](size_t length, size_t distance) {
    for (size_t i = 0; i < length; i++) want.push_back(want[want.size() - distance]);
  };
  copy(3, 40);
  copy(3, 30);
  copy(3, 20);
  copy(3, 10);
  copy(4, 30);
  copy(2, 30);
  copy(2, 30);
  copy(2, 22);
  copy(3, 20);
  EXPECT_EQ(out, want);
  EXPECT_EQ(h.decoder.distHistory[0], 20u);
  EXPECT_EQ(h.decoder.distHistory[1], 22u);
  EXPECT_EQ(h.decoder.distHistory[2], 30u);
  EXPECT_EQ(h.decoder.distHistory[3], 10u);
}

TEST(LzDecoderTest, LowBitsRepeatReusesTheLastLowBits) {
  // Distances 0x1005 (slot >= 10) repeated: one explicit low value, then
  // symbol 16, then 15 matches that send no low bits, then an explicit one.
  Bytes data = RandomBytes(0x2000, 3);
  StreamBuilder b;
  b.Header();
  for (uint8_t c : data) b.Lit(c);
  b.Long(4, 0x1005);
  b.Long(4, 0x1005, kLowBitsRepeat);
  for (int i = 0; i < 15; i++) b.Long(4, 0x1005, -2);
  b.Long(4, 0x1007);
  b.EndEntry(true);
  Harness h;
  Bytes out = h.Decode(b.Finish(), 0x2000 + 18 * 4);
  Bytes want = data;
  for (int i = 0; i < 18; i++) {
    size_t distance = i == 17 ? 0x1007 : 0x1005;
    for (int k = 0; k < 4; k++) want.push_back(want[want.size() - distance]);
  }
  EXPECT_EQ(out, want);
}

TEST(LzDecoderTest, EndOfBlockCodesDecideTablesOfTheNextSolidEntry) {
  // Entry 1 ends with 0 0: entry 2 continues without a header. Entry 2
  // ends with 0 1: entry 3 starts with a header.
  StreamBuilder e1, e2, e3;
  e1.Header();
  e1.Lit('x');
  e1.EndEntry(false);
  e2.Lit('y');
  e2.Long(3, 2);
  e2.EndEntry(true);
  e3.Header();
  e3.Lit('z');
  e3.EndEntry(true);
  Harness h;
  EXPECT_EQ(h.Decode(e1.Finish(), 1), Bytes{'x'});
  EXPECT_TRUE(h.decoder.haveTables);
  EXPECT_EQ(h.Decode(e2.Finish(), 4, true), (Bytes{'y', 'x', 'y', 'x'}));
  EXPECT_FALSE(h.decoder.haveTables);
  EXPECT_EQ(h.Decode(e3.Finish(), 1, true), Bytes{'z'});
}

TEST(LzDecoderTest, LevelEscapeAndRunsInTheHeader) {
  // Level lengths: symbols 0 and 1 get length 15 (escape 15 0), then
  // 15 3 = five zeros (symbols 2..6), the rest explicitly.
  StreamBuilder b;
  b.bits.Put(0, 2);
  b.bits.Put(15, 4); b.bits.Put(0, 4);
  b.bits.Put(15, 4); b.bits.Put(0, 4);
  b.bits.Put(15, 4); b.bits.Put(3, 4);
  for (int i = 7; i < kLevelSymbols; i++) b.bits.Put(i == 9 || i == 18 ? 1 : 0, 4);
  // Level table: 9 -> "0", 18 -> "1" (length 1 each); 0 and 1 length 15.
  // 404 lengths: main 0..298 get 9 (literal 'q' and 256 need codes), via
  // symbol 9 then "18" runs would zero them; simply 9 for all 404.
  for (int i = 0; i < kAllLengths; i++) b.bits.Put(0, 1);  // symbol 9 each
  for (int i = 0; i < kAllLengths; i++) b.lengths[i] = 9;
  b.AssignCodes();
  b.Lit('q');
  b.EndEntry(true);
  Harness h;
  EXPECT_EQ(h.Decode(b.Finish(), 1), Bytes{'q'});
  EXPECT_EQ(h.decoder.prevLengths[kAllLengths - 1], 9);
}

TEST(LzDecoderTest, RepeatAtTheFirstLengthRepeatsZero) {
  // Level symbol 16 at position 0 (our choice: it repeats length 0), then
  // explicit lengths.
  StreamBuilder b;
  b.bits.Put(0, 2);
  uint8_t level[kLevelSymbols] = {0};
  level[9] = 1;
  level[16] = 1;
  for (int i = 0; i < kLevelSymbols; i++) b.bits.Put(level[i], 4);
  b.bits.Put(1, 1);  // 16
  b.bits.Put(0, 3);  // 3 copies of "length 0"
  for (int i = 3; i < kAllLengths; i++) b.bits.Put(0, 1);  // 9
  for (int i = 0; i < kAllLengths; i++) b.lengths[i] = i < 3 ? 0 : 9;
  b.AssignCodes();
  b.Lit('k');
  b.EndEntry(true);
  Harness h;
  EXPECT_EQ(h.Decode(b.Finish(), 1), Bytes{'k'});
  EXPECT_EQ(h.decoder.prevLengths[0], 0);
}

// The loop flushes when fewer than 260 positions are free; a 260-byte
// match with exactly 260 free would fill the ring so that it looks empty.
// The decoder flushes inside such a copy instead of losing the window.
TEST(LzDecoderTest, CopyThatFillsTheWindowExactlyIsNotLost) {
  StreamBuilder c;
  c.Header();
  c.Lit('a');
  uint32_t produced = 1;
  while (produced + 258 <= kLzWindowSize - 261) {
    c.Long(258, 1);
    produced += 258;
  }
  c.Long(kLzWindowSize - 261 - produced, 1);
  c.Lit('b');
  c.Long(260, 0x40000);  // ends exactly where the unwritten output starts
  c.EndEntry(true);
  Harness h;
  Bytes out = h.Decode(c.Finish(), kLzWindowSize);
  ASSERT_EQ(out.size(), (size_t)kLzWindowSize);
  EXPECT_EQ(out[kLzWindowSize - 261], 'b');
  EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), kLzWindowSize - 1);
  EXPECT_EQ(~h.stream.outputCrc, Crc32(out.data(), out.size()));
}

TEST(LzDecoderTest, OtherMethodsWriteNothing) {
  Bytes packed = Compress(TextData(1000, 1));
  Harness h;
  for (int method : {15, 20, 26}) EXPECT_TRUE(h.Decode(packed, 1000, false, method).empty());
  EXPECT_EQ(h.Decode(packed, 1000, false, 36), TextData(1000, 1));
}

TEST(LzDecoderTest, ExpectedSizeCutsPlainOutput) {
  Bytes data = TextData(300000, 2);
  Bytes packed = Compress(data);
  Harness h;
  // Room for more than expected: the decoder itself stops at the size.
  Bytes out = h.Decode(packed, 1234, false, 29, 400000);
  EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 1234));
  EXPECT_GT(h.decoder.producedSize, 1234);
}

// ---------------------------------------------------------------------------
// The format's tables, written out by hand
// ---------------------------------------------------------------------------
// The encoder, the decoder and StreamBuilder share these tables, so a
// wrong entry would pass every round trip. Here every number is written
// out as the format defines it.

TEST(LzFormatTables, WrittenOutByHand) {
  // Length slots: bases 0..7 without extra bits, then four slots per
  // extra bit: 8,10,12,14 (1); 16..28 (2); 32..56 (3); 64..112 (4);
  // 128..224 (5).
  const uint32_t lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20,
                                   24, 28, 32, 40, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224};
  const uint32_t lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                   2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  for (int slot = 0; slot < 28; slot++) {
    EXPECT_EQ(LengthSlotBase(slot), lengthBase[slot]) << slot;
    EXPECT_EQ(LengthSlotBits(slot), lengthBits[slot]) << slot;
  }
  // Distance slots: 4 of 0 bits, 2 each of 1..15 bits, 14 of 16 bits, 12
  // of 18 bits; bases 0, 1, 2, 3, 4, 6, 8, 12, ... 65536, 98304, then
  // 131072 to 983040 by 65536, then 1048576 to 3932160 by 262144.
  const uint32_t distBase[60] = {
      0,       1,       2,       3,       4,       6,       8,       12,      16,      24,
      32,      48,      64,      96,      128,     192,     256,     384,     512,     768,
      1024,    1536,    2048,    3072,    4096,    6144,    8192,    12288,   16384,   24576,
      32768,   49152,   65536,   98304,   131072,  196608,  262144,  327680,  393216,  458752,
      524288,  589824,  655360,  720896,  786432,  851968,  917504,  983040,  1048576, 1310720,
      1572864, 1835008, 2097152, 2359296, 2621440, 2883584, 3145728, 3407872, 3670016, 3932160};
  const uint8_t distBits[60] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,
                                6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13,
                                14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                16, 16, 16, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18};
  DistSlotTable t;
  BuildDistSlotTable(&t);
  for (int slot = 0; slot < 60; slot++) {
    EXPECT_EQ(t.base[slot], distBase[slot]) << slot;
    EXPECT_EQ(t.bits[slot], distBits[slot]) << slot;
  }
  // Short distances (main symbols 263..270).
  const uint8_t shortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  const uint8_t shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(kShortDistBase[k], shortBase[k]) << k;
    EXPECT_EQ(kShortDistBits[k], shortBits[k]) << k;
  }
  // One more length unit from distance 0x2000 on, another from 0x40000.
  EXPECT_EQ(kLongDist1, 0x2000u);
  EXPECT_EQ(kLongDist2, 0x40000u);
}

// Bits written one field at a time, most significant first, as a person
// would assemble them from the format's layout.
struct HandBits {
  Bytes bytes;
  uint64_t acc = 0;
  int count = 0;
  void Put(uint32_t value, int n) {
    acc = acc << n | (value & ((1ull << n) - 1));
    for (count += n; count >= 8; count -= 8) bytes.push_back((uint8_t)(acc >> (count - 8)));
    acc &= (1ull << count) - 1;
  }
  Bytes Finish() {
    Put(0, 32);
    if (count) Put(0, 8 - count);
    return bytes;
  }
};

// An LZ block whose tables give every main symbol a 9-bit code, every
// distance slot a 6-bit code and every low-bits and repeat-length symbol
// a 5-bit code. All codes of a table having one length, the canonical code
// of a symbol is its own number: a symbol is written as that number.
void HandHeader(HandBits& b) {
  b.Put(0, 2);  // LZ block, lengths absolute
  for (int i = 0; i < 20; i++) b.Put(i < 16 ? 5 : 0, 4);  // level symbols 0..15: 5 bits
  for (int i = 0; i < 404; i++) b.Put(i < 299 ? 9 : i < 359 ? 6 : 5, 5);
}

// One match of each kind, worked out by hand. `fields` is the match as
// the stream holds it after the literals: {value, bit count} pairs.
struct HandMatch {
  const char* what;
  std::vector<std::pair<uint32_t, int>> fields;
  uint32_t length, distance;
};

// 4,194,400 literals of a sequence without repeats (so that a copy from
// a wrong distance shows), then the matches, then the end of the entry.
// The expected output applies each match by the copy rule typed here:
// out[p] = out[p - distance], one byte at a time.
TEST(LzFormatTables, HandAssembledMatches) {
  const std::vector<HandMatch> matches = {
      // Long matches: main symbol 271 + length slot, its extra bits,
      // distance slot (6 bits), its extra bits (slots 10 and up: the
      // bits above the low four, then a low-bits symbol of 5 bits).
      {"slot 25, 0x1FFF: no extra length", {{271 + 8, 9}, {1, 1}, {25, 6}, {127, 7}, {14, 5}}, 12, 0x1FFF},
      {"slot 25, 0x2000: one more", {{271 + 8, 9}, {1, 1}, {25, 6}, {127, 7}, {15, 5}}, 13, 0x2000},
      {"slot 35, 0x3FFFF", {{271 + 8, 9}, {1, 1}, {35, 6}, {4095, 12}, {14, 5}}, 13, 0x3FFFF},
      {"slot 35, 0x40000: two more", {{271 + 8, 9}, {1, 1}, {35, 6}, {4095, 12}, {15, 5}}, 14, 0x40000},
      {"longest length, slot 59 at its base",
       {{271 + 27, 9}, {31, 5}, {59, 6}, {0, 14}, {0, 5}}, 260, 3932161},
      {"slot 59 at its top: the window size",
       {{271 + 27, 9}, {31, 5}, {59, 6}, {16383, 14}, {15, 5}}, 260, 4194304},
      {"slot 9: extra bits read directly", {{271, 9}, {9, 6}, {7, 3}}, 3, 32},
      {"slot 10: low bits only", {{271, 9}, {10, 6}, {5, 5}}, 3, 38},
      {"slot 33: 11 + 4 bits", {{271 + 7, 9}, {33, 6}, {2047, 11}, {15, 5}}, 10 + 1, 131072},
      // Short matches: 263 + k, then the short extra bits; length 2.
      {"short k 0", {{263, 9}, {0, 2}}, 2, 1},
      {"short k 7 at its top", {{270, 9}, {63, 6}}, 2, 256},
      // A repeated distance (259: the last one, 256 now) with the longest
      // repeat length: 224 + 31 + 2, never more for a long distance.
      {"repeat 259, length slot 27", {{259, 9}, {27, 5}, {31, 5}}, 257, 256},
  };
  HandBits b;
  HandHeader(b);
  Bytes expected;
  uint32_t x = 0x12345678;
  for (int i = 0; i < 4194400; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint8_t literal = (uint8_t)x;
    b.Put(literal, 9);
    expected.push_back(literal);
  }
  for (const HandMatch& m : matches) {
    for (auto [value, bits] : m.fields) b.Put(value, bits);
    size_t from = expected.size() - m.distance;
    for (uint32_t i = 0; i < m.length; i++) expected.push_back(expected[from + i]);
  }
  b.Put(256, 9);  // end of block
  b.Put(0, 2);    // the entry ends, no new tables
  Harness h;
  Bytes out = h.Decode(b.Finish(), (int64_t)expected.size());
  ASSERT_EQ(out.size(), expected.size());
  size_t at = 4194400;
  for (const HandMatch& m : matches) {
    EXPECT_TRUE(std::equal(expected.begin() + at, expected.begin() + at + m.length, out.begin() + at))
        << m.what;
    at += m.length;
  }
}

// ---------------------------------------------------------------------------
// Match copy
// ---------------------------------------------------------------------------

// Every copy path (words from behind, from a source wrapped to the ring's
// end, byte by byte across the end) gives the byte rule over the window;
// words stored past a copy's end stay within kCopyOvershoot bytes, and the
// ring wraps instead of running into its guard. Distances beyond the
// window (PPM matches reach 0x1000001) and multiples of it read as their
// rest: 0 and the window size read a whole window back.
TEST(LzDecoderTest, CopiesEqualTheByteRuleAndStayInTheirPlace) {
  Harness h;
  std::mt19937 rng(11);
  Bytes pristine(kLzRingBytes);
  for (uint8_t& b : pristine) b = (uint8_t)rng();
  uint8_t* ring = h.decoder.ring;
  memcpy(ring, pristine.data(), kLzRingBytes);
  Bytes reference = pristine;
  const uint32_t positions[] = {0, 5, 1000, kLzWindowSize - 1, kLzWindowSize, kLzRingSize - 300,
                                kLzRingSize - 288, kLzRingSize - 17, kLzRingSize - 16,
                                kLzRingSize - 3, kLzRingSize - 1};
  const uint32_t distances[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 300, 0x10000,
                                kLzWindowSize - 17, kLzWindowSize - 1, kLzWindowSize,
                                kLzWindowSize + 5,
                                // Beyond the window: the ring distance is small.
                                0x400001, 0x400002, 0x400003, 0x400004, 0x400007, 0x400008,
                                0x40000A, 0x40000F, 0x400010, 0x400011, 0x40012C, 0x7FFFFF,
                                0x800000, 0x800001, 0x800010, 0xC00003, 0x1000000, 0x1000001};
  auto around = [](uint32_t pos, int32_t i) { return (pos + (uint32_t)i) & kLzRingMask; };
  for (uint32_t pos : positions) {
    for (uint32_t distance : distances) {
      for (uint32_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 64u, 260u, 287u}) {
        h.decoder.outOff = h.decoder.flushOff = pos;
        ASSERT_TRUE(h.decoder.CopyMatch(length, distance));
        uint32_t back = ((distance - 1) & kLzWindowMask) + 1;
        for (uint32_t i = 0; i < length; i++)
          reference[around(pos, (int32_t)i)] = reference[(around(pos, (int32_t)i) - back) & kLzRingMask];
        ASSERT_EQ(h.decoder.outOff, around(pos, (int32_t)length));
        for (int32_t i = -64; i < (int32_t)(length + 64); i++) {
          uint32_t at = around(pos, i);
          // Words past the end land behind the copy in memory: in the ring,
          // or in the guard when the copy ends at the ring's end.
          bool overshoot = i >= (int32_t)length && i < (int32_t)(length + kCopyOvershoot) &&
                           pos + (uint32_t)i < kLzRingSize;
          if (!overshoot) ASSERT_EQ(ring[at], reference[at]) << pos << " " << distance << " " << length << " " << i;
          ring[at] = reference[at] = pristine[at];
        }
        memcpy(ring + kLzRingSize, pristine.data() + kLzRingSize, kLzRingGuard);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Round trips through the compressor
// ---------------------------------------------------------------------------

TEST(LzRoundTripTest, VariedDataAndSizes) {
  struct Case {
    const char* name;
    Bytes data;
    int level;
  };
  std::vector<Case> cases = {
      {"empty", {}, 3},
      {"one byte", {42}, 3},
      {"two bytes", {1, 1}, 1},
      {"zeros", Bytes(200000, 0), 3},
      {"random", RandomBytes(100000, 5), 3},
      {"text m1", TextData(500000, 6), 1},
      {"text m5", TextData(500000, 6), 5},
      {"binary m2", BinaryData(400000, 7), 2},
      {"binary m4", BinaryData(400000, 7), 4},
  };
  for (const Case& c : cases) {
    Bytes packed = Compress(c.data, c.level);
    Harness h;
    Bytes out = h.Decode(packed, (int64_t)c.data.size());
    EXPECT_EQ(out, c.data) << c.name;
    EXPECT_EQ(~h.stream.outputCrc, Crc32(c.data.data(), c.data.size())) << c.name;
    if (c.data.size() > 1000 && std::string(c.name) != "random")
      EXPECT_LT(packed.size(), c.data.size() / 3) << c.name;
  }
}

TEST(LzRoundTripTest, EntryLargerThanTheWindow) {
  // Repeats farther back than the window must not be used; the output
  // wraps the window more than once and the output ring (twice the
  // window) once, with matches whose source lies before the ring's end.
  Bytes block = BinaryData(3 << 20, 8);
  Bytes data = block;
  data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), block.begin(), block.begin() + 1000000);
  Bytes packed = Compress(data, 2);
  Harness h;
  EXPECT_TRUE(h.Decode(packed, (int64_t)data.size()) == data);
  EXPECT_LT(packed.size(), data.size() / 2);
}

TEST(LzRoundTripTest, SolidGroupContinuesTheStream) {
  // Entries of varied kinds, small and large, one stream state; the group
  // as a whole wraps the 4 MiB window.
  std::vector<Bytes> entries;
  Bytes base = TextData(70000, 9);
  entries.push_back(base);
  entries.push_back(Bytes());
  entries.push_back(RandomBytes(60000, 9));
  entries.push_back(entries.back());  // an exact repeat of the previous entry
  entries.push_back(BinaryData(2500000, 10));
  entries.push_back(Bytes{7});
  entries.push_back(RandomBytes(30000, 11));
  entries.push_back(BinaryData(2000000, 12));
  entries.push_back(TextData(90000, 9));
  LzEncoderState state(3);
  Harness h;
  size_t firstSize = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    Bytes packed;
    LzCompress(entries[i].data(), entries[i].size(), &state, packed);
    if (i == 2) firstSize = packed.size();
    if (i == 3) EXPECT_LT(packed.size() * 20, firstSize);  // found in the previous entry
    Bytes out = h.Decode(packed, (int64_t)entries[i].size(), i > 0);
    ASSERT_EQ(out, entries[i]) << "entry " << i;
  }
}

TEST(LzRoundTripTest, ResetStartsAFreshStream) {
  // After Reset the next entry must decode alone, although the state saw
  // the same bytes just before.
  Bytes data = BinaryData(300000, 21);
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    LzEncoderState state(level);
    Bytes first, second;
    LzCompress(data.data(), data.size(), &state, first);
    state.Reset();
    LzCompress(data.data(), data.size(), &state, second);
    EXPECT_EQ(first, second);
    Harness h;
    EXPECT_EQ(h.Decode(second, (int64_t)data.size()), data);
  }
}

TEST(LzRoundTripTest, EverySymbolKindOccurs) {
  // Structured data and text at the best level use every kind of main
  // symbol but the filter record, and still decode.
  Bytes data = BinaryData(600000, 13);
  Bytes text = TextData(150000, 14);
  data.insert(data.end(), text.begin(), text.end());
  LzEncoderState state(5);
  Bytes packed;
  LzCompress(data.data(), data.size(), &state, packed);
  Harness h;
  ASSERT_EQ(h.Decode(packed, (int64_t)data.size()), data);
  auto sum = [&](int from, int to) {
    uint64_t n = 0;
    for (int s = from; s < to; s++) n += state.mainSymbolCounts[s];
    return n;
  };
  EXPECT_GT(sum(0, 256), 0u);
  EXPECT_GT(sum(kSymEndOfBlock, kSymEndOfBlock + 1), 1u);  // more than one block
  EXPECT_GT(sum(kSymRepeatLast, kSymRepeatLast + 1), 0u);
  for (int i = 0; i < 4; i++) EXPECT_GT(sum(kSymRepeatDist0 + i, kSymRepeatDist0 + i + 1), 0u) << i;
  EXPECT_GT(sum(kSymShortMatch0, kSymLongMatch0), 0u);
  EXPECT_GT(sum(kSymLongMatch0, kMainSymbols), 0u);
}

TEST(LzRoundTripTest, EntryFedInPiecesDecodes) {
  // Pieces of the sizes that matter: single bytes, odd sizes, the writer's
  // 1 MiB; at the fast level across the front drop of the match buffer
  // (more than three windows) and at the best level (optimal parse) on a
  // shorter entry. The entry packs about as well as in one piece.
  Bytes data = BinaryData(9000000, 31);
  Bytes text = TextData(4500000, 32);
  data.insert(data.end(), text.begin(), text.end());
  struct Case {
    int level;
    size_t piece, total;
  } cases[] = {{1, 1, 4096}, {1, 65537, data.size()}, {1, 1 << 20, data.size()}, {5, 65537, 1500000}};
  for (const Case& c : cases) {
    LzEncoderState state(c.level);
    LzBeginEntry(&state);
    Bytes packed;
    for (size_t at = 0; at < c.total; at += c.piece) {
      size_t n = std::min(c.piece, c.total - at);
      LzFeed(&state, data.data() + at, n, at + n == c.total, packed);
    }
    Harness h;
    Bytes expected(data.begin(), data.begin() + (ptrdiff_t)c.total);
    ASSERT_EQ(h.Decode(packed, (int64_t)c.total), expected) << "level " << c.level << " piece " << c.piece;
    if (c.piece > 1) {
      LzEncoderState whole(c.level);
      Bytes one;
      LzCompress(expected.data(), expected.size(), &whole, one);
      EXPECT_LT(packed.size(), one.size() + one.size() / 50) << "level " << c.level << " piece " << c.piece;
    }
  }
}

TEST(LzRoundTripTest, MatchFinderThreadChangesNothing) {
  // Levels 4 and 5 walk the tree for the next region on a second thread:
  // the same bytes as on one thread, for entries in pieces (the finder
  // stops at a piece's end), solid continuation, a mark taken back, and
  // filter blocks that end regions early.
  Bytes data = BinaryData(1200000, 33);
  Bytes text = TextData(700000, 34);
  data.insert(data.end(), text.begin(), text.end());
  std::vector<FilteredBlock> blocks;
  FilterPlan plan;
  plan.kind = X86CallJump;
  plan.everyBlock = true;
  Bytes filtered = ApplyFilterPlan(data.data(), 300000, 0, plan, &blocks);
  for (int level : {4, 5}) {
    Bytes out[2];
    for (int threads = 0; threads < 2; threads++) {
      LzEncoderState state(level);
      state.parallel = threads == 1;
      LzBeginEntry(&state);
      for (size_t at = 0; at < data.size(); at += 250000) {
        size_t n = std::min<size_t>(250000, data.size() - at);
        LzFeed(&state, data.data() + at, n, at + n == data.size(), out[threads]);
      }
      state.Mark();
      LzCompress(text.data(), text.size(), &state, out[threads]);
      ASSERT_TRUE(state.Rewind());
      LzCompress(filtered.data(), filtered.size(), &state, out[threads], &blocks);
    }
    EXPECT_TRUE(out[0] == out[1]) << "level " << level;
  }
}

TEST(LzRoundTripTest, RewoundEntryLeavesNoTraceInTheSolidStream) {
  // A solid entry that is coded, then taken back (it will be stored), must
  // not be referred to by the next entry: the decoder never sees it. The
  // next entry repeats what the taken-back one held and what came before.
  // Both match finders: hash chains (3) and the tree (5).
  Bytes first = TextData(200000, 41);
  Bytes dropped = RandomBytes(300000, 42);
  Bytes next = dropped;
  next.insert(next.end(), first.begin(), first.begin() + 100000);
  for (int level : {3, 5}) {
    LzEncoderState state(level);
    Harness h;
    Bytes packed;
    LzCompress(first.data(), first.size(), &state, packed);
    ASSERT_EQ(h.Decode(packed, (int64_t)first.size()), first) << level;
    state.Mark();
    Bytes thrown;
    LzCompress(dropped.data(), dropped.size(), &state, thrown);
    ASSERT_TRUE(state.Rewind());
    Bytes nextPacked;
    LzCompress(next.data(), next.size(), &state, nextPacked);
    EXPECT_EQ(h.Decode(nextPacked, (int64_t)next.size(), true), next) << level;
    // The repeat of the first entry is still found; the random part is not.
    EXPECT_LT(nextPacked.size(), dropped.size() + 20000) << level;
  }
  // A mark that left the match buffer (more than three windows fed since)
  // cannot be gone back to.
  LzEncoderState fast(1);
  fast.Mark();
  Bytes zeros(1 << 20), zerosPacked;
  LzBeginEntry(&fast);
  for (int i = 0; i < 14; i++) LzFeed(&fast, zeros.data(), zeros.size(), i == 13, zerosPacked);
  EXPECT_FALSE(fast.Rewind());
}

TEST(LzRoundTripTest, RewindAfterAFullWindowKeepsTheTreeTrue) {
  // The match tree's links live in a ring of one window: the taken-back
  // entry's positions wrote over the slots of the nodes one window before
  // them. After the rewind those nodes are back in reach with links that
  // are not theirs: to forgotten, newer nodes (a negative distance), or to
  // nodes of another prefix (matches that are not there).
  //
  // The first entry fills the window: lower-case text, then upper-case
  // text, which share no 4-byte prefix. The taken-back entry is pieces of
  // the upper-case part, so its nodes link to upper-case nodes (and their
  // trees are forgotten with it); the next entry is pieces of the lower-
  // case stretch whose slots were taken, just inside the window's reach,
  // whose trees were not forgotten: each search passes the taken nodes.
  // The hash chains (levels 1 to 3) share the ring's layout and must
  // come through the same way.
  const size_t lower = 1 << 20;
  Bytes first = TextData(lower, 43);
  for (uint8_t c : TextData(kLzWindowSize - lower, 44)) first.push_back((uint8_t)toupper(c));
  std::mt19937 rng(45);
  auto pieces = [&](size_t from, size_t span, size_t size) {
    Bytes out;
    while (out.size() < size) {
      size_t at = from + rng() % span;
      out.insert(out.end(), first.begin() + at, first.begin() + at + 12 + rng() % 20);
      out.push_back((uint8_t)rng());
    }
    return out;
  };
  Bytes dropped = pieces(lower, kLzWindowSize - lower - 64, 65536);
  Bytes next = pieces(1024, 60000, 60000);
  for (int level : {1, 2, 3, 4, 5}) {
    LzEncoderState state(level);
    Harness h;
    Bytes packed;
    LzCompress(first.data(), first.size(), &state, packed);
    ASSERT_EQ(h.Decode(packed, (int64_t)first.size()), first) << level;
    state.Mark();
    Bytes thrown;
    LzCompress(dropped.data(), dropped.size(), &state, thrown);
    ASSERT_TRUE(state.Rewind());
    Bytes nextPacked;
    LzCompress(next.data(), next.size(), &state, nextPacked);
    EXPECT_EQ(h.Decode(nextPacked, (int64_t)next.size(), true), next) << level;
  }
}

TEST(LzRoundTripTest, MatchTreeRingAcrossTheWindowAndSolidEntries) {
  // The match tree's ring and the logical positions at level 5: an entry
  // larger than the window, and solid entries that find each other.
  const int level = 5;
  Bytes block = TextData(5 << 19, 5);
  Bytes big = block;
  big.insert(big.end(), block.begin(), block.end());  // 2.5 MiB back: inside the window
  big.insert(big.end(), block.begin(), block.begin() + 200000);  // 5 MiB back: outside
  LzEncoderState state(level);
  Bytes packed;
  LzCompress(big.data(), big.size(), &state, packed);
  Harness h;
  ASSERT_TRUE(h.Decode(packed, (int64_t)big.size()) == big);

  Bytes small = BinaryData(50000, 6);
  Bytes next, again;
  LzCompress(small.data(), small.size(), &state, next);
  ASSERT_EQ(h.Decode(next, (int64_t)small.size(), true), small);
  LzCompress(small.data(), small.size(), &state, again);  // found in the entry before
  EXPECT_LT(again.size() * 20, next.size());
  ASSERT_EQ(h.Decode(again, (int64_t)small.size(), true), small);
}

// ---------------------------------------------------------------------------
// Compressor parts
// ---------------------------------------------------------------------------

TEST(LzSlotTest, SlotsAgreeWithTheDecoderTables) {
  using namespace lzenc;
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
  // Distances where the format adds length units, and short slots.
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
  using namespace lzenc;
  Bytes data = TextData(20000, 3);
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

TEST(LzMatchTreeTest, NothingBeforeTheEpoch) {
  // Positions of an earlier stream (below the epoch) are not offered.
  using namespace lzenc;
  Bytes data(20000, 'x');
  MatchTree tree(64, 64);
  LzMatch found[kMaxMatchesPerPosition];
  for (int32_t p = 0; p < 10000; p++) tree.Skip(data.data(), p, 1, 20000 - p);
  // The same bytes again as a new stream at epoch 10001, index 0.
  EXPECT_EQ(tree.Find(data.data(), 0, 10001, 64, 20000, found), 0);
  EXPECT_GT(tree.Find(data.data(), 1, 10001, 64, 19999, found), 0);
  EXPECT_EQ(found[0].distance, 1u);
}

TEST(LzMatchTreeTest, RebaseKeepsEveryMatch) {
  // Logical positions are brought back before they could overflow (after
  // about 1.5 GB through one state): a tree rebased halfway gives the same
  // matches as one that never needed it. The shift is no multiple of the
  // window, so ring slots move.
  using namespace lzenc;
  Bytes data = TextData(30000, 7);
  const uint32_t size = (uint32_t)data.size();
  MatchTree shifted(64, kMaxMatch), plain(64, kMaxMatch);
  LzMatch a[kMaxMatchesPerPosition], b[kMaxMatchesPerPosition];
  const int32_t shift = 0x123457;
  for (int32_t p = 0; p < 15000; p++) {
    shifted.Skip(data.data(), p, shift + 1, size - p);
    plain.Skip(data.data(), p, 1, size - p);
  }
  shifted.Rebase(shift);
  for (int32_t p = 15000; p + 4 < (int32_t)size; p++) {
    int na = shifted.Find(data.data(), p, 1, kMaxMatch, size - p, a);
    int nb = plain.Find(data.data(), p, 1, kMaxMatch, size - p, b);
    ASSERT_EQ(na, nb) << p;
    for (int k = 0; k < na; k++) {
      ASSERT_EQ(a[k].length, b[k].length) << p;
      ASSERT_EQ(a[k].distance, b[k].distance) << p;
    }
  }
}

TEST(LzBlockSplitTest, NewTablesWhereTheStatisticsChange) {
  // Two halves with different literal alphabets split once, at the seam
  // (a segment end); one alphabet throughout stays one block.
  using namespace lzenc;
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

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

TEST(LzBadInputTest, TruncatedAndCorruptStreamsStopQuietly) {
  Bytes data = BinaryData(200000, 15);
  Bytes packed = Compress(data, 3);
  std::mt19937 rng(16);
  Harness h;
  for (int round = 0; round < 200; round++) {
    Bytes damaged = packed;
    if (round % 2 == 0) {
      damaged.resize(rng() % packed.size());
    } else {
      for (int k = 0; k < 1 + round % 5; k++) damaged[rng() % damaged.size()] ^= (uint8_t)(1 + rng() % 255);
    }
    Bytes out = h.Decode(damaged, (int64_t)data.size(), false, 29, (int64_t)data.size() * 2);
    EXPECT_LE(out.size(), data.size());
  }
  // Garbage of every size from nothing upwards.
  for (size_t size : {0, 1, 2, 5, 31, 100, 5000, 70000}) {
    Bytes junk = RandomBytes(size, (uint32_t)size);
    h.Decode(junk, 100000, false, 29, 200000);
    h.Decode(junk, 100000, true, 29, 200000);
  }
}

TEST(LzBadInputTest, TakeByteStaysInsideTheBuffer) {
  Harness h;
  Bytes tiny = {1, 2, 3};
  h.stream.Clear();
  h.stream.AttachMemorySource(tiny.data(), 3);
  h.decoder.InitEntry(false);
  ASSERT_TRUE(h.decoder.Refill());
  uint32_t sum = 0;
  for (int i = 0; i < 100000; i++) sum += h.decoder.TakeByte();
  EXPECT_EQ(sum, 6u);
  EXPECT_LE(h.decoder.bytePos, kBitBufferSize + kBitBufferSlack);
}

// ---------------------------------------------------------------------------
// Input refill
// ---------------------------------------------------------------------------

TEST(PackedStreamTest, RefillMovesOnlyPastTheMiddle) {
  Bytes source = RandomBytes(0x20000, 17);
  for (int32_t position : {0x4000, 0x4001}) {
    Harness h;
    h.stream.Clear();
    h.stream.AttachMemorySource(source.data(), (int64_t)source.size());
    h.decoder.InitEntry(false);
    ASSERT_TRUE(h.decoder.Refill());
    ASSERT_EQ(h.decoder.inputEnd, kBitBufferSize);
    h.decoder.bytePos = position;
    h.decoder.inputEnd = 0x6000;  // pretend less was read
    ASSERT_TRUE(h.decoder.Refill());
    if (position == 0x4000) {
      EXPECT_EQ(h.decoder.bytePos, 0x4000);
      EXPECT_EQ(h.decoder.inputEnd, 0x6000 + 0x2000);
    } else {
      EXPECT_EQ(h.decoder.bytePos, 0);
      EXPECT_EQ(h.decoder.buffer[0], source[0x4001]);
      EXPECT_EQ(h.decoder.inputEnd, kBitBufferSize - 0x10 + (0x1FFF & 15));
    }
    EXPECT_EQ(h.decoder.refillMark, h.decoder.inputEnd - 30);
  }
}

}  // namespace
