// Platform layer: the process heap. Null on failure, never a report.
#pragma once
#include <stddef.h>

void* PlatformHeapAlloc(size_t size);
void* PlatformHeapRealloc(void* block, size_t size);
void PlatformHeapFree(void* block);
