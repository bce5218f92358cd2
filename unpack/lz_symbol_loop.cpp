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
// a careful point, taking its copies through CopyMatch and a pair of
// literals as two symbols -- the exact rule, so where the checks fall is
// the same as with one check per symbol.
//
// State of the loop, kept in locals so that the byte stores into the ring
// (which may alias anything) do not force reloads:
// - the bit buffer `bits`: the next `count` input bits at its top (56 to
//   63 after a refill; `count` is kept in its low 6 bits); `next` is the first input byte not yet in it. A
//   refill loads eight bytes at once and takes as many whole bytes as fit,
//   without a branch. The reader's byte and bit position are derived from
//   `next` and `count` when the loop hands over to code that reads input
//   itself (block headers, filter records, Refill).
// - `op`: the output position in the ring;
// - the distance history, the repeated match and the low-bits run, copied
//   back to the decoder whenever the loop hands over.
//
// One refill before each symbol gives 56 bits: a main code (15) and its
// length bits (5); a second refill before the distance code gives 56 again
// for the distance code (15), its direct extra bits (14) and a low-bits
// code (15). A repeated-distance symbol needs 15 + 15 + 5.
#include "unpack/lz_decoder.h"
#include "unpack/match_copy.h"

namespace {

// Room the fast loop keeps: a turn of the fast loop writes at most
// kLzMaxMatch bytes (or three pairs of literals) plus the words stored past
// a copy's end, and each symbol of the fast loop must start with more than
// kLzFlushRoom positions free.
constexpr uint32_t kLzMaxMatch = 260;
constexpr uint32_t kFastMargin = 300;
static_assert(kFastMargin >= kLzMaxMatch + kCopyOvershoot, "room for a copy and its words");
static_assert(kFastMargin > (uint32_t)kLzFlushRoom + 6 + 1, "no flush is due inside the fast loop");
static_assert((uint32_t)kCopyOvershoot <= (uint32_t)kLzRingGuard, "words past the ring's end land in the guard");

template <bool kValue>
struct Mode {
  static constexpr bool careful = kValue;
};

enum StepResult { StepOn, StepRecheck, StepStop, StepKindChanged };

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t word;
  memcpy(&word, p, 8);
  return __builtin_bswap64(word);
}

}  // namespace

LzDecoder::LzRunResult LzDecoder::DecodeLzSymbols() {
  uint8_t* const out = ring;
  const uint8_t* const in = buffer;
  const LzTables& t = tables;

  uint64_t bits = 0;
  uint32_t count = 0;
  const uint8_t* next = in;
  uint32_t op = 0;
  uint32_t hist0 = 0, hist1 = 0, hist2 = 0, hist3 = 0;
  uint32_t lastDist = 0, lastLength = 0, lowBits = 0, lowRun = 0;

  // `count` is right in its low 6 bits only: an entry is consumed by
  // subtracting it whole (its low 6 bits are the bits to consume), which
  // leaves garbage above them that nothing looks at.
  auto refill = [&]() {
    bits |= LoadBigEndian64(next) >> (count & 63);
    next += (~count & 63) >> 3;
    count |= 56;
  };
  auto consume = [&](uint32_t n) {
    bits <<= (n & 63);
    count -= n;
  };
  // The `extra` bits after the first `skip` bits as a number (0 when
  // extra is 0: the buffer shifted right by one has a clear top bit), and
  // both consumed.
  auto takeAfter = [&](uint32_t skip, uint32_t extra) -> uint32_t {
    uint32_t v = (uint32_t)(((bits << skip) >> 1) >> (63 - extra));
    consume(skip + extra);
    return v;
  };
  auto bitPosition = [&]() -> int32_t { return (int32_t)(next - in) * 8 - (int32_t)(count & 63); };
  auto load = [&]() {
    op = outOff;
    next = in + bytePos;
    bits = 0;
    count = 0;
    refill();
    consume((uint32_t)bitPos);
    hist0 = distHistory[0], hist1 = distHistory[1], hist2 = distHistory[2], hist3 = distHistory[3];
    lastDist = repeatDist, lastLength = repeatLength, lowBits = lastLowBits, lowRun = lowBitsRepeat;
  };
  auto save = [&]() {
    int32_t position = bitPosition();
    bytePos = position >> 3;
    bitPos = position & 7;
    outOff = op;
    distHistory[0] = hist0, distHistory[1] = hist1, distHistory[2] = hist2, distHistory[3] = hist3;
    repeatDist = lastDist, repeatLength = lastLength, lastLowBits = lowBits, lowBitsRepeat = lowRun;
  };
  // Codes longer than a table's index take the exact rule.
  auto slowSymbol = [&](const CodeTable* table, uint32_t* length) -> uint32_t {
    int32_t n;
    uint32_t symbol = DecodeSymbolSlow(table, (uint32_t)(bits >> 48), &n);
    *length = (uint32_t)n;
    return symbol;
  };

  auto lookupMain = [&]() -> uint32_t { return t.mainFast[bits >> (64 - kMainIndexBits)]; };
  // A main entry of 0 is a code longer than the index: the exact rule.
  auto fullEntry = [&](uint32_t e) -> uint32_t {
    if (e != 0) return e;
    uint32_t length;
    uint32_t symbol = slowSymbol(&t.main, &length);
    return MainEntry(symbol, length);
  };
  auto literal = [&](uint32_t e) {
    out[op] = (uint8_t)(e >> 8);
    op = (op + 1) & kLzRingMask;
  };
  // Both bytes of a pair are stored; the second is free space for a
  // single literal, overwritten by what follows.
  auto literals = [&](uint32_t e) {
    uint16_t pair = (uint16_t)(e >> 8);
    memcpy(out + op, &pair, 2);
    consume(e);
    op += EntryLiteralCount(e);
  };

  // Every symbol but a literal, from its main entry with at least 56 bits
  // in the buffer; leaves at least 12.
  auto other = [&](uint32_t e, auto mode) __attribute__((always_inline)) -> StepResult {
    constexpr bool careful = decltype(mode)::careful;
    uint32_t kind = EntryKind(e);
    uint32_t length, distance;
    if (kind == KindLong) {
      length = EntryValue(e) + takeAfter(EntryBits(e), EntryExtra(e));
      refill();
      uint32_t d = t.distFast[bits >> (64 - kDistIndexBits)];
      if (d == 0) {
        uint32_t n;
        uint32_t slot = slowSymbol(&t.dist, &n);
        d = DistEntry(&distSlots, slot, n);
      }
      uint32_t shift = DistEntryShift(d);
      distance = ((DistEntryField(d) + takeAfter(DistEntryBits(d), DistEntryExtra(d))) << shift) + 1;
      if (shift) {
        // The low 4 bits: from their own code, or the last ones again
        // during a repeat run.
        if (lowRun > 0) {
          lowRun--;
          distance += lowBits;
        } else {
          uint32_t q = t.lowBits.quick[bits >> (64 - kQuickBits)];
          uint32_t low;
          if (q != 0) {
            consume(q & 15);
            low = q >> 4;
          } else {
            uint32_t n;
            low = slowSymbol(&t.lowBits, &n);
            consume(n);
          }
          if (low == (uint32_t)kLowBitsRepeat) {
            lowRun = kLowBitsRepeatCount;
            distance += lowBits;
          } else {
            distance += low;
            lowBits = low;
          }
        }
      }
      length += (distance >= kLongDist1) + (distance >= kLongDist2);
      hist3 = hist2, hist2 = hist1, hist1 = hist0, hist0 = distance;
      lastDist = distance;
      lastLength = length;
    } else if (kind == KindRepeatDist) {
      consume(EntryBits(e));
      uint32_t i = EntryValue(e);
      distance = i == 0 ? hist0 : i == 1 ? hist1 : i == 2 ? hist2 : hist3;
      // The history starts out as zeros: a distance of 0 reads a whole
      // window back, like the window size itself.
      distance = ((distance - 1) & kLzWindowMask) + 1;
      if (i >= 3) hist3 = hist2;
      if (i >= 2) hist2 = hist1;
      if (i >= 1) hist1 = hist0;
      hist0 = distance;
      uint32_t r = t.repLenFast[bits >> (64 - kRepLenIndexBits)];
      if (r == 0) {
        uint32_t n;
        uint32_t slot = slowSymbol(&t.repLen, &n);
        r = RepLenEntry(slot, n);
      }
      length = RepLenEntryBase(r) + takeAfter(RepLenEntryBits(r), RepLenEntryExtra(r));
      lastDist = distance;
      lastLength = length;
    } else if (kind == KindShort) {
      distance = EntryValue(e) + takeAfter(EntryBits(e), EntryExtra(e));
      length = 2;
      hist3 = hist2, hist2 = hist1, hist1 = hist0, hist0 = distance;
      lastDist = distance;
      lastLength = 2;
    } else if (kind == KindRepeatLast) {
      consume(EntryBits(e));
      if (lastLength == 0) return StepOn;
      distance = lastDist;
      length = lastLength;
    } else {
      consume(EntryBits(e));
      save();
      if (kind == KindEndOfBlock) {
        if (!HandleBlockEnd()) return StepStop;
        if (blockKind != BlockLz) return StepKindChanged;
      } else if (!ReadFilterRecordLz()) {
        return StepStop;
      }
      load();
      return StepRecheck;
    }

    if (careful) {
      save();
      if (!CopyMatch(length, distance)) return StepStop;
      op = outOff;
      return StepRecheck;
    }
    // Fast loop: the destination and its words stay inside the ring. The
    // source lies behind, or wrapped to the ring's end, where it overlaps
    // nothing unless it runs across that end.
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
    op += length;
    return StepOn;
  };

  load();
  for (;;) {
    // A careful point: the checks every symbol is due.
    if ((bitPosition() >> 3) > refillMark) {
      save();
      if (!Refill()) {
        Stop(DecodeBadData);
        return LzStop;
      }
      load();
    }
    uint32_t room = kLzWindowSize - ((op - flushOff) & kLzRingMask);
    if (room < kLzFlushRoom) {
      save();
      FlushWindow();
      if (producedSize > expectedSize) return LzReturn;
      // A filter block that never completes holds the output back; the
      // window must not fill up with output not yet written.
      if (Room() <= 1) {
        Stop(DecodeBadData);
        return LzStop;
      }
      load();
      room = Room();
    }
    // How far the fast loop may go.
    uint32_t opEnd = 0;
    if (room > kFastMargin) {
      opEnd = op + room - kFastMargin;
      if (opEnd > kLzRingSize - kFastMargin) opEnd = kLzRingSize - kFastMargin;
    }
    const uint8_t* inEnd = in + (refillMark > 0 ? refillMark : 0);

    StepResult result = StepOn;
    if (op < opEnd && next < inEnd) {
      // The fast loop. The next main entry is looked up as soon as the
      // previous code is consumed, from bits already buffered (at least
      // 12 remain after any symbol), so the lookup does not wait for the
      // refill; after a refill up to three literal entries follow one
      // another without one.
      uint32_t e = lookupMain();
      do {
        refill();
        if (e & kEntryLiteral) {
          literals(e);
          e = lookupMain();
          if (e & kEntryLiteral) {
            literals(e);
            e = lookupMain();
            if (e & kEntryLiteral) {
              literals(e);
              e = lookupMain();
            }
          }
          continue;
        }
        e = fullEntry(e);
        if (e & kEntryLiteral) {
          literals(e);
        } else {
          result = other(e, Mode<false>());
          if (result != StepOn) break;
        }
        e = lookupMain();
      } while (op < opEnd && next < inEnd);
    } else {
      // One symbol by the exact rule: a pair of literals is taken as its
      // first literal only, a copy goes through CopyMatch.
      refill();
      uint32_t e = fullEntry(lookupMain());
      if (e & kEntryLiteral) {
        consume(EntryFirstBits(e));
        literal(e);
      } else {
        result = other(e, Mode<true>());
      }
    }
    if (result == StepStop) return LzStop;
    if (result == StepKindChanged) return LzContinue;
  }
}
