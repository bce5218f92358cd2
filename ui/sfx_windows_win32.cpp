// The Windows side of the run, zero at process start.
#include "ui/sfx_windows.h"

SfxWindows g_windows;
