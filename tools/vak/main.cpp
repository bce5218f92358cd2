// vak: the command-line archiver of this project, for building test and
// release archives and looking into them.
//
//   vak COMMAND [options] ARGUMENTS
//   vak help [COMMAND]
//
// The commands are defined by their own files (command.h); this file holds
// their table, looks them up and prints the help texts.
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "crypt/crc32.h"
#include "support/codepage.h"
#include "tools/vak/command.h"
#include "tools/vak/console.h"
#include "tools/vak/exit_codes.h"

#ifndef VAK_VERSION
#define VAK_VERSION "1.0.0"
#endif

// ---------------------------------------------------------------------------
// The command table
// ---------------------------------------------------------------------------

static int RunHelp(const std::vector<std::string>& args);
// RunHelp is declared ahead so that kHelp can point to it. help is itself an entry of kCommands,
// so FindCommand finds it and 'vak help help' prints its own usage.
static const VakCommand kHelp = {"help", "[COMMAND]", "Show the commands, or one command's options",
                                 "", RunHelp};

// FindCommand searches this table and the overview lists it. The order here does not change the
// listing, which PrintOverview sorts by name.
static const VakCommand* const kCommands[] = {
    &kCatalogTemplate, &kCreate, &kExtract, &kExtractShort, &kHelp,
    &kList,            &kSfx,    &kTest,    &kTestShort,
};

// Linear search by exact, case-sensitive name. Null when nothing matches, which main and RunHelp
// both report as a usage error.
const VakCommand* FindCommand(const std::string& name) {
  for (const VakCommand* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

int UsageError(const VakCommand* command, const std::string& message) {
  // For `create` and the message "no inputs" this prints "vak: no inputs (see 'vak create
  // --help')". Returning kUsageExit lets a command write `return UsageError(...)`.
  fprintf(stderr, "vak: %s (see 'vak %s --help')\n", message.c_str(), command->name);
  return kUsageExit;
}

// The switches that take no value: -y, -q, -v.
std::string UnknownOptionText(const std::string& arg) {
  std::string text = "unknown option " + arg;
  // The hint is added only for '-' followed by two or more letters, all of them y, q or v. "-yq"
  // gets the hint; "-y", "-yz" and "--yq" get the plain text.
  if (arg.size() < 3 || arg[0] != '-' || arg.find_first_not_of("yqv", 1) != std::string::npos) return text;
  std::string apart;
  // The first letter gets "-" and each later one " -", so "-yqv" becomes "-y -q -v".
  for (size_t i = 1; i < arg.size(); i++) apart += std::string(i > 1 ? " -" : "-") + arg[i];
  return text + " (single-letter options do not combine: " + apart + ")";
}

int StandardStreamRefused(const VakCommand* command, const char* what) {
  // Only the exact text "an input" gets the standard-input reason; any other `what` gets the
  // seekable-file reason.
  std::string why = std::string("'-' cannot be ") + what +
                    (std::string(what) == "an input" ? ": vak stores files and folders, not standard input"
                                                     : ": vak reads and writes archives as files it can seek in") +
                    " (./- names a file called -)";
  return UsageError(command, why);
}

// ---------------------------------------------------------------------------
// help
// ---------------------------------------------------------------------------

static void PrintOverview(FILE* out) {
  fprintf(out,
          "vak - make and inspect archives in the Vak block format\n\n"
          "usage: vak COMMAND [options] ARGUMENTS\n\ncommands:\n");
  // The std::map orders the names, so the overview is alphabetical whatever the table order.
  std::map<std::string, const VakCommand*> sorted;
  for (const VakCommand* c : kCommands) sorted[c->name] = c;
  for (auto& entry : sorted) fprintf(out, "  %-17s %s\n", entry.first.c_str(), entry.second->summary);
  fprintf(out,
          "\n'vak help COMMAND' or 'vak COMMAND --help' describes one command.\n\n"
          "options:\n"
          "  -h, --help     show this help\n"
          "  --version      show the version and the formats vak writes\n\n"
          "Results go to stdout, problems to stderr; a progress bar is drawn on\n"
          "stderr when it is a terminal, never in a pipe or log.\n\n"
          "exit codes (every command):\n");
  for (const ExitCodeText& e : kExitCodes) {
    std::string when = e.when;
    // A multi-line description gets 22 spaces after each newline, so later lines start under the
    // description column (2 + 4 + 1 + 14 + 1 = 22). Moving on by 23, the newline plus the inserted
    // spaces, keeps the search from finding the same newline again.
    for (size_t at = 0; (at = when.find('\n', at)) != std::string::npos; at += 23)
      when.replace(at, 1, "\n                      ");
    fprintf(out, "  %-4d %-14s %s\n", e.code, e.name, when.c_str());
  }
}

// The version, and what the archives it writes are: the formats a reader
// must understand to open them.
static void PrintVersion() {
  printf("vak %s\n"
         "writes: Vak block format archives (marker \"Vak!\" 1A 07 00), header format 2.9\n"
         "  data: stored, or method 2.9 of unpack version 29 (LZ with Huffman codes,\n"
         "        PPM variant H, standard data filters)\n"
         "  encrypted data and headers: AES-128, unpack version 36 (29 with --crypt29)\n"
         "reads: unpack versions 29 and 36, stored entries\n",
         VAK_VERSION);
}

static void PrintCommandHelp(const VakCommand* c) {
  printf("usage: vak %s %s\n\n%s\n", c->name, c->args, c->summary);
  // help is optional: when it is null or empty, only the usage line and summary are printed.
  if (c->help && *c->help) printf("\n%s", c->help);
}

static int RunHelp(const std::vector<std::string>& args) {
  // With no argument the overview goes to stdout with exit 0; a bare `vak` in main prints it to
  // stderr with the usage exit code.
  if (args.empty()) {
    PrintOverview(stdout);
    return 0;
  }
  const VakCommand* c = FindCommand(args[0]);
  if (!c) {
    fprintf(stderr, "vak: no command '%s'\n", args[0].c_str());
    return kUsageExit;
  }
  PrintCommandHelp(c);
  return 0;
}


// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

int main(int argc, char** argv) {
  // These setup calls run before any argument is looked at, so even help and version output goes
  // through the console hooks and the UTF-8 terminal setting.
  WireCore();
  InstallConsoleHooks();
  UseUtf8Terminal();
  InstallInterruptHandlers();
  InitLeadByteTable();
  BuildCrcTable();
  if (argc < 2) {
    PrintOverview(stderr);
    return kUsageExit;
  }
  std::string name = argv[1];
  // The global -h, --help, --version and -V count only as the first argument; after a command name
  // they belong to that command.
  if (name == "--help" || name == "-h") return RunHelp({});
  if (name == "--version" || name == "-V") {
    PrintVersion();
    return 0;
  }
  const VakCommand* c = FindCommand(name);
  if (!c) {
    fprintf(stderr, "vak: no command '%s'; 'vak help' lists them\n", name.c_str());
    return kUsageExit;
  }
  // Everything after the command name is passed to the command unchanged, "--" included.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const std::string& a : args) {
    // The scan stops at "--", so a "--help" after it is left to the command as an operand, for
    // example a file called --help.
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(c);
      return 0;
    }
  }
  return c->run(args);
}
