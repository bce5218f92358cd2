// NameList operations. The three read cursors move forward together; a
// twin is taken exactly when the next twin offset names the string being
// read, which keeps strings with and without twins in step.
#include "support/name_list.h"
#include "support/memory.h"
#include "support/strings.h"

uint32_t NameList::Append(const char* name, const wchar16* wideName) {
  uint32_t offset = (uint32_t)narrow.used;
  int32_t length = StrLen(name) + 1;
  narrow.Grow(length);
  MemCopy(narrow.data + offset, name, (size_t)length);
  if (wideName && *wideName) {
    twinOffsets.Push(offset);
    int32_t wideLength = WStrLen(wideName) + 1;
    int32_t at = wide.used;
    wide.Grow(wideLength);
    MemCopy(wide.data + at, wideName, (size_t)wideLength * sizeof(wchar16));
  }
  count++;
  return offset;
}

bool NameList::ReadNext(const char** name, const wchar16** wideName) {
  if (narrowRead >= (uint32_t)narrow.used) {
    *name = nullptr;
    return false;
  }
  const char* s = narrow.data + narrowRead;
  *name = s;
  if (twinRead < (uint32_t)twinOffsets.used && twinOffsets[(int32_t)twinRead] == narrowRead) {
    twinRead++;
    const wchar16* w = wide.data + wideRead;
    if (wideName) *wideName = w;
    wideRead += (uint32_t)WStrLen(w) + 1;
  } else if (wideName) {
    *wideName = nullptr;
  }
  narrowRead += (uint32_t)StrLen(s) + 1;
  return true;
}

bool NameList::ReadNext(char* buffer, wchar16* wideBuffer, int size) {
  const char* name;
  const wchar16* wideName;
  if (!buffer || !ReadNext(&name, &wideName)) return false;
  // A string longer than the buffer is cut and still terminated: the
  // bounded copies alone would leave it open for the next reader to run
  // past the end.
  StrCopyN(buffer, name, size);
  if (size > 0) buffer[size - 1] = 0;
  if (wideBuffer) {
    WStrCopyN(wideBuffer, WideOrEmpty(wideName), size);
    if (size > 0) wideBuffer[size - 1] = 0;
  }
  return true;
}

void NameList::RestartRead() {
  narrowRead = 0;
  wideRead = 0;
  twinRead = 0;
}

void NameList::Reset() {
  RestartRead();
  narrow.Reset();
  wide.Reset();
  twinOffsets.Reset();
  count = 0;
}
