// DynArray: a growable array of fixed-width elements (bytes, UTF-16 units,
// 32-bit offsets). It owns its block. Growth is by a quarter plus 32
// elements, so appending is amortised constant time; a failed growth is a
// fatal out-of-memory stop, so callers never see a partial result.
// There is no bounds check on element access.
#pragma once
#include <stdint.h>
#include "support/memory.h"

void OutOfMemory();  // error reporter: "Not enough memory", ends the process with 8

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

  // Adds n uninitialised elements.
  void Grow(int32_t n) {
    used += n;
    if (used <= allocated) return;
    int32_t next = allocated + allocated / 4 + 32;
    if (next < used) next = used;
    T* block = (T*)MemRealloc(data, (size_t)next * sizeof(T));
    if (!block) { OutOfMemory(); return; }
    data = block;
    allocated = next;
  }

  void Push(const T& value) { Grow(1); data[used - 1] = value; }

  void Reset() { MemFree(data); Init(); }

  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
};
