/*
 * Thin wrappers over the process heap; the zeroed variant asks HeapAlloc for HEAP_ZERO_MEMORY, and
 * failures return null.
 */
#include "support/system.h"
#include <windows.h>

void* PlatformHeapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void* PlatformHeapAllocZeroed(size_t size) {
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}
void* PlatformHeapRealloc(void* block, size_t size) { return HeapReAlloc(GetProcessHeap(), 0, block, size); }
void PlatformHeapFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }
