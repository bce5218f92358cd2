// Huffman blocks from tokens; see lz_block_coder.h.
//
// A header is the 2-bit mode (bit 0x4000 set: lengths are deltas), the 20
// level-code lengths and the 404 table lengths as level symbols: 0..15 a
// length (or a delta mod 16), 16/17 repeat the previous length, 18/19 a
// run of zeros. Both modes are planned and the shorter one is written.
#include "tools/pack/lz_block_coder.h"

#include <string.h>

#include <algorithm>

#include "tools/pack/huffman_builder.h"

namespace lzenc {

// The four tables share one array of kAllLengths entries in the order main, distance, low bits,
// repeat length; frequencies, lengths and codes all use these offsets.
const int kTableOffset[4] = {0, kMainSymbols, kMainSymbols + kDistSymbols,
                             kMainSymbols + kDistSymbols + kLowBitsSymbols};
const int kTableSymbols[4] = {kMainSymbols, kDistSymbols, kLowBitsSymbols, kRepLenSymbols};

// Built on the first call through a function-local static, which C++ initialises only once.
const DistSlotTable& DistSlots() {
  static const DistSlotTable table = [] {
    DistSlotTable t;
    BuildDistSlotTable(&t);
    return t;
  }();
  return table;
}

namespace {

// One header item: a level symbol with its extra bits.
struct LevelItem {
  uint8_t symbol;
  uint8_t extraBits;
  uint8_t extra;
};

// A run of 3..138 lengths as one item: 3..10 with 3 extra bits, 11..138
// with 7.
void PushRun(std::vector<LevelItem>& items, int run, int symbol3, int symbol11) {
  // Example: a run of 7 gives symbol3 with extra value 4 in 3 bits, and a run of 138 gives
  // symbol11 with extra value 127 in 7 bits.
  if (run <= 10)
    items.push_back({(uint8_t)symbol3, 3, (uint8_t)(run - 3)});
  else
    items.push_back({(uint8_t)symbol11, 7, (uint8_t)(run - 11)});
}

void RunLengthItems(const uint8_t* lengths, const uint8_t* previous, std::vector<LevelItem>& items) {
  items.clear();
  for (int i = 0; i < kAllLengths;) {
    // Zeros, or repeats of the length before, in runs of up to 138.
    bool zero = lengths[i] == 0;
    // Zero runs may start anywhere, but repeat runs only after the first length. Runs reach across
    // table borders because all kAllLengths lengths form one sequence, and runs shorter than 3
    // fall through to single items.
    if (zero || (i > 0 && lengths[i] == lengths[i - 1])) {
      int run = 1;
      while (i + run < kAllLengths && lengths[i + run] == lengths[i] && run < 138) run++;
      if (run >= 3) {
        if (zero)
          PushRun(items, run, kLevelZero3, kLevelZero11);
        else
          PushRun(items, run, kLevelRepeat3, kLevelRepeat11);
        i += run;
        continue;
      }
    }
    // A single length is sent as its difference from `previous`, mod 16. For example, previous 7
    // and length 3 give 12; with an all-zero previous, the item is the length itself.
    items.push_back({(uint8_t)((lengths[i] - previous[i]) & 15), 0, 0});
    i++;
  }
}

// Level lengths as the header sends them: 4 bits each, 15 escaped as
// 15 0, runs of 3..17 zeros as 15 (run - 2).
uint64_t LevelTableBits(const uint8_t* levelLengths, BitWriter* out) {
  uint64_t bits = 0;
  for (int i = 0; i < kLevelSymbols;) {
    if (levelLengths[i] == 0) {
      int run = 1;
      while (i + run < kLevelSymbols && levelLengths[i + run] == 0 && run < 17) run++;
      // Zero runs of 3..17 send 15 and then run - 2 (1..15), so a 0 after 15 stays free for the
      // escaped length 15. With out null, only bits are counted, so PlanHeader prices a header
      // with the same rules that write it.
      if (run >= 3) {
        if (out) {
          out->Put(15, 4);
          out->Put((uint32_t)(run - 2), 4);
        }
        bits += 8;
        i += run;
        continue;
      }
    }
    if (levelLengths[i] == 15) {
      if (out) {
        out->Put(15, 4);
        out->Put(0, 4);
      }
      bits += 8;
    } else {
      if (out) out->Put(levelLengths[i], 4);
      bits += 4;
    }
    i++;
  }
  return bits;
}

struct HeaderPlan {
  std::vector<LevelItem> items;
  uint8_t levelLengths[kLevelSymbols];
  uint32_t levelCodes[kLevelSymbols];
  uint64_t bits = 0;
};

// Prices one header mode. A level code is built from how often each level symbol occurs, and the
// bits are the 2 mode bits, the level table, and each item's code plus its extra bits. The block's
// symbols are left out, because they cost the same in both modes.
void PlanHeader(const uint8_t* lengths, const uint8_t* previous, HeaderPlan& plan) {
  RunLengthItems(lengths, previous, plan.items);
  uint32_t freqs[kLevelSymbols] = {0};
  for (const LevelItem& item : plan.items) freqs[item.symbol]++;
  BuildCodeLengths(freqs, kLevelSymbols, kMaxCodeLength, plan.levelLengths);
  AssignCanonicalCodes(plan.levelLengths, kLevelSymbols, plan.levelCodes);
  plan.bits = 2 + LevelTableBits(plan.levelLengths, nullptr);
  for (const LevelItem& item : plan.items) plan.bits += plan.levelLengths[item.symbol] + item.extraBits;
}

// Used as `previous`, this makes every single item the plain length, which gives the absolute
// header.
const uint8_t kZeroLengths[kAllLengths] = {0};

}  // namespace

void CountSymbols(const Token* tokens, size_t count, bool planned, uint32_t* freqs) {
  uint32_t* mainF = freqs;
  uint32_t* distF = freqs + kTableOffset[1];
  uint32_t* lowF = freqs + kTableOffset[2];
  uint32_t* repF = freqs + kTableOffset[3];
  for (size_t t = 0; t < count; t++) {
    const Token& k = tokens[t];
    switch (k.kind) {
      case kLiteral: mainF[k.value]++; break;
      case kLast: mainF[kSymRepeatLast]++; break;
      case kFilter: mainF[kSymFilter]++; break;
      case kShort: mainF[kSymShortMatch0 + ShortSlot(k.value)]++; break;
      case kRep:
        mainF[kSymRepeatDist0 + k.repIndex]++;
        repF[LengthSlot(k.length - 2u)]++;
        break;
      case kLong: {
        // Long lengths count from a minimum that depends on the distance and repeat lengths count
        // from 2; distances are coded as value - 1.
        mainF[kSymLongMatch0 + LengthSlot(k.length - LongMinLength(k.value))]++;
        uint32_t dv = k.value - 1;
        int d = DistSlot(dv);
        distF[d]++;
        // Planned counts use lowSymbol, where a negative value means no low-bits symbol is sent.
        // Estimates count the low four bits of every distance in slot 10 or above.
        if (planned) {
          if (k.lowSymbol >= 0) lowF[k.lowSymbol]++;
        } else if (d >= 10) {
          lowF[dv & 15]++;
        }
        break;
      }
    }
  }
  // One end-of-block symbol per call; BlockSplitter removes it again from each segment row.
  mainF[kSymEndOfBlock]++;
}

void BuildLengths(const uint32_t* freqs, uint8_t* lengths) {
  for (int i = 0; i < 4; i++)
    BuildCodeLengths(freqs + kTableOffset[i], kTableSymbols[i], kMaxCodeLength,
                     lengths + kTableOffset[i]);
}

void PlanLowBits(Token* tokens, size_t count) {
  std::vector<size_t> users;
  std::vector<uint8_t> lows;
  for (size_t t = 0; t < count; t++) {
    if (tokens[t].kind != kLong) continue;
    uint32_t dv = tokens[t].value - 1;
    if (DistSlot(dv) < 10) continue;
    users.push_back(t);
    lows.push_back((uint8_t)(dv & 15));
  }
  uint32_t last = 0;
  // Example: low bits 5 5 5 5 5 5, with kLowBitsRepeatCount at least 4, give token 0 the symbol 5,
  // since last starts at 0. Token 1 gets the repeat symbol covering tokens 1..5, and those tokens
  // get no lowSymbol here. A run needs at least four following users, each equal to last.
  for (size_t u = 0; u < users.size();) {
    size_t following = std::min<size_t>(kLowBitsRepeatCount, users.size() - u - 1);
    bool run = lows[u] == last && following >= 4;
    for (size_t k = 1; run && k <= following; k++) run = lows[u + k] == last;
    if (run) {
      tokens[users[u]].lowSymbol = (int8_t)kLowBitsRepeat;
      u += following + 1;
      continue;
    }
    tokens[users[u]].lowSymbol = (int8_t)lows[u];
    last = lows[u];
    u++;
  }
}

void EncodeBlock(Token* tokens, size_t count, bool lastBlock,
                 const std::vector<std::vector<uint8_t>>& filterRecords, uint8_t* prevLengths,
                 uint64_t* symbolCounts, BitWriter& out) {
  const DistSlotTable& slots = DistSlots();
  // Low bits are planned before counting, so the low-bits table is built from the symbols actually
  // sent.
  PlanLowBits(tokens, count);
  uint32_t freqs[kAllLengths] = {0};
  CountSymbols(tokens, count, true, freqs);
  if (symbolCounts)
    for (int i = 0; i < kMainSymbols; i++) symbolCounts[i] += freqs[i];

  uint8_t lengths[kAllLengths];
  uint32_t codes[kAllLengths];
  BuildLengths(freqs, lengths);
  for (int i = 0; i < 4; i++)
    AssignCanonicalCodes(lengths + kTableOffset[i], kTableSymbols[i], codes + kTableOffset[i]);

  // Header: absolute or delta lengths, whichever is shorter.
  HeaderPlan absolute, delta;
  PlanHeader(lengths, kZeroLengths, absolute);
  PlanHeader(lengths, prevLengths, delta);
  // When both modes cost the same, the absolute header is chosen.
  bool useDelta = delta.bits < absolute.bits;
  const HeaderPlan& plan = useDelta ? delta : absolute;
  out.AlignToByte();
  out.Put(useDelta ? 1 : 0, 2);
  LevelTableBits(plan.levelLengths, &out);
  for (const LevelItem& item : plan.items) {
    out.Put(plan.levelCodes[item.symbol], plan.levelLengths[item.symbol]);
    out.Put(item.extra, item.extraBits);
  }
  // Copied only after the header is written, so this block's delta refers to the previous block's
  // lengths and the next block's delta refers to these.
  memcpy(prevLengths, lengths, kAllLengths);

  auto put = [&](int table, uint32_t symbol) {
    int i = kTableOffset[table] + (int)symbol;
    out.Put(codes[i], lengths[i]);
  };
  for (size_t t = 0; t < count; t++) {
    const Token& k = tokens[t];
    switch (k.kind) {
      case kLiteral: put(0, k.value); break;
      case kLast: put(0, kSymRepeatLast); break;
      case kFilter:
        put(0, kSymFilter);
        // The filter record follows its symbol as raw bytes, outside any code.
        for (uint8_t b : filterRecords[k.value]) out.Put(b, 8);
        break;
      case kShort: {
        int slot = ShortSlot(k.value);
        put(0, (uint32_t)(kSymShortMatch0 + slot));
        out.Put(k.value - 1 - kShortDistBase[slot], kShortDistBits[slot]);
        break;
      }
      case kRep: {
        uint32_t lv = k.length - 2u;
        int slot = LengthSlot(lv);
        put(0, (uint32_t)(kSymRepeatDist0 + k.repIndex));
        put(3, (uint32_t)slot);
        out.Put(lv - LengthSlotBase(slot), (int)LengthSlotBits(slot));
        break;
      }
      case kLong: {
        uint32_t lv = k.length - LongMinLength(k.value);
        int slot = LengthSlot(lv);
        put(0, (uint32_t)(kSymLongMatch0 + slot));
        out.Put(lv - LengthSlotBase(slot), (int)LengthSlotBits(slot));
        uint32_t dv = k.value - 1;
        int d = DistSlot(dv);
        put(1, (uint32_t)d);
        uint32_t bits = slots.bits[d];
        uint32_t extra = dv - slots.base[d];
        // Slots 0..9 send all their extra bits raw. Higher slots send only the bits above the low
        // four raw, and send the low four through the low-bits table unless a repeat symbol covers
        // them.
        if (d <= 9) {
          out.Put(extra, (int)bits);
        } else {
          if (bits > 4) out.Put(extra >> 4, (int)bits - 4);
          if (k.lowSymbol >= 0) put(2, (uint32_t)k.lowSymbol);
        }
        break;
      }
    }
  }
  put(0, kSymEndOfBlock);
  if (lastBlock) {
    out.Put(1, 2);  // entry ends; the next solid entry starts with new tables
  } else {
    out.Put(1, 1);  // new tables follow
  }
}

}  // namespace lzenc
