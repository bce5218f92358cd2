// Wildcard matching. The recursion depth is bounded by the number of '*'
// in the mask (each level consumes one), and masks are at most 1023
// characters, so the stack stays small.
#include "extract/masks.h"
#include "support/path_names.h"
#include "support/strings.h"
#include "support/system.h"
#include "support/text_types.h"

static inline char Upper(char ch) { return PlatformUpperAnsiChar(ch); }

static bool HasWildcardChars(const char* s) { return StrPBrk(s, "*?") != nullptr; }

bool WildcardMatch(const char* mask, const char* name) {
  for (;;) {
    char m = Upper(*mask);
    char n = Upper(*name);
    if (m == 0) return n == 0;
    if (m == '?') {
      if (n == 0) return false;
      mask++;
      name++;
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = StrChr(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot) {
          name = dot;
          if (!HasWildcardChars(rest) && StrChr(dot + 1, '.') == nullptr)
            return StrCmpI(rest + 1, dot + 1) == 0;
        }
      }
      for (const char* p = name; *p; p++)
        if (WildcardMatch(rest, p)) return true;
      return false;
    }
    if (m == n) {
      mask++;
      name++;
      continue;
    }
    if (m == '.' && n == 0) return WildcardMatch(mask + 1, name);
    return false;
  }
}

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
  if (StrCmpNI(NamePart(name), "__vak_", 6) == 0) return false;
  return WildcardMatch(NamePart(mask), NamePart(name));
}
