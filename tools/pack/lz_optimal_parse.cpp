// Optimal parse; see lz_optimal_parse.h.
//
// One search covers at most kChunk positions. It ends early at a point
// every path goes through (no edge crosses it) once kChunkSoft positions
// are behind, so most searches end without cutting a match short; at the
// hard end edges are cut to fit. A match or repeat of `nice` bytes ends
// the search where it starts and is taken as it is: long repeats then cost
// one step instead of a node per byte.
//
// A node's distance history is derived when the node is expanded, from
// its predecessor's and the edge that won, so relaxing an edge only writes
// its price and its description.
#include "tools/pack/lz_optimal_parse.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "tools/pack/lz_block_coder.h"

namespace lzenc {

namespace {

const int32_t kChunk = 4096;
const int32_t kChunkSoft = 2048;
const uint32_t kUnreached = 0xFFFFFFFFu;
// Added to every count when prices come from statistics: a symbol the
// last parse did not use is dear, not impossible.
const double kCountPrior = 0.5;
// Arrivals kept per node: the cheapest ways to reach it that leave
// different most recent distances, so that a slightly dearer path whose
// repeated distance pays later is not lost.
const int kArrivals = 2;

}  // namespace

// One way to reach a node: its price and the edge, with the arrival it
// came from. The decoder's history there lives apart (ParseScratch::
// histories) and is set when the node is expanded: relaxing touches only
// these few bytes.
struct ParseNode {
  uint32_t price;
  uint32_t value;    // distance, or the literal byte
  uint32_t recent;   // distance 0 of the history it leads to
  uint16_t length;   // of the edge (1: a literal)
  TokenKind kind;
  uint8_t rep;
  uint8_t from;      // arrival index at the edge's start
};

ParseScratch::ParseScratch() : nodes((kChunk + 1) * kArrivals), histories((kChunk + 1) * kArrivals) {}
ParseScratch::~ParseScratch() = default;

void LzPrices::FromLengths(const uint8_t* lengths) {
  uint32_t costs[kAllLengths];
  for (int i = 0; i < kAllLengths; i++)
    costs[i] = (lengths[i] ? (uint32_t)lengths[i] : (uint32_t)kMaxCodeLength) * kPriceScale;
  FromCosts(costs);
}

void LzPrices::FromCounts(const uint32_t* freqs) {
  uint32_t costs[kAllLengths];
  for (int t = 0; t < 4; t++) {
    const int first = kTableOffset[t], stop = first + kTableSymbols[t];
    double total = 0;
    for (int k = first; k < stop; k++) total += freqs[k] + kCountPrior;
    for (int k = first; k < stop; k++) {
      double bits = -log2((freqs[k] + kCountPrior) / total);
      bits = std::min(std::max(bits, 1.0), (double)kMaxCodeLength);
      costs[k] = (uint32_t)(bits * kPriceScale + 0.5);
    }
  }
  FromCosts(costs);
}

void LzPrices::FromCosts(const uint32_t* costs) {
  const DistSlotTable& slots = DistSlots();
  const uint32_t* mainC = costs;
  const uint32_t* distC = costs + kMainSymbols;
  const uint32_t* lowC = distC + kDistSymbols;
  const uint32_t* repC = lowC + kLowBitsSymbols;
  for (int i = 0; i < 256; i++) literal[i] = mainC[i];
  last = mainC[kSymRepeatLast];
  for (int i = 0; i < 4; i++) rep[i] = mainC[kSymRepeatDist0 + i];
  for (int i = 0; i < 8; i++) shortMatch[i] = mainC[kSymShortMatch0 + i] + kShortDistBits[i] * kPriceScale;
  for (uint32_t v = 0; v < 256; v++) {
    int slot = LengthSlot(v);
    uint32_t extra = LengthSlotBits(slot) * kPriceScale;
    longLength[v] = mainC[kSymLongMatch0 + slot] + extra;
    repLength[v] = repC[slot] + extra;
  }
  for (int d = 0; d < kDistSymbols; d++) {
    uint32_t bits = slots.bits[d];
    uint32_t raw = d <= 9 ? bits : bits - 4;
    distSlot[d] = distC[d] + raw * kPriceScale;
  }
  for (int i = 0; i < 16; i++) low[i] = lowC[i];
}

void FindRegionMatches(MatchTree& tree, const uint8_t* buf, int32_t bufSize, int32_t epoch,
                       int32_t start, int32_t end, int32_t limit, uint32_t nice,
                       RegionMatches* out) {
  out->start = start;
  out->first.assign((size_t)(end - start) + 1, 0);
  out->list.clear();
  // Room for the most a region can hold, so that the list never grows by
  // doubling past it (pages not written cost no memory).
  out->list.reserve((size_t)(end - start) * kMaxMatchesPerPosition);
  LzMatch found[kMaxMatchesPerPosition];
  for (int32_t i = start; i < end;) {
    out->first[(size_t)(i - start)] = (uint32_t)out->list.size();
    int n = tree.Find(buf, i, epoch, (uint32_t)(limit - i), (uint32_t)(bufSize - i), found);
    out->list.insert(out->list.end(), found, found + n);
    i++;
    if (n > 0 && found[n - 1].length >= nice) {
      int32_t stop = std::min<int32_t>(end, i - 1 + (int32_t)found[n - 1].length);
      for (; i < stop; i++) {
        out->first[(size_t)(i - start)] = (uint32_t)out->list.size();
        tree.Skip(buf, i, epoch, (uint32_t)(bufSize - i));
      }
    }
  }
  out->first[(size_t)(end - start)] = (uint32_t)out->list.size();
}

void ParseRegion(const uint8_t* buf, const RegionMatches& matches, int32_t start, int32_t end,
                 uint32_t nice, const LzPrices& prices, History* history,
                 std::vector<Token>* tokens, ParseScratch* scratch) {
  ParseNode* nodes = scratch->nodes.data();
  History* histories = scratch->histories.data();
  std::vector<Token>& path = scratch->path;
  int32_t p = start;
  while (p < end) {
    int32_t span = std::min<int32_t>(kChunk, end - p);
    for (int32_t j = 0; j <= span * kArrivals + kArrivals - 1; j++) nodes[j].price = kUnreached;
    nodes[0].price = 0;
    nodes[0].length = 0;
    histories[0] = *history;
    nodes[0].recent = history->dist[0];
    int32_t reach = 0;     // farthest node any edge reaches so far
    int32_t last = span;   // where the chosen path ends
    Token tail{kLiteral, 0, -1, 0, 0};
    bool haveTail = false;

    // Keeps the arrivals of node j sorted by price, one per recent distance.
    auto relax = [&](int32_t j, uint32_t price, TokenKind kind, uint8_t rep, uint32_t length,
                     uint32_t value, uint8_t from, uint32_t recent) {
      ParseNode* a = nodes + (size_t)j * kArrivals;
      if (price >= a[kArrivals - 1].price) return;  // dearer than all kept
      int k = 0;
      for (; k < kArrivals && a[k].price != kUnreached; k++)
        if (a[k].recent == recent) break;
      if (k == kArrivals) k = kArrivals - 1;  // all taken: the dearest may go
      if (price >= a[k].price) return;
      // Move dearer arrivals down to make room at the right place.
      for (; k > 0 && a[k - 1].price > price; k--) a[k] = a[k - 1];
      ParseNode& n = a[k];
      n.price = price;
      n.length = (uint16_t)length;
      n.kind = kind;
      n.rep = rep;
      n.from = from;
      n.value = value;
      n.recent = recent;
    };

    for (int32_t i = 0; i < span; i++) {
      if (i == reach && i >= kChunkSoft) {
        last = i;
        break;
      }
      const int32_t pos = p + i;
      const uint8_t* cur = buf + pos;
      uint32_t avail = (uint32_t)std::min<int32_t>(span - i, (int32_t)kMaxMatch);
      ParseNode* arrivals = nodes + (size_t)i * kArrivals;
      for (int k = 0; k < kArrivals && arrivals[k].price != kUnreached; k++) {
        const ParseNode& node = arrivals[k];
        History& h = histories[(size_t)i * kArrivals + k];
        if (i > 0) {
          h = histories[(size_t)(i - node.length) * kArrivals + node.from];
          if (node.kind == kLong || node.kind == kShort) h.Push(node.value, node.length);
          else if (node.kind == kRep) h.MoveToFront(node.rep, node.length);
        }
        const uint32_t base = node.price;
        relax(i + 1, base + prices.literal[cur[0]], kLiteral, 0, 1, cur[0], (uint8_t)k, h.dist[0]);
        if (reach < i + 1) reach = i + 1;
        if (avail < 2) continue;

        // Distances of the history: every length up to the longest.
        uint32_t longestRep = 0;
        int longestRepIndex = 0;
        for (int r = 0; r < 4; r++) {
          uint32_t d = h.dist[r];
          if (d == 0 || (int64_t)d > pos) continue;
          bool seen = false;
          for (int q = 0; q < r; q++) seen |= h.dist[q] == d;
          if (seen) continue;
          const uint8_t* src = cur - d;
          if (src[0] != cur[0] || src[1] != cur[1]) continue;
          uint32_t len = CommonLength(cur, src, 0, avail);
          if (r == 0 && h.repeatLength >= 2 && len >= h.repeatLength)
            relax(i + (int32_t)h.repeatLength, base + prices.last, kLast, 0, h.repeatLength, d,
                  (uint8_t)k, d);
          if (len > longestRep) {
            longestRep = len;
            longestRepIndex = r;
          }
          uint32_t repBase = base + prices.rep[r];
          for (uint32_t l = 2; l <= len; l++)
            relax(i + (int32_t)l, repBase + prices.repLength[l - 2], kRep, (uint8_t)r, l, d,
                  (uint8_t)k, d);
          if (reach < i + (int32_t)len) reach = i + (int32_t)len;
        }
        if (k > 0) continue;  // new distances only from the cheapest arrival

        const LzMatch* m = matches.Begin(pos);
        const LzMatch* e = matches.End(pos);
        uint32_t longest = m != e ? e[-1].length : 0;
        if (longestRep >= nice && longestRep + 8 >= longest) {
          last = i;
          uint32_t d = h.dist[longestRepIndex];
          uint32_t len = CommonLength(cur, cur - d, 0, (uint32_t)std::min<int32_t>(end - pos, kMaxMatch));
          // A run of equal long repeats: symbol 258 alone says it again.
          if (longestRepIndex == 0 && h.repeatLength >= nice && len >= h.repeatLength)
            tail = Token{kLast, 0, -1, (uint16_t)h.repeatLength, d};
          else
            tail = Token{kRep, (uint8_t)longestRepIndex, -1, (uint16_t)len, d};
          haveTail = true;
          break;
        }
        if (longest >= nice) {
          uint32_t len = std::min<uint32_t>(longest, (uint32_t)(end - pos));
          uint32_t d = e[-1].distance;
          if (len >= LongMinLength(d)) {
            last = i;
            tail = Token{kLong, 0, -1, (uint16_t)len, d};
            haveTail = true;
            break;
          }
        }

        // New distances: each match offers the lengths the nearer ones did
        // not reach.
        uint32_t covered = 1;
        for (; m != e; m++) {
          uint32_t d = m->distance;
          if (m->length == 2) {
            relax(i + 2, base + prices.shortMatch[ShortSlot(d)], kShort, 0, 2, d, 0, d);
            if (reach < i + 2) reach = i + 2;
            covered = 2;
            continue;
          }
          uint32_t len = std::min(m->length, avail);
          uint32_t minLen = LongMinLength(d);
          uint32_t from = std::max(covered + 1, minLen);
          if (from <= len) {
            uint32_t matchBase = base + prices.Distance(d);
            for (uint32_t l = from; l <= len; l++)
              relax(i + (int32_t)l, matchBase + prices.longLength[l - minLen], kLong, 0, l, d, 0, d);
            if (reach < i + (int32_t)len) reach = i + (int32_t)len;
          }
          covered = std::max(covered, len);
        }
      }
      if (haveTail) break;
    }

    // Walk back from the cheapest arrival at the end node, then replay the
    // path in order.
    path.clear();
    for (int32_t j = last, k = 0; j > 0;) {
      const ParseNode& n = nodes[(size_t)j * kArrivals + k];
      path.push_back(Token{n.kind, n.rep, -1, n.length, n.value});
      j -= n.length;
      k = n.from;
    }
    for (size_t k = path.size(); k-- > 0;) {
      history->Apply(path[k]);
      tokens->push_back(path[k]);
    }
    p += last;
    if (haveTail) {
      history->Apply(tail);
      tokens->push_back(tail);
      p += tail.length;
    }
  }
}

}  // namespace lzenc
