// vak sfx: makes a self-extracting installer.
//
//   vak sfx [options] -o OUTPUT FILE|FOLDER|FOLDER/...   one command, from files
//   vak sfx [--catalog FILE] MODULE ARCHIVE OUTPUT       join an existing archive
//
// The output is the module's image, then the optional message catalog, then
// the archive: the module looks for the catalog after its image and before
// the archive's marker. The module named is checked first (module_path.h:
// one of ours, without an archive); when it carries a PE checksum, the
// installer gets the checksum of the whole file, module, catalog and
// archive, so that the field agrees with the file as a PE reader (and a
// signing tool) computes it. In the one-command form the archive is built as
// `vak create` builds it (the same options, the same defaults: a solid LZ
// archive) with the script, plus a Title line from --title, as its
// comment. Script and catalog are checked before anything is built.
//
// The options of this command alone are the rows of kSfxRows (the look
// options --icon, --version-info, --logo, --logo-2x and --execution-level
// among them: they change a copy of the module image's resources before
// anything is appended, tools/pack/resource_look.h; both forms take them);
// the archive options come from the shared table (archive_options.h).
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_headers.h"
#include "archive/volumes.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "tools/pack/archive_stream.h"
#include "tools/pack/resource_bytes.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_manifest.h"
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_version.h"
#include "tools/pack/temp_files.h"
#include "tools/vak/archive_build.h"
#include "tools/vak/archive_options.h"
#include "tools/vak/archive_probe.h"
#include "tools/vak/command.h"
#include "tools/vak/comment_text.h"
#include "tools/vak/console.h"
#include "tools/vak/module_path.h"
#include "tools/vak/script_check.h"

namespace fs = std::filesystem;


namespace {

struct SfxArgs {
  std::string output, module, catalog, script, title;
  bool hasTitle = false;
  vakpack::LookOptions look;
  ArchiveOptions options;
};

int Value(const OptionArgs& a, const char* longName, const char* shortName, std::string* out) {
  if (!a.Long(longName, out) && !(shortName && a.Is(shortName) && a.Short(shortName, out))) return 0;
  return a.error->empty() ? 1 : -1;
}

// The numeric file and product versions Explorer compares come from the
// leading numbers of the text (1.2.3.4). A text that goes on after them,
// such as 1.2.x, is kept as text, but its numeric version is only 1.2.0.0:
// said, since it is likely a typo.
void WarnPartialVersion(const std::string& keyValue) {
  size_t eq = keyValue.find('=');
  std::string key = keyValue.substr(0, eq), value = keyValue.substr(eq + 1);
  if (strcasecmp(key.c_str(), "FileVersion") != 0 && strcasecmp(key.c_str(), "ProductVersion") != 0) return;
  size_t at = 0;
  for (int numbers = 1; at < value.size() && isdigit((unsigned char)value[at]); numbers++) {
    while (at < value.size() && isdigit((unsigned char)value[at])) at++;
    if (numbers == 4 || at + 1 >= value.size() || value[at] != '.' || !isdigit((unsigned char)value[at + 1])) break;
    at++;
  }
  if (at == value.size()) return;
  uint16_t parts[4];
  vakpack::ParseVersionNumbers(value, parts);
  Warn("--version-info %s: the numeric version is %u.%u.%u.%u; \"%s\" after \"%s\" shows only in the text",
       keyValue.c_str(), parts[0], parts[1], parts[2], parts[3], value.substr(at).c_str(),
       value.substr(0, at).c_str());
}

const OptionRow<SfxArgs> kSfxRows[] = {
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--output", "-o", &s->output); },
     "-o, --output FILE", "the installer to write"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--module", nullptr, &s->module); },
     "--module FILE",
     "the self-extractor module; i686 (the default) or\nx86_64 pick the installed or built one; the\nVAK_MODULE environment variable names the default;\nit must be a module without an archive, not an\ninstaller"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--script", nullptr, &s->script); },
     "--script FILE",
     "the installer script (the archive comment; - reads\nstandard input), checked first: see docs/script.md\nor man vak"},
    {[](const OptionArgs& a, SfxArgs* s) {
       int taken = Value(a, "--title", nullptr, &s->title);
       if (taken > 0) s->hasTitle = true;
       return taken;
     },
     "--title TEXT", "the window title (the script's Title line)"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--catalog", nullptr, &s->catalog); },
     "--catalog FILE",
     "a message catalog (see vak catalog-template), checked\nand placed between the module and the archive"},
    // The installer's look: written into the module's copy (both forms).
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--icon", nullptr, &s->look.icon); },
     "--icon FILE.ico",
     "the installer's icon: every image of the file (1 to\n256 pixels, PNG-compressed ones included) replaces\nthe module's icon; the start dialog shows it too"},
    {[](const OptionArgs& a, SfxArgs* s) {
       std::string v;
       int taken = Value(a, "--version-info", nullptr, &v);
       if (taken <= 0) return taken;
       if (!vakpack::SetVersionText(&s->look.version, v, a.error)) return -1;
       WarnPartialVersion(v);
       return 1;
     },
     "--version-info KEY=VALUE",
     "a text of the version resource (repeatable): File-\nVersion, ProductVersion, ProductName, CompanyName,\nFileDescription, LegalCopyright, OriginalFilename,\nComments, InternalName, LegalTrademarks,\nPrivateBuild, SpecialBuild; the numeric versions\ncome from FileVersion and ProductVersion (1.2.3.4)"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--logo-2x", nullptr, &s->look.logo2x); },
     "--logo-2x FILE",
     "the logo for 144 DPI and above, 184x604 pixels\n(without it the 92x302 logo is enlarged)"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--logo", nullptr, &s->look.logo); },
     "--logo FILE",
     "the start dialog's logo, .bmp or .png, 92x302\npixels; PNG transparency is blended onto the\ndialog grey, up to 256 colours keep a palette"},
    {[](const OptionArgs& a, SfxArgs* s) {
       int taken = Value(a, "--execution-level", nullptr, &s->look.executionLevel);
       if (taken > 0 && !vakpack::IsExecutionLevel(s->look.executionLevel)) {
         *a.error = "--execution-level needs asInvoker, highestAvailable or requireAdministrator";
         return -1;
       }
       return taken;
     },
     "--execution-level LEVEL",
     "asInvoker, highestAvailable or requireAdministrator:\nthe manifest's requested execution level; by\ndefault there is none and Windows decides (a file\nnamed like an installer asks for elevation)"},
};

// The module finds its archive only when the marker begins within the
// first 512 KiB less the 16 bytes its search leaves at the end of that
// window (archive/archive_reader.cpp).
const size_t kMaxArchiveOffset = kSfxSearchWindow - 16;

// The module's image with the look applied; 0 or the exit code (reported).
int ModuleImage(const std::string& module, const vakpack::LookOptions& look, std::vector<uint8_t>* image);

// The catalog block as the module reads it: beginning with the catalog
// marker (added when the file lacks it) and ended by a zero byte, so that
// the block stops before the archive. 0, or the exit code (reported).
int ReadCatalog(const std::string& path, std::vector<uint8_t>* block) {
  std::vector<uint8_t> text;
  // Module and catalog must fit before the archive in the module's window.
  if (int code = ReadInputFile(path, kMaxArchiveOffset, "a catalog", &text)) return code;
  if (!CheckCatalog(std::string(text.begin(), text.end()), path)) return ExitFatal;
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  if (text.size() < kCatalogMarkerSize || memcmp(text.data(), marker, kCatalogMarkerSize) != 0) {
    block->assign(marker, marker + kCatalogMarkerSize);
    block->push_back('\r');
    block->push_back('\n');
  }
  block->insert(block->end(), text.begin(), text.end());
  if (std::find(block->begin(), block->end(), 0) != block->end())
    Warn("%s holds a zero byte; the catalog ends there", path.c_str());
  if (block->size() > kCatalogMaxSize) Warn("%s is longer than 64 KB; the module reads only its start", path.c_str());
  block->push_back(0);
  return 0;
}

int ModuleImage(const std::string& module, const vakpack::LookOptions& look, std::vector<uint8_t>* image) {
  if (int code = ReadModule(module, image)) return code;
  if (look.Empty()) return 0;
  std::vector<std::string> warnings;
  std::string error;
  bool ok = vakpack::ApplyLookToImage(image, look, &warnings, &error);
  for (const std::string& w : warnings) Warn("%s", w.c_str());
  if (ok) return 0;
  Error("%s", error.c_str());
  return error.compare(0, 12, "Cannot open ") == 0 ? ExitOpen : ExitFatal;
}

// Ctrl-C, seen between the steps (reading the module, editing its look,
// reading the archive, writing): nothing is written.
int Stopped() {
  Error("interrupted; nothing was written");
  return ExitUserBreak;
}

// Module (with its look) and catalog take more room than the module's
// search for the archive covers.
int TooLarge(const SfxArgs& s, size_t bytes) {
  Error("the module%s%s take %zu bytes; the archive must begin within %zu (smaller images, or logos "
        "of at most 256 colours)",
        s.look.Empty() ? "" : " with its icon and logos", s.catalog.empty() ? "" : " and the catalog", bytes,
        kMaxArchiveOffset);
  return ExitFatal;
}

// The name of the volume after `name`, as the module steps it.
std::string NextVolume(const std::string& name, bool newNumbering) {
  char next[kPathSize];
  snprintf(next, sizeof(next), "%s", name.c_str());
  StepVolumeName(next, !newNumbering);
  return next;
}

// The same file, however the two names are written.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  fs::path fullA = fs::absolute(a, ec1), fullB = fs::absolute(b, ec2);
  return ec1 || ec2 ? a == b : fullA.lexically_normal() == fullB.lexically_normal();
}

// What the joining form must know of the archive before it writes; 0 or
// the exit code (reported).
//   volumes  only a first volume can become the installer, and the
//            installer finds the next volume from its own name, so OUTPUT
//            must step to the same name as ARCHIVE (set.part1.exe and
//            set.part1.vak both go on with set.part2.vak; set.exe would
//            look for set.part2.vak's neighbour set.v00)
//   script   the archive's comment becomes the installer's script, so it
//            is checked as the one-command form checks --script; encrypted
//            headers hide it without the password
int CheckJoinedArchive(const std::string& archive, const std::string& output) {
  ArchiveProbe probe = ProbeArchive(archive);
  if (probe.code) return probe.code;
  if (probe.LaterVolume()) {
    Error("%s is not the first volume of its set: join the first one", archive.c_str());
    return ExitFatal;
  }
  bool newNumbering = (probe.flags & MainNewNaming) != 0;
  std::string wanted = NextVolume(archive, newNumbering), found = NextVolume(output, newNumbering);
  if ((probe.flags & MainVolume) && !SamePath(wanted, found)) {
    std::string stem = archive.substr(0, archive.size() - fs::path(archive).extension().string().size());
    Error("%s would look for its next volume as %s, but the set goes on with %s: name it %s.exe",
          output.c_str(), found.c_str(), wanted.c_str(), stem.c_str());
    return ExitFatal;
  }
  if (probe.flags & MainEncryptedHeaders) {
    Note("the script of %s is not checked: its headers are encrypted", archive.c_str());
    return 0;
  }
  ResetErrorReporter();
  ArchiveReader reader;
  if (!reader.OpenForRead(archive.c_str(), nullptr) || !reader.FindArchiveStart(true)) {
    Error("%s: the archive cannot be read", archive.c_str());
    return ExitFatal;
  }
  std::string script;
  bool unicode = false;
  ReadStoredComment(&reader, &script, &unicode);
  return CheckScript(script, archive + "'s comment") ? 0 : ExitFatal;
}

// The joining form: module, catalog and an existing archive into OUTPUT,
// written beside it (noted for a second Ctrl-C, temp_files.h) and renamed
// when complete.
int Join(const SfxArgs& s, const std::string& module, const std::string& archive,
         const std::string& output) {
  std::vector<uint8_t> image, data, catalog;
  int code = s.catalog.empty() ? 0 : ReadCatalog(s.catalog, &catalog);
  if (!code) code = ModuleImage(module, s.look, &image);
  if (Interrupted()) return Stopped();
  if (code) return code;
  if (image.size() + catalog.size() > kMaxArchiveOffset) return TooLarge(s, image.size() + catalog.size());
  code = ReadInputFile(archive, SIZE_MAX, "an archive", &data, [&](const std::vector<uint8_t>& start) {
    if (start.size() >= kMarkerSize && IsMarker(start.data())) return true;
    Error("%s does not begin with an archive marker", archive.c_str());
    return false;
  });
  if (Interrupted()) return Stopped();
  if (code) return code;
  // The module's checksum, when it has one, is the whole installer's.
  if (size_t field = vakpack::ImageChecksumField(image)) {
    vakpack::ChecksumSum sum(field);
    for (const std::vector<uint8_t>* part : {&image, &catalog, &data}) sum.Add(part->data(), part->size());
    vakpack::le::Put32(&image, field, sum.Value());
  }
  code = CheckJoinedArchive(archive, output);
  if (code) return code;
  std::error_code ec;
  if (fs::exists(output, ec) && !s.options.replace && !AskYes(output + " exists; replace it?")) {
    Error("%s exists; -y replaces it", output.c_str());
    return ExitCreate;
  }
  std::string temp = output + ".tmp-join";
  vakpack::TempFileNote* note = vakpack::NoteTempFile(temp);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write((const char*)image.data(), (std::streamsize)image.size());
  out.write((const char*)catalog.data(), (std::streamsize)catalog.size());
  out.write((const char*)data.data(), (std::streamsize)data.size());
  out.close();
  auto discard = [&] {
    fs::remove(temp, ec);
    vakpack::ForgetTempFile(note);
  };
  if (!out) {
    discard();
    Error("Write error in the file %s", output.c_str());
    return ExitWrite;
  }
  if (Interrupted()) {
    discard();
    return Stopped();
  }
#ifndef _WIN32
  chmod(temp.c_str(), 0755);
#endif
  {
    vakpack::HeldSignals held;  // renamed, or still noted: never both
    fs::rename(temp, output, ec);
    if (!ec) vakpack::ForgetTempFile(note);
  }
  if (ec) {
    discard();
    Error("Cannot create %s: %s", output.c_str(), ec.message().c_str());
    return ExitCreate;
  }
  Say("%s: %zu bytes of module, archive at offset %zu", output.c_str(), image.size(),
      image.size() + catalog.size());
  return 0;
}

// The script with the title: a Title line of the script is replaced, else
// one is added at the end.
std::string WithTitle(const std::string& text, const std::string& title) {
  std::string result;
  bool replaced = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    std::string head = line.substr(0, 6);
    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
    if (!replaced && head == "title=") {
      std::string eol = line.back() != '\n' ? "" : line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n";
      result += "Title=" + title + eol;
      replaced = true;
    } else {
      result += line;
    }
    pos = end;
  }
  if (!replaced) {
    if (!result.empty() && result.back() != '\n') result += "\r\n";
    result += "Title=" + title + "\r\n";
  }
  return result;
}

int RunSfx(const std::vector<std::string>& args) {
  SfxArgs s;
  std::vector<std::string> positional;
  std::string error;
  if (!ParseArchiveCommand(args, kSfxRows, &s, &s.options, &positional, &error))
    return UsageError(&kSfx, error);
  if (!s.look.logo2x.empty() && s.look.logo.empty())
    return UsageError(&kSfx, "--logo-2x goes with --logo (the image for 96 DPI)");
  if (s.output.empty()) {
    // The joining form: MODULE ARCHIVE OUTPUT.
    if (!s.script.empty() || s.hasTitle || !s.module.empty() || positional.size() != 3)
      return UsageError(&kSfx, "no output named (-o FILE)");
    for (const std::string& name : positional)
      if (name == "-") return StandardStreamRefused(&kSfx, "the archive");
    return Join(s, positional[0], positional[1], positional[2]);
  }
  if (positional.empty()) return UsageError(&kSfx, "no files to add");
  if (s.output == "-") return StandardStreamRefused(&kSfx, "the archive");
  for (const std::string& input : positional)
    if (input == "-") return StandardStreamRefused(&kSfx, "an input");
  if (!s.script.empty() && s.options.hasComment)
    return UsageError(&kSfx, "the script is given twice (--script and -z/--comment)");

  std::string tried, module = s.module;
  if (module.empty() || module == "i686" || module == "x86_64") {
    std::string arch = module.empty() ? "i686" : module;
    module = DefaultModule(arch, &tried);
    if (module.empty()) {
      Error("no %s module found (looked at %s); name one with --module FILE", arch.c_str(), tried.c_str());
      return ExitOpen;
    }
  }

  // Script and catalog first: nothing is built from a script with errors.
  std::string script = s.options.commentText, scriptName = s.script.empty() ? s.options.commentFile : s.script;
  if (!scriptName.empty())
    if (int code = ReadTextFile(scriptName, &script)) return code;
  if (scriptName.empty()) scriptName = s.options.hasComment ? "--comment-text" : "the script";
  if (s.hasTitle) script = WithTitle(script, s.title);
  if (!CheckCommentEncoding(script, scriptName, s.options.unicodeComment) || !CheckScript(script, scriptName))
    return ExitFatal;

  BuildRequest r;
  r.options = s.options;
  r.inputs = positional;
  r.output = s.output;
  r.executable = true;
  if (Interrupted()) return Stopped();
  int code = ModuleImage(module, s.look, &r.prefix);
  if (Interrupted()) return Stopped();
  if (code) return code;
  size_t moduleSize = r.prefix.size();
  r.checksumField = vakpack::ImageChecksumField(r.prefix);
  if (!s.catalog.empty()) {
    std::vector<uint8_t> catalog;
    code = ReadCatalog(s.catalog, &catalog);
    if (code) return code;
    r.prefix.insert(r.prefix.end(), catalog.begin(), catalog.end());
  }
  if (r.prefix.size() > kMaxArchiveOffset) return TooLarge(s, r.prefix.size());
  StoredComment stored = StoreComment(script, s.options.unicodeComment);
  r.hasComment = !script.empty();
  r.comment = stored.bytes;
  r.unicodeComment = stored.unicode;
  code = BuildArchive(r);
  if (code == ExitSuccess || code == ExitWarning)
    Verbose("%zu bytes of module, archive at offset %zu", moduleSize, r.prefix.size());
  return code;
}

}  // namespace

static const std::string kSfxHelp =
    "Builds the installer in one command: the archive of the files and folders\n"
    "(folders with everything below them; FOLDER/ with a trailing slash adds\n"
    "only what the folder holds), the script as its comment, the module in\n"
    "front. The archive options and defaults are those of vak create (a solid\n"
    "LZ archive, -m3); the output is replaced only with -y.\n\n"
    "options:\n" +
    OptionHelp(kSfxRows) + ArchiveOptionsHelp() +
    "  -q                    print only warnings and errors\n"
    "  -v                    print each name as it is added\n"
    "  --                    the end of the options\n\n"
    "The script is checked before anything is built: an unknown keyword or a\n"
    "value the installer cannot use is an error with its line number; a script\n"
    "without an Overwrite line gets a warning (a silent run still asks about\n"
    "existing files). A script in ASCII is stored as written, one with other\n"
    "characters as UTF-16, which the installer shows in the code page of the\n"
    "machine it runs on. The same inputs (contents, names, modification times) and\n"
    "options give a byte-identical installer; set SOURCE_DATE_EPOCH to cap the\n"
    "stored times.\n\n"
    "Joining form: vak sfx [--catalog FILE] [look options] [-y] MODULE ARCHIVE\n"
    "OUTPUT puts an existing bare archive (beginning with the marker) behind the\n"
    "module; the archive's comment becomes the script and is checked first. A\n"
    "volume set is joined from its first volume, into an OUTPUT from whose name\n"
    "the module finds the next volume: set.part1.vak into set.part1.exe.\n";

const VakCommand kSfx = {"sfx", "[options] -o OUTPUT FILE|FOLDER|FOLDER/...",
                         "Make a self-extracting installer (module, catalog, script and files)",
                         kSfxHelp.c_str(), RunSfx};
