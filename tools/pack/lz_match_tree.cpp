// Binary-tree match finder; see lz_match_tree.h.
//
// The walk keeps two open links, one where the next node smaller than the
// new string goes and one for the next larger node, and the common prefix
// lengths already known on each side (a node below both bounds shares at
// least the smaller of the two, so comparing starts there). When a node
// equals the new string over the whole comparable length it is replaced
// by the new position: the newer copy is nearer and otherwise the same.
#include "tools/pack/lz_match_tree.h"

#include <string.h>

namespace lzenc {

MatchTree::MatchTree(int depth, uint32_t nice)
    : depth_(depth),
      nice_(nice < kMaxMatch ? nice : kMaxMatch),
      head2_(1u << 16),
      head3_(1u << kHash3Bits),
      head4_(1u << kHash4Bits),
      links_(2 * (size_t)kLzWindowSize) {}

template <bool kCollect>
int MatchTree::Walk(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t avail,
                    uint32_t remaining, LzMatch* out) {
  const int32_t pos = index + epoch;
  const uint8_t* cur = buf + index;
  int count = 0;
  if (avail > kMaxMatch) avail = kMaxMatch;
  if (avail > remaining) avail = remaining;
  if (remaining < 2) return 0;

  // Length 2 (short-match symbols) and length 3 below distance 0x2000
  // from the nearest position with the same prefix. What is inserted
  // depends only on the bytes in the buffer, what is reported on avail.
  uint32_t best = 1;
  int32_t& h2 = head2_[cur[0] | (cur[1] << 8)];
  if (kCollect && avail >= 2 && h2 >= epoch && pos - h2 <= 256) {
    out[count++] = {2, (uint32_t)(pos - h2)};
    best = 2;
  }
  h2 = pos;
  if (remaining < 4) return count;
  int32_t& h3 = head3_[Hash3(cur)];
  if (kCollect && avail >= 3 && h3 >= epoch && pos - h3 < (int32_t)kLongDist1) {
    uint32_t len = CommonLength(cur, buf + (h3 - epoch), 0, avail);
    if (len >= 3) {
      out[count++] = {len, (uint32_t)(pos - h3)};
      best = len;
    }
  }
  h3 = pos;

  // The tree orders positions by their next nice_ bytes, always that many:
  // a node that replaced an equal one under a shorter limit would leave
  // the tree unordered beyond it, and a later walk that trusts the order
  // would report lengths that are not there. So only positions with nice_
  // bytes in the buffer take part; the lengths reported are then cut to
  // what the caller may use (the end of the data or a filtered block).
  if (remaining < nice_) return count;
  const uint32_t limit = nice_;
  int32_t& root = head4_[Hash4(cur)];
  int32_t node = root;
  root = pos;
  newest_ = pos;
  int32_t* smaller = &links_[2 * (size_t)(pos & kLzWindowMask)];
  int32_t* larger = smaller + 1;
  uint32_t smallerLen = 0, largerLen = 0;
  int budget = depth_;
  for (;;) {
    if (node < epoch || node < floor_ || pos - node > (int32_t)kMaxDistance || budget-- <= 0) {
      *smaller = *larger = 0;
      break;
    }
    int32_t* pair = &links_[2 * (size_t)(node & kLzWindowMask)];
    const uint8_t* match = buf + (node - epoch);
    uint32_t len = smallerLen < largerLen ? smallerLen : largerLen;
    len = CommonLength(cur, match, len, limit);
    if (kCollect && len > best && best < avail) {
      // Only what a long match can code: at most avail, and at least its
      // shortest length at this distance.
      uint32_t usable = len < avail ? len : avail;
      uint32_t distance = (uint32_t)(pos - node);
      if (usable > best && usable >= LongMinLength(distance)) {
        best = usable;
        // A full list keeps its longest match current.
        if (count == kMaxMatchesPerPosition) count--;
        out[count++] = {usable, distance};
      }
    }
    if (len >= limit) {
      // Same as the new string as far as the tree compares: the new
      // position takes its place with both its subtrees.
      *smaller = pair[0];
      *larger = pair[1];
      break;
    }
    if (match[len] < cur[len]) {
      *smaller = node;
      smaller = pair + 1;
      node = *smaller;
      smallerLen = len;
    } else {
      *larger = node;
      larger = pair;
      node = *larger;
      largerLen = len;
    }
  }

  // A match as long as the tree compares may go on: extend the longest.
  if (kCollect && count > 0 && out[count - 1].length == limit && avail > limit) {
    LzMatch& m = out[count - 1];
    m.length = CommonLength(cur, cur - m.distance, limit, avail);
  }
  return count;
}

int MatchTree::Find(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t avail,
                    uint32_t remaining, LzMatch* out) {
  return Walk<true>(buf, index, epoch, avail, remaining, out);
}

void MatchTree::Skip(const uint8_t* buf, int32_t index, int32_t epoch, uint32_t remaining) {
  Walk<false>(buf, index, epoch, remaining, remaining, nullptr);
}

void MatchTree::Forget(int32_t from) {
  for (PositionTable* heads : {&head2_, &head3_, &head4_})
    for (int32_t& v : *heads)
      if (v >= from) v = 0;
  if (newest_ >= from) {
    // Slots of positions from .. newest_ belonged to the nodes one window
    // before them: those are gone now.
    int32_t taken = newest_ - (int32_t)kLzWindowSize + 1;
    if (taken > floor_) floor_ = taken;
    newest_ = from - 1;
  }
}

void MatchTree::Rebase(int32_t shift) {
  auto rebase = [shift](int32_t& v) { v = v > shift ? v - shift : 0; };
  for (int32_t& v : head2_) rebase(v);
  for (int32_t& v : head3_) rebase(v);
  for (int32_t& v : head4_) rebase(v);
  rebase(floor_);
  rebase(newest_);
  // Ring slots move with the shift: rebuild the ring in the new order.
  PositionTable ring(links_.size());
  for (uint32_t slot = 0; slot < kLzWindowSize; slot++) {
    uint32_t from = (slot + (uint32_t)shift) & kLzWindowMask;
    int32_t a = links_[2 * (size_t)from], b = links_[2 * (size_t)from + 1];
    rebase(a);
    rebase(b);
    ring[2 * (size_t)slot] = a;
    ring[2 * (size_t)slot + 1] = b;
  }
  links_.swap(ring);
}

}  // namespace lzenc
