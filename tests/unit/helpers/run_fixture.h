// Shared fixture pieces of the tests that open and extract archives:
// caught lines, a fresh folder per test with the destination made current,
// archives built in memory, files read back whole.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/archive_writer.h"

// Every line shown through g_ui.writeLine, and the error lines alone.
extern std::vector<std::string> g_lines;
extern std::vector<std::string> g_errors;

// The g_ui.writeLine of the tests: catches the line and echoes it to
// stderr (unprintable bytes as '?'), where death tests and failures show it.
void CatchLine(bool error, const char* text);

// The whole file, or "" when it cannot be read.
std::string ReadAll(const std::string& path);

// An archive: marker, main header with mainFlags, `add`'s blocks, end.
template <typename F>
std::vector<uint8_t> BuildArchive(F add, uint16_t mainFlags = 0) {
  vakpack::ArchiveWriter w;
  w.Marker();
  w.MainHeader(mainFlags);
  add(w);
  w.End();
  return w.Bytes();
}

// A fresh folder per test:
//   root_/        the archives are saved here
//   root_/dest/   the current folder while the test runs
// SetUp also starts the program's state, its UI hooks (writeLine caught by
// CatchLine) and the error reporter afresh and builds the CRC table;
// TearDown returns to the old folder, clears the hooks and removes root_.
// A derived fixture installs its own hooks after calling SetUp.
class RunFolderTest : public testing::Test {
 protected:
  explicit RunFolderTest(const char* prefix) : prefix_(prefix) {}
  void SetUp() override;
  void TearDown() override;

  std::string root_;
  std::filesystem::path oldCwd_;

 private:
  const char* prefix_;
};
