// Finding the installed or built self-extractor module. See module_path.h.
// The places are relative to vak's own file, so an installed tree works
// wherever it was unpacked (a package extracted into a scratch root too).
#include "tools/vak/module_path.h"

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

static fs::path OwnFolder() {
#ifdef _WIN32
  wchar_t buffer[4096];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
  if (n == 0 || n >= 4096) return {};
  return fs::path(buffer).parent_path();
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
#endif
}

std::string DefaultModule(const std::string& arch, std::string* tried) {
  const char* env = getenv("VAK_MODULE");
  if (env && *env) {
    if (tried) *tried = std::string(env) + " (VAK_MODULE)";
    return env;
  }
  fs::path own = OwnFolder();
  if (own.empty()) return {};
  std::vector<fs::path> places = {
      own / ".." / "share" / "quovexsfx" / arch / "quovexsfx.exe",
      own / ".." / (arch == "i686" ? "mingw32" : "mingw64") / "quovexsfx.exe",
      own / "quovexsfx.exe",
  };
  std::string list;
  for (const fs::path& p : places) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    list += (list.empty() ? "" : ", ") + p.lexically_normal().string();
  }
  if (tried) *tried = list;
  return {};
}
