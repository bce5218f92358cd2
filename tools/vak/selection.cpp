// Selection. See selection.h. The masks go into an ExtractOptions record
// exactly as the extraction run keeps them, so a listing selects what an
// extraction with the same options would write.
#include "tools/vak/selection.h"

#include <string.h>

#include "archive/block_headers.h"
#include "extract/extract_options.h"
#include "extract/mask_lists.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/strings.h"
#include "tools/vak/console.h"

static Selection g_selection;

bool TakeSelectionOption(const std::vector<std::string>& args, size_t* i, Selection* selection,
                         std::string* error) {
  const std::string& a = args[*i];
  if (a.size() < 2 || a[0] != '-' || (a[1] != 'i' && a[1] != 'x')) return false;
  if (a.size() > 2 && a[2] == '-') return false;  // not a mask option (e.g. -x-)
  std::vector<std::string>* list = a[1] == 'i' ? &selection->include : &selection->exclude;
  if (a.size() > 2) {
    list->push_back(a.substr(2));
  } else if (*i + 1 < args.size()) {
    list->push_back(args[++*i]);
  } else {
    *error = a + " needs a mask";
  }
  return true;
}

std::string ArchiveMask(const std::string& typed) {
  std::string mask = Utf8ToAnsi(typed);
  for (char& c : mask)
    if (c == '/') c = '\\';
  while (mask.size() > 1 && mask.back() == '\\') mask.pop_back();
  return mask;
}

std::vector<std::string> SelectionMasks(const std::string& typed) {
  std::string mask = ArchiveMask(typed);
  bool anchored = false;
  for (;;) {
    if (mask.size() > 1 && mask[0] == '\\') mask.erase(0, 1);
    else if (mask.size() > 2 && mask.compare(0, 2, ".\\") == 0) mask.erase(0, 2);
    else break;
    anchored = true;
  }
  std::vector<std::string> masks = {mask};
  if (!anchored && mask.find('\\') == std::string::npos) masks.push_back("*\\" + mask);
  return masks;
}

void UseSelection(const Selection& selection) { g_selection = selection; }

// Each mask goes in twice: as typed, and followed by "\*", so that a mask
// that matches a folder (*/docs) takes what is inside it too, as a plain
// folder name does by the installer's own rule. NAMEs are paths from the
// top; -i and -x masks match in every folder (SelectionMasks).
static void AddMasks(NameList* list, const std::vector<std::string>& typedMasks, bool names) {
  for (const std::string& typed : typedMasks) {
    std::vector<std::string> masks = names ? std::vector<std::string>{ArchiveMask(typed)} : SelectionMasks(typed);
    for (const std::string& mask : masks) {
      list->Append(mask.c_str());
      if (mask.empty() || mask.back() != '*') list->Append((mask + "\\*").c_str());
    }
  }
}

void ApplySelection(ExtractOptions* options) {
  if (!g_selection.names.empty()) {
    options->fileMasks.Reset();
    AddMasks(&options->fileMasks, g_selection.names, true);
  }
  AddMasks(&options->inclusionMasks, g_selection.include, false);
  AddMasks(&options->exclusionMasks, g_selection.exclude, false);
}

// The entry's name as the extraction run selects it: the stored OEM name in
// ANSI, replaced by the Unicode name where that converts to a valid name,
// then made relative.
bool EntrySelected(const FileEntry& entry) {
  static ExtractOptions* options = nullptr;
  static FileEntry scratch;
  if (!options) {
    options = new ExtractOptions();
    InitExtractOptions(options);
    options->fileMasks.Append("*");
    ApplySelection(options);
  }
  OemTextToAnsi(entry.entryName, scratch.entryName);
  scratch.entryNameW[0] = 0;
  if (entry.flags & EntryUnicodeName) {
    wchar16 relative[kPathSize];
    char converted[kPathSize];
    MakeRelativePath(entry.entryNameW, relative);
    if (WideToAnsi(relative, converted, kPathSize) && IsValidFileName(converted))
      StrCopy(scratch.entryName, converted);
    WStrCopy(scratch.entryNameW, entry.entryNameW);
  }
  MakeRelativePath(scratch.entryName, scratch.entryName);
  bool exact = false;
  return MatchFileMasks(options, &scratch, &exact) != 0;
}
