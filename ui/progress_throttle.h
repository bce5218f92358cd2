// What a progress update costs the window system, kept to what it shows.
//
// Long work reports progress on every packed read and every entry, and
// keeps the start dialog alive by dispatching one waiting message at a
// time. Each bar update and each dispatch is a round trip through the
// window system, which on a slow display (or a translated one) costs far
// more than the few kilobytes decoded between two reads: an install of
// 944 files spent most of its time there. So the bar is set only when the
// value it shows changes, and messages are dispatched at most every
// kPumpIntervalMs; a Cancel then waits at most that long.
//
// Portable: the tick count comes from the caller.
#pragma once
#include <stdint.h>

const uint32_t kPumpIntervalMs = 30;

struct ProgressThrottle {
  int shownPercent = -1;  // what the bar shows, -1 before it was first set
  bool pumped = false;    // lastPump holds a dispatch's tick count
  uint32_t lastPump = 0;
};

// True when the bar must be set to `percent` (it shows another value);
// the throttle then records it as shown.
bool BarChanges(ProgressThrottle* throttle, int percent);

// True when a message may be dispatched at tick `now` (milliseconds, the
// wrapping 32-bit count); the throttle then records the dispatch.
bool PumpDue(ProgressThrottle* throttle, uint32_t now);
