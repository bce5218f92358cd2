// The run's state as the work sees it: Running until the user cancels
// (CancelRequested, set by the start dialog's Cancel while the work runs)
// or the dialog has closed (Closed). The work tests it at every progress
// line and periodic yield; it is the only way a dialog reaches running
// work.
#pragma once
#include <stdint.h>

enum RunState { Running = 0, CancelRequested = 1, Closed = 2 };

// Zero (Running) at process start.
extern int32_t g_runState;
