// LzDecoder::DecodeLzSymbols: the symbol loop of LZ blocks, the decoder's
// hot path.
//
// Before every symbol the format's rules ask for two checks: refill the
// input when fewer than 30 bytes are left (refillMark), and flush the
// window when fewer than kLzFlushRoom positions are free; a copy longer
// than the room left is split around a flush. Both checks are made at a
// "careful point", which also works out how far the decoder may go before
// either could trigger again: the output may advance until less than
// kFastMargin of room (or of ring) is left, the input until its byte
// position passes refillMark. Up to those limits a fast loop runs symbols
// without any check of their own: no flush is due, no copy can reach the
// pending output or the ring's end, and a worst-case symbol's input is
// buffered. Past a limit the decoder goes one symbol at a time, each from
// a careful point, taking its copies through CopyMatch -- the exact rule,
// so where the checks fall is the same as with one check per symbol.
//
// The loop's state is an LzLoop, a local record that the compiler keeps in
// registers (every helper below is inlined, and the byte stores into the
// ring cannot alias a local whose address never escapes):
// - the bit buffer `bits`: the next input bits at its top; their number
//   is in the low 6 bits of `count` (56 to 63 after a refill). An entry is
//   consumed by subtracting it whole -- its low 6 bits are the bits to
//   consume -- which leaves garbage above them that nothing looks at.
//   `next` is the first input byte not yet in the buffer. A refill loads
//   eight bytes at once and takes as many whole bytes as fit, without a
//   branch. The reader's byte and bit position are derived from `next`
//   and `count` whenever the loop hands over to code that reads input
//   itself (block headers, filter records, Refill).
// - `op`: the output position in the ring;
// - the distance history, the repeated match and the low-bits run, copied
//   back to the decoder whenever the loop hands over.
//
// One refill before each symbol gives 56 bits: a main code (15) and its
// length bits (5); a second refill before the distance code gives 56 again
// for the distance code (15), its direct extra bits (14) and a low-bits
// code (15). A repeated-distance symbol needs 15 + 15 + 5. At least 12
// bits are left after any symbol: enough to look up the next main entry
// (kMainIndexBits) before the next refill. The distance entry is likewise
// looked up before the refill that follows the length bits.
#include "unpack/lz_decoder.h"
#include "unpack/match_copy.h"

#define INLINE inline __attribute__((always_inline))
#define LAMBDA_INLINE __attribute__((always_inline))

namespace {

// Room the fast loop keeps: a turn of the fast loop writes at most
// kLzMaxMatch bytes (or four literals) plus the words stored past
// a copy's end, and each symbol of the fast loop must start with more than
// kLzFlushRoom positions free.
constexpr uint32_t kLzMaxMatch = 260;
constexpr uint32_t kFastMargin = 300;
static_assert(kFastMargin >= kLzMaxMatch + kCopyOvershoot, "room for a copy and its words");
static_assert(kFastMargin > (uint32_t)kLzFlushRoom + 4 + 1, "no flush is due inside the fast loop");
static_assert((uint32_t)kCopyOvershoot <= (uint32_t)kLzRingGuard, "words past the ring's end land in the guard");
static_assert(5 * kMainIndexBits <= 56, "four literals and a lookup from one refill");
static_assert(kMainIndexBits <= 12, "the next lookup from the bits a symbol leaves");
static_assert(kDistIndexBits <= 56 - 15 - 5, "the distance lookup before the refill");

struct LzLoop {
  uint64_t bits;
  uint32_t count;
  const uint8_t* next;
  uint8_t* out;
  uint32_t op;
  uint32_t hist0, hist1, hist2, hist3;
  uint32_t lastDist, lastLength, lowBits, lowRun;
};

// What a symbol other than a literal asks for.
enum SymbolAction { ActionCopy, ActionNone, ActionEndOfBlock, ActionFilter };

INLINE uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t word;
  memcpy(&word, p, 8);
  return __builtin_bswap64(word);
}

INLINE void RefillBits(LzLoop& l) {
  l.bits |= LoadBigEndian64(l.next) >> (l.count & 63);
  l.next += (~l.count & 63) >> 3;
  l.count |= 56;
}

INLINE void ConsumeBits(LzLoop& l, uint32_t n) {
  l.bits <<= (n & 63);
  l.count -= n;
}

// The `extra` bits after the first `skip` bits as a number (0 when extra
// is 0: the buffer shifted right by one has a clear top bit); consumes
// both.
INLINE uint32_t TakeAfter(LzLoop& l, uint32_t skip, uint32_t extra) {
  uint32_t v = (uint32_t)(((l.bits << skip) >> 1) >> (63 - extra));
  ConsumeBits(l, skip + extra);
  return v;
}

// Codes longer than a table's index take the exact rule.
INLINE uint32_t SlowSymbol(const LzLoop& l, const CodeTable* table, uint32_t* length) {
  int32_t n;
  uint32_t symbol = DecodeSymbolSlow(table, (uint32_t)(l.bits >> 48), &n);
  *length = (uint32_t)n;
  return symbol;
}

INLINE uint32_t LookupMain(const LzLoop& l, const LzTables& t) {
  return t.mainFast[l.bits >> (64 - kMainIndexBits)];
}

// A main entry of 0 is a code longer than the index.
INLINE uint32_t FullEntry(const LzLoop& l, const LzTables& t, uint32_t e) {
  if (e != 0) return e;
  uint32_t length;
  uint32_t symbol = SlowSymbol(l, &t.main, &length);
  return MainEntry(symbol, length);
}

INLINE void StoreLiteral(LzLoop& l, uint32_t e) {
  l.out[l.op++] = (uint8_t)EntryLiteral(e);
  ConsumeBits(l, e);
}

// The distance of a long match, from at least 56 buffered bits.
INLINE uint32_t LongDistance(LzLoop& l, const LzTables& t, const DistSlotTable* slots) {
  uint32_t d = t.distFast[l.bits >> (64 - kDistIndexBits)];
  RefillBits(l);
  if (d == 0) {
    uint32_t n;
    uint32_t slot = SlowSymbol(l, &t.dist, &n);
    d = DistEntry(slots, slot, n);
  }
  uint32_t shift = DistEntryShift(d);
  uint32_t distance = ((DistEntryField(d) + TakeAfter(l, DistEntryBits(d), DistEntryExtra(d))) << shift) + 1;
  if (shift) {
    // The low 4 bits: from their own code, or the last ones again during
    // a repeat run.
    if (l.lowRun > 0) {
      l.lowRun--;
      return distance + l.lowBits;
    }
    uint32_t q = t.lowBits.quick[l.bits >> (64 - kQuickBits)];
    uint32_t low;
    if (q != 0) {
      ConsumeBits(l, q & 15);
      low = q >> 4;
    } else {
      uint32_t n;
      low = SlowSymbol(l, &t.lowBits, &n);
      ConsumeBits(l, n);
    }
    if (low == (uint32_t)kLowBitsRepeat) {
      l.lowRun = kLowBitsRepeatCount;
      return distance + l.lowBits;
    }
    l.lowBits = low;
    distance += low;
  }
  return distance;
}

// Every symbol but a literal, from its main entry with at least 56 bits
// buffered: updates the distances and, for a match, gives its length and
// distance.
INLINE SymbolAction DecodeOther(LzLoop& l, const LzTables& t, const DistSlotTable* slots, uint32_t e,
                                uint32_t* length, uint32_t* distance) {
  uint32_t kind = EntryKind(e);
  if (kind == KindLong) {
    uint32_t len = EntryValue(e) + TakeAfter(l, EntryBits(e), EntryExtra(e));
    uint32_t dist = LongDistance(l, t, slots);
    len += (dist >= kLongDist1) + (dist >= kLongDist2);
    l.hist3 = l.hist2, l.hist2 = l.hist1, l.hist1 = l.hist0, l.hist0 = dist;
    *length = l.lastLength = len;
    *distance = l.lastDist = dist;
    return ActionCopy;
  }
  if (kind == KindRepeatDist) {
    ConsumeBits(l, EntryBits(e));
    uint32_t i = EntryValue(e);
    uint32_t dist = i == 0 ? l.hist0 : i == 1 ? l.hist1 : i == 2 ? l.hist2 : l.hist3;
    if (i >= 3) l.hist3 = l.hist2;
    if (i >= 2) l.hist2 = l.hist1;
    if (i >= 1) l.hist1 = l.hist0;
    // The history starts out as zeros: a distance of 0 reads a whole
    // window back, like the window size itself.
    dist = ((dist - 1) & kLzWindowMask) + 1;
    l.hist0 = dist;
    uint32_t r = t.repLenFast[l.bits >> (64 - kRepLenIndexBits)];
    if (r == 0) {
      uint32_t n;
      uint32_t slot = SlowSymbol(l, &t.repLen, &n);
      r = RepLenEntry(slot, n);
    }
    *length = l.lastLength = RepLenEntryBase(r) + TakeAfter(l, RepLenEntryBits(r), RepLenEntryExtra(r));
    *distance = l.lastDist = dist;
    return ActionCopy;
  }
  if (kind == KindShort) {
    uint32_t dist = EntryValue(e) + TakeAfter(l, EntryBits(e), EntryExtra(e));
    l.hist3 = l.hist2, l.hist2 = l.hist1, l.hist1 = l.hist0, l.hist0 = dist;
    *length = l.lastLength = 2;
    *distance = l.lastDist = dist;
    return ActionCopy;
  }
  ConsumeBits(l, EntryBits(e));
  if (kind == KindRepeatLast) {
    if (l.lastLength == 0) return ActionNone;
    *length = l.lastLength;
    *distance = l.lastDist;
    return ActionCopy;
  }
  return kind == KindEndOfBlock ? ActionEndOfBlock : ActionFilter;
}

// A copy of the fast loop: the destination and its words stay inside the
// ring. The source lies behind, or wrapped to the ring's end, where it
// overlaps nothing unless it runs across that end.
INLINE void CopyFast(LzLoop& l, uint32_t length, uint32_t distance) {
  uint8_t* out = l.out;
  uint32_t op = l.op;
  if (distance <= op) {
    CopyMatchWords(out + op, out + op - distance, distance, length);
  } else {
    uint32_t src = op - distance + kLzRingSize;
    if (src + length <= kLzRingSize) {
      CopyMatchWords(out + op, out + src, kLzWindowSize, length);
    } else {
      for (uint32_t i = 0; i < length; i++) out[op + i] = out[(src + i) & kLzRingMask];
    }
  }
  l.op = op + length;
}

}  // namespace

LzDecoder::LzRunResult LzDecoder::DecodeLzSymbols() {
  const uint8_t* const in = buffer;
  const LzTables& t = tables;
  const DistSlotTable* slots = &distSlots;
  LzLoop l;
  l.out = ring;

  auto bitPosition = [&l, in]() LAMBDA_INLINE -> int32_t {
    return (int32_t)(l.next - in) * 8 - (int32_t)(l.count & 63);
  };
  auto load = [&l, in, this]() LAMBDA_INLINE {
    l.op = outOff;
    l.next = in + bytePos;
    l.bits = 0;
    l.count = 0;
    RefillBits(l);
    ConsumeBits(l, (uint32_t)bitPos);
    l.hist0 = distHistory[0], l.hist1 = distHistory[1], l.hist2 = distHistory[2], l.hist3 = distHistory[3];
    l.lastDist = repeatDist, l.lastLength = repeatLength, l.lowBits = lastLowBits, l.lowRun = lowBitsRepeat;
  };
  auto save = [&l, &bitPosition, this]() LAMBDA_INLINE {
    int32_t position = bitPosition();
    bytePos = position >> 3;
    bitPos = position & 7;
    outOff = l.op;
    distHistory[0] = l.hist0, distHistory[1] = l.hist1, distHistory[2] = l.hist2, distHistory[3] = l.hist3;
    repeatDist = l.lastDist, repeatLength = l.lastLength, lastLowBits = l.lowBits, lowBitsRepeat = l.lowRun;
  };

  load();
  for (;;) {
    // A careful point: the checks every symbol is due.
    uint32_t room = kLzWindowSize - ((l.op - flushOff) & kLzRingMask);
    if ((bitPosition() >> 3) > refillMark || room < kLzFlushRoom) {
      save();
      LzRunResult due = BeforeSymbol();
      if (due != LzContinue) return due;
      load();
      room = Room();
    }
    // How far the fast loop may go.
    uint32_t opEnd = 0;
    if (room > kFastMargin) {
      opEnd = l.op + room - kFastMargin;
      if (opEnd > kLzRingSize - kFastMargin) opEnd = kLzRingSize - kFastMargin;
    }
    // A turn of the fast loop starts with its byte position at most
    // `next`, and its symbols take at most 8 bytes more: all of them start
    // at or before refillMark, where no refill is due.
    const uint8_t* inEnd = in + (refillMark > 8 ? refillMark - 8 : 0);

    SymbolAction action = ActionNone;
    uint32_t length = 0, distance = 0;
    if (l.op < opEnd && l.next < inEnd) {
      // The fast loop. The next main entry is looked up as soon as the
      // previous code is consumed, from bits already buffered, so the
      // lookup does not wait for the refill; after a refill up to four
      // literals follow one another without one (4 x 11 bits, with 11
      // left for the next lookup).
      uint32_t e = LookupMain(l, t);
      do {
        RefillBits(l);
        if (e & kEntryLiteral) {
          StoreLiteral(l, e);
          e = LookupMain(l, t);
          if (e & kEntryLiteral) {
            StoreLiteral(l, e);
            e = LookupMain(l, t);
            if (e & kEntryLiteral) {
              StoreLiteral(l, e);
              e = LookupMain(l, t);
              if (e & kEntryLiteral) {
                StoreLiteral(l, e);
                e = LookupMain(l, t);
              }
            }
          }
          continue;
        }
        e = FullEntry(l, t, e);
        if (e & kEntryLiteral) {
          StoreLiteral(l, e);
        } else {
          action = DecodeOther(l, t, slots, e, &length, &distance);
          if (action == ActionCopy) {
            CopyFast(l, length, distance);
          } else if (action != ActionNone) {
            break;
          }
          action = ActionNone;
        }
        e = LookupMain(l, t);
      } while (l.op < opEnd && l.next < inEnd);
    } else {
      // One symbol by the exact rule: a copy goes through CopyMatch.
      RefillBits(l);
      uint32_t e = FullEntry(l, t, LookupMain(l, t));
      if (e & kEntryLiteral) {
        ConsumeBits(l, e);
        l.out[l.op] = (uint8_t)EntryLiteral(e);
        l.op = (l.op + 1) & kLzRingMask;
      } else {
        action = DecodeOther(l, t, slots, e, &length, &distance);
      }
    }
    if (action == ActionNone) continue;
    save();
    if (action == ActionCopy) {
      if (!CopyMatch(length, distance)) return LzStop;
    } else if (action == ActionEndOfBlock) {
      if (!HandleBlockEnd()) return LzStop;
      if (blockKind != BlockLz) return LzContinue;
    } else if (!ReadFilterRecordLz()) {
      return LzStop;
    }
    load();
  }
}
