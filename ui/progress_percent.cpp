// The progress bar position: portable arithmetic, see dialog_helpers.h.
#include "ui/dialog_helpers.h"

int ProgressPercent(int64_t total, int64_t done) {
  uint32_t size = (uint32_t)total;
  uint32_t position = (uint32_t)done;
  if (position > 1000000) {
    position >>= 8;
    size >>= 8;
  }
  if (size == 0) return 0;
  if (position > size) return 100;
  return (int)((uint64_t)position * 100 / size);
}
