// Binary-tree match finder for the optimal parse (levels 4 and 5).
//
// Every position of the window is a node of a binary search tree ordered
// by the bytes that follow it; the tree of each 4-byte hash has the newest
// position at its root. Inserting a position walks down from the root,
// which visits older positions with ever longer common prefixes, so one
// walk both inserts and yields every match that is longer than all nearer
// ones, at its nearest distance: exactly the candidates an optimal parse
// needs. Two small tables add the nearest length-2 match (the short-match
// symbols reach 256 bytes back) and the nearest 3-byte match (length 3 is
// only codable below distance 0x2000).
//
// Positions are the encoder's logical positions (buffer index + epoch,
// the epoch at least 1: zero is no position, see position_table.h);
// a node slot is the position modulo the window, so the tree is a ring of
// 2 x 4 Mi links (32 MiB) whatever the input size. Entries older than the
// largest distance, or below the epoch (data gone, or a stream before
// Reset), end a walk; nothing has to be cleared.
#pragma once
#include <stdint.h>

#include "tools/pack/lz_tokens.h"
#include "tools/pack/position_table.h"

namespace lzenc {

// Four bytes: a region keeps up to 16 of them per position (see
// RegionMatches), the second largest part of the encoder's memory.
// Distances stay below the window (22 bits), lengths at kMaxMatch.
struct LzMatch {
  uint32_t length : 10;
  uint32_t distance : 22;
};
static_assert(sizeof(LzMatch) == 4, "a match takes four bytes");
static_assert(kMaxMatch < (1u << 10) && kMaxDistance < (1u << 22), "matches fit their fields");

// At most this many matches come out of one search (the last one is then
// the longest found): a bound on the memory of a region's match lists.
const int kMaxMatchesPerPosition = 16;

class MatchTree {
 public:
  // depth: nodes visited per search; nice: a match this long ends the walk.
  MatchTree(int depth, uint32_t nice);

  // Inserts the position at buffer index `index` (its logical position is
  // index + epoch) and writes its matches to out (increasing lengths); returns their
  // number. `remaining` is the number of bytes in the buffer from index
  // on, `avail` the number a match may cover (at most kMaxMatch is used).
  // Positions must be inserted one after the other, each once (Find or
  // Skip); those with fewer than `nice` bytes remaining stay out of the
  // tree.
  int Find(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t avail, uint32_t remaining,
           LzMatch* out);
  // Inserts the position without collecting matches.
  void Skip(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t remaining);

  // Forgets every position from `from` on (the data there was taken back
  // and will be replaced). Links only point to older positions, so the
  // forgotten nodes are reachable from the heads alone; clearing those
  // heads cuts them off, with the older nodes below them.
  //
  // A forgotten position also wrote its links into its ring slot, over
  // those of the node a window before it. That older node comes back into
  // reach once the positions go back to `from`, and its slot now holds
  // links that do not belong to it: pointers to forgotten (newer) nodes,
  // or to nodes its subtree does not order. So every node whose slot a
  // forgotten position took is cut off as well: the tree's floor rises
  // above them, as if that oldest part of the window had gone.
  void Forget(int32_t from);

  // Subtracts `shift` from every stored position (entries at or below it
  // become empty); the encoder calls it before logical positions could
  // overflow.
  void Rebase(int32_t shift);

 private:
  template <bool kCollect>
  int Walk(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t avail, uint32_t remaining,
           LzMatch* out);

  int depth_;
  uint32_t nice_;
  // Nodes below the floor are gone (their slots were taken, see Forget);
  // newest_ is the last position whose slot holds its own links.
  int32_t floor_ = -1;
  int32_t newest_ = -1;
  PositionTable head2_;  // 2-byte prefix -> last position
  PositionTable head3_;  // hash of 3 bytes -> last position
  PositionTable head4_;  // hash of 4 bytes -> root of its tree
  PositionTable links_;  // 2 per ring slot: smaller, larger subtree
};

}  // namespace lzenc
