// The shared options of create and sfx. See archive_options.h.
#include "tools/vak/archive_options.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "tools/pack/filter_encoder.h"

// Matches `option` as a prefix, so "-p" with "-pSECRET" gives "SECRET", and "-p" alone takes the
// next word and moves *i. Once the prefix matches it returns true even with no value left; *error
// is then set and the value is empty, so each caller must check *error or reject an empty value.
bool OptionArgs::Short(const char* option, std::string* value) const {
  size_t n = strlen(option);
  if (arg().compare(0, n, option) != 0) return false;
  if (arg().size() > n) {
    *value = arg().substr(n);
  } else if (*i + 1 < args.size()) {
    *value = args[++*i];
  } else {
    *error = std::string(option) + " needs a value";
    // Cleared so that a caller that reads only the value sees nothing rather than a stale one.
    value->clear();
  }
  return true;
}

// Unlike Short, the name must be followed by '=' or end the word, so "--ppm-orderX" or
// "--commentary" is not taken by this option.
bool OptionArgs::Long(const char* option, std::string* value) const {
  size_t n = strlen(option);
  if (arg().compare(0, n, option) != 0) return false;
  if (arg().size() > n && arg()[n] == '=') {
    *value = arg().substr(n + 1);
    return true;
  }
  // The word is longer than the name but not "NAME=": another option, e.g. "--comment-text"
  // against "--comment".
  if (arg().size() != n) return false;
  if (*i + 1 < args.size()) {
    *value = args[++*i];
  } else {
    *error = std::string(option) + " needs a value";
    value->clear();
  }
  return true;
}

namespace {

// A size with an optional unit: k (1024), m, g; 0 when it is none.
uint64_t ParseSize(const std::string& text) {
  char* end = nullptr;
  unsigned long long n = strtoull(text.c_str(), &end, 10);
  // The first-character check is needed because strtoull skips spaces and accepts a sign, so " 5"
  // or "-5" would otherwise parse.
  if (text.empty() || !isdigit((unsigned char)text[0]) || end == text.c_str()) return 0;
  // Whatever follows the digits is the unit, case-folded: "100K" gives 100 * 1024 = 102400. "1.5m"
  // leaves ".5m", which is no unit, so the result is 0.
  std::string unit = end;
  for (char& c : unit) c = (char)tolower((unsigned char)c);
  if (unit == "k") n *= 1024;
  else if (unit == "m") n *= 1024 * 1024;
  else if (unit == "g") n *= 1024ull * 1024 * 1024;
  else if (!unit.empty() && unit != "b") return 0;
  return n;
}

// Sets the message and returns -1, the row outcome for a bad value.
int Bad(const OptionArgs& a, const std::string& why) {
  *a.error = why;
  return -1;
}

// A value-taking option's outcome: taken, or the missing-value error.
int Taken(const OptionArgs& a) { return a.error->empty() ? 1 : -1; }

using Row = OptionRow<ArchiveOptions>;

// TakeOption stops at the first row that returns non-zero, and Short matches prefixes, so order
// matters. The -m row steps aside for "-mc", and the -zu row comes before -z so "-zu" is not read
// as -z with the value "u".
const Row kRows[] = {
    {[](const OptionArgs& a, ArchiveOptions* o) {
       // -mN or -m N; -mc is the coder's option.
       std::string v;
       // Without the "-mc" test, Short("-m") would take "-mclz" as -m with the value "clz".
       if (a.arg().compare(0, 3, "-mc") == 0 || !a.Short("-m", &v)) return 0;
       if (!a.error->empty()) return -1;
       if (v.size() != 1 || v[0] < '0' || v[0] > '5') return Bad(a, "-m takes 0 (store) to 5 (best), not \"" + v + "\"");
       // Stored as the character '0'..'5', not a number; IsSolid compares with '0', and the packer
       // code subtracts '0'.
       o->pack.method = (uint8_t)v[0];
       return 1;
     },
     "-m0 .. -m5", "method: 0 stores; 1-5 compress (1 fastest .. 5 best;\nthe default is -m3); -m N also"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       // A missing value leaves v empty, so it reaches Bad, whose message replaces the
       // missing-value one.
       if (!a.Short("-mc", &v)) return 0;
       if (v == "lz") o->pack.coder = vakpack::PackSettings::Lz;
       else if (v == "ppm") o->pack.coder = vakpack::PackSettings::Ppm;
       else if (v == "auto") o->pack.coder = vakpack::PackSettings::Auto;
       else return Bad(a, "-mc takes lz, ppm or auto");
       // Naming a coder asks for compression. "-m0 -mc lz" ends with method '3', but "-mc lz -m0"
       // keeps '0', because the later -m row overwrites it.
       if (o->pack.method == '0') o->pack.method = '3';
       return 1;
     },
     "-mc CODER",
     "coder of compressed entries: lz (the default), ppm\n(the text model), auto (whichever packs stretches\nof the data smaller, PPM with the order and memory\nthat suit it; one choice per solid archive)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Long("--ppm-order", &v)) return 0;
       // atoi reads only the leading digits ("8x" is 8), and a missing value reads as 0.
       int order = atoi(v.c_str());
       if (!PpmOrderValid(order)) return Bad(a, "--ppm-order takes 2..16 or 19, 22, ..., 64");
       o->pack.ppm.order = order;
       // The Given flags tell an explicit value apart from the default one.
       o->pack.ppmOrderGiven = true;
       return 1;
     },
     "--ppm-order=N", "PPM model order, 2..16 or 19, 22, ..., 64 (default 6;\nwith -mc auto chosen for the data)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Long("--ppm-mem", &v)) return 0;
       int mib = atoi(v.c_str());
       // A missing value reads as 0 and fails this range check, so the range message replaces the
       // missing-value one.
       if (mib < 1 || mib > 256) return Bad(a, "--ppm-mem takes 1..256 (MiB)");
       o->pack.ppm.memoryMiB = (uint32_t)mib;
       o->pack.ppmMemoryGiven = true;
       return 1;
     },
     "--ppm-mem=MIB", "PPM model memory in MiB, 1..256 (default 16; with\n-mc auto chosen for the data)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Short("-f", &v)) return 0;
       // The check is needed here because ParseFilterOption would otherwise be handed the empty
       // value.
       if (!a.error->empty()) return -1;
       if (!ParseFilterOption(v, &o->pack.filterPlan, &o->pack.filterAuto))
         return Bad(a, "-f takes auto, none, x86 or delta:N (N from 1 to 255)");
       return 1;
     },
     "-f FILTER",
     "data filter of LZ-compressed entries, applied per\nblock where it pays: auto (x86 for machine code,\nthe default), none, x86, delta:N (N-byte records)"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<int>("--solid", &o->solid, 1); },
     "--solid", "one stream for all compressed entries (the default\nunless -m0): better ratio, no entry alone"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<int>("--no-solid", &o->solid, 0); },
     "--no-solid", "compress every entry on its own"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Short("-hp", &v)) return 0;
       // A missing value also lands here, since Short cleared v; this message replaces the
       // missing-value one.
       if (v.empty()) return Bad(a, "-hp needs a password");
       o->password = v;
       o->encryptHeaders = true;
       return 1;
     },
     "-hp PASSWORD", "encrypt the entries and all headers after the main\nheader (names are hidden too)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Short("-p", &v)) return 0;
       if (v.empty()) return Bad(a, "-p needs a password");
       // encryptHeaders is left as it is, so "-hp A -p B" still hides the headers but uses the
       // password B.
       o->password = v;
       return 1;
     },
     "-p PASSWORD", "encrypt the entries' data (AES-128, random salt)"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--crypt29", &o->crypt29, true); },
     "--crypt29", "encrypt with the key derivation of unpack version 29\n(the default is that of version 36)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       // -v SIZE and -vSIZE split into volumes; a -v without a size after it
       // is the verbose switch (taken by the console).
       const std::string& s = a.arg();
       std::string v;
       // "--volumes" goes only through Long; a missing value there leaves v empty, and the size
       // check below reports it.
       if (s == "--volumes" || s.rfind("--volumes=", 0) == 0) {
         if (!a.Long("--volumes", &v)) return 0;
       } else if (s.size() > 2 && s.compare(0, 2, "-v") == 0) {
         v = s.substr(2);
       } else if (s == "-v" && *a.i + 1 < a.args.size() && ParseSize(a.args[*a.i + 1]) != 0) {
         v = a.args[++*a.i];
       } else {
         return 0;
       }
       // A size of 0 means an unreadable size: "-vx" gives v "x", ParseSize gives 0, and the row
       // reports the error.
       o->volumeSize = ParseSize(v);
       if (o->volumeSize == 0) return Bad(a, "-v needs a size, e.g. 100k");
       return 1;
     },
     "-v SIZE, --volumes=SIZE",
     "volumes of at most SIZE bytes (suffix k, m or g):\nNAME.part1.vak, NAME.part2.vak, ... (.exe for the\nfirst of a self-extractor); entries may span volumes"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--old-numbering", &o->oldNumbering, true); },
     "--old-numbering", "volume names NAME.vak, NAME.v00, NAME.v01, ..."},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       const std::string& s = a.arg();
       if (s != "-zu" && s.rfind("-zu=", 0) != 0) return 0;
       o->unicodeComment = true;
       // "-zu=notes.txt" gives the file "notes.txt"; a bare "-zu" only sets the UTF-16 flag.
       if (s.size() > 4) {
         o->commentFile = s.substr(4);
         o->hasComment = true;
       }
       return 1;
     },
     "-zu[=FILE]",
     "store the comment as UTF-16 even when it is ASCII\n(FILE must be UTF-8; text beyond ASCII is stored\nas UTF-16 without -zu too)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Long("--comment-text", &v)) return 0;
       o->commentText = v;
       o->hasComment = true;
       // Returns -1 when Long left the missing-value error set.
       return Taken(a);
     },
     "--comment-text=TEXT",
     "store TEXT as the archive comment (in an installer:\nits script, checked first)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       // Long is tried first; "-zu" was already taken by an earlier row, but "-zufoo" reaches this
       // row and names the file "ufoo".
       if (!a.Long("--comment", &v) && !a.Short("-z", &v)) return 0;
       o->commentFile = v;
       o->hasComment = true;
       return Taken(a);
     },
     "-z FILE, --comment=FILE",
     "store FILE (- for standard input; UTF-8, or UTF-16\nwith a byte order mark) as the archive comment; in\nan installer (sfx, create --sfx) it is the script,\nchecked first; compressed unless -m0"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Long("--names", &v)) return 0;
       // Exact, case-sensitive words.
       if (v == "auto") o->names = ArchiveOptions::NamesAuto;
       else if (v == "narrow") o->names = ArchiveOptions::NamesNarrow;
       else if (v == "utf8") o->names = ArchiveOptions::NamesUtf8;
       else if (v == "encoded") o->names = ArchiveOptions::NamesEncoded;
       else return Bad(a, "--names takes auto, narrow, utf8 or encoded");
       return 1;
     },
     "--names=MODE",
     "Unicode names: auto (encoded form for non-ASCII\nnames, the default), narrow, utf8, encoded"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--dos-times", &o->extTimes, false); },
     "--dos-times", "only MS-DOS times (2-second steps), no extended times"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--large-sizes", &o->largeSizes, true); },
     "--large-sizes", "always write 64-bit size fields"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       std::string v;
       if (!a.Short("-x", &v)) return 0;
       if (v.empty()) return Bad(a, "-x needs a mask");
       // Repeatable: each mask is appended in command-line order.
       o->excludes.push_back(v);
       return 1;
     },
     "-x MASK",
     "leave out files and folders that match MASK\n(repeatable; *.o and build match in every folder,\n/build only at the top, docs/*.tmp in that folder)"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--strict", &o->strict, true); },
     "--strict",
     "an input that cannot be read stops the build (exit 6)\ninstead of being skipped with a warning, and a name\nWindows cannot hold (exit 2) instead of being\nstored with one"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--allow-case-clash", &o->allowCaseClash, true); },
     "--allow-case-clash", "store names that differ only in case (on Windows the\nlater one replaces the earlier)"},
    {[](const OptionArgs& a, ArchiveOptions* o) {
       // At most one of the two words can match the argument, so the sum is 0 or 1.
       return a.Set("-y", &o->replace, true) + a.Set("--yes", &o->replace, true);
     },
     "-y, --yes", "replace an existing output without asking"},
    {[](const OptionArgs& a, ArchiveOptions* o) { return a.Set<bool>("--no-verify", &o->verify, false); },
     "--no-verify", "keep the output without reading it back (by default\nevery entry is decoded and its CRC checked first)"},
};

}  // namespace

int TakeArchiveOption(const std::vector<std::string>& args, size_t* i, ArchiveOptions* options,
                      std::string* error) {
  // When taken, *i may have moved past the value the option used.
  return TakeOption(kRows, args, i, options, error);
}

std::string ArchiveOptionsHelp() { return OptionHelp(kRows); }

bool CheckArchiveOptions(const ArchiveOptions& o, std::string* error) {
  // Only the first failing check sets the message. The result is whether *error is empty, so
  // *error must be empty on entry; ParseArchiveCommand calls this only after every option was
  // taken without an error. The limit counts bytes, not characters.
  if (o.password.size() > 127) *error = "the password is longer than 127 bytes";
  else if (o.oldNumbering && o.volumeSize == 0) *error = "--old-numbering needs -v SIZE";
  return error->empty();
}
