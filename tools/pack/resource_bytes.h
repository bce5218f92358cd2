// Little-endian fields of the executable and resource formats, read from
// and written into byte vectors: the one set of helpers of the
// tools/pack/resource_* files. Callers check bounds before they read.
#pragma once
#include <stdint.h>

#include <vector>

namespace vakpack {
namespace le {

inline uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return Get16(&b[at]); }
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get32(&b[at]); }

inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v) { Put16(&(*b)[at], v); }
inline void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { Put32(&(*b)[at], v); }

inline void Add16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
inline void Add32(std::vector<uint8_t>* b, uint32_t v) {
  Add16(b, v & 0xFFFF);
  Add16(b, v >> 16);
}

}  // namespace le
}  // namespace vakpack
