// The progress throttle: see progress_throttle.h. Tick differences are
// taken in unsigned 32-bit arithmetic, so they stay right across the wrap
// of the tick count.
#include "ui/progress_throttle.h"

bool BarChanges(ProgressThrottle* throttle, int percent) {
  if (percent == throttle->shownPercent) return false;
  throttle->shownPercent = percent;
  return true;
}

bool PumpDue(ProgressThrottle* throttle, uint32_t now) {
  if (throttle->pumped && now - throttle->lastPump < kPumpIntervalMs) return false;
  throttle->pumped = true;
  throttle->lastPump = now;
  return true;
}
