// The portable connections of the layers: see wiring.h.
#include "app/wiring.h"

#include "io/error_reporter.h"
#include "support/memory.h"

void WireCore() { g_outOfMemoryHandler = ReportOutOfMemory; }
