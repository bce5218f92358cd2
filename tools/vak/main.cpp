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

#ifndef VAK_VERSION
#define VAK_VERSION "1.0.0"
#endif

// ---------------------------------------------------------------------------
// The command table
// ---------------------------------------------------------------------------

static int RunHelp(const std::vector<std::string>& args);
static const VakCommand kHelp = {"help", "[COMMAND]", "Show the commands, or one command's options",
                                 "", RunHelp};

static const VakCommand* const kCommands[] = {
    &kCatalogTemplate, &kCreate, &kExtract, &kExtractShort, &kHelp,
    &kList,            &kSfx,    &kTest,    &kTestShort,
};

const VakCommand* FindCommand(const std::string& name) {
  for (const VakCommand* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

int UsageError(const VakCommand* command, const std::string& message) {
  fprintf(stderr, "vak: %s (see 'vak %s --help')\n", message.c_str(), command->name);
  return kUsageExit;
}

// ---------------------------------------------------------------------------
// help
// ---------------------------------------------------------------------------

static void PrintOverview(FILE* out) {
  fprintf(out,
          "vak - make and inspect archives in the Vak block format\n\n"
          "usage: vak COMMAND [options] ARGUMENTS\n\ncommands:\n");
  std::map<std::string, const VakCommand*> sorted;
  for (const VakCommand* c : kCommands) sorted[c->name] = c;
  for (auto& entry : sorted) fprintf(out, "  %-17s %s\n", entry.first.c_str(), entry.second->summary);
  fprintf(out,
          "\n'vak help COMMAND' or 'vak COMMAND --help' describes one command.\n\n"
          "options:\n"
          "  -h, --help     show this help\n"
          "  --version      show the version\n\n"
          "Progress is shown on stderr when it is a terminal, never in a pipe or log.\n\n"
          "exit codes:\n"
          "  0    success\n"
          "  1    warning (e.g. a folder that could not be made current)\n"
          "  2    fatal error or bad command line\n"
          "  3    CRC error: damaged data or a wrong password\n"
          "  5    write error\n"
          "  6    open error\n"
          "  8    out of memory\n"
          "  9    create error\n"
          "  255  user break\n");
}

static void PrintCommandHelp(const VakCommand* c) {
  printf("usage: vak %s %s\n\n%s\n", c->name, c->args, c->summary);
  if (c->help && *c->help) printf("\n%s", c->help);
}

static int RunHelp(const std::vector<std::string>& args) {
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
  WireCore();
  InstallConsoleHooks();
  InitLeadByteTable();
  BuildCrcTable();
  if (argc < 2) {
    PrintOverview(stderr);
    return kUsageExit;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h") return RunHelp({});
  if (name == "--version") {
    printf("vak %s\n", VAK_VERSION);
    return 0;
  }
  const VakCommand* c = FindCommand(name);
  if (!c) {
    fprintf(stderr, "vak: no command '%s'; 'vak help' lists them\n", name.c_str());
    return kUsageExit;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(c);
      return 0;
    }
  }
  return c->run(args);
}
