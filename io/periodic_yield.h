// PeriodicYield: called by long work (every packed read and write, and the
// block search) to keep the start dialog alive and let Cancel take effect.
//
// The first call records a reference time; for the first 100 ms after it
// nothing happens, afterwards every call checks for a cancelled run (which
// ends the process with 255) and dispatches one waiting window message.
// The reference is never advanced: once work has run that long, the dialog
// gets one message per call rather than a drained queue.
#pragma once
#include <stdint.h>

struct YieldClock {
  bool started;
  uint32_t reference;  // tick count of the first call, in milliseconds
};
extern YieldClock g_yieldClock;

void PeriodicYield();
