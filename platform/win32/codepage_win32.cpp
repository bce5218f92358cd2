// Code-page services of Windows: the system's own conversions, lead bytes
// and locale comparison. wchar16 and WCHAR have the same representation,
// so wide buffers are only cast here.
#include "support/system.h"
#include <windows.h>

void PlatformOemToAnsi(const char* src, char* dst, uint32_t length) {
  OemToCharBuffA(src, dst, (DWORD)length);
}

void PlatformAnsiToOem(const char* src, char* dst, uint32_t length) {
  CharToOemBuffA(src, dst, (DWORD)length);
}

// CharUpperA converts a single character when the high word of its
// argument is zero and returns the result in the low word.
char PlatformUpperAnsiChar(char ch) {
  return (char)(uint8_t)(uintptr_t)CharUpperA((LPSTR)(uintptr_t)(uint8_t)ch);
}

int PlatformAnsiToWide(const char* src, int srcLength, wchar16* dst, int dstUnits) {
  return MultiByteToWideChar(CP_ACP, 0, src, srcLength, (LPWSTR)dst, dstUnits);
}

int PlatformWideToAnsi(const wchar16* src, int srcLength, char* dst, int dstBytes) {
  return WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)src, srcLength, dst, dstBytes, nullptr, nullptr);
}

int PlatformAnsiMaxCharSize() {
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) ? (int)info.MaxCharSize : 1;
}

bool PlatformIsLeadByte(uint8_t b) { return IsDBCSLeadByte(b) != 0; }

int PlatformCompareTextI(const char* a, int lengthA, const char* b, int lengthB) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lengthA, b, lengthB);
}
