// VerifyArchive. See archive_verify.h.
//
// The run talks to its user through g_ui; for the check those hooks are
// the verifier's own, and the console's come back afterwards:
//   writeLine      the first error line is kept as the problem
//   entryLine      counts the entries tested
//   askPassword    answers with the archive's password, never asks
//   askNextVolume  the next temporary name: the run steps the name it has
//                  (the first volume's temporary name), finds nothing and
//                  asks, as it would ask a user
//   pumpOneMessage Ctrl-C cancels the run
//   exitProcess    a fatal stop: the temporary files go before the end
#include "tools/vak/archive_verify.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/run_flow.h"
#include "archive/block_headers.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "tools/vak/console.h"
#include "tools/vak/exit_codes.h"

namespace {

struct Check {
  const std::vector<std::string>* volumes;
  size_t nextVolume = 1;
  std::string password;
  int files = 0, folders = 0;
  std::string problem;
  std::function<void()> discard;
};
Check* g_check = nullptr;

void CheckLine(bool error, const char* text) {
  if (error && g_check->problem.empty()) g_check->problem = AnsiToUtf8(text);
}

void CheckEntry(const FileEntry* entry, bool skipping) {
  if (skipping) return;
  if (IsFolderFlags(entry->flags)) g_check->folders++;
  else g_check->files++;
}

bool CheckPassword(int, const char*, char* password, int size) {
  if (g_check->password.empty() || (int)g_check->password.size() >= size) return false;
  memcpy(password, g_check->password.c_str(), g_check->password.size() + 1);
  return true;
}

bool CheckNextVolume(char* name, int size) {
  const std::vector<std::string>& volumes = *g_check->volumes;
  if (g_check->nextVolume >= volumes.size()) return false;
  snprintf(name, (size_t)size, "%s", volumes[g_check->nextVolume++].c_str());
  return true;
}

void CheckPump() {
  if (Interrupted()) g_runState = CancelRequested;
}

void CheckExit(int code) {
  g_check->discard();
  if (Interrupted()) {
    Error("interrupted; nothing was written");
    code = ExitUserBreak;
  } else {
    Error("internal error: the archive written cannot be read back (%s); nothing was kept. "
          "Please report this as a bug in vak.",
          g_check->problem.empty() ? "the check stopped" : g_check->problem.c_str());
    code = ExitInternal;
  }
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

}  // namespace

VerifyOutcome VerifyArchive(const std::vector<std::string>& volumes, const std::string& password,
                            int files, int folders, const std::function<void()>& discard) {
  Check check;
  check.volumes = &volumes;
  check.password = password;
  check.discard = discard;
  g_check = &check;
  UiHooks console = g_ui;
  g_ui = UiHooks{};
  g_ui.writeLine = CheckLine;
  g_ui.entryLine = CheckEntry;
  g_ui.askPassword = CheckPassword;
  g_ui.askNextVolume = CheckNextVolume;
  g_ui.pumpOneMessage = CheckPump;
  g_ui.exitProcess = CheckExit;
  g_runState = Running;

  RunExtraction(volumes[0].c_str(), 'T');

  VerifyOutcome r;
  r.interrupted = Interrupted();
  int code = g_errorReporter.code;
  if (r.interrupted) {
    r.problem = "interrupted";
  } else if (code != ExitSuccess) {
    r.problem = check.problem.empty() ? "exit code " + std::to_string(code) : check.problem;
  } else if (check.files != files || check.folders != folders) {
    r.problem = std::to_string(check.files) + " files and " + std::to_string(check.folders) +
                " folders read back of " + std::to_string(files) + " and " + std::to_string(folders);
  } else {
    r.ok = true;
  }
  g_ui = console;
  g_runState = Running;
  g_check = nullptr;
  return r;
}
