// Platform layer: the process heap. Null on failure, never a report.
#pragma once
#include <stddef.h>

void* PlatformHeapAlloc(size_t size);
// A block whose bytes all read as zero; fresh pages from the system are
// already zero, so large blocks cost no separate clearing pass.
void* PlatformHeapAllocZeroed(size_t size);
void* PlatformHeapRealloc(void* block, size_t size);
void PlatformHeapFree(void* block);
