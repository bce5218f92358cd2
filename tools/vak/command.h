// The vak tool's sub-commands.
//
// Each command lives in its own file and defines its record there; main
// holds the one table of them (kCommands), looks commands up and prints
// help. Adding a command means its file and one line in that table.
#pragma once
#include <string>
#include <vector>

struct VakCommand {
  const char* name;     // as typed: "list"
  const char* args;     // synopsis after the name: "[options] ARCHIVE"
  const char* summary;  // one line for `vak help`
  const char* help;     // the rest of `vak help NAME`: options and notes
  // Runs with the arguments after the command name; returns the exit code.
  int (*run)(const std::vector<std::string>& args);
};

// The commands, one record each in its own file.
extern const VakCommand kCatalogTemplate;
extern const VakCommand kCreate;
extern const VakCommand kExtract;
extern const VakCommand kExtractShort;
extern const VakCommand kList;
extern const VakCommand kSfx;
extern const VakCommand kTest;
extern const VakCommand kTestShort;

const VakCommand* FindCommand(const std::string& name);
// Prints the command's usage to stderr and returns the usage-error code.
int UsageError(const VakCommand* command, const std::string& message);

// Exit code of a command line the tool cannot carry out.
enum { kUsageExit = 2 };

// "unknown option ARG", with a hint when ARG is single-letter switches
// run together (-yq: write -y -q).
std::string UnknownOptionText(const std::string& arg);

// "-" names no file for an archive or an input: vak seeks in archives and
// renames what it writes, which standard input and output cannot do, and
// it stores files, not streams (standard input is read for a script or
// comment only). The usage error for such a name; `what` is "the
// archive" or "an input".
int StandardStreamRefused(const VakCommand* command, const char* what);
