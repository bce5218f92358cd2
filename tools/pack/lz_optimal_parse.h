// Optimal parse of the LZ compressor (levels 4 and 5): prices from Huffman
// code lengths, the matches of a region from the binary tree, and a
// shortest-path search over the region.
//
// A region (64 KiB of input) is searched once; its match
// lists are kept, so the region can be parsed several times: first priced
// by the symbol statistics of the region before it, then by those of its
// own last parse. Each pass brings the prices closer to the tables the
// block will really be coded with.
//
// The search is a forward pass over positions: node i is "the first i
// bytes of the stretch are coded"; an edge is a literal, a match at a
// distance of the decoder's four-entry history, symbol 258 (the last match
// again), a short match or a new-distance match, priced under the current
// code lengths. Each node keeps the decoder's distance history of its best
// path, so repeated distances are offered and priced for what the decoder
// will hold there; a node keeps its two cheapest arrivals that differ in
// the most recent distance.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/pack/lz_match_tree.h"
#include "tools/pack/lz_tokens.h"

namespace lzenc {

// Prices in 1/16 bit, extra bits included, of every choice the parser
// makes; filled from the code lengths or the symbol counts of a block.
const uint32_t kPriceScale = 16;

struct LzPrices {
  uint32_t literal[256];
  uint32_t last;                   // symbol 258
  uint32_t rep[4];                 // symbols 259..262
  uint32_t shortMatch[8];          // symbols 263..270 with their distance bits
  uint32_t longLength[256];        // by length - LongMinLength(distance)
  uint32_t repLength[256];         // by length - 2
  uint32_t distSlot[kDistSymbols]; // slot symbol and its raw extra bits
  uint32_t low[16];                // low 4 bits of distance slots from 10 on

  // From code lengths (0: unused, priced as the longest code).
  void FromLengths(const uint8_t* lengths);
  // From symbol counts of a parse (404, in table order): each symbol costs
  // the information of its share of its table, at least 1 and at most 15
  // bits, like a Huffman code of those counts but without its rounding.
  void FromCounts(const uint32_t* freqs);
  // From the cost of each of the 404 symbols in 1/16 bit.
  void FromCosts(const uint32_t* costs);
  // Price of the distance part of a long match.
  uint32_t Distance(uint32_t distance) const {
    uint32_t dv = distance - 1;
    int slot = DistSlot(dv);
    return distSlot[slot] + (slot >= 10 ? low[dv & 15] : 0);
  }
};

// Matches of every position of a region, from one pass of the tree.
struct RegionMatches {
  int32_t start = 0;              // buffer index of the first position
  std::vector<uint32_t> first;    // per position and one more: index in list
  std::vector<LzMatch> list;
  const LzMatch* Begin(int32_t index) const { return list.data() + first[(size_t)(index - start)]; }
  const LzMatch* End(int32_t index) const { return list.data() + first[(size_t)(index - start) + 1]; }
};

// Inserts buffer indexes [start, end) of a buffer of bufSize bytes into
// the tree and keeps their matches; a match may run up to `limit` (the end
// of the data or the next filtered block). After a match of at least
// `nice` bytes the positions it covers are only inserted (their lists stay
// empty): the parse takes such a match as it is.
void FindRegionMatches(MatchTree& tree, const uint8_t* buf, int32_t bufSize, int32_t epoch,
                       int32_t start, int32_t end, int32_t limit, uint32_t nice,
                       RegionMatches* out);

// Scratch memory of the parse, kept between calls.
struct ParseNode;
struct ParseScratch {
  ParseScratch();
  ~ParseScratch();
  std::vector<ParseNode> nodes;
  std::vector<History> histories;
  std::vector<Token> path;
};

// The cheapest coding of buffer indexes [start, end) under `prices`,
// starting from `history`; appends the tokens and leaves `history` as the
// decoder will have it afterwards. No match runs past end.
void ParseRegion(const uint8_t* buf, const RegionMatches& matches, int32_t start, int32_t end,
                 uint32_t nice, const LzPrices& prices, History* history,
                 std::vector<Token>* tokens, ParseScratch* scratch);

}  // namespace lzenc
