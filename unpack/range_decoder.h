// RangeDecoder: the arithmetic decoder under the PPM model.
//
// A carry-less range coder: `low` and `range` describe the interval the
// encoder had when it wrote the bytes now in `code`; whenever the top byte
// of the interval is settled (or the range grows too small, in which case
// the range is cut to end at the next 2^15 boundary) a byte is shifted out
// on both sides. The encoder in tools/pack runs the same register updates,
// so both sides agree bit for bit.
//
// Each coding step is: take a count (against a total, or against a power
// of two), let the model turn it into the sub-range subLow..subHigh, then
// Consume. Normalise runs after each consumed sub-range.
//
// Input bytes come from the owner through a callback (the LZ decoder's
// input buffer in the archive reader, a memory block in tests); it never
// fails: past the end of data it yields filler and the owner notices the
// overrun itself.
#pragma once
#include <stdint.h>

typedef uint8_t (*TakeByteFn)(void* owner);

enum : uint32_t {
  kRangeTop = 1u << 24,
  kRangeBottom = 1u << 15,
};

struct RangeDecoder {
  uint32_t low, code, range;
  uint32_t subLow, subHigh, subTotal;
  TakeByteFn takeByte;
  void* owner;

  void Start() {
    low = code = 0;
    range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code = (code << 8) | takeByte(owner);
  }
  // The count against a total. A range too small to hold the total (only
  // in a broken stream) gives a count no total can hold.
  uint32_t CountTotal(uint32_t total) {
    uint32_t step = range / total;
    if (step == 0) return 0xFFFFFFFFu;
    range = step;
    return (code - low) / step;
  }
  uint32_t CountShift(uint32_t bits) {
    uint32_t step = range >> bits;
    if (step == 0) return 0xFFFFFFFFu;
    range = step;
    return (code - low) / step;
  }
  void Consume() {
    low += range * subLow;
    range *= subHigh - subLow;
  }
  void Normalise() {
    // range is never 0 in a sound stream; the test keeps a broken one from
    // looping here.
    while (range != 0 && ((low ^ (low + range)) < kRangeTop ||
                          (range < kRangeBottom && ((range = (0u - low) & (kRangeBottom - 1)), true)))) {
      code = (code << 8) | takeByte(owner);
      range <<= 8;
      low <<= 8;
    }
  }
};
