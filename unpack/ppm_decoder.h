// PpmDecoder: decodes the bytes of PPM blocks of compression method 2.9.
//
// A PPM block starts with a flags byte (new model, order, escape byte
// follows), the model memory in MiB when a new model starts, then the
// range-coded bytes. Without the new-model flag the model, its memory and
// its statistics continue from the previous PPM block, also across the
// entries of a solid group. The escape symbol that leads back to LZ
// blocks, matches and filter records is the caller's business.
//
// The decoder takes its input one byte at a time through `TakeByteFn`
// (the LZ decoder's TakeByte); it allocates nothing per symbol.
#pragma once
#include <stdint.h>
#include "unpack/ppm_model.h"
#include "unpack/range_decoder.h"

enum {
  kPpmFlagNewModel = 0x20,
  kPpmFlagEscape = 0x40,
  kPpmFlagBlock = 0x80,
  kPpmOrderMask = 0x1F,
};

// The model order a flags byte asks for: field + 1, and above 16 in steps
// of 3 (2..16, then 19, 22, ..., 64).
inline int32_t PpmOrderFromFlags(uint32_t flags) {
  int32_t order = (int32_t)(flags & kPpmOrderMask) + 1;
  if (order > 16) order = 16 + (order - 16) * 3;
  return order;
}

struct PpmDecoder {
  PpmModel model;
  RangeDecoder coder;
  // Set when a block asked for model memory that could not be had.
  bool outOfMemory;

  void Init(TakeByteFn take, void* owner);
  // Reads a block header. May change *escape (the caller's escape
  // symbol). False when the header asks for order 1 (the model memory is
  // then released), continues a model that does not exist, or asks for
  // model memory that cannot be had (outOfMemory).
  bool StartPpmBlock(int32_t* escape);
  // The next byte, or -1 when the input or the model is broken.
  int32_t NextPpmByte();
  void Release() {
    model.heap.Release();
    model.curContext = model.topContext = model.lastState = 0;
  }

 private:
  bool DecodeMulti();
  void DecodeSole();
  bool DecodeMasked();
  bool DecodeMaskedFromList(EscapeStat* see, uint32_t scale, int32_t unmasked);
};
