// Heap and raw byte operations of the program's own runtime.
//
// All dynamic memory comes from one heap through these calls. MemAlloc and
// MemRealloc only return null on failure and report nothing: each caller
// decides whether a failed allocation is fatal (see OutOfMemory).
#pragma once
#include <stddef.h>
#include <stdint.h>

// The fatal answer to memory that cannot be had. It calls the handler the
// program installed at start-up (the error reporter's, which writes "Not
// enough memory" and makes the fatal stop) and, should there be none or
// should it return, ends the process with code 8. The runtime cannot call
// the reporter itself: the reporter stands above it.
[[noreturn]] void OutOfMemory();
extern void (*g_outOfMemoryHandler)();
enum { kOutOfMemoryExitCode = 8 };

void* MemAlloc(size_t size);
// Like MemAlloc, but every byte of the block reads as zero. Use it instead
// of MemAlloc + MemFill for large buffers: the system hands out zeroed pages,
// so nothing is touched until it is used.
void* MemAllocZeroed(size_t size);
// Resizes a block; a null block behaves as MemAlloc(size).
void* MemRealloc(void* block, size_t size);
void MemFree(void* block);

void MemFill(void* dst, int value, size_t count);
// Regions must not overlap.
void MemCopy(void* dst, const void* src, size_t count);
// Overlap allowed.
void MemMove(void* dst, const void* src, size_t count);
// 0 when the bytes are equal, -1 otherwise: an equality test, no ordering.
int MemCompare(const void* a, const void* b, size_t count);
