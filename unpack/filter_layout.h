// The memory layout of the filter machine, shared by the interpreter, the
// native standard filters and the encoder side.
//
// Filter memory is 0x40000 addressable bytes plus four spill bytes, so that
// a 32-bit access at any masked address (up to 0x3FFFF) stays inside the
// block instead of wrapping. The data area at the bottom holds the block to
// filter (at 0) and the result; the global area holds the run's fixed
// parameters, the record data and the program's static data; the stack
// grows down from the top.
#pragma once
#include <stdint.h>

enum : uint32_t {
  kFilterMemorySize = 0x40000,
  kFilterMemoryMask = 0x3FFFF,
  kFilterSpillBytes = 4,

  kFilterGlobalArea = 0x3C000,
  kFilterGlobalAreaSize = 0x2000,
  // Fixed parameters: R0..R6 at 0x00..0x18, then these.
  kFilterBlockLengthField = 0x1C,  // in: block length; out: output size
  kFilterOutputPosField = 0x20,    // in: 0; out: output position
  kFilterProducedLowField = 0x24,
  kFilterProducedHighField = 0x28,
  kFilterUseCountField = 0x2C,
  kFilterFixedSize = 0x40,  // record data follows the fixed parameters

  kFilterStackTop = 0x40000,
};

// Little-endian access to filter memory, whatever the host.
inline uint32_t FilterLoad32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}
inline void FilterStore32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
