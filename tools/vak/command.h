// The vak tool's sub-commands.
//
// Each command lives in its own file and enters itself in the command table
// with VAK_COMMAND; main only looks commands up and prints help. Adding a
// command therefore touches no other file.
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

void RegisterCommand(const VakCommand* command);
const std::vector<const VakCommand*>& CommandTable();
const VakCommand* FindCommand(const std::string& name);
// Prints the command's usage to stderr and returns the usage-error code.
int UsageError(const VakCommand* command, const std::string& message);

// Exit code of a command line the tool cannot carry out.
enum { kUsageExit = 2 };

#define VAK_COMMAND(command) \
  static const bool command##Registered = (RegisterCommand(&command), true)
