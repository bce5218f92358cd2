// Heap calls go to the platform heap; the byte routines are plain loops so
// the module needs nothing from a C runtime for them.
#include "support/memory.h"
#include "support/system.h"

// Null until start-up installs the error reporter's handler; OutOfMemory checks it before calling.
void (*g_outOfMemoryHandler)();

// When no handler is set, or the handler returns, the process ends with kOutOfMemoryExitCode.
void OutOfMemory() {
  if (g_outOfMemoryHandler) g_outOfMemoryHandler();
  PlatformExitProcess(kOutOfMemoryExitCode);
}

void* MemAlloc(size_t size) { return PlatformHeapAlloc(size); }
void* MemAllocZeroed(size_t size) { return PlatformHeapAllocZeroed(size); }
void* MemRealloc(void* block, size_t size) {
  return block ? PlatformHeapRealloc(block, size) : PlatformHeapAlloc(size);
}
void MemFree(void* block) {
  if (block) PlatformHeapFree(block);
}

void MemFill(void* dst, int value, size_t count) {
  uint8_t* d = (uint8_t*)dst;
  while (count--) *d++ = (uint8_t)value;
}

void MemCopy(void* dst, const void* src, size_t count) {
  uint8_t* d = (uint8_t*)dst;
  const uint8_t* s = (const uint8_t*)src;
  while (count--) *d++ = *s++;
}

void MemMove(void* dst, const void* src, size_t count) {
  uint8_t* d = (uint8_t*)dst;
  const uint8_t* s = (const uint8_t*)src;
  // The copy direction decides overlap. With d below s, copying forward reads each source byte
  // before it is overwritten. Otherwise it copies backward from the end. For example, moving 3
  // bytes from s to s+1 writes s+3 first, so s[0] is still intact when it is read.
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    d += count;
    s += count;
    while (count--) *--d = *--s;
  }
}

int MemCompare(const void* a, const void* b, size_t count) {
  const uint8_t* x = (const uint8_t*)a;
  const uint8_t* y = (const uint8_t*)b;
  // The first differing byte gives -1 whichever side is larger. A count of zero gives 0.
  for (size_t i = 0; i < count; i++)
    if (x[i] != y[i]) return -1;
  return 0;
}
