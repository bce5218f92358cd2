// vak extract (x) and vak test (t): the self-extractor's own extraction run
// on the console. Both go through RunExtraction, the code path of the
// module's Install, so the files written, the messages and the exit code
// are the module's; only the destination is made current here, as the
// start dialog does before it extracts.
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "tools/vak/command.h"
#include "tools/vak/console.h"

extern const VakCommand kExtract, kExtractShort, kTest, kTestShort;

namespace {

struct Arguments {
  std::string archive;
  std::string destination;
  bool overwriteAll = false;
  bool skipAll = false;
};

// Options first, then ARCHIVE and (extract only) DEST. False with a usage
// message in *error.
bool ParseArguments(const std::vector<std::string>& args, bool withDest, Arguments* out,
                    std::string* error) {
  std::vector<std::string> positional;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && withDest && a == "-o+") {
      out->overwriteAll = true;
    } else if (!optionsDone && withDest && a == "-o-") {
      out->skipAll = true;
    } else if (!optionsDone && withDest && a == "-y") {
      out->overwriteAll = true;
    } else if (!optionsDone && withDest && a == "-o") {
      if (i + 1 >= args.size()) {
        *error = "-o needs a folder";
        return false;
      }
      out->destination = args[++i];
    } else if (!optionsDone && a == "-p") {
      if (i + 1 >= args.size()) {
        *error = "-p needs a password";
        return false;
      }
      SetConsolePassword(args[++i]);
    } else if (!optionsDone && a.size() > 2 && a.compare(0, 2, "-p") == 0) {
      SetConsolePassword(a.substr(2));
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (out->overwriteAll && out->skipAll) {
    *error = "-o+ and -o- exclude each other";
    return false;
  }
  size_t most = withDest ? 2 : 1;
  if (positional.empty() || positional.size() > most) {
    *error = positional.empty() ? "no archive given" : "too many arguments";
    return false;
  }
  if (positional.size() > 1 && !out->destination.empty()) {
    *error = "the folder is given twice (-o and DEST)";
    return false;
  }
  out->archive = positional[0];
  if (positional.size() > 1) out->destination = positional[1];
  return true;
}

// The archive name as the run opens it: absolute, because the run works in
// the destination folder.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

int RunExtract(const std::vector<std::string>& args) {
  Arguments a;
  std::string error;
  if (!ParseArguments(args, true, &a, &error)) return UsageError(&kExtract, error);
  std::string archive = Absolute(a.archive);
  if (!a.destination.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(a.destination, ec);
    if (chdir(a.destination.c_str()) != 0) {
      fprintf(stderr, "vak: \"%s\": folder is not accessible\n", a.destination.c_str());
      return ExitWarning;
    }
  }
  SetAnswersToAll(a.overwriteAll, a.skipAll);
  ExtractAll(archive.c_str());
  return g_errorReporter.code;
}

int RunTest(const std::vector<std::string>& args) {
  Arguments a;
  std::string error;
  if (!ParseArguments(args, false, &a, &error)) return UsageError(&kTest, error);
  RunExtraction(a.archive.c_str(), 'T');
  return g_errorReporter.code;
}

const char kExtractHelp[] =
    "Extracts every entry into DEST (created when missing; default: the current\n"
    "folder) exactly as the self-extractor does: names made relative, folders,\n"
    "times and attributes restored, damaged files deleted.\n\n"
    "options:\n"
    "  -o DIR     extract into DIR (the same as DEST)\n"
    "  -o+, -y    replace existing files without asking\n"
    "  -o-        keep existing files (also the default: there is no one to ask)\n"
    "  --         the end of the options\n"
    "  -pPASSWORD, -p PASSWORD  password for encrypted entries and headers\n";

const char kTestHelp[] =
    "Decodes every entry and checks its CRC, writing nothing. Damaged entries are\n"
    "reported (\"CRC failed in ...\") with exit code 3.\n\n"
    "options:\n"
    "  -pPASSWORD, -p PASSWORD  password for encrypted entries and headers\n";

}  // namespace

const VakCommand kExtract = {"extract", "[-o+|-o-|-y] [-p PASSWORD] [-o DIR] ARCHIVE [DEST]",
                             "Extract the archive into a folder (alias x)", kExtractHelp,
                             RunExtract};
const VakCommand kExtractShort = {"x", kExtract.args, "Same as extract", kExtractHelp, RunExtract};
const VakCommand kTest = {"test", "[-p PASSWORD] ARCHIVE", "Test the archive (alias t)", kTestHelp,
                          RunTest};
const VakCommand kTestShort = {"t", kTest.args, "Same as test", kTestHelp, RunTest};
