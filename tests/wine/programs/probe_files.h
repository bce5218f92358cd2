// Small file helpers shared by the Wine probe programs: the module image to
// build an installer on, UTF-16 bytes for service data, and the contents of
// a small extracted file read back through the Windows API.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadModuleImage(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

inline std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back((uint8_t)c);
    out.push_back((uint8_t)(c >> 8));
  }
  return out;
}

// Up to 256 bytes of the file, or "<missing>" when it cannot be opened.
inline std::string ReadSmallFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD n = 0;
  ReadFile(h, buffer, sizeof(buffer), &n, nullptr);
  CloseHandle(h);
  return std::string(buffer, n);
}
