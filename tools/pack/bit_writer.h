// BitWriter: most-significant-bit-first output into a byte vector, the
// mirror of the decoders' BitReader.
#pragma once
#include <stdint.h>

#include <vector>

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}

  // Appends the low `count` bits of value (count up to 32), top bit first.
  void Put(uint32_t value, int count) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (value & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1)));
    fill_ += count;
    while (fill_ >= 8) {
      fill_ -= 8;
      out_->push_back((uint8_t)(acc_ >> fill_));
    }
  }

  // Pads with zero bits to the next byte boundary.
  void AlignToByte() {
    if (fill_ > 0) Put(0, 8 - fill_);
  }

 private:
  std::vector<uint8_t>* out_;
  uint64_t acc_ = 0;
  int fill_ = 0;
};
