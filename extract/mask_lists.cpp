// Mask lists: see mask_lists.h. Both the name and each exclusion or
// inclusion mask are reduced to their relative form before comparing, so a
// mask written with a drive or leading separators still applies.
#include "extract/mask_lists.h"

#include "archive/block_headers.h"
#include "extract/extract_options.h"
#include "extract/masks.h"
#include "support/path_names.h"
#include "support/strings.h"

static bool AnyMaskMatches(NameList* list, const char* name) {
  list->RestartRead();
  const char* mask;
  while (list->ReadNext(&mask)) {
    if (MaskMatchesName(MakeRelativePath(mask, nullptr), name)) return true;
  }
  return false;
}

bool IsExcluded(ExtractOptions* options, const char* name) {
  const char* relative = MakeRelativePath(name, nullptr);
  if (AnyMaskMatches(&options->exclusionMasks, relative)) return true;
  if (options->inclusionMasks.count == 0) return false;
  return !AnyMaskMatches(&options->inclusionMasks, relative);
}

int32_t MatchFileMasks(ExtractOptions* options, const FileEntry* entry, bool* exact) {
  *exact = false;
  if (StrLen(entry->entryName) >= kPathSize - 1 || WStrLen(entry->entryNameW) >= kPathSize - 1)
    return 0;
  if (IsExcluded(options, entry->entryName)) return 0;
  options->fileMasks.RestartRead();
  const char* mask;
  for (int32_t number = 1; options->fileMasks.ReadNext(&mask); number++) {
    if (MaskMatchesName(mask, entry->entryName)) {
      *exact = StrCmpI(mask, entry->entryName) == 0;
      return number;
    }
  }
  return 0;
}

void AddArchiveName(ExtractOptions* options, const char* path) {
  options->archiveNames.Append(path);
}

bool NextArchiveName(ExtractOptions* options, char* buffer) {
  return options->archiveNames.ReadNext(buffer, nullptr, kPathSize);
}
