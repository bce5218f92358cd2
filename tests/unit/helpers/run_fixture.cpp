/*
 * Provides the shared state and per-test folders of the archive tests. CatchLine records every UI
 * line in g_lines, and error lines also in g_errors, then echoes it; ReadAll returns a file whole.
 * Before each test, RunFolderTest::SetUp makes a unique folder, makes its dest subfolder current
 * and resets the program's globals, UI hooks and error reporter. TearDown restores the folder, the
 * hooks and the volume switch, then deletes the folder.
 */
#include "archive/volumes.h"
#include "run_fixture.h"

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "crypt/crc32.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "script/sfx_state.h"

namespace fs = std::filesystem;

std::vector<std::string> g_lines;
std::vector<std::string> g_errors;

void CatchLine(bool error, const char* text) {
  g_lines.push_back(text);
  if (error) g_errors.push_back(text);
  std::string shown(text);  // garbage names kept printable
  // Control bytes, DEL, and bytes of 0x80 and above all become '?', whether char is signed or not.
  for (char& c : shown) c = c >= 0x20 && c < 0x7F ? c : '?';
  fprintf(stderr, "[line %s]\n", shown.c_str());
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void RunFolderTest::SetUp() {
  static int counter;
  // The process id and the per-process counter keep roots apart across tests and across parallel
  // test processes, for example TempDir + prefix + "4242_3".
  root_ = testing::TempDir() + prefix_ + std::to_string(getpid()) + "_" + std::to_string(++counter);
  fs::remove_all(root_);
  fs::create_directories(root_ + "/dest");
  oldCwd_ = fs::current_path();
  ASSERT_EQ(chdir((root_ + "/dest").c_str()), 0);
  g_sfx = SfxState{};
  g_runState = Running;
  g_errorReporter.errorLineCount = 0;
  g_answersToAll = AnswersToAll{};
  g_ui = UiHooks{};
  g_ui.writeLine = CatchLine;
  g_lines.clear();
  g_errors.clear();
  ResetErrorReporter();
  BuildCrcTable();
  // Each archive of these runs is one volume, unless a test follows volumes.
  g_switchToNextVolume = nullptr;
}

void RunFolderTest::TearDown() {
  fs::current_path(oldCwd_);
  g_ui = UiHooks{};
  // Puts back the real volume switcher that SetUp cleared.
  g_switchToNextVolume = SwitchToNextVolume;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  fs::remove_all(root_, ec);
}
