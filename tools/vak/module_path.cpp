// Finding the installed or built self-extractor module, and reading it.
// See module_path.h. The places are relative to vak's own file, so an
// installed tree works wherever it was unpacked (a package extracted into
// a scratch root too).
#include "tools/vak/module_path.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <vector>

#include "archive/block_headers.h"
#include "tools/pack/resource_module.h"
#include "tools/vak/console.h"
#include "tools/vak/exit_codes.h"

namespace fs = std::filesystem;

// Returns an empty path when the executable's location cannot be found, and DefaultModule then
// finds no module. On Windows a result of 4096 characters or more counts as a failure, since the
// name would be cut short.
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
  // A VAK_MODULE that is set but empty counts as unset. A set value is returned without checking
  // that the file exists; ReadModule reports it when it is opened.
  if (env && *env) {
    if (tried) *tried = std::string(env) + " (VAK_MODULE)";
    return env;
  }
  fs::path own = OwnFolder();
  // Without vak's own folder there is nowhere to look, and *tried is left untouched.
  if (own.empty()) return {};
  std::vector<fs::path> places = {
      own / ".." / "share" / "quovexsfx" / arch / "quovexsfx.exe",
      own / ".." / (arch == "i686" ? "mingw32" : "mingw64") / "quovexsfx.exe",
      own / "quovexsfx.exe",
  };
  std::string list;
  for (const fs::path& p : places) {
    std::error_code ec;
    // The first regular file in `places` order wins. An error from the check counts as absent, so
    // an unreadable place is simply passed over.
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    list += (list.empty() ? "" : ", ") + p.lexically_normal().string();
  }
  if (tried) *tried = list;
  return {};
}

int ReadInputFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>* bytes,
                  const std::function<bool(const std::vector<uint8_t>&)>& begins) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    Error("Cannot open %s: %s", path.c_str(), strerror(errno));
    return ExitOpen;
  }
  bytes->clear();
  // Without `begins`, judged starts true and the check never runs.
  bool judged = !begins;
  int code = 0;
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    size_t n = fread(buffer.data(), 1, buffer.size(), f);
    // bytes never grows past limit, so the subtraction cannot wrap. With limit 100000, a first
    // read of 65536 is kept, and a second read over 34464 bytes fails before anything is appended.
    // A file of exactly `limit` bytes is accepted.
    if (n > limit - bytes->size()) {
      Error("%s is larger than %s can be (%zu bytes)", path.c_str(), what, limit);
      code = ExitFatal;
      break;
    }
    bytes->insert(bytes->end(), buffer.begin(), buffer.begin() + n);
    // The check runs once, as soon as 16 bytes are in or at end of file, so a file shorter than 16
    // bytes is judged on all it has.
    if (!judged && (bytes->size() >= 16 || n == 0)) {
      judged = true;
      if (!begins(*bytes)) {
        code = ExitFatal;
        break;
      }
    }
    if (n == 0) break;
  }
  // ferror is looked at only when nothing failed before, so a size or `begins` failure keeps its
  // own message and code.
  if (!code && ferror(f)) {
    Error("Read error in the file %s: %s", path.c_str(), strerror(errno));
    code = ExitFatal;
  }
  fclose(f);
  return code;
}

int ReadModule(const std::string& path, std::vector<uint8_t>* image) {
  // The archive must begin within the module's search window; a larger
  // file cannot be a module.
  int code = ReadInputFile(path, kSfxSearchWindow, "a module", image);
  if (code) return code;
  std::string error;
  // Past the size limit, the image must also pass CheckModuleImage; its message is reported after
  // the path.
  if (!vakpack::CheckModuleImage(*image, &error)) {
    Error("%s: %s", path.c_str(), error.c_str());
    return ExitFatal;
  }
  return 0;
}
