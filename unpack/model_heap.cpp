// ModelHeap: allocation of 12-byte units for the PPM model. See the header
// for why every detail here is part of the stream format.
#include "unpack/model_heap.h"
#include "support/memory.h"

// Bytes allocated past the last whole unit: one unit that may be read at
// `heapLimit`, plus room for the stamp test after the topmost block.
static const uint32_t kTailBytes = kUnitSize + 4;

static inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
static inline void Store32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
static inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
static inline void Store16(uint8_t* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }

static inline uint32_t UnitBytes(uint32_t units) { return units * kUnitSize; }

// Copies whole units, a 32-bit word at a time (blocks never overlap).
static void CopyUnits(uint8_t* dst, const uint8_t* src, uint32_t units) {
  for (uint32_t i = 0; i < units * (kUnitSize / 4); i++) Store32(dst + 4 * i, Load32(src + 4 * i));
}

void ModelHeap::Init() {
  base = nullptr;
  size = heapLimit = capacity = textTop = unitsBase = lowFree = highFree = textLimit = 0;
  MemFill(freeLists, 0, sizeof(freeLists));
  mergeCountdown = 0;
  // Class sizes: 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, ..., 128.
  uint32_t units = 0, cls = 0;
  for (; cls < 4; cls++) unitsOfClass[cls] = (uint8_t)(units += 1);
  for (; cls < 8; cls++) unitsOfClass[cls] = (uint8_t)(units += 2);
  for (; cls < 12; cls++) unitsOfClass[cls] = (uint8_t)(units += 3);
  for (; cls < kUnitClasses; cls++) unitsOfClass[cls] = (uint8_t)(units += 4);
  cls = 0;
  for (uint32_t n = 1; n <= kMaxClassUnits; n++) {
    if (unitsOfClass[cls] < n) cls++;
    classOfUnits[n - 1] = (uint8_t)cls;
  }
}

bool ModelHeap::Obtain(uint32_t bytes) {
  if (base && size == bytes) return true;
  uint32_t whole = bytes / kUnitSize * kUnitSize;
  if (!base || capacity < whole) {
    Release();
    base = (uint8_t*)MemAlloc((size_t)whole + kTailBytes);
    if (!base) return false;
    capacity = whole;
  }
  // The bytes past `size` are never written by the model; zero they can
  // never read as a free-block stamp.
  MemFill(base + whole, 0, kTailBytes);
  heapLimit = whole;
  size = bytes;
  ResetRegions();
  return true;
}

void ModelHeap::Release() {
  MemFree(base);
  base = nullptr;
  size = heapLimit = capacity = textTop = unitsBase = lowFree = highFree = textLimit = 0;
}

void ModelHeap::ResetRegions() {
  MemFill(freeLists, 0, sizeof(freeLists));
  textTop = 0;
  uint32_t unitsPart = kUnitSize * (size / 8 / kUnitSize * 7);
  uint32_t textPart = size - unitsPart;
  lowFree = unitsBase = textLimit = textPart;
  highFree = lowFree + unitsPart;
  mergeCountdown = 0;
}

// ---------------------------------------------------------------------------
// Free lists: singly linked through the first 4 bytes of each free block,
// used last in, first out.

void ModelHeap::InsertFree(uint32_t ref, uint32_t cls) {
  Store32(base + ref, freeLists[cls]);
  freeLists[cls] = ref;
}

uint32_t ModelHeap::RemoveFree(uint32_t cls) {
  uint32_t ref = freeLists[cls];
  freeLists[cls] = Load32(base + ref);
  return ref;
}

// Cuts a block of class `fromClass` down to class `toClass`; the rest goes
// to at most two free lists.
void ModelHeap::SplitBlock(uint32_t ref, uint32_t fromClass, uint32_t toClass) {
  uint32_t diff = unitsOfClass[fromClass] - unitsOfClass[toClass];
  uint32_t rest = ref + UnitBytes(unitsOfClass[toClass]);
  uint32_t cls = classOfUnits[diff - 1];
  if (unitsOfClass[cls] != diff) {
    cls--;
    InsertFree(rest, cls);
    rest += UnitBytes(unitsOfClass[cls]);
    diff -= unitsOfClass[cls];
  }
  InsertFree(rest, classOfUnits[diff - 1]);
}

// ---------------------------------------------------------------------------
// Merging. Every free block is stamped and put on one doubly linked chain
// (header: stamp 16 bits, unit count 16 bits, next, previous); a block
// followed directly by another stamped block swallows it; then the chain is
// dealt back out to the free lists. The chain's head lives outside the heap
// (offset 0 stands for it: no free block starts there).

namespace {
struct MergeChain {
  uint8_t* base;
  uint32_t headNext = 0, headPrev = 0;

  uint16_t Count(uint32_t b) { return Load16(base + b + 2); }
  uint32_t Next(uint32_t b) { return b ? Load32(base + b + 4) : headNext; }
  uint32_t Prev(uint32_t b) { return b ? Load32(base + b + 8) : headPrev; }
  void SetNext(uint32_t b, uint32_t v) {
    if (b) Store32(base + b + 4, v); else headNext = v;
  }
  void SetPrev(uint32_t b, uint32_t v) {
    if (b) Store32(base + b + 8, v); else headPrev = v;
  }
  void PushFront(uint32_t b, uint16_t units) {
    Store16(base + b, kFreeStamp);
    Store16(base + b + 2, units);
    uint32_t first = headNext;
    SetNext(b, first);
    SetPrev(b, 0);
    SetPrev(first, b);
    headNext = b;
  }
  void Unlink(uint32_t b) {
    uint32_t prev = Prev(b), next = Next(b);
    SetNext(prev, next);
    SetPrev(next, prev);
  }
};
}  // namespace

void ModelHeap::MergeFreeBlocks() {
  MergeChain chain;
  chain.base = base;
  // The region not handed out yet must not read as a free block.
  if (lowFree != highFree) base[lowFree] = 0;
  for (uint32_t cls = 0; cls < kUnitClasses; cls++) {
    while (freeLists[cls]) chain.PushFront(RemoveFree(cls), unitsOfClass[cls]);
  }
  for (uint32_t b = chain.headNext; b; b = chain.Next(b)) {
    for (;;) {
      uint32_t after = b + UnitBytes(chain.Count(b));
      if (Load16(base + after) != kFreeStamp) break;
      uint32_t total = (uint32_t)chain.Count(b) + chain.Count(after);
      if (total >= 0x10000) break;
      chain.Unlink(after);
      Store16(base + b + 2, (uint16_t)total);
    }
  }
  while (chain.headNext) {
    uint32_t b = chain.headNext;
    chain.Unlink(b);
    uint32_t n = chain.Count(b);
    while (n > kMaxClassUnits) {
      InsertFree(b, kUnitClasses - 1);
      b += UnitBytes(kMaxClassUnits);
      n -= kMaxClassUnits;
    }
    uint32_t cls = classOfUnits[n - 1];
    if (unitsOfClass[cls] != n) {
      cls--;
      uint32_t tail = n - unitsOfClass[cls];
      InsertFree(b + UnitBytes(n - tail), tail - 1);
    }
    InsertFree(b, cls);
  }
}

// ---------------------------------------------------------------------------
// Allocation.

uint32_t ModelHeap::AllocSlow(uint32_t cls) {
  if (mergeCountdown == 0) {
    mergeCountdown = 255;
    MergeFreeBlocks();
    if (freeLists[cls]) return RemoveFree(cls);
  }
  for (uint32_t larger = cls + 1; larger < kUnitClasses; larger++) {
    if (freeLists[larger]) {
      uint32_t ref = RemoveFree(larger);
      SplitBlock(ref, larger, cls);
      return ref;
    }
  }
  mergeCountdown--;
  uint32_t bytes = UnitBytes(unitsOfClass[cls]);
  if (textLimit - textTop > bytes) {
    textLimit -= bytes;
    unitsBase -= bytes;
    return unitsBase;
  }
  return 0;
}

uint32_t ModelHeap::AllocContext() {
  if (highFree != lowFree) return highFree -= kUnitSize;
  if (freeLists[0]) return RemoveFree(0);
  return AllocSlow(0);
}

uint32_t ModelHeap::AllocUnits(uint32_t n) {
  uint32_t cls = classOfUnits[n - 1];
  if (freeLists[cls]) return RemoveFree(cls);
  uint32_t bytes = UnitBytes(unitsOfClass[cls]);
  if (lowFree + bytes <= highFree) {
    uint32_t ref = lowFree;
    lowFree += bytes;
    return ref;
  }
  return AllocSlow(cls);
}

uint32_t ModelHeap::ExpandUnits(uint32_t ref, uint32_t n) {
  uint32_t cls = classOfUnits[n - 1];
  if (cls == classOfUnits[n]) return ref;
  uint32_t moved = AllocUnits(n + 1);
  if (moved) {
    CopyUnits(base + moved, base + ref, n);
    InsertFree(ref, cls);
  }
  return moved;
}

uint32_t ModelHeap::ShrinkUnits(uint32_t ref, uint32_t from, uint32_t to) {
  uint32_t fromClass = classOfUnits[from - 1], toClass = classOfUnits[to - 1];
  if (fromClass == toClass) return ref;
  if (freeLists[toClass]) {
    uint32_t moved = RemoveFree(toClass);
    CopyUnits(base + moved, base + ref, to);
    InsertFree(ref, fromClass);
    return moved;
  }
  SplitBlock(ref, fromClass, toClass);
  return ref;
}

void ModelHeap::FreeUnits(uint32_t ref, uint32_t n) { InsertFree(ref, classOfUnits[n - 1]); }
