// The error reporter: exit-code precedence, which reports write and count
// a line, and the fatal stop's order and exit status. Lines are caught
// through the UI hook table; the fatal stop is watched in death tests,
// whose child process really ends.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "app/wiring.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "script/sfx_state.h"
#include "support/memory.h"

namespace {

struct Line {
  bool error;
  std::string text;
  bool operator==(const Line& o) const { return error == o.error && text == o.text; }
};
std::vector<Line> g_lines;
int g_pumps;
std::string g_retryMessage;

void CatchLine(bool error, const char* text) {
  g_lines.push_back({error, text});
  errno = 0;  // a sink may disturb the last-error value
}
void CountPump() { g_pumps++; }
bool AnswerRetry(const char* message) {
  g_retryMessage = message;
  errno = 0;
  return true;
}

// Death-test hooks say what happened on stderr, in order.
void NoteClose() { fputs("[close]", stderr); }
void NoteFinish() { fputs("[finish]", stderr); }
void NoteLine(bool error, const char* text) { fprintf(stderr, "[line %s]", text); }
void NoteExit(int code) {
  fprintf(stderr, "[exit %d stored %d]", code, g_errorReporter.code);
  fflush(stderr);
  _exit(code);
}

class Reporter : public testing::Test {
 protected:
  void SetUp() override {
    WireCore();
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_ui = UiHooks{};
    g_ui.writeLine = CatchLine;
    g_ui.pumpOneMessage = CountPump;
    g_closeEveryFile = nullptr;
    g_lines.clear();
    g_pumps = 0;
    ResetErrorReporter();
  }
  void TearDown() override { g_ui = UiHooks{}; }
};

TEST_F(Reporter, ExitCodePrecedence) {
  struct Case { int current, noted, result; } cases[] = {
      {0, 1, 1},     {3, 1, 3},     {1, 2, 2},   {3, 2, 3},     {0, 2, 2},
      {3, 9, 9},     {9, 3, 3},     {1, 5, 5},   {2, 8, 8},     {0, 255, 255},
      {1, 255, 1},   {2, 255, 2},   {3, 255, 3}, {255, 1, 255}, {255, 2, 255},
      {255, 3, 3},   {8, 0, 0},
  };
  for (const Case& c : cases) {
    g_errorReporter.code = c.current;
    NoteExitCode(c.noted);
    EXPECT_EQ(g_errorReporter.code, c.result) << c.current << " then " << c.noted;
  }
  ResetErrorReporter();
  EXPECT_EQ(g_errorReporter.code, 0);
}

TEST_F(Reporter, ErrorLinesAndTheirCount) {
  ErrorLine(nullptr);  // counts without a line
  ErrorLine("");       // a message without text: nothing at all
  ErrorLine("Cannot open %s (%d)", "a.txt", 3);
  InfoLine("Extracting %s", "b.txt");
  EXPECT_EQ(g_errorReporter.errorLineCount, 2);
  EXPECT_EQ(g_lines, (std::vector<Line>{{true, "Cannot open a.txt (3)"}, {false, "Extracting b.txt"}}));
}

TEST_F(Reporter, ReportErrorWritesOnlyWhileRunning) {
  ReportCreateFailure("100%s.txt");  // the name is text, never a format
  ReportOpenFailure("x");
  ReportError("archive.exe", LoadText(MsgSeekError), "x");  // no text: nothing
  EXPECT_EQ(g_lines, (std::vector<Line>{{true, "Cannot create 100%s.txt"}, {true, "Cannot open x"}}));
  EXPECT_EQ(g_errorReporter.errorLineCount, 2);
  EXPECT_EQ(g_errorReporter.code, 0);  // callers set the code

  for (int state : {CancelRequested, Closed}) {
    g_runState = state;
    ReportOpenFailure("y");
    ReportError(nullptr, "%s", "z");
  }
  EXPECT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_errorReporter.errorLineCount, 2);
}

TEST_F(Reporter, ReportErrorKeepsTheLastErrorValue) {
  errno = 42;
  ReportOpenFailure("x");
  EXPECT_EQ(errno, 42);
  g_ui.askRetryWrite = AnswerRetry;
  errno = 28;
  EXPECT_TRUE(RetryWritePrompt("big.bin"));
  EXPECT_EQ(errno, 28);
  EXPECT_EQ(g_retryMessage, "Write error in the file big.bin. Probably the disk is full");
  g_ui.askRetryWrite = nullptr;
  EXPECT_FALSE(RetryWritePrompt("big.bin"));  // no user: no retry
}

TEST_F(Reporter, LongLinesAreCut) {
  std::string name(5000, 'n');
  ReportOpenFailure(name.c_str());
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].text.size(), 1023u);
  EXPECT_EQ(g_lines[0].text.substr(0, 12), "Cannot open ");
}

TEST_F(Reporter, ProgressLineTellsWhetherToGoOn) {
  EXPECT_TRUE(ProgressLine("a.txt", false));
  EXPECT_TRUE(ProgressLine("b.txt", true));
  g_runState = CancelRequested;
  EXPECT_FALSE(ProgressLine("c.txt", false));
  EXPECT_EQ(g_pumps, 3);
  EXPECT_EQ(g_lines, (std::vector<Line>{{false, "Extracting a.txt"},
                                        {false, "Skipping b.txt"},
                                        {false, "Extracting c.txt"}}));
  EXPECT_EQ(g_errorReporter.errorLineCount, 0);
}

// ---------------------------------------------------------------------------
// Fatal stops
// ---------------------------------------------------------------------------

class FatalStop : public Reporter {
 protected:
  void SetUp() override {
    Reporter::SetUp();
    g_ui.writeLine = NoteLine;
    g_ui.finishAfterFatalError = NoteFinish;
    g_ui.exitProcess = NoteExit;
    g_closeEveryFile = NoteClose;
  }
};

TEST_F(FatalStop, AbortClosesFilesLetsTheUserReadThenEndsWithItsOwnCode) {
  g_errorReporter.code = ExitCrc;
  EXPECT_EXIT(Abort(ExitFatal), testing::ExitedWithCode(2),
              "^\\[close\\]\\[finish\\]\\[exit 2 stored 3\\]$");
}

TEST_F(FatalStop, AbortWithoutHooksStillEnds) {
  g_ui = UiHooks{};
  g_closeEveryFile = nullptr;
  EXPECT_EXIT(Abort(ExitWrite), testing::ExitedWithCode(5), "");
}

TEST_F(FatalStop, StandardReports) {
  EXPECT_EXIT(ReadFailure("a.bin"), testing::ExitedWithCode(2),
              "^\\[line Read error in the file a.bin\\]\\[close\\]\\[finish\\]\\[exit 2 stored 2\\]$");
  EXPECT_EXIT(WriteFailure("b.bin"), testing::ExitedWithCode(5),
              "^\\[line Write error in the file b.bin. Probably the disk is full\\]\\[close\\]");
  EXPECT_EXIT(CloseFailure("c.bin"), testing::ExitedWithCode(2), "^\\[line File close error\\]\\[close\\]");
  // The seek error has no text: no line, but the stop all the same.
  EXPECT_EXIT(SeekFailure("d.bin"), testing::ExitedWithCode(2), "^\\[close\\]\\[finish\\]\\[exit 2 stored 2\\]$");
  // Out of memory writes its line even in a cancelled run, and wins over
  // any earlier code.
  g_runState = CancelRequested;
  g_errorReporter.code = ExitCrc;
  EXPECT_EXIT(OutOfMemory(), testing::ExitedWithCode(8), "^\\[line Not enough memory\\]\\[close\\]\\[finish\\]\\[exit 8 stored 8\\]$");
  EXPECT_EXIT(ReadFailure("e.bin"), testing::ExitedWithCode(2), "^\\[close\\]\\[finish\\]\\[exit 2 stored 3\\]$");
}

}  // namespace
