// String primitives: plain loops, so the module needs no C runtime for
// them. The narrow exact comparisons answer only equal (0) or different
// (-1); ordering exists only in the case-insensitive forms, which ask the
// system's locale comparison.
#include "support/strings.h"
#include "support/system.h"

// ---------------------------------------------------------------------------
// Narrow strings
// ---------------------------------------------------------------------------

int StrLen(const char* s) {
  const char* p = s;
  while (*p) p++;
  // The length is the distance from s to the terminator, found in one pass; the terminator is not
  // counted, so "" gives 0.
  return (int)(p - s);
}

// The assignment inside the test copies the terminator before the loop ends, and dst stops on it,
// which is why callers can append from the return value without measuring again.
char* StrCopy(char* dst, const char* src) {
  while ((*dst = *src++) != 0) dst++;
  return dst;
}

char* StrCopyN(char* dst, const char* src, int n) {
  // An n of 0 or below copies nothing. For n 3 and "abcdef", dst gets "abc" with no terminator.
  for (int i = 0; i < n; i++)
    if ((dst[i] = src[i]) == 0) break;
  return dst;
}

char* StrAppend(char* dst, const char* src) {
  // dst must already be terminated and must have room for both strings, since the end is found
  // with StrLen before copying.
  StrCopy(dst + StrLen(dst), src);
  return dst;
}

const char* StrChr(const char* s, int ch) {
  // Narrowing ch to char lets a byte passed as 0..255, such as the (uint8_t) value from StrPBrk,
  // match the same byte even where char is signed.
  char c = (char)ch;
  for (; *s; s++)
    if (*s == c) return s;
  return nullptr;
}

const char* StrRChr(const char* s, int ch) {
  char c = (char)ch;
  // The whole string is scanned and each match replaces the last, so found ends on the final
  // occurrence.
  const char* found = nullptr;
  for (; *s; s++)
    if (*s == c) found = s;
  return found;
}

const char* StrPBrk(const char* s, const char* set) {
  for (; *s; s++)
    if (StrChr(set, (uint8_t)*s)) return s;
  return nullptr;
}

int StrCmp(const char* a, const char* b) {
  for (;; a++, b++) {
    // The mismatch test comes before the terminator test, so "ab" against "abc" differs at index 2
    // (0 against 'c') and gives -1.
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

int StrCmpN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  // Reaching n without a difference counts as equal, so n of 0 or below always gives 0.
  return 0;
}

// The system answers 1, 2 or 3 (less, equal, greater) and 0 on failure;
// subtracting 2 gives -1, 0, +1 and -2 for the failure.
int StrCmpI(const char* a, const char* b) {
  return PlatformCompareTextI(a, StrLen(a), b, StrLen(b)) - 2;
}

// Stops at n or at the terminator, whichever comes first, so the system comparison never reads
// past either: "abc" with n 5 gives 3.
static int BoundedLength(const char* s, int n) {
  int length = 0;
  while (length < n && s[length]) length++;
  return length;
}

int StrCmpNI(const char* a, const char* b, int n) {
  // StrCmpNI("README", "readme.txt", 6) passes lengths 6 and 6, the system answers 2, and the
  // result is 0.
  return PlatformCompareTextI(a, BoundedLength(a, n), b, BoundedLength(b, n)) - 2;
}

int FormatStrV(char* dst, int size, const char* format, va_list args) {
  return PlatformFormatV(dst, size, format, args);
}

int FormatStr(char* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // FormatStr takes the 1024-byte buffer size for granted, with no size from the caller.
  int length = PlatformFormatV(dst, 1024, format, args);
  va_end(args);
  return length;
}

int FormatStrN(char* dst, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = PlatformFormatV(dst, size, format, args);
  va_end(args);
  return length;
}

uint32_t ParseUInt(const char* s) {
  uint32_t value = 0;
  // Digits accumulate left to right: "42x" gives 4, then 42, and the loop stops at 'x'.
  for (; IsDigit(*s); s++) value = value * 10 + (uint32_t)(*s - '0');
  return value;
}

// ---------------------------------------------------------------------------
// Wide strings
// ---------------------------------------------------------------------------

const wchar16 kEmptyWide[1] = {0};

int WStrLen(const wchar16* s) {
  const wchar16* p = s;
  while (*p) p++;
  return (int)(p - s);
}

wchar16* WStrCopy(wchar16* dst, const wchar16* src) {
  while ((*dst = *src++) != 0) dst++;
  return dst;
}

// Unlike the narrow form, the first unit is copied even when n is below 1.
wchar16* WStrCopyN(wchar16* dst, const wchar16* src, int n) {
  // The do-while copies dst[0] before n is tested, so n of 0 still writes one unit.
  int i = 0;
  do {
    if ((dst[i] = src[i]) == 0) break;
  } while (++i < n);
  return dst;
}

wchar16* WStrAppend(wchar16* dst, const wchar16* src) {
  WStrCopy(dst + WStrLen(dst), src);
  return dst;
}

const wchar16* WStrChr(const wchar16* s, int ch) {
  wchar16 c = (wchar16)ch;
  for (; *s; s++)
    if (*s == c) return s;
  return nullptr;
}

const wchar16* WStrRChr(const wchar16* s, int ch) {
  wchar16 c = (wchar16)ch;
  const wchar16* found = nullptr;
  for (; *s; s++)
    if (*s == c) found = s;
  return found;
}

const wchar16* WStrPBrk(const wchar16* s, const wchar16* set) {
  for (; *s; s++)
    if (WStrChr(set, *s)) return s;
  return nullptr;
}

uint32_t ParseUIntW(const wchar16* s) {
  uint32_t value = 0;
  // The digit test is written inline on the 16-bit unit instead of IsDigit, with the same range.
  for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + (uint32_t)(*s - '0');
  return value;
}
