// File helpers shared by the benchmarks: whole-file reads and writes, sizes,
// and a walk that gathers file contents from a folder tree in sorted order,
// so that the same machine always gives the same corpus.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline bool ReadFile(const std::string& path, Bytes& out, size_t limit = SIZE_MAX) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (out.size() > limit) out.resize(limit);
  return true;
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)data.data(), (std::streamsize)data.size());
}

inline long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// Appends the regular files below `dir` whose names `accept` takes, until
// `out` holds `limit` bytes, and cuts it there. Links are not followed.
inline void Gather(const std::string& dir, const std::function<bool(const std::string&)>& accept,
                   Bytes& out, size_t limit) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (out.size() >= limit) break;
    if (n == "." || n == "..") continue;
    std::string path = dir + "/" + n;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Gather(path, accept, out, limit);
    } else if (S_ISREG(st.st_mode) && accept(n)) {
      Bytes b;
      if (ReadFile(path, b)) out.insert(out.end(), b.begin(), b.end());
    }
  }
  if (out.size() > limit) out.resize(limit);
}

inline bool HasSuffix(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}
