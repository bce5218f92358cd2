// DynArray: a growable array of fixed-width elements (bytes, UTF-16 units,
// 32-bit offsets). It owns its block. Growth is by a quarter plus 32
// elements, so appending is amortised constant time. Grow treats memory
// that cannot be had as the fatal out-of-memory stop, so its callers never
// see a partial result; TryGrow hands the failure back instead (decoders,
// which must not end the process, use it). There is no bounds check on
// element access.
#pragma once
#include <stdint.h>
#include "support/memory.h"

template <typename T>
struct DynArray {
  T* data = nullptr;
  int32_t used = 0;
  int32_t allocated = 0;

  DynArray() = default;
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;
  ~DynArray() { MemFree(data); }

  void Init() { data = nullptr; used = 0; allocated = 0; }

  // Adds n uninitialised elements; false, with nothing added, when the
  // memory cannot be had.
  bool TryGrow(int32_t n) {
    int32_t wanted = used + n;
    if (wanted > allocated) {
      int32_t next = allocated + allocated / 4 + 32;
      if (next < wanted) next = wanted;
      T* block = (T*)MemRealloc(data, (size_t)next * sizeof(T));
      if (!block) return false;
      data = block;
      allocated = next;
    }
    used = wanted;
    return true;
  }

  // Adds n uninitialised elements; memory that cannot be had is fatal.
  void Grow(int32_t n) {
    if (!TryGrow(n)) OutOfMemory();
  }

  void Push(const T& value) { Grow(1); data[used - 1] = value; }
  bool TryPush(const T& value) {
    if (!TryGrow(1)) return false;
    data[used - 1] = value;
    return true;
  }

  void Reset() { MemFree(data); Init(); }

  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
};
