// The run record, zero at process start (runState Running).
#include "app/sfx_state.h"

SfxState g_sfx;
