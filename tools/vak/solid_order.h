// The order of a solid archive: what is alike sits together, within the
// decoder's 4 MiB window.
//
// A solid stream finds a match only in the last 4 MiB it coded, so the
// order of its files decides what it can find. Folders come first, in the
// order given (they hold no data); then the files grouped by kind: by
// extension, then by name, then by path, case-insensitively, so that a
// tree's many README files, its .dll files and its .html pages each sit
// together. Files with identical contents follow the first of them
// directly: the copies then cost a few bytes each, and the first is kept
// in the stream even when packing does not shrink it (it would otherwise
// be stored, and a stored entry leaves the window).
//
// The order depends only on names and contents, so the same inputs give
// the same archive. A listing shows this order, not the command line's.
#pragma once
#include <stddef.h>

#include <vector>

#include "tools/vak/input_walk.h"

struct SolidOrder {
  std::vector<size_t> order;      // indexes into the entries, in packing order
  std::vector<bool> copyFollows;  // by entry index: an identical file comes next
};

// Files that cannot be read now are ordered by name alone (packing reports
// them).
SolidOrder OrderForSolidStream(const std::vector<InputEntry>& entries);
