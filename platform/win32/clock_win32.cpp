// Millisecond tick count of the system.
#include "platform/clock.h"
#include <windows.h>

uint32_t PlatformTickCount() { return GetTickCount(); }
