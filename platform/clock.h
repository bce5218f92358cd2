// Platform layer: a millisecond tick count (GetTickCount). It wraps after
// about 49 days; callers compare differences, never absolute values.
#pragma once
#include <stdint.h>

uint32_t PlatformTickCount();
