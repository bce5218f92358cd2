// Millisecond tick count from the monotonic clock, wrapping at 2^32 like
// GetTickCount.
#include "platform/clock.h"
#include <time.h>

uint32_t PlatformTickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}
