// Platform layer: the directory search behind FileFinder and LookUp.
//
// One search lists the entries of a folder whose names match the last
// component of a mask ('*' and '?'); a mask without wildcards names exactly
// one path. A search runs either in wide or in narrow form, chosen by the
// caller with the mask it passes: the found name and the short name come
// back in the same form, as the name part only (the caller puts the
// folder in front). Times are raw UTC file times.
//
// Where the file system has no 8.3 aliases the short name is empty, and
// where it has symbolic links a link is reported as itself, never as what
// it points at, so a search never leads out of the folder it looks into.
#pragma once
#include <stdint.h>
#include "platform/files.h"
#include "support/text_types.h"

struct PlatformFoundEntry {
  char name[kPathSize];       // narrow form: the found name part
  wchar16 nameW[kPathSize];   // wide form: the found name part
  char shortName[kPathSize];  // narrow form: the 8.3 alias, or empty
  wchar16 shortNameW[kPathSize];
  uint64_t size;
  uint32_t attributes;        // Windows attribute bits
  PlatformFileTime created, accessed, modified;  // UTC
};

typedef void* PlatformSearch;

// Starts a search with the narrow mask (maskW null) or the wide mask
// (mask null). False when nothing matches; then no search is open.
bool PlatformFindFirst(const char* mask, const wchar16* maskW, PlatformSearch* search,
                       PlatformFoundEntry* out);
// The next match; false at the end (the search stays open until closed).
bool PlatformFindNext(PlatformSearch search, PlatformFoundEntry* out);
void PlatformFindClose(PlatformSearch search);
