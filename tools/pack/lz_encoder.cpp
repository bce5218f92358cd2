// LZ compressor for method 2.9; see lz_encoder.h for the pipeline.
//
// The encoder keeps the input of the current solid group in one buffer
// (the last window of it once it grows large). Two parsers work on it:
//
// - Levels 1 to 3: hash chains over 4-byte prefixes (plus the last
//   position of every 3- and 2-byte prefix) and a greedy or lazy parser
//   that weighs matches by estimated bit costs.
// - Levels 4 and 5: the binary-tree match finder and the optimal parse of
//   lz_optimal_parse, region by region, each region parsed again under the
//   code lengths its previous parse would get.
//
// Both mirror the decoder's distance history, so they can offer repeated
// distances and know which symbol each match will take. Tokens go to the
// block coder (lz_block_coder), which cuts them into Huffman blocks.
//
// An entry may come in pieces (LzFeed): tokens not yet in a block, the
// parse position and the bit writer live between the calls, so memory is
// the window, the tables and a bounded token list whatever the entry's
// size. A mark taken before an entry lets the caller take it back.
#include "tools/pack/lz_encoder.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
// A second thread where the standard library has them (MinGW's win32
// thread model has none: vak.exe then finds matches on one thread).
#if defined(_GLIBCXX_HAS_GTHREADS)
#include <thread>
#define VAK_LZ_THREADS 1
#endif

#include "tools/pack/bit_writer.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_block_coder.h"
#include "tools/pack/lz_block_split.h"
#include "tools/pack/lz_match_tree.h"
#include "tools/pack/lz_optimal_parse.h"
#include "tools/pack/position_table.h"
#include "tools/pack/lz_token_check.h"
#include "tools/pack/lz_tokens.h"

using namespace lzenc;

namespace {


struct LevelParams {
  int depth;            // chain or tree nodes visited per search
  uint32_t niceLength;  // a match this long is taken as it is
  bool lazy;
  bool optimal;         // binary tree and optimal parse
  int passes;           // optimal parses per region
};

LevelParams ParamsFor(int level) {
  switch (level) {
    case 1: return {6, 24, false, false, 0};
    case 2: return {16, 48, true, false, 0};
    case 3: return {48, 96, true, false, 0};
    case 4: return {16, 48, true, true, 1};
    default: return {48, 257, true, true, 2};
  }
}

// Input bytes per parse step, for both parsers. A region of the optimal
// parse keeps its matches while it is parsed again (at most 16 per
// position: 8 MiB for a region, next to the tree's 36 MiB).
const int32_t kRegionBytes = 1 << 15;

// Code lengths that price the first region of a stream before any block
// has been coded: plain bytes, rare controls, middling matches.
void StartingLengths(uint8_t* lengths) {
  memset(lengths, 0, kAllLengths);
  uint8_t* mainL = lengths;
  for (int i = 0; i < 256; i++) mainL[i] = 9;
  mainL[kSymEndOfBlock] = 15;
  mainL[kSymFilter] = 15;
  mainL[kSymRepeatLast] = 7;
  for (int i = 0; i < 4; i++) mainL[kSymRepeatDist0 + i] = (uint8_t)(6 + i);
  for (int i = 0; i < 8; i++) mainL[kSymShortMatch0 + i] = 8;
  for (int i = 0; i < kRepLenSymbols; i++) mainL[kSymLongMatch0 + i] = (uint8_t)(i < 8 ? 6 : 8);
  uint8_t* distL = lengths + kMainSymbols;
  for (int i = 0; i < kDistSymbols; i++) distL[i] = 6;
  uint8_t* lowL = distL + kDistSymbols;
  for (int i = 0; i < kLowBitsSymbols; i++) lowL[i] = 4;
  uint8_t* repL = lowL + kLowBitsSymbols;
  for (int i = 0; i < kRepLenSymbols; i++) repL[i] = (uint8_t)(i < 8 ? 3 : 6);
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoder state
// ---------------------------------------------------------------------------

struct LzEncoderImpl {
  std::vector<uint8_t> buffer;  // data of the solid group, last window of it
  // Hash chains (levels 1 to 3), allocated on first use.
  PositionTable head;    // hash of 4 bytes -> last position
  PositionTable prev;    // position & window mask -> previous position
  PositionTable head3;   // hash of 3 bytes -> last position
  PositionTable head2;   // 2-byte prefix -> last position
  // Binary tree (levels 4 and 5), allocated on first use.
  std::unique_ptr<MatchTree> tree;
  int32_t inserted = 0;         // positions below this are in the chains
  int64_t dropped = 0;          // bytes dropped from the front since Reset
  // The tables hold logical positions: buffer index + epoch. Entries below
  // the epoch belong to data that is gone (dropped from the front, or an
  // earlier stream before Reset), so neither needs the tables cleared.
  // The epoch is at least 1: a zero entry is no position.
  int32_t epoch = 1;
  History history;
  std::vector<std::vector<uint8_t>> filterRecords;  // of the entry being compressed
  uint8_t prevLengths[kAllLengths];  // of the last block written
  bool started = false;
  uint64_t* symbolCounts = nullptr;
  float literalCost = 8.0f;  // lazy parser's estimate of a literal's bits
  // Optimal parse: symbol counts of the last region's last pass.
  bool haveParseCounts = false;
  uint32_t parseCounts[kAllLengths];
  ParseScratch scratch;
  const std::function<bool()>* abandon = nullptr;  // the state's, asked per region
  const bool* parallel = nullptr;                  // the state's

  LzEncoderImpl() { memset(prevLengths, 0, sizeof(prevLengths)); }

  void EnsureChains() {
    if (!head.empty()) return;
    head = PositionTable(1u << kHash4Bits);
    prev = PositionTable(kLzWindowSize);
    head3 = PositionTable(1u << kHash3Bits);
    head2 = PositionTable(1u << 16);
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

  // Keeps the window before the new data (as far back as a match from it
  // reaches) and drops what is older, a step at a time: the buffer stays
  // below a window, a step and the piece. Positions in the tables are
  // logical, so a drop moves nothing but the bytes. Returns the bytes
  // dropped: buffer indexes held elsewhere move down by that much.
  static const size_t kDropStep = 1 << 18;
  size_t Append(const uint8_t* data, size_t size) {
    size_t drop = 0;
    if (buffer.size() >= kLzWindowSize + kDropStep) {
      drop = (buffer.size() - kLzWindowSize) / kDropStep * kDropStep;
      buffer.erase(buffer.begin(), buffer.begin() + (ptrdiff_t)drop);
      epoch += (int32_t)drop;
      inserted -= (int32_t)drop;
      if (inserted < 0) inserted = 0;
      dropped += (int64_t)drop;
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

  // Brings the logical positions back to buffer indexes (plus 1) before
  // they could overflow (after about 1.5 GB through one state).
  static const int32_t kEpochLimit = 0x60000000;
  void Rebase() {
    int32_t shift = epoch - 1;
    if (tree) tree->Rebase(shift);
    if (!head.empty()) {
      auto rebase = [shift](int32_t v) { return v > shift ? v - shift : 0; };
      for (int32_t& v : head) v = rebase(v);
      for (int32_t& v : head3) v = rebase(v);
      for (int32_t& v : head2) v = rebase(v);
      // Ring slots move with the shift: rebuild the ring in buffer order.
      PositionTable ring(kLzWindowSize);
      for (int32_t i = 0; i < (int32_t)kLzWindowSize; i++)
        ring[(size_t)i] = rebase(prev[(uint32_t)(i + shift) & kLzWindowMask]);
      prev.swap(ring);
    }
    epoch = 1;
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
    haveParseCounts = false;
    if (epoch > kEpochLimit) Rebase();
  }

  uint32_t MatchLength(int32_t a, int32_t b, uint32_t limit) const {
    return CommonLength(buffer.data() + a, buffer.data() + b, 0, limit);
  }

  // -------------------------------------------------------------------
  // Greedy and lazy parse (levels 1 to 3): costs in estimated bits
  // -------------------------------------------------------------------
  struct Candidate {
    TokenKind kind = kLiteral;
    int repIndex = 0;
    uint32_t length = 0;
    uint32_t distance = 0;
    float gain = 0;  // bits saved against coding the bytes as literals
  };

  float LongCost(uint32_t length, uint32_t distance) const {
    uint32_t lv = length - LongMinLength(distance);
    float cost = 7.5f + (float)LengthSlotBits(LengthSlot(lv));
    uint32_t bits = DistSlots().bits[DistSlot(distance - 1)];
    cost += 5.0f + (float)bits;
    if (bits >= 4) cost -= 1.0f;  // low 4 bits are entropy coded
    return cost;
  }

  float RepCost(int i, uint32_t length) const {
    return 8.5f + (float)i * 0.5f + 2.5f + (float)LengthSlotBits(LengthSlot(length - 2));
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

  struct MatchCandidate {
    uint32_t length;
    uint32_t distance;
  };
  std::vector<MatchCandidate> bestMatches;  // scratch of Best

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
      if (i == 0 && history.repeatLength >= 2 && len >= history.repeatLength)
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

  // Every match that is longer than all nearer ones (increasing lengths):
  // length 2 at a short distance, length 3 below distance 0x2000 (the last
  // position with the same 3-byte prefix is enough), then the hash chain.
  void FindMatches(int32_t p, uint32_t limit, const LevelParams& params,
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
    int depth = params.depth;
    while (cur >= 0 && depth-- > 0) {
      uint32_t d = (uint32_t)(p - cur);
      if (d > kMaxDistance) break;
      if (buffer[cur + bestLen] == buffer[p + bestLen]) {
        uint32_t len = MatchLength(p, cur, limit);
        if (len > bestLen && len >= LongMinLength(d)) {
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

  void Take(const Candidate& c, std::vector<Token>& tokens) {
    Token t{c.kind, (uint8_t)c.repIndex, -1, (uint16_t)c.length, c.distance};
    history.Apply(t);
    tokens.push_back(t);
  }

  // Parses from start until the position passes stop; matches may reach
  // up to end. Returns where the parse stopped.
  int32_t ParseLazy(int32_t start, int32_t stop, const LevelParams& params,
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
    return p;
  }

  // The lazy parser's literal cost from the code lengths recent tokens
  // would get.
  void UpdateLiteralCost(const std::vector<Token>& tokens, size_t begin, size_t end) {
    uint32_t freqs[kAllLengths] = {0};
    CountSymbols(tokens.data() + begin, end - begin, false, freqs);
    uint8_t lengths[kAllLengths];
    BuildLengths(freqs, lengths);
    uint64_t literalBits = 0, literalCount = 0;
    for (int i = 0; i < 256; i++) {
      literalBits += (uint64_t)freqs[i] * lengths[i];
      literalCount += freqs[i];
    }
    if (literalCount > 64) literalCost = std::max(4.0f, (float)literalBits / (float)literalCount);
  }

  // -------------------------------------------------------------------
  // Optimal parse (levels 4 and 5)
  // -------------------------------------------------------------------

  // Parses buffer indexes [start, end), matches reaching up to limit:
  // searched once, then parsed `passes` times, each pass priced by the
  // symbol counts of the pass before it (of the region before, at first).
  // A region of the optimal parse: buffer indexes [start, end), matches
  // reaching up to limit.
  struct Region {
    int32_t start = 0, end = 0, limit = 0;
    bool operator==(const Region& o) const { return start == o.start && end == o.end && limit == o.limit; }
  };

  // -------------------------------------------------------------------
  // The match finder one region ahead, on the second core
  // -------------------------------------------------------------------
  // The parse of a region (its passes) and the tree walk for the next
  // one take about two thirds and one third of -m5's time, and the walk
  // depends only on the buffer and the tree, not on the parse. So while a
  // region is parsed, a thread of its own walks the tree for the next:
  // the finder owns the tree and writes one slot of `found`, the parse
  // reads the buffer and the other slot. Regions are walked in the same
  // order with the same bounds as without the thread, so the output is
  // the same byte for byte. No finder outlives Feed, so the buffer never
  // moves under one, and Mark, Rewind and Reset find the tree at rest.
  RegionMatches found[2];
  int slot = 0;           // found[slot]: the matches of the region parsed now
  bool ahead = false;     // a finder works on `aheadRegion` into found[1 - slot]
  Region aheadRegion;
#ifdef VAK_LZ_THREADS
  std::thread finder;
#endif

  void Find(const Region& r, uint32_t nice, RegionMatches* out) {
    FindRegionMatches(*tree, buffer.data(), (int32_t)buffer.size(), epoch, r.start, r.end, r.limit,
                      nice, out);
  }

  // Waits for the finder; its slot becomes the current one.
  void CatchUp() {
    if (!ahead) return;
#ifdef VAK_LZ_THREADS
    if (finder.joinable()) finder.join();
#endif
    ahead = false;
    slot = 1 - slot;
  }

  void StartAhead(const Region& r, uint32_t nice) {
    aheadRegion = r;
    ahead = true;
#ifdef VAK_LZ_THREADS
    if (*parallel) {
      RegionMatches* out = &found[1 - slot];
      finder = std::thread([this, r, nice, out] { Find(r, nice, out); });
      return;
    }
#endif
    Find(r, nice, &found[1 - slot]);
  }

  void ParseOptimalRegion(const Region& region, const Region* next, const LevelParams& params,
                          std::vector<Token>& tokens) {
    if (!tree) tree.reset(new MatchTree(params.depth, params.niceLength));
    if (ahead) {
      // The tree has taken the walked region's positions: only that one
      // may come next.
      if (!(aheadRegion == region)) {
        fprintf(stderr, "internal error in the LZ compressor: regions out of step\n");
        abort();
      }
      CatchUp();
    } else {
      Find(region, params.niceLength, &found[slot]);
    }
    if (next) StartAhead(*next, params.niceLength);
    const RegionMatches& regionMatches = found[slot];
    const int32_t start = region.start, end = region.end;
    // The first region of a stream starts from a guess: one more pass.
    int passes = params.passes + (haveParseCounts ? 0 : 1);
    size_t begin = tokens.size();
    History h;
    for (int pass = 0; pass < passes; pass++) {
      LzPrices prices;
      if (haveParseCounts) {
        prices.FromCounts(parseCounts);
      } else {
        uint8_t lengths[kAllLengths];
        StartingLengths(lengths);
        prices.FromLengths(lengths);
      }
      tokens.resize(begin);
      h = history;
      ParseRegion(buffer.data(), regionMatches, start, end, params.niceLength, prices, &h, &tokens,
                  &scratch);
      memset(parseCounts, 0, sizeof(parseCounts));
      CountSymbols(tokens.data() + begin, tokens.size() - begin, false, parseCounts);
      haveParseCounts = true;
    }
    history = h;
  }

  // Debug and sanitizer builds (and the fuzz targets, VAK_ENCODER_CHECKS)
  // check every token a parse step produced against the data
  // (lz_token_check.h): a wrong one stops the program here instead of
  // going into an archive.
  void CheckParse(int32_t from, int32_t limit, const History& entering, size_t firstToken) const {
#if !defined(NDEBUG) || defined(VAK_ENCODER_CHECKS)
    std::string fault = CheckTokens(buffer.data(), from, limit, entering,
                                    tokens.data() + firstToken, tokens.size() - firstToken);
    if (!fault.empty()) {
      fprintf(stderr, "internal error in the LZ compressor: %s\n", fault.c_str());
      abort();
    }
#else
    (void)from, (void)limit, (void)entering, (void)firstToken;
#endif
  }

  // -------------------------------------------------------------------
  // Blocks
  // -------------------------------------------------------------------
  BlockSplitter splitter;

  void Emit(std::vector<Token>& tokens, size_t begin, size_t end, bool last, BitWriter& writer) {
    EncodeBlock(tokens.data() + begin, end - begin, last, filterRecords, prevLengths, symbolCounts,
                writer);
  }

  // -------------------------------------------------------------------
  // One entry, fed in pieces
  // -------------------------------------------------------------------
  // The entry being coded: its tokens from the first not yet written into
  // a block (the block splitter looks ahead), the parse position (a buffer
  // index), and the bit writer with the bytes it completed since the last
  // piece. At the end of a block the writer holds a few bits of the next
  // byte, so it lives with the entry.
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
    if (!params.optimal) EnsureChains();
    size_t nextFilter = 0;
    // The window, a drop step and the largest piece: the buffer never
    // moves once it has this capacity.
    if (buffer.capacity() < kLzWindowSize + kDropStep + size)
      buffer.reserve(kLzWindowSize + kDropStep + size);
    parsePos -= (int32_t)Append(data, size);
    int32_t start = (int32_t)buffer.size() - (int32_t)size;
    if (tokens.capacity() < 2 * kMaxBlockTokens + 0x10000)
      tokens.reserve(2 * kMaxBlockTokens + 0x10000);
    int32_t end = (int32_t)buffer.size();
    int32_t p = parsePos;
    // Parse in steps; the lazy parser's literal cost follows the latest
    // tokens, the optimal parse prices each region from the one before.
    const int32_t step = kRegionBytes;
    // The region that begins at `at`, as the loop below will cut it (the
    // finder works one region ahead): false at the end of the piece.
    auto regionAt = [&](int32_t at, size_t filterIndex, Region* r) {
      int32_t regionLimit = end;
      if (filters) {
        while (filterIndex < filters->size() && start + (int32_t)(*filters)[filterIndex].start <= at)
          filterIndex++;
        if (filterIndex < filters->size()) regionLimit = start + (int32_t)(*filters)[filterIndex].start;
      }
      *r = Region{at, std::min(regionLimit, at + step), regionLimit};
      return at < r->end;
    };
    for (;;) {
      if (*abandon && (*abandon)()) {
        CatchUp();
        return;
      }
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
      int32_t stop = std::min(limit, p + step);
      if (p < stop) {
        size_t before = tokens.size();
        const int32_t from = p;
        const History entering = history;
        if (params.optimal) {
          Region next;
          bool more = regionAt(stop, nextFilter, &next);
          ParseOptimalRegion(Region{p, stop, limit}, more ? &next : nullptr, params, tokens);
          p = stop;
        } else {
          p = ParseLazy(p, stop, params, tokens, limit);
          UpdateLiteralCost(tokens, before, tokens.size());
        }
        CheckParse(from, limit, entering, before);
      }
      // Blocks are chosen over the pending tokens; those that end in the
      // last kMaxBlockTokens wait, since more tokens (of this piece or the
      // next) may move their end.
      bool done = p >= end;
      bool finish = done && last;
      size_t pending = tokens.size() - emitted;
      if (finish || pending >= 2 * kMaxBlockTokens) {
        std::vector<size_t> ends = splitter.Split(tokens.data() + emitted, pending);
        size_t base = emitted;
        for (size_t blockEnd : ends) {
          bool lastBlock = finish && blockEnd == pending;
          if (!finish && blockEnd + kMaxBlockTokens > pending) break;
          Emit(tokens, emitted, base + blockEnd, lastBlock, writer);
          emitted = base + blockEnd;
        }
        // Written tokens go: the pending ones stay below three blocks' worth.
        tokens.erase(tokens.begin(), tokens.begin() + (ptrdiff_t)emitted);
        emitted = 0;
      }
      if (done) break;
    }
    parsePos = p;
    if (last) {
      writer.AlignToByte();
      started = true;
      tokens.clear();
      emitted = 0;
    }
    out.insert(out.end(), coded.begin(), coded.end());
    coded.clear();
  }

  // -------------------------------------------------------------------
  // Marks: going back to the state before an entry
  // -------------------------------------------------------------------
  // Everything an entry changes except the match tables: the chains keep
  // their entries for the entry's data, and Lookup (positions not yet
  // inserted again) with the byte checks of FindMatches keeps them from
  // proposing anything false; the tree forgets its heads at and after the
  // mark (see MatchTree::Forget).
  struct Mark {
    int64_t streamPos = -1;  // dropped + buffer size at the mark
    History history;
    uint8_t prevLengths[kAllLengths];
    bool started;
    float literalCost;
    bool haveParseCounts;
    uint32_t parseCounts[kAllLengths];
    uint64_t symbolCounts[kMainSymbols];
  };
  Mark mark;

  void SetMark() {
    mark.streamPos = dropped + (int64_t)buffer.size();
    mark.history = history;
    memcpy(mark.prevLengths, prevLengths, sizeof(prevLengths));
    mark.started = started;
    mark.literalCost = literalCost;
    mark.haveParseCounts = haveParseCounts;
    memcpy(mark.parseCounts, parseCounts, sizeof(parseCounts));
    if (symbolCounts) memcpy(mark.symbolCounts, symbolCounts, sizeof(mark.symbolCounts));
  }

  // False when the marked data has left the buffer (the caller resets).
  bool RewindToMark() {
    int64_t index = mark.streamPos - dropped;
    if (mark.streamPos < 0 || index < 0 || index > (int64_t)buffer.size()) return false;
    buffer.resize((size_t)index);
    if (inserted > (int32_t)index) inserted = (int32_t)index;
    if (tree) tree->Forget((int32_t)index + epoch);
    history = mark.history;
    memcpy(prevLengths, mark.prevLengths, sizeof(prevLengths));
    started = mark.started;
    literalCost = mark.literalCost;
    haveParseCounts = mark.haveParseCounts;
    memcpy(parseCounts, mark.parseCounts, sizeof(parseCounts));
    if (symbolCounts) memcpy(symbolCounts, mark.symbolCounts, sizeof(mark.symbolCounts));
    tokens.clear();
    emitted = 0;
    mark.streamPos = -1;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Public interface
// ---------------------------------------------------------------------------

LzEncoderState::LzEncoderState(int level) : level(level), impl(new LzEncoderImpl) {
  impl->symbolCounts = mainSymbolCounts;
  impl->abandon = &abandon;
  impl->parallel = &parallel;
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
