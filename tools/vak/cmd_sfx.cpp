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
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "tools/pack/archive_stream.h"
#include "tools/pack/resource_bytes.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_manifest.h"
#include "tools/pack/resource_section.h"
#include "tools/vak/archive_build.h"
#include "tools/vak/archive_options.h"
#include "tools/vak/command.h"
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

const OptionRow<SfxArgs> kSfxRows[] = {
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--output", "-o", &s->output); },
     "-o, --output FILE", "the installer to write"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--module", nullptr, &s->module); },
     "--module FILE",
     "the self-extractor module; i686 (the default) or\nx86_64 pick the installed or built one; the\nVAK_MODULE environment variable names the default;\nit must be a module without an archive, not an\ninstaller"},
    {[](const OptionArgs& a, SfxArgs* s) { return Value(a, "--script", nullptr, &s->script); },
     "--script FILE",
     "the installer script (the archive comment), checked\nfirst: see docs/script.md or man vak"},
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

// Module (with its look) and catalog take more room than the module's
// search for the archive covers.
int TooLarge(const SfxArgs& s, size_t bytes) {
  Error("the module%s%s take %zu bytes; the archive must begin within %zu (smaller images, or logos "
        "of at most 256 colours)",
        s.look.Empty() ? "" : " with its icon and logos", s.catalog.empty() ? "" : " and the catalog", bytes,
        kMaxArchiveOffset);
  return ExitFatal;
}

// The joining form: module, catalog and an existing archive into OUTPUT,
// written beside it and renamed when complete.
int Join(const SfxArgs& s, const std::string& module, const std::string& archive,
         const std::string& output) {
  std::vector<uint8_t> image, data, catalog;
  int code = s.catalog.empty() ? 0 : ReadCatalog(s.catalog, &catalog);
  if (!code) code = ModuleImage(module, s.look, &image);
  if (code) return code;
  if (image.size() + catalog.size() > kMaxArchiveOffset) return TooLarge(s, image.size() + catalog.size());
  code = ReadInputFile(archive, SIZE_MAX, "an archive", &data, [&](const std::vector<uint8_t>& start) {
    if (start.size() >= kMarkerSize && IsMarker(start.data())) return true;
    Error("%s does not begin with an archive marker", archive.c_str());
    return false;
  });
  if (code) return code;
  // The module's checksum, when it has one, is the whole installer's.
  if (size_t field = vakpack::ImageChecksumField(image)) {
    vakpack::ChecksumSum sum(field);
    for (const std::vector<uint8_t>* part : {&image, &catalog, &data}) sum.Add(part->data(), part->size());
    vakpack::le::Put32(&image, field, sum.Value());
  }
  std::error_code ec;
  if (fs::exists(output, ec) && !s.options.replace && !AskYes(output + " exists; replace it?")) {
    Error("%s exists; -y replaces it", output.c_str());
    return ExitCreate;
  }
  std::string temp = output + ".tmp-join";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write((const char*)image.data(), (std::streamsize)image.size());
  out.write((const char*)catalog.data(), (std::streamsize)catalog.size());
  out.write((const char*)data.data(), (std::streamsize)data.size());
  out.close();
  if (!out) {
    fs::remove(temp, ec);
    Error("Write error in the file %s", output.c_str());
    return ExitWrite;
  }
#ifndef _WIN32
  chmod(temp.c_str(), 0755);
#endif
  fs::rename(temp, output, ec);
  if (ec) {
    fs::remove(temp, ec);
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
    return Join(s, positional[0], positional[1], positional[2]);
  }
  if (positional.empty()) return UsageError(&kSfx, "no files to add");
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
  if (s.hasTitle) script = WithTitle(script, s.title);
  if (!CheckScript(script, scriptName.empty() ? "the script" : scriptName, s.options.unicodeComment))
    return ExitFatal;

  BuildRequest r;
  r.options = s.options;
  r.inputs = positional;
  r.output = s.output;
  r.executable = true;
  r.summaryName = s.output;
  int code = ModuleImage(module, s.look, &r.prefix);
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
  r.hasComment = !script.empty();
  r.comment = CommentBytes(script, s.options.unicodeComment);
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
    "existing files). The same inputs (contents, names, modification times) and\n"
    "options give a byte-identical installer; set SOURCE_DATE_EPOCH to cap the\n"
    "stored times.\n\n"
    "Joining form: vak sfx [--catalog FILE] [look options] [-y] MODULE ARCHIVE\n"
    "OUTPUT puts an existing bare archive (beginning with the marker) behind the\n"
    "module.\n";

const VakCommand kSfx = {"sfx", "[options] -o OUTPUT FILE|FOLDER|FOLDER/...",
                         "Make a self-extracting installer (module, catalog, script and files)",
                         kSfxHelp.c_str(), RunSfx};
