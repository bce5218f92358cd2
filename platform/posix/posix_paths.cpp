/*
 * Turns program names into native paths, converts Windows file times to and from timespec, and
 * matches names against Windows-style masks; the time conversions shift by kUnixEpochFileTime and
 * scale between 100-ns units and seconds.
 */
#include "platform/posix/posix_paths.h"

bool PosixNativeName(const char* name, const wchar16* nameW, char* out) {
  int o = 0;
  if (nameW && nameW[0]) {
    for (int i = 0; nameW[i]; i++) {
      uint32_t c = nameW[i];
      // A high surrogate followed by a low one becomes one code point: 0xD83D 0xDE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600; a lone surrogate is encoded by itself.
      if (c >= 0xD800 && c < 0xDC00 && nameW[i + 1] >= 0xDC00 && nameW[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (nameW[i + 1] - 0xDC00);
        i++;
      }
      // Checked before each character, so even a four-byte sequence plus the terminator still
      // fits.
      if (o + 5 >= kNativePathBytes) return false;
      if (c == '\\') c = '/';
      if (c < 0x80) {
        out[o++] = (char)c;
      } else if (c < 0x800) {
        out[o++] = (char)(0xC0 | (c >> 6));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out[o++] = (char)(0xE0 | (c >> 12));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else {
        out[o++] = (char)(0xF0 | (c >> 18));
        out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      }
    }
  } else {
    if (!name) return false;
    for (int i = 0; name[i]; i++) {
      if (o + 1 >= kNativePathBytes) return false;
      out[o++] = name[i] == '\\' ? '/' : name[i];
    }
  }
  out[o] = 0;
  return o > 0;
}

struct timespec PosixTimespec(PlatformFileTime t) {
  int64_t u = t - kUnixEpochFileTime;
  // Division truncates toward zero, so times before 1970 are floored here: u = -1 gives sec -1 and
  // tv_nsec 999999900.
  int64_t sec = u / 10000000, rem = u % 10000000;
  if (rem < 0) {
    rem += 10000000;
    sec--;
  }
  struct timespec ts;
  ts.tv_sec = (time_t)sec;
  ts.tv_nsec = (long)(rem * 100);
  return ts;
}

PlatformFileTime PosixFileTime(const struct timespec& ts) {
  return kUnixEpochFileTime + (int64_t)ts.tv_sec * 10000000 + ts.tv_nsec / 100;
}

static char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 'a' + 'A') : ch; }

bool PosixMaskMatches(const char* mask, const char* name) {
  for (;;) {
    if (*mask == 0) return *name == 0;
    // Each '*' tries the rest of the mask against every suffix of name, the empty one included, so
    // "*.txt" matches "a.b.txt".
    if (*mask == '*') {
      for (const char* p = name;; p++) {
        if (PosixMaskMatches(mask + 1, p)) return true;
        if (*p == 0) return false;
      }
    }
    if (*name == 0) return false;
    if (*mask != '?' && Upper(*mask) != Upper(*name)) return false;
    mask++;
    name++;
  }
}
