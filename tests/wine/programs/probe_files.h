// Helpers shared by the Wine probe programs: an installer started on the
// module image, UTF-16 bytes for service data, and the contents of a small
// extracted file read back through the Windows API.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pack/archive_writer.h"

// Puts the module image, the marker and a plain main header into `w`;
// false when the module cannot be read.
inline bool StartInstaller(vakpack::ArchiveWriter& w, const char* modulePath) {
  std::ifstream in(modulePath, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  if (image.empty()) return false;
  w.Prefix(image);
  w.Marker();
  w.MainHeader(0);
  return true;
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
