// Wildcard matching.
//
// The rules (see masks.h) read as a recursive search: at a '*' the rest of
// the mask is tried at every later position of the name. Done that way the
// cost grows as the name length to the power of the number of '*', which a
// user's mask such as "*a*a*a*a*b" makes astronomical. Here the same rules
// are evaluated once per pair (mask position, name position), from the end
// of the mask back to its start: row i tells, for every name position j,
// whether the mask from i matches the name from j. A '*' row needs only
// "some later position matches", a suffix OR of the row after it. So a
// match costs mask length times name length steps and no recursion, and
// gives exactly the results of the recursive search.
#include "extract/masks.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"
#include "support/system.h"
#include "support/text_types.h"

static inline char Upper(char ch) { return PlatformUpperAnsiChar(ch); }

static bool HasWildcardChars(const char* s) { return StrPBrk(s, "*?") != nullptr; }

namespace {

// Work areas for a name of n characters: the upper-cased name, the first
// '.' at or after each position (n: none), and two rows of n + 1 flags.
struct MatchRows {
  char* upper;
  int32_t* firstDot;
  uint8_t* next;
  uint8_t* cur;
};

// One row for the '*' at mask position i (rest = the mask after it), from
// the row of the rest, `next`, which is first turned into its suffix OR:
// next[j] = some position p in [j, n) matches the rest. The end itself is
// not among them: a '*' followed by more mask never matches by reaching
// the end of the name.
void StarRow(const char* rest, const char* name, int32_t n, MatchRows* r) {
  uint8_t* any = r->next;
  uint8_t later = 0;
  any[n] = 0;
  for (int32_t j = n - 1; j >= 0; j--) any[j] = later = (uint8_t)(later | any[j]);
  if (rest[0] == 0 || (rest[0] == '.' && rest[1] == '*' && rest[2] == 0)) {
    MemFill(r->cur, 1, (size_t)n + 1);
    return;
  }
  if (rest[0] != '.') {
    MemCopy(r->cur, any, (size_t)n + 1);
    return;
  }
  // "*." matches names without an extension or ending in the dot. Any
  // other rest beginning with '.' skips to the first '.' of the name; a
  // plain extension against the name's last dot is compared as text.
  bool plain = !HasWildcardChars(rest);
  int8_t lastDotMatch = -1;  // not yet compared
  for (int32_t j = 0; j <= n; j++) {
    int32_t dot = r->firstDot[j];
    if (rest[1] == 0) {
      r->cur[j] = dot == n || dot == n - 1;
    } else if (dot == n) {
      r->cur[j] = any[j];
    } else if (plain && r->firstDot[dot + 1] == n) {
      if (lastDotMatch < 0) lastDotMatch = StrCmpI(rest + 1, name + dot + 1) == 0 ? 1 : 0;
      r->cur[j] = (uint8_t)lastDotMatch;
    } else {
      r->cur[j] = any[dot];
    }
  }
}

bool MatchWithRows(const char* mask, const char* name, int32_t n, MatchRows* r) {
  for (int32_t j = 0; j < n; j++) r->upper[j] = Upper(name[j]);
  r->firstDot[n] = n;
  for (int32_t j = n - 1; j >= 0; j--) r->firstDot[j] = name[j] == '.' ? j : r->firstDot[j + 1];
  int32_t length = StrLen(mask);
  // The empty rest of the mask matches only the end of the name.
  MemFill(r->next, 0, (size_t)n + 1);
  r->next[n] = 1;
  for (int32_t i = length - 1; i >= 0; i--) {
    char m = Upper(mask[i]);
    if (m == '*') {
      StarRow(mask + i + 1, name, n, r);
    } else if (m == '?') {
      for (int32_t j = 0; j < n; j++) r->cur[j] = r->next[j + 1];
      r->cur[n] = 0;
    } else {
      for (int32_t j = 0; j < n; j++) r->cur[j] = (uint8_t)(m == r->upper[j] && r->next[j + 1]);
      // A '.' of the mask may stand for the end of the name ("readme." and
      // "readme.*" match "readme").
      r->cur[n] = (uint8_t)(m == '.' && r->next[n]);
    }
    uint8_t* swap = r->next;
    r->next = r->cur;
    r->cur = swap;
  }
  return r->next[0] != 0;
}

}  // namespace

bool WildcardMatch(const char* mask, const char* name) {
  int32_t n = StrLen(name);
  // Names of a path's size are matched on the stack; longer ones (the
  // tool's own names may be) in a block of the heap.
  if (n < kPathSize) {
    char upper[kPathSize];
    int32_t firstDot[kPathSize + 1];
    uint8_t rowA[kPathSize + 1], rowB[kPathSize + 1];
    MatchRows rows = {upper, firstDot, rowA, rowB};
    return MatchWithRows(mask, name, n, &rows);
  }
  size_t count = (size_t)n + 1;
  uint8_t* block = (uint8_t*)MemAlloc(count * (sizeof(int32_t) + 3));
  if (!block) OutOfMemory();
  MatchRows rows = {(char*)block + count * 4, (int32_t*)block, block + count * 5, block + count * 6};
  bool match = MatchWithRows(mask, name, n, &rows);
  MemFree(block);
  return match;
}

bool IsWorkingName(const char* name) { return StrCmpNI(NamePart(name), "__vak_", 6) == 0; }

bool MaskMatchesName(const char* mask, const char* name) {
  int length = StrLen(mask);
  if (StrCmpNI(mask, name, length) == 0 &&
      (name[length] == 0 || IsPathSeparator(name[length])))
    return true;

  char maskDir[kPathSize], nameDir[kPathSize];
  CopyDirPart(mask, maskDir);
  CopyDirPart(name, nameDir);
  if (StrCmpI(mask, nameDir) == 0) return true;
  if (HasWildcardChars(maskDir)) return WildcardMatch(mask, name);

  if (HasWildcardChars(mask)) {
    int dirLength = StrLen(maskDir);
    if (dirLength > 0 && StrCmpNI(maskDir, nameDir, dirLength) != 0) return false;
  } else if (StrCmpI(maskDir, nameDir) != 0) {
    return false;
  }
  if (IsWorkingName(name)) return false;
  return WildcardMatch(NamePart(mask), NamePart(name));
}
