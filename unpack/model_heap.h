// ModelHeap: the memory of the PPM text model, one block cut into 12-byte
// units.
//
// The producer of a PPM stream and its reader must run out of model memory
// at exactly the same symbol, because the model then restarts and every
// later probability depends on that. So the layout is not ours to choose:
// contexts and state arrays take whole 12-byte units, blocks come in 38
// size classes, free blocks sit on last-in-first-out lists, and a rare
// merge pass glues neighbouring free blocks together. Every rule below
// changes which addresses are handed out and so when memory runs out.
//
// References are 32-bit offsets from the start of the block, with 0 as
// "none". Offset 0 is the bottom of the text area, which can never hold a
// context or a state array (units always lie above `textTop`), and a text
// position used as a reference is always at least 1.
//
// Regions of the block, bottom up:
//   [0, textTop)            text area: the bytes seen so far, growing up
//   [textTop, textLimit)    room the text may still take
//   [unitsBase, lowFree)    state arrays handed out from the bottom of the
//                           middle region (and units borrowed from the text
//                           room below it when everything else is used up)
//   [lowFree, highFree)     not handed out yet
//   [highFree, size)        contexts handed out from the top
// The block is allocated a little larger than `size` (up to the next unit
// plus a few bytes, kept zero) so that reading one unit at `heapLimit`, or
// the two bytes after the last unit, stays inside it.
#pragma once
#include <stdint.h>

enum {
  kUnitSize = 12,
  kUnitClasses = 38,
  kMaxClassUnits = 128,
  kFreeStamp = 0xFFFF,  // marks a free block while blocks are merged
};

struct ModelHeap {
  uint8_t* base;        // the allocated block; offset 0 is the heap base
  uint32_t size;        // bytes asked for, 0 = no memory
  uint32_t heapLimit;   // size rounded down to whole units
  uint32_t capacity;    // whole units the block has room for (>= heapLimit)
  uint32_t textTop;     // next free byte of the text area
  uint32_t unitsBase;   // lowest unit ever handed out
  uint32_t lowFree;     // bottom of the region not handed out yet
  uint32_t highFree;    // top of that region
  uint32_t textLimit;   // the text area ends here (lowered when units are
                        // borrowed from it)
  uint32_t freeLists[kUnitClasses];
  uint8_t mergeCountdown;
  uint8_t unitsOfClass[kUnitClasses];
  uint8_t classOfUnits[kMaxClassUnits];

  void Init();
  // Makes the block `bytes` large; keeps it when it already has room for
  // that size (the model never looks past heapLimit and the tail bytes).
  // False when the allocation failed (the caller reports it).
  bool Obtain(uint32_t bytes);
  void Release();
  void ResetRegions();

  uint32_t AllocContext();
  uint32_t AllocUnits(uint32_t n);
  // Grows an array of n units to n + 1; 0 when memory is exhausted (the old
  // array is then untouched).
  uint32_t ExpandUnits(uint32_t ref, uint32_t n);
  uint32_t ShrinkUnits(uint32_t ref, uint32_t from, uint32_t to);
  // Gives an array of n units back to its free list.
  void FreeUnits(uint32_t ref, uint32_t n);

  uint8_t* At(uint32_t ref) { return base + ref; }

  // Internals, public for the tests.
  void InsertFree(uint32_t ref, uint32_t cls);
  uint32_t RemoveFree(uint32_t cls);
  void SplitBlock(uint32_t ref, uint32_t fromClass, uint32_t toClass);
  void MergeFreeBlocks();
  uint32_t AllocSlow(uint32_t cls);
};
