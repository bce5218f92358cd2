/*
 * Zero sizes become one byte, so malloc, calloc and realloc never receive a zero-size request.
 */
#include "support/system.h"
#include <stdlib.h>

void* PlatformHeapAlloc(size_t size) { return malloc(size ? size : 1); }
void* PlatformHeapAllocZeroed(size_t size) { return calloc(size ? size : 1, 1); }
void* PlatformHeapRealloc(void* block, size_t size) { return realloc(block, size ? size : 1); }
void PlatformHeapFree(void* block) { free(block); }
