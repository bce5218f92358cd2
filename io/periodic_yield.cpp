// PeriodicYield: see the header for the rule. The tick difference is taken
// in unsigned 32-bit arithmetic, so it stays right across the wrap of the
// tick count.
#include "io/periodic_yield.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/clock.h"

YieldClock g_yieldClock;

void PeriodicYield() {
  uint32_t now = PlatformTickCount();
  if (!g_yieldClock.started) {
    g_yieldClock.started = true;
    g_yieldClock.reference = now;
  }
  if (now - g_yieldClock.reference <= 100) return;
  if (g_runState != Running) {
    NoteExitCode(ExitUserBreak);
    Abort(ExitUserBreak);
  }
  if (g_ui.pumpOneMessage) g_ui.pumpOneMessage();
}
