// The options `vak create` and `vak sfx` share: what goes into the archive
// and how it is packed, encrypted, split and named. Both commands parse
// them with the same table, so the two cannot drift apart; each command
// adds its own few options (create: the archive name and --sfx; sfx: the
// output, module, script, title and catalog) with a table of the same kind.
//
// A row of a table is one option: how it is written, what it does to the
// options record and its help text. Adding an option is adding a row.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/entry_packer.h"
#include "tools/vak/command.h"
#include "tools/vak/console.h"

struct ArchiveOptions {
  // Packing. Solid is the default for compressed archives.
  vakpack::PackSettings pack;  // method, coder, PPM, filters (solid is set from `solid`)
  int solid = -1;              // -1 default, 0 --no-solid, 1 --solid
  bool IsSolid() const { return solid < 0 ? pack.method != '0' : solid == 1; }
  // Encryption.
  std::string password;         // -p / -hp
  bool encryptHeaders = false;  // -hp
  bool crypt29 = false;         // the derivation of unpack version 29
  // Volumes.
  uint64_t volumeSize = 0;
  bool oldNumbering = false;
  // The comment (the installer's script).
  std::string commentFile, commentText;
  bool hasComment = false;
  bool unicodeComment = false;  // -zu: stored as UTF-16
  // Names, times and sizes of the entries.
  enum Names { NamesAuto, NamesNarrow, NamesUtf8, NamesEncoded } names = NamesAuto;
  bool extTimes = true;
  bool largeSizes = false;
  // The inputs.
  std::vector<std::string> excludes;  // -x MASK
  bool strict = false;                // an input that cannot be read is fatal
  bool allowCaseClash = false;        // names that differ only in case
  bool replace = false;               // -y: existing outputs are replaced
  // The output is read back and every entry checked before it is kept.
  bool verify = true;                 // --no-verify skips it
};

// One option of a table at args[*i]; moves *i past a value it takes.
// Returns 1 when taken, 0 when args[*i] is not this option, -1 on a bad
// value (*error says why).
struct OptionArgs {
  const std::vector<std::string>& args;
  size_t* i;
  std::string* error;
  const std::string& arg() const { return args[*i]; }
  // The exact word.
  bool Is(const char* word) const { return arg() == word; }
  // "-p VALUE" or "-pVALUE" (attached): the value, or a missing-value error.
  bool Short(const char* option, std::string* value) const;
  // "--name=VALUE" or "--name VALUE".
  bool Long(const char* option, std::string* value) const;
  // A switch: the exact word sets *target to value (1), else 0.
  template <typename T>
  int Set(const char* word, T* target, T value) const {
    if (!Is(word)) return 0;
    *target = value;
    return 1;
  }
};

// Checks between options (a password length, --old-numbering without
// volumes); false with *error set.
struct ArchiveOptions;
bool CheckArchiveOptions(const ArchiveOptions& options, std::string* error);

template <typename Record>
struct OptionRow {
  int (*take)(const OptionArgs& a, Record* record);
  const char* usage;  // as shown in the help: "-p PASSWORD"
  const char* help;   // what it does (may hold '\n')
};

// Tries every row of the table on args[*i]. 1 taken, 0 none, -1 error.
template <typename Record, size_t N>
int TakeOption(const OptionRow<Record> (&table)[N], const std::vector<std::string>& args, size_t* i,
               Record* record, std::string* error) {
  OptionArgs a{args, i, error};
  for (const OptionRow<Record>& row : table) {
    int taken = row.take(a, record);
    if (taken != 0) return taken;
  }
  return 0;
}

// The help lines of a table.
template <typename Record, size_t N>
std::string OptionHelp(const OptionRow<Record> (&table)[N]) {
  std::string text;
  for (const OptionRow<Record>& row : table) {
    std::string usage = std::string("  ") + row.usage;
    std::string help = row.help;
    std::string indent(24, ' ');
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += indent.size() + 1)
      help.insert(at + 1, indent);
    if (usage.size() < 24) text += usage + std::string(24 - usage.size(), ' ') + help + "\n";
    else text += usage + "\n" + indent + help + "\n";
  }
  return text;
}

// The shared set.
int TakeArchiveOption(const std::vector<std::string>& args, size_t* i, ArchiveOptions* options,
                      std::string* error);

// A command line of create or sfx: the command's own rows, the shared
// rows, -q and -v; what does not begin with '-' (and everything after
// "--") is positional. False with *error set.
template <typename Record, size_t N>
bool ParseArchiveCommand(const std::vector<std::string>& args, const OptionRow<Record> (&own)[N],
                         Record* record, ArchiveOptions* options, std::vector<std::string>* positional,
                         std::string* error) {
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      positional->push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else {
      int taken = TakeOption(own, args, &i, record, error);
      if (taken == 0) taken = TakeArchiveOption(args, &i, options, error);
      if (taken == 0 && TakeVerbosityOption(a)) taken = 1;
      if (taken == 0) *error = UnknownOptionText(a);
      if (taken <= 0) return false;
    }
  }
  return CheckArchiveOptions(*options, error);
}
std::string ArchiveOptionsHelp();
