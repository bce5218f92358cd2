// A first look at an archive before a command reads it: is the file there,
// is it an archive at all, is its main header sound, and which volume files
// make up the set. The extraction run and the listing trust the main
// header's flags (solid, encrypted headers, volumes); a header whose check
// value is wrong is therefore refused here with the CRC code instead of
// being followed into a password question or a wrong decoding.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct ArchiveProbe {
  int code = 0;             // 0, or the exit code of the failure (already reported)
  uint32_t sfxOffset = 0;   // bytes in front of the marker (a module image)
  uint16_t flags = 0;       // the main header's flags
  std::vector<std::string> volumes;  // the files of the set that exist, in order
  int64_t totalSize = 0;    // their sizes added up
  // A volume of a set other than its first (whose main header carries the
  // first-volume flag; vak always writes it).
  bool LaterVolume() const;
};

// Reports a failure (one line) and sets probe.code to 6 (cannot open),
// 2 (not an archive) or 3 (corrupt main header). A file that is missing
// while the first volume of a set under its name exists (an installer
// split by vak sfx -v is NAME.part1.exe) says so.
ArchiveProbe ProbeArchive(const std::string& path);

// The name of the first volume of the set `path` belongs to, as it exists
// on disk (.exe before the volume's own extension); empty when the name
// does not tell.
std::string FirstVolumeName(const std::string& path, bool newNumbering);
