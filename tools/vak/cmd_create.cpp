// vak create: builds an archive from files and folders (folders with
// everything below them; FOLDER/ with a trailing slash stores what the
// folder holds), keeping modification times, attributes and Unicode names.
// The options it shares with `vak sfx` (method, solid, password, volumes,
// filters, comment, selection) live in archive_options; the build itself
// in archive_build. --sfx=MODULE puts a module's image in front, checked
// as `vak sfx` checks it (module_path.h), which makes the comment the
// installer's script: only then is it checked as one.
#include <string>
#include <vector>

#include "io/error_reporter.h"
#include "tools/pack/resource_section.h"
#include "tools/vak/archive_build.h"
#include "tools/vak/archive_options.h"
#include "tools/vak/command.h"
#include "tools/vak/comment_text.h"
#include "tools/vak/console.h"
#include "tools/vak/module_path.h"
#include "tools/vak/script_check.h"


namespace {

struct CreateArgs {
  ArchiveOptions options;
  std::string archive;
  std::vector<std::string> inputs;
  std::string sfxModule;
};

const OptionRow<CreateArgs> kCreateRows[] = {
    {[](const OptionArgs& a, CreateArgs* c) {
       std::string v;
       if (!a.Long("--sfx", &v)) return 0;
       c->sfxModule = v;
       return a.error->empty() ? 1 : -1;
     },
     "--sfx=MODULE", "put the module's image in front (a self-extractor;\nvak sfx does this with a script and a title); the\nmodule is checked as vak sfx checks it"},
};

int RunCreate(const std::vector<std::string>& args) {
  CreateArgs c;
  std::vector<std::string> positional;
  std::string error;
  if (!ParseArchiveCommand(args, kCreateRows, &c, &c.options, &positional, &error))
    return UsageError(&kCreate, error);
  if (positional.empty()) return UsageError(&kCreate, "no archive named");
  if (positional.size() < 2) return UsageError(&kCreate, "no files to add");
  if (positional[0] == "-") return StandardStreamRefused(&kCreate, "the archive");
  for (size_t i = 1; i < positional.size(); i++)
    if (positional[i] == "-") return StandardStreamRefused(&kCreate, "an input");

  BuildRequest r;
  r.options = c.options;
  r.output = positional[0];
  r.inputs.assign(positional.begin() + 1, positional.end());
  if (!c.sfxModule.empty()) {
    if (int code = ReadModule(c.sfxModule, &r.prefix)) return code;
    r.executable = true;
    r.checksumField = vakpack::ImageChecksumField(r.prefix);
  }
  // The comment is plain text, except in front of a module: there it is the
  // installer's script, checked as such (also when there is none).
  std::string text = c.options.commentText;
  std::string name = c.options.commentFile.empty() ? "--comment-text" : c.options.commentFile;
  if (!c.options.commentFile.empty())
    if (int code = ReadTextFile(c.options.commentFile, &text)) return code;
  if (c.options.hasComment && !CheckCommentEncoding(text, name, c.options.unicodeComment)) return ExitFatal;
  if (r.executable && !CheckScript(text, c.options.hasComment ? name : "the script")) return ExitFatal;
  if (c.options.hasComment) {
    StoredComment stored = StoreComment(text, c.options.unicodeComment);
    r.hasComment = true;
    r.comment = stored.bytes;
    r.unicodeComment = stored.unicode;
  }
  return BuildArchive(r);
}

}  // namespace

static const std::string kCreateHelp =
    "Names are stored as given, relative, with '\\' separators (FOLDER/ stores\n"
    "what the folder holds). Each entry keeps its modification time (to 100 ns)\n"
    "and the attributes Windows knows (read-only, hidden); Unix permissions such\n"
    "as the execute bit are not kept. The default is a solid LZ archive (-m3); an\n"
    "entry that does not get smaller is stored. A solid archive holds the folders\n"
    "first, then the files grouped by extension and name, identical files next to\n"
    "each other (a listing shows that order). Symbolic links are stored as what\n"
    "they point to; what cannot be stored (a dangling link, a link loop, an\n"
    "unreadable file) is skipped with a warning and exit code 1 (--strict: exit\n"
    "6, no archive).\n"
    "A name Windows cannot hold (a '\\', ':', '*' or '?' in it, a trailing dot or\n"
    "space, a device name such as NUL, bytes that are no UTF-8) is stored with\n"
    "a warning that says what the installer will make of it, and exit code 1\n"
    "(--strict: exit 2, no archive).\n"
    "An existing archive is replaced only with -y (or a yes on the terminal).\n"
    "The archive appears under its name only when it is complete and has been\n"
    "read back: every entry decoded and its CRC checked (--no-verify skips it).\n\n"
    "options:\n" +
    OptionHelp(kCreateRows) + ArchiveOptionsHelp() +
    "  -q                    print only warnings and errors\n"
    "  -v                    print each name as it is added\n"
    "  --                    the end of the options\n\n"
    "Without a password the same inputs and options give a byte-identical\n"
    "archive; SOURCE_DATE_EPOCH (seconds since 1970) caps the stored times.\n"
    "Memory stays below 64 MiB with LZ, whatever the size of the inputs, and\n"
    "below the model size (--ppm-mem) and 16 MiB with PPM.\n";

const VakCommand kCreate = {"create", "[options] ARCHIVE FILE|FOLDER|FOLDER/...",
                            "Create an archive from files and folders", kCreateHelp.c_str(),
                            RunCreate};
