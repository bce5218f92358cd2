// vak sfx: makes a self-extracting installer.
//
//   vak sfx [options] -o OUTPUT FILE|FOLDER...    one command, from files
//   vak sfx [--catalog FILE] MODULE ARCHIVE OUTPUT  join an existing archive
//
// The output is the module's image, then the optional message catalog, then
// the archive, unchanged: the module looks for the catalog after its image
// and before the archive's marker. In the one-command form the archive is
// made by `vak create` (solid LZ by default) with the script (plus a Title
// line from --title) as its comment. A FOLDER/ given with a trailing slash
// adds what the folder holds rather than the folder itself; the archive is
// then made from a staging folder of links to the inputs, so names, times
// and attributes are still those of the inputs.
//
// The look options (--icon, --version-info, --logo, --logo-2x,
// --execution-level) change a copy of the module image's resources before
// anything is appended (tools/pack/resource_look.h); both forms take them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_manifest.h"
#include "tools/vak/command.h"
#include "tools/vak/module_path.h"

namespace fs = std::filesystem;

extern const VakCommand kSfx;

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

int Fail(const std::string& message, int code) {
  fprintf(stderr, "vak: %s\n", message.c_str());
  return code;
}

// The catalog block as the module reads it: beginning with the catalog
// marker (added when the file lacks it) and ended by a zero byte, so that
// the block stops before the archive.
bool ReadCatalog(const std::string& path, std::vector<uint8_t>* block) {
  std::vector<uint8_t> text;
  if (!ReadFile(path, &text)) return false;
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  if (text.size() < kCatalogMarkerSize || memcmp(text.data(), marker, kCatalogMarkerSize) != 0) {
    block->assign(marker, marker + kCatalogMarkerSize);
    block->push_back('\r');
    block->push_back('\n');
  }
  block->insert(block->end(), text.begin(), text.end());
  for (size_t i = 0; i < block->size(); i++)
    if ((*block)[i] == 0) {
      fprintf(stderr, "vak: warning: %s holds a zero byte; the catalog ends there\n", path.c_str());
      break;
    }
  if (block->size() > kCatalogMaxSize)
    fprintf(stderr, "vak: warning: %s is longer than 64 KB; the module reads only its start\n", path.c_str());
  block->push_back(0);
  return true;
}

// The module finds its archive only when the marker begins within the
// first 512 KiB less the 16 bytes its search leaves at the end of that
// window (archive/archive_reader.cpp).
const size_t kMaxArchiveOffset = kSfxSearchWindow - 16;

// Module (with its look), catalog and archive into OUTPUT; prints one
// summary line.
int Join(const std::string& module, const std::string& catalogPath, const std::string& archive,
         const std::string& output, const vakpack::LookOptions& look) {
  std::vector<uint8_t> image, data, catalog;
  if (!catalogPath.empty() && !ReadCatalog(catalogPath, &catalog))
    return Fail("Cannot open " + catalogPath, ExitOpen);
  if (!ReadFile(module, &image)) return Fail("Cannot open " + module, ExitOpen);
  if (!look.Empty()) {
    std::vector<std::string> warnings;
    std::string error;
    bool ok = vakpack::ApplyLookToImage(&image, look, &warnings, &error);
    for (const std::string& w : warnings) fprintf(stderr, "vak: warning: %s\n", w.c_str());
    if (!ok) return Fail(error, error.compare(0, 12, "Cannot open ") == 0 ? ExitOpen : ExitFatal);
  }
  if (image.size() + catalog.size() > kMaxArchiveOffset)
    return Fail("the module" + std::string(look.Empty() ? "" : " with its icon and logos") +
                    (catalog.empty() ? "" : " and the catalog") + " take " +
                    std::to_string(image.size() + catalog.size()) + " bytes; the archive must begin within " +
                    std::to_string(kMaxArchiveOffset) + " (smaller images, or logos of at most 256 colours)",
                ExitFatal);
  if (!ReadFile(archive, &data)) return Fail("Cannot open " + archive, ExitOpen);
  if (data.size() < kMarkerSize || !IsMarker(data.data()))
    return Fail(archive + " does not begin with an archive marker", ExitFatal);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write((const char*)image.data(), (std::streamsize)image.size());
  out.write((const char*)catalog.data(), (std::streamsize)catalog.size());
  out.write((const char*)data.data(), (std::streamsize)data.size());
  out.close();
  if (!out) return Fail("Cannot create " + output, ExitCreate);
#ifndef _WIN32
  chmod(output.c_str(), 0755);
#endif
  printf("%s: %zu bytes of module, archive at offset %zu\n", output.c_str(), image.size(),
         image.size() + catalog.size());
  return 0;
}

struct Options {
  std::string output, module, arch = "i686", catalog, script, title;
  bool hasTitle = false, yes = false, solid = true;
  std::string method = "-m3";
  std::vector<std::string> inputs;
  vakpack::LookOptions look;
};

// The script with the title: a Title line of the script is replaced, else
// one is added at the end.
std::string ScriptText(const Options& o, bool* ok) {
  std::string text;
  *ok = true;
  if (!o.script.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(o.script, &bytes)) {
      *ok = false;
      return {};
    }
    text.assign(bytes.begin(), bytes.end());
  }
  if (!o.hasTitle) return text;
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
      result += "Title=" + o.title + (line.back() == '\n' ? (line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n") : "");
      replaced = true;
    } else {
      result += line;
    }
    pos = end;
  }
  if (!replaced) {
    if (!result.empty() && result.back() != '\n') result += "\r\n";
    result += "Title=" + o.title + "\r\n";
  }
  return result;
}

// Asks on the terminal; without one the answer is no.
bool AskYes(const std::string& question) {
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
  fprintf(stderr, "%s [y/N] ", question.c_str());
  char line[64];
  if (!fgets(line, sizeof(line), stdin)) return false;
  return line[0] == 'y' || line[0] == 'Y';
}

// A stored-name-shaped relative path: no root, no "." or ".." parts.
bool RelativeName(const std::string& input, fs::path* out) {
  fs::path p = fs::path(input).lexically_normal().relative_path();
  fs::path clean;
  for (const fs::path& part : p) {
    if (part == "..") return false;
    if (part == "." || part.empty()) continue;
    clean /= part;
  }
  *out = clean;
  return !clean.empty();
}

// The staging folder: one link per input (FOLDER/ stands for its children)
// under the name it is stored with. Returns the names to pass to create.
int Stage(const std::vector<std::string>& inputs, const fs::path& stage,
          std::vector<std::string>* names) {
  std::vector<std::pair<fs::path, fs::path>> links;  // stored name, target
  for (const std::string& input : inputs) {
    std::error_code ec;
    bool contents = !input.empty() && (input.back() == '/' || input.back() == '\\');
    if (contents) {
      if (!fs::is_directory(input, ec)) return Fail(input + " is no folder", ExitOpen);
      std::vector<fs::path> children;
      for (const auto& child : fs::directory_iterator(input, ec)) children.push_back(child.path());
      if (ec) return Fail("Cannot open " + input, ExitOpen);
      std::sort(children.begin(), children.end());
      for (const fs::path& child : children) links.push_back({child.filename(), fs::absolute(child)});
    } else {
      fs::path name;
      if (!RelativeName(input, &name)) return Fail("No name to store for " + input, kUsageExit);
      links.push_back({name, fs::absolute(input)});
    }
  }
  for (const auto& link : links) {
    std::error_code ec;
    fs::path at = stage / link.first;
    if (fs::exists(fs::symlink_status(at, ec)))
      return Fail("two inputs are stored as " + link.first.string(), kUsageExit);
    fs::create_directories(at.parent_path(), ec);
    if (!fs::exists(link.second, ec)) return Fail("Cannot open " + link.second.string(), ExitOpen);
    fs::create_symlink(link.second, at, ec);
    if (ec) return Fail("Cannot create " + at.string() + ": " + ec.message(), ExitCreate);
    names->push_back(link.first.string());
  }
  return 0;
}

int RunOneCommand(const Options& o) {
  std::string tried;
  std::string module = o.module;
  if (module.empty() || module == "i686" || module == "x86_64") {
    module = DefaultModule(module.empty() ? o.arch : module, &tried);
    if (module.empty())
      return Fail("no " + (o.module.empty() ? o.arch : o.module) +
                      " module found (looked at " + tried + "); name one with --module FILE",
                  ExitOpen);
  }
  std::error_code ec;
  if (fs::exists(o.output, ec) && !o.yes && !AskYes(o.output + " exists; replace it?"))
    return Fail(o.output + " exists; -y replaces it", ExitCreate);
  bool ok;
  std::string script = ScriptText(o, &ok);
  if (!ok) return Fail("Cannot open " + o.script, ExitOpen);

  // Work files beside the output, removed at the end.
  fs::path outPath = fs::absolute(o.output);
  fs::path work = outPath.parent_path() / (outPath.filename().string() + ".vak-work");
  fs::remove_all(work, ec);
  if (!fs::create_directories(work / "stage", ec)) return Fail("Cannot create " + work.string(), ExitCreate);
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{work};

  bool needStage = false;
  for (const std::string& input : o.inputs)
    if (!input.empty() && (input.back() == '/' || input.back() == '\\')) needStage = true;
  std::vector<std::string> names = o.inputs;
  fs::path from = fs::current_path(ec);
  if (needStage) {
    names.clear();
    int code = Stage(o.inputs, work / "stage", &names);
    if (code) return code;
    from = work / "stage";
  }

  std::string archive = (work / "payload.vak").string();
  std::vector<std::string> args = {o.method};
  if (o.solid) args.push_back("--solid");
  if (!script.empty() || o.hasTitle) {
    std::string scriptFile = (work / "script.txt").string();
    std::ofstream(scriptFile, std::ios::binary) << script;
    args.push_back("--comment=" + scriptFile);
  }
  args.push_back("--");
  args.push_back(archive);
  args.insert(args.end(), names.begin(), names.end());

  fs::path here = fs::current_path(ec);
  fs::current_path(from, ec);
  // The create command's own summary line is not this command's output.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
#ifdef _WIN32
  FILE* quiet = freopen("NUL", "w", stdout);
#else
  FILE* quiet = freopen("/dev/null", "w", stdout);
#endif
  int code = FindCommand("create")->run(args);
  fflush(stdout);
  if (quiet) dup2(saved, STDOUT_FILENO);
  close(saved);
  fs::current_path(here, ec);
  if (code) return code;
  std::string catalog = o.catalog.empty() ? "" : fs::absolute(o.catalog).string();
  return Join(module, catalog, archive, o.output, o.look);
}

// The look options; returns 0 when `a` is none of them, kLookOptionTaken
// when it was taken, else the usage error's exit code.
enum { kLookOptionTaken = -1 };
template <class Value>
int ParseLookOption(const std::string& a, Value value, vakpack::LookOptions* look) {
  std::string v;
  std::string* file = a == "--icon" ? &look->icon : a == "--logo" ? &look->logo : a == "--logo-2x" ? &look->logo2x : nullptr;
  if (file) {
    if (!value(file)) return UsageError(&kSfx, a + " needs a file");
    return kLookOptionTaken;
  }
  if (a == "--version-info") {
    std::string error;
    if (!value(&v)) return UsageError(&kSfx, "--version-info needs KEY=VALUE");
    if (!vakpack::SetVersionText(&look->version, v, &error)) return UsageError(&kSfx, error);
    return kLookOptionTaken;
  }
  if (a == "--execution-level") {
    if (!value(&v) || !vakpack::IsExecutionLevel(v))
      return UsageError(&kSfx, "--execution-level needs asInvoker, highestAvailable or requireAdministrator");
    look->executionLevel = v;
    return kLookOptionTaken;
  }
  return 0;
}

int RunSfx(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(&o.output)) return UsageError(&kSfx, a + " needs a file name");
    } else if (a == "--module") {
      if (!value(&o.module)) return UsageError(&kSfx, "--module needs a file, i686 or x86_64");
    } else if (a == "--catalog") {
      if (!value(&o.catalog)) return UsageError(&kSfx, "--catalog needs a file");
    } else if (a == "--script") {
      if (!value(&o.script)) return UsageError(&kSfx, "--script needs a file");
    } else if (a == "--title") {
      if (!value(&o.title)) return UsageError(&kSfx, "--title needs a text");
      o.hasTitle = true;
    } else if (int code = ParseLookOption(a, value, &o.look)) {
      if (code != kLookOptionTaken) return code;
    } else if (a == "-y" || a == "--yes") {
      o.yes = true;
    } else if (a == "--no-solid") {
      o.solid = false;
    } else if (a.size() == 3 && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      o.method = a;
    } else {
      return UsageError(&kSfx, "unknown option " + a);
    }
  }
  if (!o.look.logo2x.empty() && o.look.logo.empty())
    return UsageError(&kSfx, "--logo-2x goes with --logo (the image for 96 DPI)");
  if (o.output.empty()) {
    // The joining form: MODULE ARCHIVE OUTPUT.
    if (!o.script.empty() || o.hasTitle || !o.module.empty())
      return UsageError(&kSfx, "no output named (-o FILE)");
    if (positional.size() != 3) return UsageError(&kSfx, "no output named (-o FILE)");
    return Join(positional[0], o.catalog, positional[1], positional[2], o.look);
  }
  o.inputs = positional;
  if (o.inputs.empty()) return UsageError(&kSfx, "no files to add");
  return RunOneCommand(o);
}

}  // namespace

const VakCommand kSfx = {
    "sfx", "[options] -o OUTPUT FILE|FOLDER...",
    "Make a self-extracting installer (module, catalog, script and files)",
    "Builds the installer in one command: the archive of the files and folders\n"
    "(folders with everything below them; FOLDER/ with a trailing slash adds\n"
    "only what the folder holds), the script as its comment, the module in\n"
    "front. Names are stored relative, as given.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE  the installer to write\n"
    "  --module FILE      the self-extractor module; i686 (the default) or\n"
    "                     x86_64 pick the installed or built one; the\n"
    "                     VAK_MODULE environment variable names the default\n"
    "  --script FILE      the installer script (stored as the archive comment)\n"
    "  --title TEXT       the window title (the script's Title line)\n"
    "  --catalog FILE     a message catalog (see vak catalog-template) placed\n"
    "                     between the module and the archive\n"
    "  -m0 .. -m5         method: 0 stores, 1-5 compress (default -m3)\n"
    "  --no-solid         compress every file on its own (default: solid)\n"
    "  -y, --yes          replace OUTPUT if it exists, without asking\n"
    "  --                 the end of the options\n"
    "\n"
    "the installer's look (written into the module's copy; both forms):\n"
    "  --icon FILE.ico    the installer's icon: every image of the file (1 to\n"
    "                     256 pixels, PNG-compressed ones included) replaces\n"
    "                     the module's icon; the start dialog shows it too\n"
    "  --version-info KEY=VALUE\n"
    "                     a text of the version resource (repeatable): File-\n"
    "                     Version, ProductVersion, ProductName, CompanyName,\n"
    "                     FileDescription, LegalCopyright, OriginalFilename,\n"
    "                     Comments, InternalName, LegalTrademarks,\n"
    "                     PrivateBuild, SpecialBuild; the numeric versions\n"
    "                     come from FileVersion and ProductVersion (1.2.3.4)\n"
    "  --logo FILE        the start dialog's logo, .bmp or .png, 92x302\n"
    "                     pixels; PNG transparency is blended onto the\n"
    "                     dialog grey, up to 256 colours keep a palette\n"
    "  --logo-2x FILE     the logo for 144 DPI and above, 184x604 pixels\n"
    "                     (without it the 92x302 logo is enlarged)\n"
    "  --execution-level asInvoker|highestAvailable|requireAdministrator\n"
    "                     the manifest's requested execution level; by\n"
    "                     default there is none and Windows decides (a file\n"
    "                     named like an installer asks for elevation)\n"
    "\n"
    "The same inputs (contents, names, modification times) and options give a\n"
    "byte-identical installer; set SOURCE_DATE_EPOCH to cap the stored times.\n"
    "\n"
    "Joining form: vak sfx [--catalog FILE] MODULE ARCHIVE OUTPUT puts an\n"
    "existing bare archive (beginning with the marker) behind the module.\n",
    RunSfx};
