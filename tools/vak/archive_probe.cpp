// ArchiveProbe. See archive_probe.h. The marker is looked for as the
// installer looks for it: at offset 0, or in the first half megabyte after
// an executable image.
#include "tools/vak/archive_probe.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "archive/block_headers.h"
#include "archive/volumes.h"
#include "io/error_reporter.h"
#include "tools/vak/console.h"

namespace {

int64_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return (int64_t)ftello(f);
}

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

bool Exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

// The folder-and-stem part of a name and its extension (with the dot);
// the extension is empty when the name part has no dot.
void SplitExtension(const std::string& path, std::string* stem, std::string* ext) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  *stem = path.substr(0, dot);
  *ext = path.substr(dot);
}

// The first of the names that exists, else the last one.
std::string Existing(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (Exists(name)) return name;
  return names.back();
}

}  // namespace

bool ArchiveProbe::LaterVolume() const { return (flags & MainVolume) && !(flags & MainFirstVolume); }

// New numbering counts in the last run of digits before the extension
// (set.part3.vak: part1); the old one in the extension (set.v01: set.vak,
// or set.exe for an installer).
std::string FirstVolumeName(const std::string& path, bool newNumbering) {
  std::string stem, ext;
  SplitExtension(path, &stem, &ext);
  if (!newNumbering) return Existing({stem + ".exe", stem + ".vak"});
  size_t end = stem.find_last_of("0123456789");
  size_t slash = stem.find_last_of("/\\");
  if (end == std::string::npos || (slash != std::string::npos && end < slash)) return "";
  size_t begin = stem.find_last_not_of("0123456789", end) + 1;
  std::string first = stem.substr(0, begin) + std::string(end - begin, '0') + "1" + stem.substr(end + 1);
  return Existing({first + ".exe", first + ext});
}

ArchiveProbe ProbeArchive(const std::string& path) {
  ArchiveProbe probe;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    int error = errno;
    std::string why = strerror(error);
    std::string stem, ext;
    SplitExtension(path, &stem, &ext);
    std::string first = stem + ".part1" + ext;
    if (error == ENOENT && Exists(first)) why += " (the set begins with " + first + ")";
    Error("Cannot open %s: %s", path.c_str(), why.c_str());
    probe.code = ExitOpen;
    return probe;
  }
  std::vector<uint8_t> window(kSfxSearchWindow + kMarkerSize + 64);
  size_t n = fread(window.data(), 1, window.size(), f);
  int64_t size = FileSize(f);
  fclose(f);
  size_t at = SIZE_MAX;
  for (size_t i = 0; i + kMarkerSize <= n && i < kSfxSearchWindow; i++) {
    if ((i == 0 || i >= kMarkerSize) && memcmp(window.data() + i, kArchiveMarker, kMarkerSize) == 0) {
      at = i;
      break;
    }
  }
  // The main header: prefix, Extra1, Extra2 and an optional version byte.
  const uint8_t* h = at == SIZE_MAX ? nullptr : window.data() + at + kMarkerSize;
  if (!h || h + kMainHeaderSize > window.data() + n || h[2] != BlockMain) {
    Error("%s is not an archive (or is damaged beyond its start)", path.c_str());
    probe.code = ExitFatal;
    return probe;
  }
  probe.sfxOffset = (uint32_t)at;
  probe.flags = Get16(h + 3);
  size_t hdrSize = Get16(h + 5);
  size_t checked = (probe.flags & MainHasComment) ? kMainHeaderSize : hdrSize;
  if (hdrSize < kMainHeaderSize || h + checked > window.data() + n ||
      HeaderCheck(h, (int32_t)checked) != Get16(h)) {
    Error("%s: the archive header is corrupt", path.c_str());
    probe.code = ExitCrc;
    return probe;
  }
  probe.volumes.push_back(path);
  probe.totalSize = size;
  if (!(probe.flags & MainVolume)) return probe;
  // The later volumes that exist, named by the archive's numbering.
  char name[kPathSize];
  snprintf(name, sizeof(name), "%s", path.c_str());
  for (int i = 0; i < 100000; i++) {
    StepVolumeName(name, !(probe.flags & MainNewNaming));
    FILE* v = fopen(name, "rb");
    if (!v) break;
    probe.totalSize += FileSize(v);
    fclose(v);
    probe.volumes.push_back(name);
  }
  return probe;
}
