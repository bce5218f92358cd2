// NameList: an append-only list of narrow strings, each optionally paired
// with a wide (UTF-16) twin, read back in order.
//
// The strings lie one after another with their terminators in one byte
// array; the twins likewise in a 16-bit array. A string has a twin exactly
// when its narrow offset appears in `twinOffsets` (ascending, one entry per
// twin), so a list without wide names costs nothing extra. Reading walks
// three cursors forward together: the narrow offset, the wide offset and
// the index of the next twin offset. Pointers handed out by ReadNext stay
// valid until the next Append or Reset (growth may move the blocks).
#pragma once
#include <stdint.h>
#include "support/dyn_array.h"
#include "support/text_types.h"

struct NameList {
  DynArray<char> narrow;
  uint32_t narrowRead = 0;
  DynArray<wchar16> wide;
  uint32_t wideRead = 0;
  DynArray<uint32_t> twinOffsets;
  uint32_t twinRead = 0;
  uint32_t count = 0;  // read directly by callers

  // Appends name (and wideName as its twin when given and not empty);
  // returns the narrow offset at which name was stored.
  uint32_t Append(const char* name, const wchar16* wideName = nullptr);
  // Next string, or false (name null) at the end. wideName, when asked
  // for, gets the twin or null.
  bool ReadNext(const char** name, const wchar16** wideName = nullptr);
  // Copying form: name into buffer with StrCopyN(buffer, name, size) and,
  // when wideBuffer is given, the twin (or an empty string) bounded to size
  // units; a longer string is cut and terminated at size - 1. False when
  // buffer is null or the list is exhausted.
  bool ReadNext(char* buffer, wchar16* wideBuffer, int size);
  void RestartRead();
  void Reset();
};
