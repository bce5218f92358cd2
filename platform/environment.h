// Platform layer: the process environment as the script sees it.
//
// Environment expansion follows ExpandEnvironmentStringsA: each name
// enclosed in percent signs is replaced by that variable's value; a name
// that is not set stays as written, percent signs included, and an opening
// percent sign without a closing one is copied as it is. The result is
// always cut to the destination and terminated, so callers need no second,
// larger attempt.
#pragma once
#include <stdint.h>

// Expands src into dst (dstSize >= 1 bytes): at most dstSize - 1
// characters, always terminated. Returns the length written.
int32_t PlatformExpandEnvironment(const char* src, char* dst, int32_t dstSize);

// The user's temporary folder as GetTempPathA gives it (with its final
// separator) into dst; false when the system has none or it does not fit.
bool PlatformGetTempFolder(char* dst, int32_t dstSize);
