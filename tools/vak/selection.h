// Which entries a reading command (x, t, list) works on: the names given
// after the archive (and destination), -i MASK to include and -x MASK to
// exclude, each repeatable. Matching follows the installer's own rules
// (extract/masks.h): case-insensitive, '*' and '?', a name that is a folder
// selects everything in it. Masks may be typed with '/' or '\'.
//
// One rule is vak's own: a mask without a folder part matches the name in
// every folder, with wildcards or without (the installer matches "*.txt"
// in every folder but "readme.txt" only at the top); a leading '/' (or
// "./") anchors it at the top. A NAME is a path from the top. create and
// sfx leave out their -x masks by the same rule.
#pragma once
#include <string>
#include <vector>

struct ExtractOptions;
struct FileEntry;

struct Selection {
  std::vector<std::string> names;    // file masks (default: every entry)
  std::vector<std::string> include;  // -i: only entries matching one of these
  std::vector<std::string> exclude;  // -x: never entries matching one of these
  bool Any() const { return !names.empty() || !include.empty() || !exclude.empty(); }
};

// -i MASK / -x MASK (also -iMASK, -xMASK) at args[*i]; moves *i past the
// value. False when args[*i] is neither; *error is set when the value is
// missing.
bool TakeSelectionOption(const std::vector<std::string>& args, size_t* i, Selection* selection,
                         std::string* error);

// A mask as the run compares it: '\' separators, ANSI text.
std::string ArchiveMask(const std::string& typed);
// The masks the run compares for one typed -i/-x mask: the mask without
// its anchor, and for an unanchored mask without a folder part the same
// below any folder ("*\MASK").
std::vector<std::string> SelectionMasks(const std::string& typed);

// Makes `selection` the one ApplySelection and EntrySelected use.
void UseSelection(const Selection& selection);
// RunExtraction's `select`: puts the selection's masks into the run.
void ApplySelection(ExtractOptions* options);
// True when the entry (as read from its header) is selected.
bool EntrySelected(const FileEntry& entry);
