// OrderForSolidStream; see solid_order.h.
//
// Identical contents are found without reading every file: only files
// whose size another file shares are read, and each of those once, for
// a SHA-1 of its bytes. A false match could only cost compression (the
// copy would not be found), never correctness.
#include "tools/vak/solid_order.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "crypt/sha1.h"

namespace {

using Digest = std::array<uint32_t, 5>;

bool ContentDigest(const std::string& path, Digest* digest) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  Sha1Hasher hasher;
  HashStart(hasher);
  static uint8_t buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) HashData(hasher, buffer, n, true);
  bool ok = !ferror(f);
  fclose(f);
  HashFinish(hasher, digest->data(), true);
  return ok;
}

std::string Lower(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 'A' && c <= 'Z') c = (char16_t)(c - 'A' + 'a');
    // UTF-16 units as they come: the order only has to be the same each time.
    out += (char)(c >> 8);
    out += (char)c;
  }
  return out;
}

// Extension, name part and path of a stored name, lowered.
struct SortKey {
  std::string extension, name, path;
  bool operator<(const SortKey& o) const {
    if (extension != o.extension) return extension < o.extension;
    if (name != o.name) return name < o.name;
    return path < o.path;
  }
};

SortKey KeyOf(const InputEntry& e) {
  const std::u16string& stored = e.storedWide;
  size_t slash = stored.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? stored : stored.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  std::u16string extension = dot == std::u16string::npos || dot == 0 ? u"" : name.substr(dot + 1);
  return {Lower(extension), Lower(name), Lower(stored)};
}

}  // namespace

SolidOrder OrderForSolidStream(const std::vector<InputEntry>& entries) {
  SolidOrder result;
  result.copyFollows.assign(entries.size(), false);
  std::vector<size_t> files;
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].folder) result.order.push_back(i);
    else files.push_back(i);
  }
  std::vector<SortKey> keys(entries.size());
  for (size_t i : files) keys[i] = KeyOf(entries[i]);
  std::stable_sort(files.begin(), files.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

  // Identical contents: among files of one size, the same digest.
  std::map<int64_t, int> sizes;
  for (size_t i : files)
    if (entries[i].size > 0) sizes[entries[i].size]++;
  std::map<std::pair<int64_t, Digest>, std::vector<size_t>> groups;
  std::vector<const std::vector<size_t>*> groupOf(entries.size(), nullptr);
  for (size_t i : files) {
    Digest digest;
    if (entries[i].size == 0 || sizes[entries[i].size] < 2 || !ContentDigest(entries[i].path, &digest))
      continue;
    std::vector<size_t>& group = groups[{entries[i].size, digest}];
    group.push_back(i);
    groupOf[i] = &group;
  }

  // Each group at the place of its first member (in sorted order).
  std::vector<bool> placed(entries.size(), false);
  for (size_t i : files) {
    if (placed[i]) continue;
    const std::vector<size_t>* group = groupOf[i];
    if (!group || group->size() < 2) {
      result.order.push_back(i);
      placed[i] = true;
      continue;
    }
    for (size_t k = 0; k < group->size(); k++) {
      size_t member = (*group)[k];
      result.order.push_back(member);
      placed[member] = true;
      result.copyFollows[member] = k + 1 < group->size();
    }
  }
  return result;
}
