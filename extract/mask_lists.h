// The mask lists of an extraction run: which entries are selected, and the
// list of archives the run walks.
//
// The run's options carry the file masks (in this program the single mask
// "*"), the exclusion and inclusion masks (empty here) and the archive
// names. Selection works on the converted (ANSI) entry name.
#pragma once
#include <stdint.h>

struct ExtractOptions;
struct FileEntry;

// True when an exclusion mask matches the name, or when there are
// inclusion masks and none of them matches it.
bool IsExcluded(ExtractOptions* options, const char* name);
// 1-based number of the first file mask that selects the entry, 0 when
// none does (or the name is too long, or excluded). *exact tells whether
// that mask equals the name.
int32_t MatchFileMasks(ExtractOptions* options, const FileEntry* entry, bool* exact);

void AddArchiveName(ExtractOptions* options, const char* path);
// The next archive name into buffer (kPathSize bytes); false at the end.
bool NextArchiveName(ExtractOptions* options, char* buffer);
