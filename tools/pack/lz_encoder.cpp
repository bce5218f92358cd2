// LZ compressor for method 2.9; see lz_encoder.h for the pipeline.
//
// The match finder keeps the input of the current solid group in one
// buffer (the last window of it once it grows large) with hash chains over
// 3-byte prefixes and a table of the last position of every 2-byte prefix
// for length-2 matches. The parser mirrors the decoder's distance history
// so that it can offer repeated distances and knows which symbol each
// match will take; its choices are weighed by estimated bit costs.
#include "tools/pack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "tools/pack/bit_writer.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/huffman_builder.h"
#include "unpack/lz_constants.h"

namespace {

// ---------------------------------------------------------------------------
// Format helpers
// ---------------------------------------------------------------------------

const uint32_t kMaxMatch = 257;          // encodable by every match symbol
const uint32_t kMaxDistance = kLzWindowSize - 0x100;
const int kHashBits = 20;  // chains over 4-byte prefixes
const int kHash3Bits = 16;  // last position of 3-byte prefixes

struct Slots {
  DistSlotTable dist;
  uint8_t lengthSlot[256];
  Slots() {
    BuildDistSlotTable(&dist);
    for (int slot = 0; slot < kRepLenSymbols; slot++) {
      uint32_t base = LengthSlotBase(slot);
      for (uint32_t v = base; v < base + (1u << LengthSlotBits(slot)) && v < 256; v++)
        lengthSlot[v] = (uint8_t)slot;
    }
  }
  int DistSlot(uint32_t dv) const {
    return (int)(std::upper_bound(dist.base, dist.base + kDistSymbols, dv) - dist.base) - 1;
  }
};
const Slots& GetSlots() {
  static const Slots slots;
  return slots;
}

uint32_t LongLengthAdjust(uint32_t distance) {
  return (distance >= kLongDist1 ? 1u : 0u) + (distance >= kLongDist2 ? 1u : 0u);
}

int ShortSlot(uint32_t distance) {
  for (int k = 7; k >= 0; k--)
    if (distance - 1 >= kShortDistBase[k]) return k;
  return 0;
}

// kFilter: a filter record (symbol 257 and the record bytes); its value is
// the index of the record in LzEncoderImpl::filterRecords.
enum TokenKind : uint8_t { kLiteral, kLong, kRep, kLast, kShort, kFilter };

struct Token {
  TokenKind kind;
  uint8_t repIndex;
  int8_t lowSymbol;  // long matches with distance slot >= 10: 0..16, or -1 (implied)
  uint16_t length;
  uint32_t value;  // literal byte or distance
};

// The decoder's match state, mirrored.
struct History {
  uint32_t dist[4] = {0, 0, 0, 0};
  uint32_t repeatDist = 0;
  uint32_t repeatLength = 0;

  void Push(uint32_t distance, uint32_t length) {
    dist[3] = dist[2];
    dist[2] = dist[1];
    dist[1] = dist[0];
    dist[0] = distance;
    repeatDist = distance;
    repeatLength = length;
  }
  void MoveToFront(int i, uint32_t length) {
    uint32_t d = dist[i];
    for (int j = i; j > 0; j--) dist[j] = dist[j - 1];
    dist[0] = d;
    repeatDist = d;
    repeatLength = length;
  }
};

struct LevelParams {
  int chainDepth;
  uint32_t niceLength;
  bool lazy;
  bool optimal;  // price-based parse once block statistics exist
};

LevelParams ParamsFor(int level) {
  switch (level) {
    case 1: return {6, 24, false, false};
    case 2: return {16, 48, true, false};
    case 3: return {48, 96, true, false};
    case 4: return {16, 48, true, true};
    default: return {48, 96, true, true};
  }
}

// Prices are in 1/16 bit.
const uint32_t kPriceScale = 16;
const uint32_t kUnusedSymbolPrice = 14 * kPriceScale;
const int32_t kOptimalChunk = 4096;

}  // namespace

// ---------------------------------------------------------------------------
// Encoder state
// ---------------------------------------------------------------------------

struct LzEncoderImpl {
  std::vector<uint8_t> buffer;  // data of the solid group, last window of it
  std::vector<int32_t> head;    // hash of 4 bytes -> last position
  std::vector<int32_t> prev;    // position & window mask -> previous position
  std::vector<int32_t> head3;   // hash of 3 bytes -> last position
  std::vector<int32_t> head2;   // 2-byte prefix -> last position
  int32_t inserted = 0;         // positions below this are in the chains
  int64_t dropped = 0;          // bytes dropped from the front since Reset
  // The tables hold logical positions: buffer index + epoch. Entries below
  // the epoch belong to data that is gone (dropped from the front, or an
  // earlier stream before Reset), so neither needs the tables cleared.
  int32_t epoch = 0;
  History history;
  std::vector<std::vector<uint8_t>> filterRecords;  // of the entry being compressed
  uint8_t prevLengths[kAllLengths];
  bool started = false;
  uint64_t* symbolCounts = nullptr;
  float literalCost = 8.0f;
  // Symbol prices from the last block's code lengths (optimal parse).
  bool havePrices = false;
  uint32_t mainPrice[kMainSymbols];
  uint32_t distPrice[kDistSymbols];
  uint32_t lowPrice[kLowBitsSymbols];
  uint32_t repLenPrice[kRepLenSymbols];

  LzEncoderImpl() : head(1u << kHashBits, -1),
        prev(kLzWindowSize, -1),
        head3(1u << kHash3Bits, -1),
        head2(1u << 16, -1) {
    memset(prevLengths, 0, sizeof(prevLengths));
  }

  static uint32_t Hash3(const uint8_t* p) {
    uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
    return (v * 2654435761u) >> (32 - kHash3Bits);
  }
  static uint32_t Hash4(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void InsertUpTo(int32_t position) {
    int32_t end = (int32_t)buffer.size();
    for (; inserted < position; inserted++) {
      int32_t logical = epoch + inserted;
      if (inserted + 1 < end) head2[buffer[inserted] | (buffer[inserted + 1] << 8)] = logical;
      if (inserted + 2 >= end) break;
      head3[Hash3(&buffer[inserted])] = logical;
      if (inserted + 3 >= end) break;
      uint32_t h = Hash4(&buffer[inserted]);
      prev[logical & kLzWindowMask] = head[h];
      head[h] = logical;
    }
  }

  // Drops whole windows from the front when the buffer grows large, so
  // that the ring index of every kept position stays the same. Returns the
  // bytes dropped: buffer indexes held elsewhere move down by that much.
  size_t Append(const uint8_t* data, size_t size) {
    size_t keep = 2 * (size_t)kLzWindowSize;
    size_t drop = 0;
    if (buffer.size() + size > keep + kLzWindowSize && buffer.size() > keep) {
      drop = (buffer.size() - kLzWindowSize) / kLzWindowSize * kLzWindowSize;
      if (drop > 0) {
        buffer.erase(buffer.begin(), buffer.begin() + (ptrdiff_t)drop);
        epoch += (int32_t)drop;
        inserted -= (int32_t)drop;
        if (inserted < 0) inserted = 0;
        dropped += (int64_t)drop;
      }
    }
    if (epoch > kEpochLimit) Rebase();
    buffer.insert(buffer.end(), data, data + size);
    return drop;
  }

  // Table entry -> buffer index, or -1 for data that is gone or, after a
  // Rewind, not inserted again yet.
  int32_t Lookup(int32_t logical) const {
    return logical >= epoch && logical - epoch < inserted ? logical - epoch : -1;
  }
  int32_t PrevOf(int32_t index) const { return Lookup(prev[(index + epoch) & kLzWindowMask]); }

  // Brings the logical positions back to buffer indexes before they could
  // overflow (after about 1.5 GB through one state).
  static const int32_t kEpochLimit = 0x60000000;
  void Rebase() {
    int32_t shift = epoch;
    auto rebase = [shift](int32_t& v) { v = v >= shift ? v - shift : -1; };
    for (int32_t& v : head) rebase(v);
    for (int32_t& v : head3) rebase(v);
    for (int32_t& v : head2) rebase(v);
    // Ring slots move with the shift: rebuild the ring in buffer order.
    std::vector<int32_t> ring(kLzWindowSize, -1);
    for (int32_t i = 0; i < (int32_t)kLzWindowSize; i++) {
      int32_t v = prev[(uint32_t)(i + shift) & kLzWindowMask];
      ring[i] = v >= shift ? v - shift : -1;
    }
    prev.swap(ring);
    epoch = 0;
  }

  // Forgets the stream: the next entry is encoded as non-solid.
  void Reset() {
    epoch += (int32_t)buffer.size();
    buffer.clear();
    dropped = 0;
    mark.streamPos = -1;
    inserted = 0;
    history = History();
    memset(prevLengths, 0, sizeof(prevLengths));
    started = false;
    literalCost = 8.0f;
    havePrices = false;
    if (epoch > kEpochLimit) Rebase();
  }

  uint32_t MatchLength(int32_t a, int32_t b, uint32_t limit) const {
    const uint8_t* p = buffer.data() + a;
    const uint8_t* q = buffer.data() + b;
    uint32_t n = 0;
    while (n + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, p + n, 8);
      memcpy(&y, q + n, 8);
      if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && p[n] == q[n]) n++;
    return n;
  }

  // -------------------------------------------------------------------
  // Costs (estimated bits) and candidates
  // -------------------------------------------------------------------
  struct Candidate {
    TokenKind kind = kLiteral;
    int repIndex = 0;
    uint32_t length = 0;
    uint32_t distance = 0;
    float gain = 0;  // bits saved against coding the bytes as literals
  };

  float LongCost(uint32_t length, uint32_t distance) const {
    const Slots& s = GetSlots();
    uint32_t lv = length - 3 - LongLengthAdjust(distance);
    float cost = 7.5f + (float)LengthSlotBits(s.lengthSlot[lv]);
    int d = s.DistSlot(distance - 1);
    cost += 5.0f + (float)s.dist.bits[d];
    if (s.dist.bits[d] >= 4) cost -= 1.0f;  // low 4 bits are entropy coded
    return cost;
  }

  float RepCost(int i, uint32_t length) const {
    return 8.5f + (float)i * 0.5f + 2.5f + (float)LengthSlotBits(GetSlots().lengthSlot[length - 2]);
  }

  void Consider(Candidate& best, TokenKind kind, int i, uint32_t length, uint32_t distance,
                float cost) const {
    float gain = (float)length * literalCost - cost;
    if (gain > best.gain) {
      best.kind = kind;
      best.repIndex = i;
      best.length = length;
      best.distance = distance;
      best.gain = gain;
    }
  }

  Candidate Best(int32_t p, int32_t end, const LevelParams& params) {
    Candidate best;
    uint32_t limit = (uint32_t)std::min<int64_t>(end - p, kMaxMatch);
    if (limit < 2) return best;

    // Repeated distances, and symbol 258 for the last match once more.
    uint32_t longestRep = 0;
    for (int i = 0; i < 4; i++) {
      uint32_t d = history.dist[i];
      if (d == 0 || (int64_t)d > p) continue;
      uint32_t len = MatchLength(p, p - (int32_t)d, limit);
      if (len < 2) continue;
      longestRep = std::max(longestRep, len);
      if (i == 0 && d == history.repeatDist && history.repeatLength >= 2 &&
          len >= history.repeatLength)
        Consider(best, kLast, 0, history.repeatLength, d, 6.0f);
      Consider(best, kRep, i, len, d, RepCost(i, len));
    }
    if (longestRep >= params.niceLength) return best;

    // Length 2 at a short distance, then longer matches.
    FindMatches(p, limit, params, bestMatches);
    for (const MatchCandidate& m : bestMatches) {
      if (m.length == 2)
        Consider(best, kShort, 0, 2, m.distance, 9.0f + (float)kShortDistBits[ShortSlot(m.distance)]);
      else
        Consider(best, kLong, 0, m.length, m.distance, LongCost(m.length, m.distance));
    }
    return best;
  }

  // -------------------------------------------------------------------
  // Parsing
  // -------------------------------------------------------------------
  void Take(const Candidate& c, std::vector<Token>& tokens) {
    Token t{c.kind, (uint8_t)c.repIndex, -1, (uint16_t)c.length, c.distance};
    switch (c.kind) {
      case kLong:
      case kShort: history.Push(c.distance, c.length); break;
      case kRep: history.MoveToFront(c.repIndex, c.length); break;
      default: break;
    }
    tokens.push_back(t);
  }

  // -------------------------------------------------------------------
  // Block output
  // -------------------------------------------------------------------
  struct BlockCodes {
    uint8_t lengths[kAllLengths];
    uint32_t codes[kAllLengths];
  };

  // One header item: a level symbol with its extra bits.
  struct LevelItem {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
  };

  static void RunLengthItems(const uint8_t* lengths, const uint8_t* previous,
                             std::vector<LevelItem>& items) {
    items.clear();
    for (int i = 0; i < kAllLengths;) {
      int run = 1;
      if (lengths[i] == 0) {
        while (i + run < kAllLengths && lengths[i + run] == 0 && run < 138) run++;
        if (run >= 3) {
          if (run <= 10)
            items.push_back({(uint8_t)kLevelZero3, 3, (uint8_t)(run - 3)});
          else
            items.push_back({(uint8_t)kLevelZero11, 7, (uint8_t)(run - 11)});
          i += run;
          continue;
        }
      } else if (i > 0 && lengths[i] == lengths[i - 1]) {
        while (i + run < kAllLengths && lengths[i + run] == lengths[i] && run < 138) run++;
        if (run >= 3) {
          if (run <= 10)
            items.push_back({(uint8_t)kLevelRepeat3, 3, (uint8_t)(run - 3)});
          else
            items.push_back({(uint8_t)kLevelRepeat11, 7, (uint8_t)(run - 11)});
          i += run;
          continue;
        }
      }
      items.push_back({(uint8_t)((lengths[i] - previous[i]) & 15), 0, 0});
      i++;
    }
  }

  // Level lengths as the header sends them: 4 bits each, 15 escaped as
  // 15 0, runs of 3..17 zeros as 15 (run - 2).
  static uint64_t LevelTableBits(const uint8_t* levelLengths, BitWriter* out) {
    uint64_t bits = 0;
    for (int i = 0; i < kLevelSymbols;) {
      if (levelLengths[i] == 0) {
        int run = 1;
        while (i + run < kLevelSymbols && levelLengths[i + run] == 0 && run < 17) run++;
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

  static void PlanHeader(const uint8_t* lengths, const uint8_t* previous, HeaderPlan& plan) {
    RunLengthItems(lengths, previous, plan.items);
    uint32_t freqs[kLevelSymbols] = {0};
    for (const LevelItem& item : plan.items) freqs[item.symbol]++;
    BuildCodeLengths(freqs, kLevelSymbols, kMaxCodeLength, plan.levelLengths);
    AssignCanonicalCodes(plan.levelLengths, kLevelSymbols, plan.levelCodes);
    plan.bits = 2 + LevelTableBits(plan.levelLengths, nullptr);
    for (const LevelItem& item : plan.items) plan.bits += plan.levelLengths[item.symbol] + item.extraBits;
  }

  // Marks the long matches of one block that use the low-bits repeat
  // symbol: where a match's low bits equal the last ones and so do those
  // of the next long matches (up to 15 of them, at least 4).
  static void PlanLowBits(std::vector<Token>& tokens, size_t begin, size_t end) {
    const Slots& s = GetSlots();
    std::vector<size_t> users;
    std::vector<uint8_t> lows;
    for (size_t t = begin; t < end; t++) {
      if (tokens[t].kind != kLong) continue;
      uint32_t dv = tokens[t].value - 1;
      int d = s.DistSlot(dv);
      if (d < 10) continue;
      users.push_back(t);
      lows.push_back((uint8_t)((dv - s.dist.base[d]) & 15));
    }
    uint32_t last = 0;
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

  // Symbol frequencies of a token range, in the order of the 404 lengths.
  // With `planned` the low-bits symbols come from PlanLowBits; otherwise
  // every long distance is counted with its plain low bits (estimates).
  static void CountSymbols(const std::vector<Token>& tokens, size_t begin, size_t end, bool planned,
                           uint32_t* freqs) {
    const Slots& s = GetSlots();
    uint32_t* mainF = freqs;
    uint32_t* distF = freqs + kMainSymbols;
    uint32_t* lowF = distF + kDistSymbols;
    uint32_t* repF = lowF + kLowBitsSymbols;
    for (size_t t = begin; t < end; t++) {
      const Token& k = tokens[t];
      switch (k.kind) {
        case kLiteral: mainF[k.value]++; break;
        case kLast: mainF[kSymRepeatLast]++; break;
        case kFilter: mainF[kSymFilter]++; break;
        case kShort: mainF[kSymShortMatch0 + ShortSlot(k.value)]++; break;
        case kRep:
          mainF[kSymRepeatDist0 + k.repIndex]++;
          repF[s.lengthSlot[k.length - 2]]++;
          break;
        case kLong: {
          mainF[kSymLongMatch0 + s.lengthSlot[k.length - 3 - LongLengthAdjust(k.value)]]++;
          uint32_t dv = k.value - 1;
          int d = s.DistSlot(dv);
          distF[d]++;
          if (planned) {
            if (k.lowSymbol >= 0) lowF[k.lowSymbol]++;
          } else if (d >= 10) {
            lowF[(dv - s.dist.base[d]) & 15]++;
          }
          break;
        }
      }
    }
    mainF[kSymEndOfBlock]++;
  }

  static void BuildLengths(const uint32_t* freqs, uint8_t* lengths) {
    static const int offsets[4] = {0, kMainSymbols, kMainSymbols + kDistSymbols,
                                   kMainSymbols + kDistSymbols + kLowBitsSymbols};
    static const int counts[4] = {kMainSymbols, kDistSymbols, kLowBitsSymbols, kRepLenSymbols};
    for (int i = 0; i < 4; i++)
      BuildCodeLengths(freqs + offsets[i], counts[i], kMaxCodeLength, lengths + offsets[i]);
  }

  // Estimated bits of a block with these frequencies: symbols plus the
  // header (extra bits are the same however the tokens are split).
  static uint64_t EstimateBlockBits(const uint32_t* freqs) {
    uint8_t lengths[kAllLengths];
    BuildLengths(freqs, lengths);
    uint64_t bits = 0;
    for (int i = 0; i < kAllLengths; i++) bits += (uint64_t)freqs[i] * lengths[i];
    static const uint8_t kZeros[kAllLengths] = {0};
    HeaderPlan plan;
    PlanHeader(lengths, kZeros, plan);
    return bits + plan.bits;
  }

  // Prices for the parsers from recent statistics.
  void UpdatePrices(const std::vector<Token>& tokens, size_t begin, size_t end) {
    uint32_t freqs[kAllLengths] = {0};
    CountSymbols(tokens, begin, end, false, freqs);
    uint8_t lengths[kAllLengths];
    BuildLengths(freqs, lengths);
    uint64_t literalBits = 0, literalCount = 0;
    for (int i = 0; i < 256; i++) {
      literalBits += (uint64_t)freqs[i] * lengths[i];
      literalCount += freqs[i];
    }
    if (literalCount > 64) literalCost = std::max(4.0f, (float)literalBits / (float)literalCount);
    auto price = [](uint8_t length) { return length ? length * kPriceScale : kUnusedSymbolPrice; };
    const uint8_t* l = lengths;
    for (int i = 0; i < kMainSymbols; i++) mainPrice[i] = price(*l++);
    for (int i = 0; i < kDistSymbols; i++) distPrice[i] = price(*l++);
    for (int i = 0; i < kLowBitsSymbols; i++) lowPrice[i] = price(*l++);
    for (int i = 0; i < kRepLenSymbols; i++) repLenPrice[i] = price(*l++);
    havePrices = true;
  }

  void EncodeBlock(std::vector<Token>& tokens, size_t begin, size_t end, bool lastBlock,
                   BitWriter& out) {
    const Slots& s = GetSlots();
    PlanLowBits(tokens, begin, end);
    uint32_t freqs[kAllLengths] = {0};
    CountSymbols(tokens, begin, end, true, freqs);
    if (symbolCounts)
      for (int i = 0; i < kMainSymbols; i++) symbolCounts[i] += freqs[i];

    BlockCodes codes;
    BuildLengths(freqs, codes.lengths);
    int offsets[4] = {0, kMainSymbols, kMainSymbols + kDistSymbols,
                      kMainSymbols + kDistSymbols + kLowBitsSymbols};
    int counts[4] = {kMainSymbols, kDistSymbols, kLowBitsSymbols, kRepLenSymbols};
    for (int i = 0; i < 4; i++)
      AssignCanonicalCodes(codes.lengths + offsets[i], counts[i], codes.codes + offsets[i]);

    // Header: absolute or delta lengths, whichever is shorter.
    static const uint8_t kZeros[kAllLengths] = {0};
    HeaderPlan absolute, delta;
    PlanHeader(codes.lengths, kZeros, absolute);
    PlanHeader(codes.lengths, prevLengths, delta);
    bool useDelta = delta.bits < absolute.bits;
    const HeaderPlan& plan = useDelta ? delta : absolute;
    out.AlignToByte();
    out.Put(useDelta ? 1 : 0, 2);
    LevelTableBits(plan.levelLengths, &out);
    for (const LevelItem& item : plan.items) {
      out.Put(plan.levelCodes[item.symbol], plan.levelLengths[item.symbol]);
      out.Put(item.extra, item.extraBits);
    }
    memcpy(prevLengths, codes.lengths, sizeof(prevLengths));

    auto put = [&](int table, uint32_t symbol) {
      int i = offsets[table] + (int)symbol;
      out.Put(codes.codes[i], codes.lengths[i]);
    };
    for (size_t t = begin; t < end; t++) {
      const Token& k = tokens[t];
      switch (k.kind) {
        case kLiteral: put(0, k.value); break;
        case kLast: put(0, kSymRepeatLast); break;
        case kFilter:
          put(0, kSymFilter);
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
          int slot = s.lengthSlot[lv];
          put(0, (uint32_t)(kSymRepeatDist0 + k.repIndex));
          put(3, (uint32_t)slot);
          out.Put(lv - LengthSlotBase(slot), (int)LengthSlotBits(slot));
          break;
        }
        case kLong: {
          uint32_t lv = k.length - 3u - LongLengthAdjust(k.value);
          int slot = s.lengthSlot[lv];
          put(0, (uint32_t)(kSymLongMatch0 + slot));
          out.Put(lv - LengthSlotBase(slot), (int)LengthSlotBits(slot));
          uint32_t dv = k.value - 1;
          int d = s.DistSlot(dv);
          put(1, (uint32_t)d);
          uint32_t bits = s.dist.bits[d];
          uint32_t extra = dv - s.dist.base[d];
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

  // Block splitting: tokens are grouped in segments of kSegmentTokens; a
  // block takes the next segment while one table for both costs less than
  // two (one more header included), up to kMaxBlockTokens.
  static const size_t kSegmentTokens = 0x4000;
  static const size_t kMaxBlockTokens = 0x40000;

  size_t NextBlockEnd(const std::vector<Token>& tokens, size_t begin) {
    size_t end = std::min(tokens.size(), begin + kSegmentTokens);
    uint32_t block[kAllLengths] = {0};
    CountSymbols(tokens, begin, end, false, block);
    uint64_t cost = EstimateBlockBits(block);
    while (end < tokens.size() && end - begin < kMaxBlockTokens) {
      size_t next = std::min(tokens.size(), end + kSegmentTokens);
      uint32_t segment[kAllLengths] = {0};
      CountSymbols(tokens, end, next, false, segment);
      uint32_t merged[kAllLengths];
      for (int i = 0; i < kAllLengths; i++) merged[i] = block[i] + segment[i];
      uint64_t together = EstimateBlockBits(merged);
      if (together > cost + EstimateBlockBits(segment)) break;
      memcpy(block, merged, sizeof(block));
      cost = together;
      end = next;
    }
    return end;
  }

  // -------------------------------------------------------------------
  // One entry, fed in pieces
  // -------------------------------------------------------------------
  // The entry being coded: its tokens from the first not yet written into
  // a block (the block splitter looks ahead), the parse position (a buffer
  // index), the filter records its tokens refer to, and the bit writer with
  // the bytes it completed since the last piece. At the end of a block the
  // writer holds a few bits of the next byte, so it lives with the entry.
  std::vector<Token> tokens;
  size_t emitted = 0;
  int32_t parsePos = 0;
  std::vector<uint8_t> coded;
  BitWriter writer{&coded};

  void BeginEntry() {
    filterRecords.clear();
    tokens.clear();
    emitted = 0;
    parsePos = (int32_t)buffer.size();
    coded.clear();
    writer = BitWriter(&coded);
  }

  // Parses the piece (matches reach no further than its end) and writes
  // every block that is complete; with `last` the entry ends. The bytes
  // written go to `out`.
  void Feed(const uint8_t* data, size_t size, int level, bool last, std::vector<uint8_t>& out,
            const std::vector<FilteredBlock>* filters) {
    LevelParams params = ParamsFor(level);
    size_t nextFilter = 0;
    // The window of the stream plus the largest piece: the buffer never
    // moves once it has this capacity.
    if (buffer.capacity() < 3 * (size_t)kLzWindowSize + size)
      buffer.reserve(3 * (size_t)kLzWindowSize + size);
    parsePos -= (int32_t)Append(data, size);
    int32_t start = (int32_t)buffer.size() - (int32_t)size;
    int32_t end = (int32_t)buffer.size();
    int32_t p = parsePos;
    // Parse in steps, refreshing the parsers' prices from the latest tokens.
    const int32_t kParseStep = 1 << 16;
    for (;;) {
      // A filter record goes out when the parse reaches its block, which
      // is where the decoder's output position is the block start: no
      // match may run across that point.
      int32_t limit = end;
      if (filters) {
        while (nextFilter < filters->size() && start + (int32_t)(*filters)[nextFilter].start <= p) {
          filterRecords.push_back((*filters)[nextFilter++].record);
          tokens.push_back(Token{kFilter, 0, -1, 0, (uint32_t)(filterRecords.size() - 1)});
        }
        if (nextFilter < filters->size()) limit = start + (int32_t)(*filters)[nextFilter].start;
      }
      int32_t stop = std::min(limit, p + kParseStep);
      if (p < stop) {
        size_t before = tokens.size();
        if (params.optimal && havePrices)
          ParseOptimal(p, stop, params, tokens, limit);
        else
          Parse(p, stop, params, tokens, limit);
        p = parsedUpTo;
        UpdatePrices(tokens, before, tokens.size());
      }
      while (tokens.size() - emitted >= kMaxBlockTokens + kSegmentTokens) {
        size_t blockEnd = NextBlockEnd(tokens, emitted);
        EncodeBlock(tokens, emitted, blockEnd, false, writer);
        emitted = blockEnd;
      }
      // Tokens already in blocks leave once they are the larger part.
      if (emitted > tokens.size() / 2) {
        tokens.erase(tokens.begin(), tokens.begin() + (ptrdiff_t)emitted);
        emitted = 0;
      }
      if (p >= end) break;
    }
    parsePos = p;
    if (last) {
      for (;;) {
        size_t blockEnd = NextBlockEnd(tokens, emitted);
        bool lastBlock = blockEnd == tokens.size();
        EncodeBlock(tokens, emitted, blockEnd, lastBlock, writer);
        emitted = blockEnd;
        if (lastBlock) break;
      }
      writer.AlignToByte();
      started = true;
    }
    if (last) {
      tokens.clear();
      emitted = 0;
    }
    out.insert(out.end(), coded.begin(), coded.end());
    coded.clear();
  }

  // -------------------------------------------------------------------
  // Marks: going back to the state before an entry
  // -------------------------------------------------------------------
  // Everything an entry changes except the match tables: their entries
  // for the entry's data are left behind, and Lookup (positions not yet
  // inserted again) with the byte checks of FindMatches keeps them from
  // proposing anything false.
  struct Mark {
    int64_t streamPos = -1;  // dropped + buffer size at the mark
    History history;
    uint8_t prevLengths[kAllLengths];
    bool started;
    float literalCost;
    bool havePrices;
    uint32_t mainPrice[kMainSymbols], distPrice[kDistSymbols], lowPrice[kLowBitsSymbols],
        repLenPrice[kRepLenSymbols];
    uint64_t symbolCounts[kMainSymbols];
  };
  Mark mark;

  void SetMark() {
    mark.streamPos = dropped + (int64_t)buffer.size();
    mark.history = history;
    memcpy(mark.prevLengths, prevLengths, sizeof(prevLengths));
    mark.started = started;
    mark.literalCost = literalCost;
    mark.havePrices = havePrices;
    memcpy(mark.mainPrice, mainPrice, sizeof(mainPrice));
    memcpy(mark.distPrice, distPrice, sizeof(distPrice));
    memcpy(mark.lowPrice, lowPrice, sizeof(lowPrice));
    memcpy(mark.repLenPrice, repLenPrice, sizeof(repLenPrice));
    if (symbolCounts) memcpy(mark.symbolCounts, symbolCounts, sizeof(mark.symbolCounts));
  }

  // False when the marked data has left the buffer (the caller resets).
  bool RewindToMark() {
    int64_t index = mark.streamPos - dropped;
    if (mark.streamPos < 0 || index < 0 || index > (int64_t)buffer.size()) return false;
    buffer.resize((size_t)index);
    if (inserted > (int32_t)index) inserted = (int32_t)index;
    history = mark.history;
    memcpy(prevLengths, mark.prevLengths, sizeof(prevLengths));
    started = mark.started;
    literalCost = mark.literalCost;
    havePrices = mark.havePrices;
    memcpy(mainPrice, mark.mainPrice, sizeof(mainPrice));
    memcpy(distPrice, mark.distPrice, sizeof(distPrice));
    memcpy(lowPrice, mark.lowPrice, sizeof(lowPrice));
    memcpy(repLenPrice, mark.repLenPrice, sizeof(repLenPrice));
    if (symbolCounts) memcpy(symbolCounts, mark.symbolCounts, sizeof(mark.symbolCounts));
    tokens.clear();
    emitted = 0;
    mark.streamPos = -1;
    return true;
  }

  int32_t parsedUpTo = 0;
  void Parse(int32_t start, int32_t stop, const LevelParams& params, std::vector<Token>& tokens,
             int32_t end);

  // -------------------------------------------------------------------
  // Optimal parse
  // -------------------------------------------------------------------
  struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
  };
  // Every match that is longer than all nearer ones (increasing lengths):
  // length 2 at a short distance, length 3 below distance 0x2000 (the last
  // position with the same 3-byte prefix is enough), then the hash chain.
  void FindMatches(int32_t p, uint32_t limit, const LevelParams& params,
                   std::vector<MatchCandidate>& found);
  std::vector<MatchCandidate> bestMatches;  // scratch of Best
  uint32_t LongPrice(uint32_t length, uint32_t distance) const;
  uint32_t RepPrice(int i, uint32_t length) const;
  void ParseOptimal(int32_t start, int32_t stop, const LevelParams& params,
                    std::vector<Token>& tokens, int32_t end);
};

// Parses from start until the position passes stop; matches may reach up
// to end.
void LzEncoderImpl::Parse(int32_t start, int32_t stop, const LevelParams& params,
                          std::vector<Token>& tokens, int32_t end) {
  int32_t p = start;
  while (p < stop) {
    InsertUpTo(p);
    Candidate c = Best(p, end, params);
    if (c.gain <= 0) {
      tokens.push_back(Token{kLiteral, 0, -1, 1, buffer[p]});
      p++;
      continue;
    }
    if (params.lazy) {
      while (p + 1 < end && c.length < params.niceLength) {
        InsertUpTo(p + 1);
        Candidate next = Best(p + 1, end, params);
        if (next.gain <= c.gain + 0.5f) break;
        tokens.push_back(Token{kLiteral, 0, -1, 1, buffer[p]});
        p++;
        c = next;
      }
    }
    Take(c, tokens);
    p += (int32_t)c.length;
  }
  parsedUpTo = p;
}

// ---------------------------------------------------------------------------
// Optimal parse
// ---------------------------------------------------------------------------
// A shortest-path search over the next kOptimalChunk positions: node i is
// "the first i bytes are coded", an edge is a literal or a match, its
// weight the price of its symbols under the last block's code lengths.
// Each node keeps the decoder's distance history along its best path, so
// repeated distances and symbol 258 are priced for what the decoder will
// actually hold. A match of at least niceLength ends the chunk early and is
// taken as it is, which bounds the work on long repeats.

void LzEncoderImpl::FindMatches(int32_t p, uint32_t limit, const LevelParams& params,
                                std::vector<MatchCandidate>& found) {
  found.clear();
  if (limit < 2) return;
  int32_t p2 = Lookup(head2[buffer[p] | (buffer[p + 1] << 8)]);
  if (p2 >= 0 && p - p2 <= 256 && buffer[p2] == buffer[p] && buffer[p2 + 1] == buffer[p + 1])
    found.push_back({2, (uint32_t)(p - p2)});
  if (limit < 3) return;
  uint32_t bestLen = 2;
  int32_t p3 = Lookup(head3[Hash3(&buffer[p])]);
  if (p3 >= 0 && p - p3 < (int32_t)kLongDist1) {
    uint32_t len = MatchLength(p, p3, limit);
    if (len >= 3) {
      bestLen = len;
      found.push_back({len, (uint32_t)(p - p3)});
      if (len >= params.niceLength || len >= limit) return;
    }
  }
  if (limit < 4) return;
  int32_t cur = Lookup(head[Hash4(&buffer[p])]);
  int depth = params.chainDepth;
  while (cur >= 0 && depth-- > 0) {
    uint32_t d = (uint32_t)(p - cur);
    if (d > kMaxDistance) break;
    if (buffer[cur + bestLen] == buffer[p + bestLen]) {
      uint32_t len = MatchLength(p, cur, limit);
      if (len > bestLen && len >= 3 + LongLengthAdjust(d)) {
        bestLen = len;
        found.push_back({len, d});
        if (len >= params.niceLength || len >= limit) break;
      }
    }
    int32_t next = PrevOf(cur);
    if (next >= cur) break;
    cur = next;
  }
}

uint32_t LzEncoderImpl::LongPrice(uint32_t length, uint32_t distance) const {
  const Slots& s = GetSlots();
  uint32_t lv = length - 3 - LongLengthAdjust(distance);
  int slot = s.lengthSlot[lv];
  uint32_t price = mainPrice[kSymLongMatch0 + slot] + LengthSlotBits(slot) * kPriceScale;
  uint32_t dv = distance - 1;
  int d = s.DistSlot(dv);
  price += distPrice[d];
  uint32_t bits = s.dist.bits[d];
  if (d <= 9) return price + bits * kPriceScale;
  if (bits > 4) price += (bits - 4) * kPriceScale;
  return price + lowPrice[(dv - s.dist.base[d]) & 15];
}

uint32_t LzEncoderImpl::RepPrice(int i, uint32_t length) const {
  int slot = GetSlots().lengthSlot[length - 2];
  return mainPrice[kSymRepeatDist0 + i] + repLenPrice[slot] + LengthSlotBits(slot) * kPriceScale;
}

void LzEncoderImpl::ParseOptimal(int32_t start, int32_t stop, const LevelParams& params,
                                 std::vector<Token>& tokens, int32_t end) {
  struct Node {
    uint32_t price;
    Token token;  // the edge that reaches this node on its best path
    History history;
  };
  std::vector<Node> nodes(kOptimalChunk + 1);
  std::vector<MatchCandidate> found;
  std::vector<Token> path;
  int32_t p = start;
  while (p < stop) {
    int32_t span = std::min<int32_t>(kOptimalChunk, end - p);
    for (int32_t i = 1; i <= span; i++) nodes[i].price = UINT32_MAX;
    nodes[0].price = 0;
    nodes[0].history = history;
    int32_t last = span;  // where the chunk's path ends
    Token tail{kLiteral, 0, -1, 0, 0};  // a long match that ends the chunk early
    bool haveTail = false;

    for (int32_t i = 0; i < span; i++) {
      const Node& node = nodes[i];
      if (node.price == UINT32_MAX) continue;
      int32_t pos = p + i;
      InsertUpTo(pos);
      uint32_t limit = (uint32_t)std::min<int32_t>(std::min<int32_t>(span - i, (int32_t)kMaxMatch), end - pos);
      auto relax = [&](int32_t j, uint32_t price, const Token& token) {
        if (price >= nodes[j].price) return;
        nodes[j].price = price;
        nodes[j].token = token;
        History h = nodes[i].history;
        if (token.kind == kLong || token.kind == kShort) h.Push(token.value, token.length);
        else if (token.kind == kRep) h.MoveToFront(token.repIndex, token.length);
        nodes[j].history = h;
      };
      relax(i + 1, node.price + mainPrice[buffer[pos]], Token{kLiteral, 0, -1, 1, buffer[pos]});
      if (limit < 2) continue;

      // Repeated distances: every length up to the longest.
      uint32_t longestRep = 0;
      int longestRepIndex = 0;
      const History& h = node.history;
      for (int r = 0; r < 4; r++) {
        uint32_t d = h.dist[r];
        if (d == 0 || (int64_t)d > pos) continue;
        uint32_t len = MatchLength(pos, pos - (int32_t)d, limit);
        if (len < 2) continue;
        if (r == 0 && d == h.repeatDist && h.repeatLength >= 2 && len >= h.repeatLength)
          relax(i + (int32_t)h.repeatLength, node.price + mainPrice[kSymRepeatLast],
                Token{kLast, 0, -1, (uint16_t)h.repeatLength, d});
        if (len > longestRep) {
          longestRep = len;
          longestRepIndex = r;
        }
        for (uint32_t l = 2; l <= len; l++)
          relax(i + (int32_t)l, node.price + RepPrice(r, l), Token{kRep, (uint8_t)r, -1, (uint16_t)l, d});
      }
      if (longestRep >= params.niceLength) {
        last = i;
        tail = Token{kRep, (uint8_t)longestRepIndex, -1, (uint16_t)longestRep, h.dist[longestRepIndex]};
        haveTail = true;
        break;
      }

      FindMatches(pos, limit, params, found);
      uint32_t covered = 1;
      for (const MatchCandidate& m : found) {
        if (m.length == 2) {
          int k = ShortSlot(m.distance);
          relax(i + 2, node.price + mainPrice[kSymShortMatch0 + k] + kShortDistBits[k] * kPriceScale,
                Token{kShort, 0, -1, 2, m.distance});
          continue;
        }
        uint32_t from = std::max(covered + 1, 3 + LongLengthAdjust(m.distance));
        for (uint32_t l = from; l <= m.length; l++)
          relax(i + (int32_t)l, node.price + LongPrice(l, m.distance), Token{kLong, 0, -1, (uint16_t)l, m.distance});
        covered = std::max(covered, m.length);
      }
      if (!found.empty() && found.back().length >= params.niceLength && found.back().length > 2) {
        last = i;
        tail = Token{kLong, 0, -1, (uint16_t)found.back().length, found.back().distance};
        haveTail = true;
        break;
      }
    }

    // Walk back from the end node, then replay the path in order.
    path.clear();
    for (int32_t j = last; j > 0; j -= nodes[j].token.length) path.push_back(nodes[j].token);
    for (size_t k = path.size(); k-- > 0;) {
      const Token& t = path[k];
      if (t.kind == kLong || t.kind == kShort) history.Push(t.value, t.length);
      else if (t.kind == kRep) history.MoveToFront(t.repIndex, t.length);
      tokens.push_back(t);
    }
    p += last;
    if (haveTail) {
      if (tail.kind == kLong) history.Push(tail.value, tail.length);
      else history.MoveToFront(tail.repIndex, tail.length);
      tokens.push_back(tail);
      p += tail.length;
    }
  }
  parsedUpTo = p;
}

// ---------------------------------------------------------------------------
// Public interface
// ---------------------------------------------------------------------------

LzEncoderState::LzEncoderState(int level) : level(level), impl(new LzEncoderImpl) {
  impl->symbolCounts = mainSymbolCounts;
}
LzEncoderState::~LzEncoderState() = default;

void LzEncoderState::Reset() {
  impl->Reset();
  impl->symbolCounts = mainSymbolCounts;
}

void LzCompress(const uint8_t* data, size_t size, LzEncoderState* solidState,
                std::vector<uint8_t>& out, const std::vector<FilteredBlock>* filters) {
  if (!solidState) {
    LzEncoderState state(3);
    state.impl->BeginEntry();
    state.impl->Feed(data, size, state.level, true, out, filters);
    return;
  }
  solidState->impl->BeginEntry();
  solidState->impl->Feed(data, size, solidState->level, true, out, filters);
}

void LzBeginEntry(LzEncoderState* state) { state->impl->BeginEntry(); }

void LzFeed(LzEncoderState* state, const uint8_t* data, size_t size, bool last,
            std::vector<uint8_t>& out, const std::vector<FilteredBlock>* filters) {
  state->impl->Feed(data, size, state->level, last, out, filters);
}

uint64_t LzPendingInput(const LzEncoderState* state) {
  const LzEncoderImpl& impl = *state->impl;
  uint64_t bytes = 0;
  for (size_t t = impl.emitted; t < impl.tokens.size(); t++)
    if (impl.tokens[t].kind != kFilter) bytes += impl.tokens[t].length;
  return bytes;
}

void LzEncoderState::Mark() { impl->SetMark(); }
bool LzEncoderState::Rewind() { return impl->RewindToMark(); }
