// vak extract (x) and vak test (t): the self-extractor's own extraction run
// on the console. Both go through RunExtraction, the code path of the
// module's Install, so the files written, the messages and the exit code
// are the module's; only the destination is made current here, as the
// start dialog does before it extracts.
//
// What the console adds: the archive is probed first (a file that is no
// archive, or one whose main header is corrupt, stops with one line and
// its code), entries can be selected, a progress bar and a summary line
// are shown, and a run that stopped for want of a password or on Ctrl-C
// ends with the installer's Cancel code, 255.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/block_headers.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "tools/vak/archive_probe.h"
#include "tools/vak/command.h"
#include "tools/vak/console.h"
#include "tools/vak/selection.h"


namespace {

struct Arguments {
  std::string archive;
  std::string destination;
  bool overwriteAll = false;
  Selection selection;
};

// Options anywhere; positional: ARCHIVE, then (extract) DEST, then names.
// False with a usage message in *error.
bool ParseArguments(const std::vector<std::string>& args, bool withDest, Arguments* out,
                    std::string* error) {
  std::vector<std::string> positional;
  bool optionsDone = false, destGiven = false;
  for (size_t i = 0; i < args.size() && error->empty(); i++) {
    const std::string& a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (TakeVerbosityOption(a) || TakeSelectionOption(args, &i, &out->selection, error)) {
    } else if (withDest && (a == "-o+" || a == "-y" || a == "--yes")) {
      out->overwriteAll = true;
    } else if (withDest && a == "-o-") {
      out->overwriteAll = false;
    } else if (withDest && a == "-o") {
      if (i + 1 >= args.size()) *error = "-o needs a folder";
      else out->destination = args[++i];
      destGiven = true;
    } else if (a == "-p") {
      if (i + 1 >= args.size()) *error = "-p needs a password";
      else SetConsolePassword(args[++i]);
    } else if (a.compare(0, 2, "-p") == 0) {
      SetConsolePassword(a.substr(2));
    } else {
      *error = UnknownOptionText(a);
    }
  }
  if (!error->empty()) return false;
  if (positional.empty()) {
    *error = "no archive given";
    return false;
  }
  out->archive = positional[0];
  size_t names = 1;
  if (withDest && !destGiven && positional.size() > 1) {
    out->destination = positional[1];
    names = 2;
  }
  out->selection.names.assign(positional.begin() + (ptrdiff_t)names, positional.end());
  return true;
}

// The archive name as the run opens it: absolute, because the run works in
// the destination folder.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// Creates the destination with its parents and makes it current.
int EnterDestination(const std::string& folder) {
  if (folder.empty()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec && !std::filesystem::is_directory(folder)) {
    Error("Cannot create folder %s: %s", folder.c_str(), ec.message().c_str());
    return ExitCreate;
  }
  if (chdir(folder.c_str()) != 0) {
    Error("\"%s\": folder is not accessible: %s", folder.c_str(), strerror(errno));
    return ExitWarning;
  }
  return 0;
}

// The code of the run, with the console's reasons added: a cancelled run
// (no password, Ctrl-C) ends with 255 unless a graver code stands, and
// every non-zero code has a line that says why. Code, reason and summary
// all come from the run's state: a Ctrl-C after the run's last check
// stopped nothing, so the run's own result stands, and nothing claims an
// interruption.
int FinishRun(const Arguments& a, bool test, double started) {
  FinishRunOutput();
  int code = g_errorReporter.code;
  const RunTally& t = Tally();
  bool cancelled = g_runState != Running;
  if (cancelled && (code == ExitSuccess || code == ExitWarning)) code = ExitUserBreak;
  // The installer warns when it extracted nothing; keeping every file
  // because it exists is what vak does by default, reported in the
  // summary, and no warning (an archive with a folder never got one).
  if (code == ExitWarning && t.files + t.folders == 0 && t.skipped > 0 && ErrorCount() + WarningCount() == 0)
    code = ExitSuccess;
  if (cancelled && Interrupted()) {
    Error("interrupted");
  } else if (cancelled && t.passwordRefused) {
    Error("stopped: an entry is encrypted and no password was given (-p PASSWORD)");
  } else if (t.files + t.folders + t.skipped == 0 && code == ExitWarning) {
    if (a.selection.Any()) Warn("no entry of %s matches the names and masks given", a.archive.c_str());
    else Warn("no file extracted: %s holds no entries", a.archive.c_str());
  }
  if (code != ExitSuccess && ErrorCount() + WarningCount() == 0) Warn("finished with exit code %d", code);

  std::string what = std::to_string(t.files) + (t.files == 1 ? " file" : " files");
  if (t.folders) what += ", " + std::to_string(t.folders) + (t.folders == 1 ? " folder" : " folders");
  std::string line = std::string(test ? "tested " : "extracted ") + what + " (" + SizeText(t.bytes) +
                     ") in " + SecondsText(NowSeconds() - started);
  if (t.skipped)
    line += "; " + std::to_string(t.skipped) + " skipped: " + (t.skipped == 1 ? "it exists" : "they exist") +
            " (-y replaces)";
  if (cancelled) line += " (stopped)";
  else if (test) line += code == ExitSuccess ? ": all OK" : code == ExitWarning ? ": warnings" : ": errors found";
  Say("%s", line.c_str());
  return code;
}

int Run(const std::vector<std::string>& args, bool test) {
  const VakCommand* self = test ? &kTest : &kExtract;
  Arguments a;
  std::string error;
  if (!ParseArguments(args, !test, &a, &error)) return UsageError(self, error);
  if (a.archive == "-") return StandardStreamRefused(self, "the archive");
  double started = NowSeconds();
  ArchiveProbe probe = ProbeArchive(a.archive);
  if (probe.code) return probe.code;
  // Read from a later volume, a solid set fails every entry's CRC and any
  // set loses the entries before it without a word.
  if (probe.LaterVolume()) {
    std::string first = FirstVolumeName(a.archive, (probe.flags & MainNewNaming) != 0);
    Error("%s is not the first volume of its set: start from %s", a.archive.c_str(),
          first.empty() ? "the first one" : first.c_str());
    return ExitFatal;
  }
  std::string archive = Absolute(a.archive);
  int code = test ? 0 : EnterDestination(a.destination);
  if (code) return code;
  SetAnswersToAll(a.overwriteAll, false);
  UseSelection(a.selection);
  ProgressStart(probe.totalSize);
  RunExtraction(archive.c_str(), test ? 'T' : 'X', ApplySelection);
  return FinishRun(a, test, started);
}

int RunExtract(const std::vector<std::string>& args) { return Run(args, false); }
int RunTest(const std::vector<std::string>& args) { return Run(args, true); }

// The selection options; NAME's line is the command's own.
const char kSelectionHelp[] =
    "  -i MASK       only entries that match MASK (repeatable)\n"
    "  -x MASK       no entries that match MASK (repeatable)\n"
    "                Masks follow the installer's rules: '*' and '?', any case,\n"
    "                '/' or '\\' between folders; a mask without a folder\n"
    "                part (*.txt, readme.txt) matches the name in every\n"
    "                folder, one with a leading '/' only at the top.\n"
    "  -pPASSWORD, -p PASSWORD  password for encrypted entries and headers;\n"
    "                without one vak asks on a terminal, and stops with\n"
    "                exit code 255 when it cannot\n"
    "  -q            print only warnings and errors\n"
    "  -v            print a line per entry\n"
    "  --            the end of the options\n";

const std::string kExtractHelp =
    std::string(
        "Extracts the entries into DEST (created when missing; default: the current\n"
        "folder) exactly as the self-extractor does: names made relative, folders,\n"
        "times (folders' too) and attributes restored, damaged files deleted; files\n"
        "get the default Unix mode. Existing files are kept (\"Skipping NAME\n"
        "(exists)\" with -v; counted in the summary, no warning) unless -y is given.\n"
        "A volume set is read from its first volume on; a later one is refused\n"
        "with exit code 2.\n\n"
        "options:\n"
        "  -o DIR        extract into DIR (then every argument after ARCHIVE is a NAME)\n"
        "  -y, -o+       replace existing files\n"
        "  -o-           keep existing files (the default)\n"
        "  NAME...       extract only these entries (a folder: everything in it)\n") +
    kSelectionHelp +
    "\nOn a terminal a progress bar shows on stderr; a summary line ends the run.\n"
    "Ctrl-C stops at once, removes the unfinished file and exits with 255; a\n"
    "second Ctrl-C ends vak on the spot, the unfinished file removed first.\n";

const std::string kTestHelp =
    std::string(
        "Decodes every selected entry and checks its CRC, writing nothing. Damaged\n"
        "entries are reported (\"CRC failed in ...\") with exit code 3. A volume set\n"
        "is read from its first volume on; a later one is refused with exit code 2.\n\n"
        "options:\n"
        "  NAME...       test only these entries (a folder: everything in it)\n") +
    kSelectionHelp;

}  // namespace

const VakCommand kExtract = {"extract", "[options] ARCHIVE [DEST] [NAME...]",
                             "Extract the archive into a folder (alias x)", kExtractHelp.c_str(),
                             RunExtract};
const VakCommand kExtractShort = {"x", kExtract.args, "Same as extract", kExtractHelp.c_str(),
                                  RunExtract};
const VakCommand kTest = {"test", "[options] ARCHIVE [NAME...]", "Test the archive (alias t)",
                          kTestHelp.c_str(), RunTest};
const VakCommand kTestShort = {"t", kTest.args, "Same as test", kTestHelp.c_str(), RunTest};
