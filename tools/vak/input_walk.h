// The inputs of `vak create` and `vak sfx`: the files and folders named on
// the command line, walked into the list of entries to store, in order.
//
//   FOLDER     the folder itself and everything below it
//   FOLDER/    what the folder holds (its name is not stored)
//   FILE       the file
//
// Stored names are relative, with '\' between folders: a leading '/', a
// drive and leading "../" parts are dropped. Folders are walked in name
// order, so the same tree gives the same archive.
//
// What cannot be stored is skipped with a warning that says why, and the
// walk goes on: a dangling symbolic link, a link loop, a file or folder
// that cannot be read, a device or pipe. A symbolic link is stored as what
// it points to (the format has no link entry). Names the archive cannot
// hold apart are errors: two inputs stored under one name, and names that
// differ only in case, which collide on Windows (unless allowed). A name
// Windows cannot hold as it is (windows_names.h) is stored with a warning,
// or refused with --strict.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct InputEntry {
  std::string path;          // on disk, for opening
  std::u16string storedWide; // stored name, '\' separated
  std::string storedNarrow;  // the same in the OEM code page ('?' where it has no character)
  std::string display;       // UTF-8, for messages
  bool folder = false;
  int64_t size = 0;
  int64_t mtime = 0;         // UTC file time (100 ns since 1601)
  uint32_t attrib = 0;       // read-only, hidden, system, folder, archive
};

struct WalkSettings {
  std::vector<std::string> excludes;  // masks, as typed
  bool allowCaseClash = false;
  bool strictNames = false;           // a name Windows cannot hold is an error
};

struct WalkCounts {
  int skipped = 0;       // inputs that cannot be stored
  int windowsNames = 0;  // names stored that Windows cannot hold as they are
};

// Walks the inputs into *entries. Skipped inputs and names Windows cannot
// hold are reported (Warn) and counted. False (reported) when the names
// cannot be stored. After Ctrl-C (Interrupted()) the walk ends early,
// with a part of the entries, unchecked.
bool WalkInputs(const std::vector<std::string>& inputs, const WalkSettings& settings,
                std::vector<InputEntry>* entries, WalkCounts* counts);

// Modification time and attributes of a path, following links; false with
// errno set when it cannot be read. SOURCE_DATE_EPOCH caps the time.
bool StatInput(const std::string& path, int64_t* mtime, uint32_t* attrib, int64_t* size, bool* folder);
