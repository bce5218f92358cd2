// The command-line scan: which lines select silent mode and which tail is
// kept for the setup program.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* line;
  bool silent;
  const char* tail;
};

const Case kCases[] = {
    // The switch in its spellings; the tail keeps the leading blank.
    {"setup.exe -s", true, " -s"},
    {"setup.exe /s", true, " /s"},
    {"setup.exe /S", true, " /S"},
    {"setup.exe -S", true, " -S"},
    {"\"C:\\Program Files\\setup.exe\" -s", true, " -s"},
    {"\"C:\\Program Files\\setup.exe\" a -s b", true, " a -s b"},
    {"setup.exe -s extra", true, " -s extra"},
    // A slash needs nothing before it; a dash needs a blank.
    {"setup.exe x/s", true, " x/s"},
    {"setup.exe x-s", false, " x-s"},
    {"setup.exe -sx", false, " -sx"},
    {"setup.exe -s2", false, " -s2"},
    {"setup.exe -", false, " -"},
    {"setup.exe /", false, " /"},
    // Inside double quotes nothing counts; after the closing quote it does.
    {"setup.exe \"-s\"", false, " \"-s\""},
    {"setup.exe \"a -s\"", false, " \"a -s\""},
    {"setup.exe \"a b\" -s", true, " \"a b\" -s"},
    {"setup.exe \"a -s", false, " \"a -s"},
    // An unquoted program path with slashes: the tail starts at the first slash.
    {"C:/dir/setup.exe -s", true, "/dir/setup.exe -s"},
    {"C:/s", true, "/s"},
    // A quoted program name: blanks inside it do not start the tail.
    {"\"C:\\My Setup\\setup.exe\"", false, ""},
    {"\"C:\\My Setup\\s.exe\"/s", true, "/s"},
    // An opening quote without its closing quote: no tail, not silent.
    {"\"C:\\My Setup\\setup.exe -s", false, ""},
    // Blanks only, or nothing: empty tail.
    {"setup.exe", false, ""},
    {"setup.exe    ", false, ""},
    {"\"setup.exe\"   ", false, ""},
    {"", false, ""},
    // Anything but a blank keeps the tail as it is, blanks included.
    {"setup.exe  a  ", false, "  a  "},
};

TEST(ScanCommandLine, TableOfLines) {
  for (const Case& c : kCases) {
    char tail[1024];
    CommandLineScan scan = {0, false};
    ScanCommandLine(c.line, tail, sizeof tail, &scan);
    EXPECT_EQ(scan.silentMode, c.silent ? 1 : 0) << c.line;
    EXPECT_EQ(scan.silentSwitch, c.silent) << c.line;
    EXPECT_STREQ(tail, c.tail) << c.line;
  }
}

TEST(ScanCommandLine, NoSwitchLeavesSilentModeAlone) {
  char tail[64];
  CommandLineScan scan = {7, false};
  ScanCommandLine("setup.exe x", tail, sizeof tail, &scan);
  EXPECT_EQ(scan.silentMode, 7);
  EXPECT_FALSE(scan.silentSwitch);
}

TEST(ScanCommandLine, LongTailIsCutAndTerminated) {
  std::string line = "setup.exe " + std::string(2000, 'a') + " -s";
  char tail[1024];
  CommandLineScan scan = {0, false};
  ScanCommandLine(line.c_str(), tail, sizeof tail, &scan);
  EXPECT_EQ(std::string(tail), " " + std::string(1022, 'a'));
  // The switch beyond the cut still counts.
  EXPECT_EQ(scan.silentMode, 1);
}

TEST(ScanCommandLine, CuttingCannotInventASwitch) {
  // " -sx" cut after "-s" must not read as the switch.
  std::string line = "setup.exe -sx";
  char tail[4];
  CommandLineScan scan = {0, false};
  ScanCommandLine(line.c_str(), tail, sizeof tail, &scan);
  EXPECT_STREQ(tail, " -s");
  EXPECT_EQ(scan.silentMode, 0);
}

}  // namespace
