// Building an archive from files and folders: the work of `vak create` and
// `vak sfx` once their options are read. The inputs are walked first (what
// cannot be stored is skipped with a warning, names that would collide are
// refused), then the archive is streamed to its file(s) entry by entry:
// the comment, folders, files packed by the EntryPacker. The output appears
// under its name only when it is complete.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/vak/archive_options.h"

struct BuildRequest {
  ArchiveOptions options;
  std::vector<std::string> inputs;
  std::string output;            // the archive (first volume name for a set)
  std::vector<uint8_t> prefix;   // in front of the archive: module image, catalog
  bool executable = false;       // the output is a program
  // The offset of the module's checksum field in `prefix` (0: none): the
  // checksum of the whole first volume is written there once the archive
  // is complete, before it is read back and takes its name.
  size_t checksumField = 0;
  // The comment as stored (the script with its Title line), when given,
  // and whether those bytes are UTF-16 (comment_text.h).
  bool hasComment = false;
  std::vector<uint8_t> comment;
  bool unicodeComment = false;
};

// Returns the exit code; prints warnings, errors and the summary line.
int BuildArchive(const BuildRequest& request);

// Asks on the terminal (stdin and stderr); without one the answer is no.
bool AskYes(const std::string& question);
