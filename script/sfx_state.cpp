// The run record, zero at process start.
#include "script/sfx_state.h"

SfxState g_sfx;
