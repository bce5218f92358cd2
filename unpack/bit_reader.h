// BitReader: most-significant-bit-first input over a byte buffer, the one
// way every decoder of method 2.9 reads its bits.
//
// State: `buffer` holds kBitBufferSize bytes of input followed by
// kBitBufferSlack filler bytes (zero when the reader is created); `bytePos`
// is the byte of the next unread bit and `bitPos` (0..7) the bit inside it,
// 0 being the top bit. PeekBits looks at the next 16 bits without consuming
// them, SkipBits consumes. Neither checks bounds: the owner keeps the byte
// position inside the buffer plus its slack (the LZ decoder refills 30
// bytes before the end of its valid data and stops once it has run past it,
// so its reads past the data land in the filler bytes).
#pragma once
#include <stdint.h>
#include <string.h>

enum : int32_t {
  kBitBufferSize = 0x8000,
  // Filler behind the buffer: room for a decoder that has run past the end
  // of its data by up to one symbol group before it notices.
  kBitBufferSlack = 0x100,
};

struct BitReader {
  int32_t bytePos = 0;
  int32_t bitPos = 0;
  uint8_t* buffer = nullptr;

  // Allocates the buffer; it stays null when the memory cannot be had (the
  // owner checks before use).
  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  void ResetBits() { bytePos = 0; bitPos = 0; }

  // The next 16 bits, from the 24 bits at the byte position. A 32-bit
  // big-endian load gives the same bits in one step; the fourth byte is
  // shifted out.
  uint32_t PeekBits() const {
    uint32_t word;
    memcpy(&word, buffer + bytePos, 4);
    word = __builtin_bswap32(word);
    return (word >> (16 - bitPos)) & 0xFFFF;
  }

  void SkipBits(int32_t n) {
    n += bitPos;
    bytePos += n >> 3;
    bitPos = n & 7;
  }

  void AlignToByte() { SkipBits((8 - bitPos) & 7); }
};
