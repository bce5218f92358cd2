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

#include <string.h>

#include <algorithm>

namespace lzenc {

namespace {

const int32_t kChunk = 4096;
const int32_t kChunkSoft = 2048;
const uint32_t kUnreached = 0xFFFFFFFFu;

uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

}  // namespace

struct ParseNode {
  uint32_t price;
  uint16_t length;   // of the edge that reaches this node (1: a literal)
  TokenKind kind;
  uint8_t rep;
  uint32_t value;    // distance, or the literal byte
  History history;   // the decoder's state here, set when expanded
};

ParseScratch::ParseScratch() : nodes(kChunk + 1) {}
ParseScratch::~ParseScratch() = default;

void LzPrices::FromLengths(const uint8_t* lengths, uint32_t unusedBits) {
  DistSlotTable slots;
  BuildDistSlotTable(&slots);
  auto price = [unusedBits](uint8_t length) {
    return (length ? length : unusedBits) * kPriceScale;
  };
  const uint8_t* mainL = lengths;
  const uint8_t* distL = lengths + kMainSymbols;
  const uint8_t* lowL = distL + kDistSymbols;
  const uint8_t* repL = lowL + kLowBitsSymbols;
  for (int i = 0; i < 256; i++) literal[i] = price(mainL[i]);
  last = price(mainL[kSymRepeatLast]);
  for (int i = 0; i < 4; i++) rep[i] = price(mainL[kSymRepeatDist0 + i]);
  for (int i = 0; i < 8; i++)
    shortMatch[i] = price(mainL[kSymShortMatch0 + i]) + kShortDistBits[i] * kPriceScale;
  for (uint32_t v = 0; v < 256; v++) {
    int slot = LengthSlot(v);
    uint32_t extra = LengthSlotBits(slot) * kPriceScale;
    longLength[v] = price(mainL[kSymLongMatch0 + slot]) + extra;
    repLength[v] = price(repL[slot]) + extra;
  }
  for (int d = 0; d < kDistSymbols; d++) {
    uint32_t bits = slots.bits[d];
    uint32_t raw = d <= 9 ? bits : bits - 4;
    distSlot[d] = price(distL[d]) + raw * kPriceScale;
  }
  for (int i = 0; i < 16; i++) low[i] = price(lowL[i]);
}

void FindRegionMatches(MatchTree& tree, const uint8_t* buf, int32_t epoch, int32_t start,
                       int32_t end, int32_t limit, uint32_t nice, RegionMatches* out) {
  out->start = start;
  out->first.assign((size_t)(end - start) + 1, 0);
  out->list.clear();
  LzMatch found[kMaxMatchesPerPosition];
  for (int32_t i = start; i < end;) {
    out->first[(size_t)(i - start)] = (uint32_t)out->list.size();
    int n = tree.Find(buf, i, epoch, (uint32_t)(limit - i), found);
    out->list.insert(out->list.end(), found, found + n);
    i++;
    if (n > 0 && found[n - 1].length >= nice) {
      int32_t stop = std::min<int32_t>(end, i - 1 + (int32_t)found[n - 1].length);
      for (; i < stop; i++) {
        out->first[(size_t)(i - start)] = (uint32_t)out->list.size();
        tree.Skip(buf, i, epoch, (uint32_t)(limit - i));
      }
    }
  }
  out->first[(size_t)(end - start)] = (uint32_t)out->list.size();
}

void ParseRegion(const uint8_t* buf, const RegionMatches& matches, int32_t start, int32_t end,
                 uint32_t nice, const LzPrices& prices, History* history,
                 std::vector<Token>* tokens, ParseScratch* scratch) {
  ParseNode* nodes = scratch->nodes.data();
  std::vector<Token>& path = scratch->path;
  int32_t p = start;
  while (p < end) {
    int32_t span = std::min<int32_t>(kChunk, end - p);
    for (int32_t j = 1; j <= span; j++) nodes[j].price = kUnreached;
    nodes[0].price = 0;
    nodes[0].length = 0;
    nodes[0].history = *history;
    int32_t reach = 0;     // farthest node any edge reaches so far
    int32_t last = span;   // where the chosen path ends
    Token tail{kLiteral, 0, -1, 0, 0};
    bool haveTail = false;

    for (int32_t i = 0; i < span; i++) {
      if (i == reach && i >= kChunkSoft) {
        last = i;
        break;
      }
      ParseNode& node = nodes[i];
      if (i > 0) {
        node.history = nodes[i - node.length].history;
        if (node.kind == kLong || node.kind == kShort) node.history.Push(node.value, node.length);
        else if (node.kind == kRep) node.history.MoveToFront(node.rep, node.length);
      }
      const int32_t pos = p + i;
      const uint8_t* cur = buf + pos;
      const uint32_t base = node.price;
      auto relax = [&](int32_t j, uint32_t price, TokenKind kind, uint8_t rep, uint32_t length,
                       uint32_t value) {
        ParseNode& n = nodes[j];
        if (price < n.price) {
          n.price = price;
          n.length = (uint16_t)length;
          n.kind = kind;
          n.rep = rep;
          n.value = value;
        }
      };
      relax(i + 1, base + prices.literal[cur[0]], kLiteral, 0, 1, cur[0]);
      if (reach < i + 1) reach = i + 1;
      uint32_t avail = (uint32_t)std::min<int32_t>(span - i, (int32_t)kMaxMatch);
      if (avail < 2) continue;

      // Distances of the history: every length up to the longest.
      const History& h = node.history;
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
        uint32_t len = CommonLength(cur, src, avail);
        if (r == 0 && h.repeatLength >= 2 && len >= h.repeatLength)
          relax(i + (int32_t)h.repeatLength, base + prices.last, kLast, 0, h.repeatLength, d);
        if (len > longestRep) {
          longestRep = len;
          longestRepIndex = r;
        }
        uint32_t repBase = base + prices.rep[r];
        for (uint32_t l = 2; l <= len; l++)
          relax(i + (int32_t)l, repBase + prices.repLength[l - 2], kRep, (uint8_t)r, l, d);
        if (reach < i + (int32_t)len) reach = i + (int32_t)len;
      }

      const LzMatch* m = matches.Begin(pos);
      const LzMatch* e = matches.End(pos);
      uint32_t longest = m != e ? e[-1].length : 0;
      if (longestRep >= nice && longestRep + 8 >= longest) {
        last = i;
        uint32_t d = h.dist[longestRepIndex];
        uint32_t len = CommonLength(cur, cur - d, (uint32_t)std::min<int32_t>(end - pos, kMaxMatch));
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
          relax(i + 2, base + prices.shortMatch[ShortSlot(d)], kShort, 0, 2, d);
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
            relax(i + (int32_t)l, matchBase + prices.longLength[l - minLen], kLong, 0, l, d);
          if (reach < i + (int32_t)len) reach = i + (int32_t)len;
        }
        covered = std::max(covered, len);
      }
    }

    // Walk back from the end node, then replay the path in order.
    path.clear();
    for (int32_t j = last; j > 0; j -= nodes[j].length) {
      const ParseNode& n = nodes[j];
      path.push_back(Token{n.kind, n.rep, -1, n.length, n.value});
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
