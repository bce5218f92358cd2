// FormatNumber: a whole number with the user's digit grouping, as the
// replace question shows file sizes.
#pragma once
#include <stdint.h>

// The decimal text of value grouped by three with the first character of
// the user's thousands separator and no decimals (1234567 -> "1,234,567"
// where the separator is a comma), into out of at least 20 bytes.
void FormatNumber(int32_t value, char* out);
