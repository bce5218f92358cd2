// The installer script: the reader's line, value and block rules, and every
// command in the phases where it acts (and only there).
//
// Window effects are watched through recording UI hooks, setup programs and
// shortcuts through the script's service table, the registry through the
// platform's in-process store. Commands that touch files run inside a
// fresh temporary folder that each test makes current.
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "script/script_commands.h"
#include "script/script_reader.h"
#include "script/sfx_state.h"
#include "support/memory.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Reader helpers
// ---------------------------------------------------------------------------

struct Line {
  // Holds one result of ReadScriptLine: the name and value text as copied out of its buffers, plus
  // the two flags it reported for that line.
  std::string name;
  std::string value;
  bool hasValue;
  bool lineCut;
};

// Calls ReadScriptLine over and over, feeding each returned cursor back in, until it returns null.
// With withValue false it passes a null value buffer, so the reader keeps any '=' inside the name.
// For example, "a=1\nb=2" gives two Lines, {"a","1"} and {"b","2"}. The 100,000-line cap stops the
// loop if a reader never reaches the end of its text.
std::vector<Line> ReadAll(const char* text, bool withValue) {
  std::vector<Line> lines;
  // Each buffer is kScriptLineSize characters; the long-line tests below expect at most 4,095
  // characters plus the terminator to come back per read.
  std::vector<char> name(kScriptLineSize), value(kScriptLineSize);
  ScriptLineFlags flags;
  const char* cursor = text;
  while ((cursor = ReadScriptLine(cursor, name.data(), withValue ? value.data() : nullptr,
                                  kScriptLineSize, &flags))) {
    // With no value buffer the stored value is always the empty string, whatever the line held.
    lines.push_back({name.data(), withValue ? value.data() : "", flags.hasValue, flags.lineCut});
    if (lines.size() > 100000) break;
  }
  return lines;
}

// Calls SplitValuePart exactly kScriptValueParts times, each time from the pointer the previous
// call returned. It does not stop when the value runs out, so the expected vectors show that later
// calls give empty parts, which is why every case lists six strings.
std::vector<std::string> SplitAll(const char* value) {
  std::vector<std::string> parts;
  std::vector<char> part(kScriptLineSize);
  const char* source = value;
  for (int i = 0; i < kScriptValueParts; i++) {
    source = SplitValuePart(source, part.data());
    parts.push_back(part.data());
  }
  return parts;
}

// Copies the heap block from ReadScriptBlock into a std::string and frees it with MemFree, so the
// cases compare plain strings and no block is left allocated.
std::string Block(const char* text) {
  char* block = ReadScriptBlock(text);
  std::string result = block;
  MemFree(block);
  return result;
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

TEST(ScriptReader, CutsLinesAndSplitsNameFromValue) {
  struct Case {
    const char* text;
    std::vector<Line> lines;
  };
  // Each case lists every line expected from one text, compared field by field, flags included.
  const Case cases[] = {
      {"", {}},
      {"Silent", {{"Silent", "", false, false}}},
      {"Silent=", {{"Silent", "", true, false}}},
      {"silent=1", {{"silent", "1", true, false}}},
      // Nothing is trimmed: the name is "Silent " and the value " 1".
      {"Silent = 1", {{"Silent ", " 1", true, false}}},
      // Only the first '=' splits.
      {"Title=a=b", {{"Title", "a=b", true, false}}},
      // LF and CR LF end lines alike; blank lines are lines.
      {"a=1\nb=2\r\nc=3", {{"a", "1", true, false}, {"b", "2", true, false}, {"c", "3", true, false}}},
      {"\r\n\n", {{"", "", false, false}, {"", "", false, false}}},
      // A CR swallows the one character after it.
      {"a\rxb", {{"a", "", false, false}, {"b", "", false, false}}},
      {"a\r", {{"a", "", false, false}}},
  };
  for (const Case& c : cases) {
    std::vector<Line> lines = ReadAll(c.text, true);
    // ASSERT stops the test on a count mismatch, so the indexing in the loop below never runs past
    // either vector.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(lines[i].name, c.lines[i].name) << c.text;
      EXPECT_EQ(lines[i].value, c.lines[i].value) << c.text;
      EXPECT_EQ(lines[i].hasValue, c.lines[i].hasValue) << c.text;
      EXPECT_EQ(lines[i].lineCut, c.lines[i].lineCut) << c.text;
    }
  }
}

// With no value buffer the reader does not split at '=', and hasValue stays false. The %...%
// reference stays literal, so expansion applies only to values written into a value buffer.
TEST(ScriptReader, WithoutValueBufferEqualsIsTextAndNothingExpands) {
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  std::vector<Line> lines = ReadAll("Title=%SCRIPT_TEST_VAR%", false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "Title=%SCRIPT_TEST_VAR%");
  EXPECT_FALSE(lines[0].hasValue);
}

TEST(ScriptReader, NullOrExhaustedCursorGivesNoLine) {
  char name[kScriptLineSize], value[kScriptLineSize];
  // Both flags start true so the test can prove that a null cursor clears them rather than leaving
  // them as they were.
  ScriptLineFlags flags = {true, true};
  EXPECT_EQ(ReadScriptLine(nullptr, name, value, kScriptLineSize, &flags), nullptr);
  EXPECT_FALSE(flags.lineCut);
  EXPECT_FALSE(flags.hasValue);
  const char* text = "x";
  const char* next = ReadScriptLine(text, name, value, kScriptLineSize, &flags);
  // After the last character the reader returns a cursor just past it, text + 1 here, and a read
  // from that exhausted cursor gives null.
  ASSERT_EQ(next, text + 1);
  EXPECT_EQ(ReadScriptLine(next, name, value, kScriptLineSize, &flags), nullptr);
}

TEST(ScriptReader, LongLinesAreCutAndContinue) {
  // 5,000 characters: 4,095 with the cut flag, then the other 905.
  std::string text(5000, 'x');
  text += "\r\nSilent=1";
  std::vector<Line> lines = ReadAll(text.c_str(), true);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name.size(), 4095u);
  EXPECT_TRUE(lines[0].lineCut);
  // 5,000 - 4,095 = 905: the second read continues where the cut left off, and only that final
  // piece clears lineCut.
  EXPECT_EQ(lines[1].name.size(), 905u);
  EXPECT_FALSE(lines[1].lineCut);
  EXPECT_EQ(lines[2].name, "Silent");

  // A line of exactly 4,095 characters is cut too; its line break then
  // reads as an empty line.
  std::string exact(4095, 'y');
  exact += "\nz";
  lines = ReadAll(exact.c_str(), true);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].lineCut);
  // The cut falls right before the '\n', so the next read starts at the line break and returns it
  // as a line of its own.
  EXPECT_EQ(lines[1].name, "");
  EXPECT_EQ(lines[2].name, "z");

  // A long value: name and value share the line limit, the '=' does not count.
  std::string valued = "Text=" + std::string(4200, 'v');
  lines = ReadAll(valued.c_str(), true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "Text");
  // The name "Text" takes 4 of the 4,095 characters and the value gets the other 4,091. The
  // remaining 4,200 - 4,091 = 109 'v' characters are read as a new line with no '=', so they land
  // in the name.
  EXPECT_EQ(lines[0].value.size(), 4091u);
  EXPECT_TRUE(lines[0].lineCut);
  EXPECT_EQ(lines[1].name.size(), 109u);
}

TEST(ScriptReader, ExpandsEnvironmentVariablesInValues) {
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  unsetenv("SCRIPT_TEST_UNSET");
  // 3,000 characters each: two of them together pass the buffer limit, which the last case below
  // needs.
  setenv("SCRIPT_TEST_LONG", std::string(3000, 'L').c_str(), 1);
  struct Case {
    const char* value;
    std::string expanded;
  };
  // Cases: a reference to an unset variable stays literal, together with both of its '%' signs,
  // and its closing '%' is not reused to open the next name. That is why
  // "%SCRIPT_TEST_UNSET%SCRIPT_TEST_VAR%" comes back unchanged. The long case reaches 4,095
  // characters of value although the name "Path" is on the same line, unlike raw text, where name
  // and value share the limit.
  const Case cases[] = {
      {"%SCRIPT_TEST_VAR%\\x", "abc\\x"},
      {"a%SCRIPT_TEST_VAR%b%SCRIPT_TEST_VAR%", "aabcbabc"},
      {"%SCRIPT_TEST_UNSET%\\x", "%SCRIPT_TEST_UNSET%\\x"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%SCRIPT_TEST_UNSET%SCRIPT_TEST_VAR%", "%SCRIPT_TEST_UNSET%SCRIPT_TEST_VAR%"},
      // An expansion longer than the buffer is cut at 4,095 characters.
      {"%SCRIPT_TEST_LONG%%SCRIPT_TEST_LONG%", std::string(4095, 'L')},
  };
  for (const Case& c : cases) {
    // Each value is wrapped in a Path line, because expansion happens only when there is a value.
    std::string text = std::string("Path=") + c.value;
    std::vector<Line> lines = ReadAll(text.c_str(), true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value, c.expanded) << c.value;
  }
}

// ---------------------------------------------------------------------------
// Value parts
// ---------------------------------------------------------------------------

TEST(ScriptReader, SplitsValuesAtCommasOutsideQuotes) {
  struct Case {
    const char* value;
    std::vector<std::string> parts;
  };
  // Rules shown by the cases: whitespace after a comma is skipped, but whitespace before a comma
  // or at the very start is kept. A part wholly in quotes loses them, and "" inside quotes gives
  // one quote. In unquoted text a doubled quote also gives one quote. An unclosed opening quote
  // stays as literal text.
  const Case cases[] = {
      {"", {"", "", "", "", "", ""}},
      {"D,\"C:\\My Files\\a.exe\",,\"Text, with comma\"",
       {"D", "C:\\My Files\\a.exe", "", "Text, with comma", "", ""}},
      {"a,  b", {"a", "b", "", "", "", ""}},
      {"a,\t b", {"a", "b", "", "", "", ""}},
      {" a ,b", {" a ", "b", "", "", "", ""}},
      {"\"\"", {"", "", "", "", "", ""}},
      {"\"\",x", {"", "x", "", "", "", ""}},
      {"\"\"x", {"\"x", "", "", "", "", ""}},
      {"ab\"\"c", {"ab\"c", "", "", "", "", ""}},
      {"\"abc", {"\"abc", "", "", "", "", ""}},
      {"\"a\"\"b\",c", {"a\"b", "c", "", "", "", ""}},
      // Six parts are taken; the rest of the value is not.
      {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
      {"a,", {"a", "", "", "", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAll(c.value), c.parts) << c.value;
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

TEST(ScriptReader, ReadsTextBlocks) {
  struct Case {
    const char* text;
    const char* block;
  };
  // Cases: each kept line loses trailing blanks ("Hello   " becomes "Hello") and ends with CR LF.
  // Text after '}' on its line, and everything after that line, is ignored. In "{\n{\nx" both
  // brace lines are dropped before the first text line. A lone "}" ends an empty block.
  const Case cases[] = {
      {"{\r\nHello   \r\nWorld\r\n}\r\nSilent=1", "Hello\r\nWorld\r\n"},
      {"{\nHello\n}rest ignored\nmore", "Hello\r\n"},
      // No opening brace: the first line is text; no closing one: all of it.
      {"Hello\nWorld", "Hello\r\nWorld\r\n"},
      // An empty line first is text, and a later '{' line is then text too.
      {"\n{\nx\n}", "\r\n{\r\nx\r\n"},
      {"{\n{\nx", "x\r\n"},
      // '=' is text and nothing is expanded.
      {"{\nPath=%SCRIPT_TEST_VAR%\n}", "Path=%SCRIPT_TEST_VAR%\r\n"},
      {"", ""},
      {"}", ""},
  };
  // The variable is set so that a block which expanded it would differ from the expected literal
  // text.
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  for (const Case& c : cases) EXPECT_EQ(Block(c.text), c.block) << c.text;
}

TEST(ScriptReader, BlockJoinsCutPiecesAndStopsAtItsLimit) {
  // A 5,000-character line comes back whole, with one line break.
  std::string longLine(5000, 'q');
  // The 5,000 characters arrive in cut pieces; the block puts them back together with no line
  // break between them.
  EXPECT_EQ(Block(("{\n" + longLine + "\n}").c_str()), longLine + "\r\n");

  // Lines of 1,000 characters: the block takes as many as fit in 65,531
  // characters (not counting the final CR LF) and nothing after them.
  std::string text = "{\n";
  // Each 998-character source line becomes 998 + CR LF = 1,000 characters in the block. 80 lines
  // is more than the limit can hold, so the cut-off is reached.
  for (int i = 0; i < 80; i++) text += std::string(998, 'a' + i % 26) + "\n";
  std::string block = Block(text.c_str());
  size_t lines = 0;
  // Counts CR LF pairs to get the number of whole lines kept.
  for (size_t i = 0; i + 1 < block.size(); i++)
    if (block[i] == '\r' && block[i + 1] == '\n') lines++;
  EXPECT_EQ(lines, 65u);  // 65 * 1000 - 2 <= 65531 < 66 * 1000 - 2
  EXPECT_LE(block.size() - 2, 65531u);
  EXPECT_EQ(block.size(), 65u * 1000);
}

// ---------------------------------------------------------------------------
// Small helpers and keywords
// ---------------------------------------------------------------------------

TEST(ScriptReader, UnescapesText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Cases: "\n" becomes a newline and "\\" one backslash. Any other escape such as "\t", and a
  // lone trailing backslash, stay as they are. In "\\\\n" the escaped backslash is consumed first,
  // so the 'n' after it is plain text.
  const Case cases[] = {
      {"a\\nb", "a\nb"}, {"a\\\\b", "a\\b"}, {"a\\tb", "a\\tb"}, {"\\", "\\"},
      {"\\\\n", "\\n"},  {"", ""},           {"x\\n\\n", "x\n\n"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Unescaping only ever shortens the text, so it works in place in a buffer sized for the
    // input.
    strcpy(buffer, c.in);
    UnescapeText(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(ScriptReader, AddsEndSlash) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A backslash is added unless the text already ends with one; a trailing '/' does not count, so
  // "x/" gets one too. Empty text becomes a single backslash.
  const Case cases[] = {{"C:\\", "C:\\"}, {"C:\\x", "C:\\x\\"}, {"", "\\"}, {"x/", "x/\\"}};
  for (const Case& c : cases) {
    char buffer[kPathSize];
    strcpy(buffer, c.in);
    AddEndSlash(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  // A full buffer is left as it is.
  char full[8] = "1234567";
  // The size-taking form with size 8: "1234567" already uses 7 characters plus the terminator, so
  // there is no room and the text is left as it is.
  AddEndSlash(full, sizeof(full));
  EXPECT_STREQ(full, "1234567");
}

TEST(ScriptReader, LooksUpKeywordsIgnoringCase) {
  // The order must match the keyword numbering, because each name's position is compared with the
  // index FindScriptKeyword returns.
  const char* names[kScriptKeywordCount] = {"Delete",   "Text",    "Title",    "Path",     "Silent",
                                            "Overwrite", "Setup",  "TempMode", "License",  "Presetup",
                                            "ExtSign",  "Shortcut", "SavePath"};
  for (int i = 0; i < kScriptKeywordCount; i++) {
    std::string lower = names[i], upper = names[i];
    for (char& ch : lower) ch = (char)tolower(ch);
    for (char& ch : upper) ch = (char)toupper(ch);
    EXPECT_EQ(FindScriptKeyword(names[i]), i);
    EXPECT_EQ(FindScriptKeyword(lower.c_str()), i);
    EXPECT_EQ(FindScriptKeyword(upper.c_str()), i);
  }
  // Only the whole name matches: surrounding blanks, a prefix, extra letters, an inner space or a
  // trailing "=1" all give KeywordNone.
  for (const char* name : {"", "Silent ", " Silent", "Silen", "Silentx", "Temp Mode", "Setup=1"})
    EXPECT_EQ(FindScriptKeyword(name), KeywordNone) << name;
}

// ---------------------------------------------------------------------------
// Commands: fixture with recording hooks
// ---------------------------------------------------------------------------

struct Recorded {
  // Each call to the title hook, with the window it was given, so tests can check which window got
  // the caption.
  std::vector<std::pair<void*, std::string>> titles;
  std::vector<std::string> destinations;
  std::vector<std::string> proposals;
  std::vector<std::pair<std::string, std::string>> questions;
  std::vector<std::pair<void*, int>> endedDialogs;
  // The command text and whether it came from Presetup (true) or Setup (false).
  std::vector<std::pair<std::string, bool>> setupPrograms;
  std::vector<std::vector<std::string>> shortcuts;
  // Returned by the question hook; tests set it to false to decline the TempMode question.
  bool answerYes = true;
};
// The hooks are plain function pointers with no context argument, so they reach the running test's
// record through this global. SetUp points it at the fixture and TearDown clears it.
Recorded* g_recorded = nullptr;

void RecordTitle(void* window, const char* text) { g_recorded->titles.push_back({window, text}); }
void RecordDestination(void*, const char* folder) { g_recorded->destinations.push_back(folder); }
void RecordProposal(void*, const char* folder) { g_recorded->proposals.push_back(folder); }
bool RecordQuestion(void*, const char* question, const char* title) {
  g_recorded->questions.push_back({question, title});
  return g_recorded->answerYes;
}
void RecordEndDialog(void* window, int result) { g_recorded->endedDialogs.push_back({window, result}); }
void RecordSetup(char* command, bool isPresetup, void*) {
  g_recorded->setupPrograms.push_back({command, isPresetup});
}
// Takes a copy of all kScriptValueParts parts, empty ones included, so the expected vectors always
// have six entries.
void RecordShortcut(const char (*parts)[kScriptLineSize]) {
  std::vector<std::string> copy;
  for (int i = 0; i < kScriptValueParts; i++) copy.push_back(parts[i]);
  g_recorded->shortcuts.push_back(copy);
}

// SetUp stores ProgramFilesDir under this key; Path resolves relative values against it.
const char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
// Any non-null pointer will do: the hooks only store it, so tests compare it and never use it as a
// real window.
void* const kWindow = (void*)0x1234;

class ScriptCommands : public ::testing::Test {
 public:
  // RunScript works only through process-wide globals, so every piece of state it reads or changes
  // is reset here and each test starts clean. The real service table is saved before its two
  // entries are replaced, so TearDown can put it back.
  void SetUp() override {
    memset(&g_sfx, 0, sizeof(g_sfx));
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    memset(&g_ui, 0, sizeof(g_ui));
    g_recorded = &recorded;
    g_ui.setWindowTitle = RecordTitle;
    g_ui.setDestination = RecordDestination;
    g_ui.addDestinationProposal = RecordProposal;
    g_ui.askTempModeQuestion = RecordQuestion;
    g_ui.endDialog = RecordEndDialog;
    savedServices = g_scriptServices;
    g_scriptServices.runSetupProgram = RecordSetup;
    g_scriptServices.createShortcut = RecordShortcut;
    // Gives Path the "C:\Program Files" base that the expected destinations are built on.
    PlatformRegistryWrite(RegistryLocalMachine, kWindowsKey, "ProgramFilesDir", "C:\\Program Files");

    // mkdtemp writes the real folder name into pattern in place. The test then changes into that
    // folder, because Delete acts relative to the current folder.
    char pattern[] = "/tmp/script_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previousFolder = previous;
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }

  // The two texts are freed before the memset; zeroing first would lose the pointers and leak the
  // blocks.
  void TearDown() override {
    MemFree(g_sfx.startText);
    MemFree(g_sfx.licenseText);
    memset(&g_sfx, 0, sizeof(g_sfx));
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    memset(&g_ui, 0, sizeof(g_ui));
    g_scriptServices = savedServices;
    g_recorded = nullptr;
    // Leaves the temporary folder before removing it. Owner rights are added to the folder first
    // so remove_all can open it and delete what is inside.
    chdir(previousFolder.c_str());
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder);
    PlatformRegistryDelete(RegistryLocalMachine, kWindowsKey, "ProgramFilesDir");
    // The saved-destination names written by the tests below: each one is what
    // SavedDestinationName makes of a path those tests use.
    for (const char* name : {"C%%Program Files%App", "D%%Apps", "C%%Program Files%Tools%App"})
      PlatformRegistryDelete(RegistryCurrentUser, kSavedDestinationsKey, name);
  }

  // Creates any missing parent folders first, so names like "old/inner/deep.dat" work.
  void Touch(const std::string& name, const std::string& content = "x") {
    fs::create_directories(fs::path(folder + "/" + name).parent_path());
    std::ofstream(folder + "/" + name) << content;
  }
  // Uses symlink_status so a link counts by itself, whether or not its target exists.
  bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(folder + "/" + name)); }

  Recorded recorded;
  ScriptServices savedServices;
  std::string folder;
  std::string previousFolder;
};

// ---------------------------------------------------------------------------
// Which command acts in which phase
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, EachCommandActsOnlyInItsPhases) {
  struct Case {
    const char* script;
    std::vector<int> phases;  // phases in which the effect is seen
    // Looks for the visible effect of the command after a single RunScript call.
    bool (*acted)(ScriptCommands* test);
  };
  const Case cases[] = {
      {"Delete=old.txt", {PhaseDelete}, [](ScriptCommands* t) { return !t->Exists("old.txt"); }},
      {"Text=hello", {PhaseStartDialog}, [](ScriptCommands*) { return g_sfx.startText != nullptr; }},
      {"Title=Caption", {PhaseStartDialog},
       [](ScriptCommands* t) { return !t->recorded.titles.empty(); }},
      {"Path=D:\\Apps", {PhaseStartDialog},
       [](ScriptCommands* t) { return !t->recorded.destinations.empty(); }},
      {"Silent=3", {0, 1, 2, 3, 4, 5, 6, 7}, [](ScriptCommands*) { return g_sfx.silentMode == 3; }},
      {"Overwrite=2", {0, 1, 2, 3, 4, 5, 6, 7}, [](ScriptCommands*) { return g_answersToAll.skipAll; }},
      {"Setup=setup.exe", {PhaseSetup},
       [](ScriptCommands* t) {
         // A false second member means the program came from Setup, not Presetup.
         return t->recorded.setupPrograms.size() == 1 && !t->recorded.setupPrograms[0].second;
       }},
      {"TempMode", {PhasePrepare}, [](ScriptCommands*) { return g_sfx.tempMode; }},
      {"TempMode", {PhaseTempFolder},
       [](ScriptCommands* t) { return !t->recorded.destinations.empty(); }},
      {"License=Terms\n{\nRead me\n}", {PhaseLicense},
       [](ScriptCommands*) { return g_sfx.licenseText != nullptr; }},
      {"Presetup=tool.exe", {PhasePresetup},
       [](ScriptCommands* t) {
         return t->recorded.setupPrograms.size() == 1 && t->recorded.setupPrograms[0].second;
       }},
      {"Shortcut=D,app.exe", {PhaseShortcut},
       [](ScriptCommands* t) { return t->recorded.shortcuts.size() == 1; }},
      {"SavePath", {PhasePrepare}, [](ScriptCommands*) { return g_sfx.savePath; }},
  };
  // For each script and each of the eight phases, the test runs on fresh globals and a fresh
  // folder. recorded is a fixture member that SetUp does not reset, so it is rebuilt by hand in
  // between. old.txt is recreated so that Delete always has something to remove.
  for (const Case& c : cases) {
    for (int phase = 0; phase < 8; phase++) {
      TearDown();
      recorded = Recorded();
      SetUp();
      Touch("old.txt");
      RunScript(kWindow, c.script, phase);
      // The effect must appear exactly in the listed phases; seeing it in any other phase fails,
      // and so does missing it in a listed one.
      bool expected = std::find(c.phases.begin(), c.phases.end(), phase) != c.phases.end();
      EXPECT_EQ(c.acted(this), expected) << c.script << " in phase " << phase;
    }
  }
}

TEST_F(ScriptCommands, ExtSignAndFreeTextChangeNothing) {
  // None of these lines is a keyword: ExtSign does nothing; blanks around a name or a leading "; "
  // stop the match, and free text is ignored.
  for (int phase = 0; phase < 8; phase++)
    RunScript(kWindow, "ExtSign=abc\nremark line\n\nSilent =1\nPath\t=C:\\x\n; Title=x", phase);
  EXPECT_EQ(g_sfx.silentMode, 0);
  EXPECT_EQ(g_sfx.startText, nullptr);
  EXPECT_TRUE(recorded.titles.empty());
  EXPECT_TRUE(recorded.destinations.empty());
  // The current folder must survive every phase, Delete included.
  EXPECT_TRUE(Exists("."));
  // A null script is accepted and changes nothing.
  RunScript(kWindow, nullptr, PhaseStartDialog);  // no text: nothing at all
}

TEST_F(ScriptCommands, KeywordsInAnyCaseAct) {
  // One run in the prepare phase sets all three, showing that case does not matter in a real run
  // either.
  RunScript(kWindow, "tempmode\nSAVEPATH\nsilent=4", PhasePrepare);
  EXPECT_TRUE(g_sfx.tempMode);
  EXPECT_TRUE(g_sfx.savePath);
  EXPECT_EQ(g_sfx.silentMode, 4);
}

// ---------------------------------------------------------------------------
// Silent and Overwrite
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, SilentNeverMakesAFullySilentRunLessSilent) {
  struct Case {
    int before;
    const char* script;
    int after;
  };
  // Cases: a missing, empty or non-numeric value means 2, and 7 is taken as it is. Once the mode
  // is 1, the cases show that neither 0 nor 2 changes it; any other mode takes the new value. So
  // "Silent=1\nSilent=0" ends at 1, and the expanded "6" is parsed after expansion.
  const Case cases[] = {
      {0, "Silent=0", 0},          {0, "Silent=x", 2},          {0, "Silent", 2},
      {0, "Silent=", 2},           {0, "Silent=7", 7},          {2, "Silent=0", 0},
      {1, "Silent=0", 1},          {1, "Silent=2", 1},          {0, "Silent=1\nSilent=0", 1},
      {0, "Silent=3\nSilent=5", 5}, {0, "Silent=%SCRIPT_TEST_DIGIT%", 6},
  };
  setenv("SCRIPT_TEST_DIGIT", "6", 1);
  for (const Case& c : cases) {
    g_sfx.silentMode = c.before;
    RunScript(kWindow, c.script, PhaseStartDialog);
    EXPECT_EQ(g_sfx.silentMode, c.after) << c.before << " " << c.script;
  }
}

TEST_F(ScriptCommands, OverwriteSetsTheAnswerFlags) {
  struct Case {
    bool overwriteBefore, skipBefore;
    const char* script;
    bool overwriteAll, skipAll;
  };
  // Cases: 1, empty or missing sets overwriteAll and clears skipAll. 2 does the reverse, and 0
  // clears both. An unknown number such as 9 leaves both flags as they were. With several lines,
  // the last one decides.
  const Case cases[] = {
      {false, true, "Overwrite=1", true, false}, {false, true, "Overwrite", true, false},
      {false, true, "Overwrite=", true, false},  {true, false, "Overwrite=2", false, true},
      {true, true, "Overwrite=0", false, false}, {true, false, "Overwrite=9", true, false},
      {false, true, "Overwrite=9", false, true}, {false, false, "Overwrite=1\nOverwrite=2", false, true},
  };
  for (const Case& c : cases) {
    g_answersToAll.overwriteAll = c.overwriteBefore;
    g_answersToAll.skipAll = c.skipBefore;
    RunScript(kWindow, c.script, PhaseDelete);
    EXPECT_EQ(g_answersToAll.overwriteAll, c.overwriteAll) << c.script;
    EXPECT_EQ(g_answersToAll.skipAll, c.skipAll) << c.script;
  }
}

// ---------------------------------------------------------------------------
// Path and saved destinations
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, PathResolvesAgainstTheProgramsFolder) {
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  struct Case {
    const char* script;
    const char* destination;
  };
  // Cases: a relative value is joined to the programs folder with one backslash. ".\" drops the
  // prefix and keeps the rest as it is. A drive letter or a leading backslash is kept whole.
  // Quotes are removed before the choice is made. An empty value gives the programs folder with
  // its end slash.
  const Case cases[] = {
      {"Path=Tools\\App", "C:\\Program Files\\Tools\\App"},
      {"Path=.\\App", "App"},
      {"Path=D:\\Apps", "D:\\Apps"},
      {"Path=\\Apps", "\\Apps"},
      {"Path=\"C:\\My Apps\"", "C:\\My Apps"},
      {"Path=\"Quoted\"", "C:\\Program Files\\Quoted"},
      {"Path", "C:\\Program Files\\"},
      {"Path=", "C:\\Program Files\\"},
      {"Path=%SCRIPT_TEST_VAR%\\x", "C:\\Program Files\\abc\\x"},
      {"Path=.\\%SCRIPT_TEST_VAR%", "abc"},
  };
  for (const Case& c : cases) {
    recorded.destinations.clear();
    recorded.proposals.clear();
    RunScript(kWindow, c.script, PhaseStartDialog);
    // Each Path line sets the destination, the stored script path and one proposal, all to the
    // same resolved text.
    ASSERT_EQ(recorded.destinations.size(), 1u) << c.script;
    EXPECT_EQ(recorded.destinations[0], c.destination) << c.script;
    EXPECT_STREQ(g_sfx.scriptPath, c.destination) << c.script;
    EXPECT_EQ(recorded.proposals, std::vector<std::string>{c.destination}) << c.script;
  }
}

TEST_F(ScriptCommands, PathWithoutProgramsFolderOrTooLong) {
  // With no programs folder a relative value stays as it is.
  PlatformRegistryDelete(RegistryLocalMachine, kWindowsKey, "ProgramFilesDir");
  RunScript(kWindow, "Path=Tools\\App", PhaseStartDialog);
  ASSERT_EQ(recorded.destinations.size(), 1u);
  EXPECT_EQ(recorded.destinations[0], "Tools\\App");

  // A value of 1,024 characters or more does nothing (a leading quote
  // does not count); 1,023 characters are taken.
  recorded.destinations.clear();
  // "D:\" plus 1,021 characters is 1,024 characters: nothing is set, and scriptPath keeps the
  // value from the run before.
  std::string tooLong = "Path=D:\\" + std::string(1021, 'p');
  RunScript(kWindow, tooLong.c_str(), PhaseStartDialog);
  EXPECT_TRUE(recorded.destinations.empty());
  EXPECT_STREQ(g_sfx.scriptPath, "Tools\\App");
  // Without its unclosed leading quote, the value is "D:\" plus 1,020 characters = 1,023, which is
  // taken.
  std::string longest = "Path=\"D:\\" + std::string(1020, 'p');
  RunScript(kWindow, longest.c_str(), PhaseStartDialog);
  ASSERT_EQ(recorded.destinations.size(), 1u);
  EXPECT_EQ(recorded.destinations[0].size(), 1023u);
  recorded.destinations.clear();

  // Programs folder and value that do not fit together: the folder alone.
  PlatformRegistryWrite(RegistryLocalMachine, kWindowsKey, "ProgramFilesDir", "C:\\Program Files");
  // "C:\Program Files\" is 17 characters; with 1,010 more it comes to 1,027, too long together, so
  // only the folder with its end slash is used.
  std::string wide = "Path=" + std::string(1010, 'w');
  RunScript(kWindow, wide.c_str(), PhaseStartDialog);
  ASSERT_EQ(recorded.destinations.size(), 1u);
  EXPECT_EQ(recorded.destinations[0], "C:\\Program Files\\");
}

TEST_F(ScriptCommands, SavedDestinationsUseTheScriptPathAsValueName) {
  char name[kPathSize];
  // Each ':', '\' and '/' becomes '%', so "C:\" turns into "C%%".
  SavedDestinationName("C:\\Program Files\\App", name);
  EXPECT_STREQ(name, "C%%Program Files%App");
  SavedDestinationName("a/b:c\\d", name);
  EXPECT_STREQ(name, "a%b%c%d");

  // SavePath stands after Path, yet it is in force: it acts in the earlier phase.
  const char* script = "Path=App\nSavePath";
  // The saved value is stored under the name derived from the resolved script path, ahead of the
  // run.
  PlatformRegistryWrite(RegistryCurrentUser, kSavedDestinationsKey, "C%%Program Files%App", "E:\\Mine");
  RunScript(kWindow, script, PhasePrepare);
  RunScript(kWindow, script, PhaseStartDialog);
  EXPECT_STREQ(g_sfx.scriptPath, "C:\\Program Files\\App");
  // The saved folder becomes the destination. The script's own path stays in scriptPath and is
  // still offered first among the proposals.
  EXPECT_EQ(recorded.destinations, std::vector<std::string>{"E:\\Mine"});
  EXPECT_EQ(recorded.proposals, (std::vector<std::string>{"C:\\Program Files\\App", "E:\\Mine"}));

  // Install remembers the confirmed folder under the same name.
  SaveDestination("F:\\Chosen");
  // SaveDestination wrote under the name derived from scriptPath, replacing "E:\Mine".
  char stored[kPathSize] = "";
  ASSERT_TRUE(PlatformRegistryRead(RegistryCurrentUser, kSavedDestinationsKey, "C%%Program Files%App",
                                   stored, sizeof(stored)));
  EXPECT_STREQ(stored, "F:\\Chosen");
}

TEST_F(ScriptCommands, WithoutSavePathNothingIsLoadedOrSaved) {
  PlatformRegistryWrite(RegistryCurrentUser, kSavedDestinationsKey, "D%%Apps", "E:\\Mine");
  // Without SavePath the saved "E:\Mine" is ignored and the script's path is used.
  RunScript(kWindow, "Path=D:\\Apps", PhaseStartDialog);
  EXPECT_EQ(recorded.destinations, std::vector<std::string>{"D:\\Apps"});
  SaveDestination("F:\\Chosen");
  char stored[kPathSize] = "";
  ASSERT_TRUE(PlatformRegistryRead(RegistryCurrentUser, kSavedDestinationsKey, "D%%Apps", stored,
                                   sizeof(stored)));
  // The earlier value is still there, so SaveDestination wrote nothing.
  EXPECT_STREQ(stored, "E:\\Mine");

  // SavePath without any Path: nothing to name the value after.
  PlatformRegistryDelete(RegistryCurrentUser, kSavedDestinationsKey, "D%%Apps");
  // Clears the path left by the run above, so that only SavePath is in force.
  g_sfx.scriptPath[0] = 0;
  RunScript(kWindow, "SavePath", PhasePrepare);
  SaveDestination("F:\\Chosen");
  // Nothing is stored under an empty name.
  EXPECT_FALSE(PlatformRegistryRead(RegistryCurrentUser, kSavedDestinationsKey, "", stored,
                                    sizeof(stored)));
}

// ---------------------------------------------------------------------------
// Texts, titles, licence
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, TextsAreJoinedWithLineBreaks) {
  // Line values are expanded and joined with "<br>". A bare "Text" followed by a block takes the
  // block literally, unexpanded, with its CR LF at the end.
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  RunScript(kWindow, "Text=a\nText=b %SCRIPT_TEST_VAR%\nText\n{\n<i>c</i> %SCRIPT_TEST_VAR%\n}",
            PhaseStartDialog);
  ASSERT_NE(g_sfx.startText, nullptr);
  EXPECT_STREQ(g_sfx.startText, "a<br>b abc<br><i>c</i> %SCRIPT_TEST_VAR%\r\n");
}

TEST_F(ScriptCommands, BlockLinesAreAlsoReadAsCommands) {
  // The block's line becomes part of the text and is also run as a Title command, in order, before
  // the Title line that follows the block.
  RunScript(kWindow, "Text\n{\nTitle=Inner\n}\nTitle=Outer", PhaseStartDialog);
  ASSERT_EQ(recorded.titles.size(), 2u);
  EXPECT_EQ(recorded.titles[0].second, "Inner");
  EXPECT_EQ(recorded.titles[1].second, "Outer");
  EXPECT_EQ(recorded.titles[0].first, kWindow);
  EXPECT_STREQ(g_sfx.startText, "Title=Inner\r\n");
}

TEST_F(ScriptCommands, EmptyTitleGivesEmptyCaption) {
  // An empty value still calls the title hook, with empty text.
  RunScript(kWindow, "Title=", PhaseStartDialog);
  ASSERT_EQ(recorded.titles.size(), 1u);
  EXPECT_EQ(recorded.titles[0].second, "");
}

TEST_F(ScriptCommands, LicenseSetsCaptionAndReplacesEarlierText) {
  void* licenseWindow = (void*)0x5678;
  // Only the first License has a value, so only it sets a caption, on the window RunScript was
  // given. The second one's block replaces the first block.
  RunScript(licenseWindow, "License=Terms\n{\nFirst\n}\nLicense\n{\nSecond\n}", PhaseLicense);
  ASSERT_EQ(recorded.titles.size(), 1u);
  EXPECT_EQ(recorded.titles[0], (std::pair<void*, std::string>{licenseWindow, "Terms"}));
  ASSERT_NE(g_sfx.licenseText, nullptr);
  EXPECT_STREQ(g_sfx.licenseText, "Second\r\n");
}

// ---------------------------------------------------------------------------
// TempMode
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, TempModeInPrepareMakesTheRunUnattended) {
  // In the prepare phase TempMode sets tempMode and raises silent mode 0 to 2; an existing 3 is
  // kept.
  RunScript(kWindow, "TempMode", PhasePrepare);
  EXPECT_TRUE(g_sfx.tempMode);
  EXPECT_EQ(g_sfx.silentMode, 2);
  g_sfx.silentMode = 3;
  RunScript(kWindow, "TempMode", PhasePrepare);
  EXPECT_EQ(g_sfx.silentMode, 3);
  // A later Silent=0 undoes the unattended start.
  RunScript(kWindow, "TempMode\nSilent=0", PhasePrepare);
  EXPECT_EQ(g_sfx.silentMode, 0);
}

TEST_F(ScriptCommands, TempModePicksTheFirstFreeFolder) {
  const char* saved = getenv("TMPDIR");
  std::string savedTmp = saved ? saved : "";
  // Points the temporary base at the test folder. VakSFX0 already exists there, so the first free
  // index is 1.
  setenv("TMPDIR", folder.c_str(), 1);
  fs::create_directory(folder + "/VakSFX0");
  RunScript(kWindow, "TempMode", PhaseTempFolder);
  // TMPDIR is restored before any ASSERT, so a failure cannot leave it changed for later tests.
  if (saved) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_EQ(recorded.destinations.size(), 1u);
  EXPECT_EQ(recorded.destinations[0], folder + "/\\VakSFX1");
  // A TempMode line without a value asks nothing.
  EXPECT_TRUE(recorded.questions.empty());
  EXPECT_EQ(g_runState, Running);
}

TEST_F(ScriptCommands, TempModeQuestionAndTitle) {
  struct Case {
    const char* script;
    const char* question;
    const char* title;
  };
  // Cases: the value is split at commas first, and a second part becomes the title, with any '@'
  // left in the question. Otherwise the first '@' splits question and title, but a trailing '@'
  // with nothing after it stays in the question. Only the question is unescaped, so "\n" in the
  // title stays literal.
  const Case cases[] = {
      {"TempMode=Install now?@Setup", "Install now?", "Setup"},
      {"TempMode=\"Install now, please?\",Setup", "Install now, please?", "Setup"},
      {"TempMode=Question@", "Question@", ""},
      {"TempMode=Question", "Question", ""},
      {"TempMode=a@b@c", "a", "b@c"},
      {"TempMode=x@y,z", "x@y", "z"},
      {"TempMode=Line\\nTwo \\\\ \\t@T\\n", "Line\nTwo \\ \\t", "T\\n"},
  };
  for (const Case& c : cases) {
    recorded.questions.clear();
    RunScript(kWindow, c.script, PhaseTempFolder);
    ASSERT_EQ(recorded.questions.size(), 1u) << c.script;
    EXPECT_EQ(recorded.questions[0].first, c.question) << c.script;
    EXPECT_EQ(recorded.questions[0].second, c.title) << c.script;
  }
  EXPECT_EQ(g_runState, Running);
  EXPECT_TRUE(recorded.endedDialogs.empty());

  // The question is cut at 2,048 characters.
  recorded.questions.clear();
  // A 3,000-character question comes back cut to 2,048.
  std::string longQuestion = "TempMode=" + std::string(3000, 'q') + "@T";
  RunScript(kWindow, longQuestion.c_str(), PhaseTempFolder);
  ASSERT_EQ(recorded.questions.size(), 1u);
  EXPECT_EQ(recorded.questions[0].first.size(), 2048u);
}

TEST_F(ScriptCommands, DeclinedTempModeQuestionCancelsTheRun) {
  recorded.answerYes = false;
  RunScript(kWindow, "TempMode=Go?@Setup", PhaseTempFolder);
  // A No answer marks the decline, asks the run to cancel and ends the dialog on the same window
  // with result 1.
  EXPECT_TRUE(g_sfx.tempDeclined);
  EXPECT_EQ(g_runState, CancelRequested);
  EXPECT_EQ(recorded.endedDialogs, (std::vector<std::pair<void*, int>>{{kWindow, 1}}));

  // With no user to ask, the answer is No as well.
  memset(&g_sfx, 0, sizeof(g_sfx));
  g_runState = Running;
  g_errorReporter.errorLineCount = 0;
  g_answersToAll = AnswersToAll{};
  // With no question hook, the answer counts as No.
  g_ui.askTempModeQuestion = nullptr;
  RunScript(kWindow, "TempMode=Go?", PhaseTempFolder);
  EXPECT_EQ(g_runState, CancelRequested);
}

TEST_F(ScriptCommands, NoQuestionWithSilentSwitchOrEmptyValue) {
  // answerYes is false, so any question that was asked would cancel the run; Running at the end
  // shows none was.
  recorded.answerYes = false;
  RunScript(kWindow, "TempMode\nTempMode=", PhaseTempFolder);
  // With the silent switch set, even a TempMode with question text asks nothing.
  g_sfx.silentSwitch = true;
  RunScript(kWindow, "TempMode=Go?@Setup", PhaseTempFolder);
  EXPECT_TRUE(recorded.questions.empty());
  EXPECT_EQ(g_runState, Running);
  EXPECT_FALSE(g_sfx.tempDeclined);
}

// ---------------------------------------------------------------------------
// Setup, Presetup, Shortcut hand-over
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, SetupProgramsAndShortcutsGetTheirValues) {
  setenv("SCRIPT_TEST_VAR", "abc", 1);
  // Presetup is expanded. Setup gets its whole value, quotes included, with no comma split.
  // Shortcut gets six parts with quotes and the blank after the comma removed. Both Setup lines
  // run, in order.
  const char* script =
      "Presetup=%SCRIPT_TEST_VAR%\\pre.exe -q\nSetup=\"my setup.exe\" /x\n"
      "Shortcut=P, \"app.exe\",My App,Starts it,App\nSetup=second.exe";
  RunScript(kWindow, script, PhasePresetup);
  // A null window is accepted in the setup phase.
  RunScript(nullptr, script, PhaseSetup);
  // The script runs in three phases, but the shortcut is recorded once, because it acts only in
  // the shortcut phase.
  RunScript(kWindow, script, PhaseShortcut);
  EXPECT_EQ(recorded.setupPrograms,
            (std::vector<std::pair<std::string, bool>>{{"abc\\pre.exe -q", true},
                                                       {"\"my setup.exe\" /x", false},
                                                       {"second.exe", false}}));
  ASSERT_EQ(recorded.shortcuts.size(), 1u);
  EXPECT_EQ(recorded.shortcuts[0],
            (std::vector<std::string>{"P", "app.exe", "My App", "Starts it", "App", ""}));
}

// ---------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, DeleteRemovesMatchesOfTheDestination) {
  Touch("a.tmp");
  Touch("B.TMP");
  Touch("keep.txt");
  Touch("old/inner/deep.dat");
  Touch("sub/x.tmp");
  Touch("sub/y.txt");
  // Read-only, and not matched by any pattern in the first run, so it must survive that run.
  chmod((folder + "/keep.txt").c_str(), 0444);
  // Empty Delete lines do nothing and a name that does not exist is passed over. Pattern matching
  // ignores case, so B.TMP goes. A folder pattern acts inside its subfolder, and a plain folder
  // name removes the folder with its contents.
  RunScript(kWindow, "Delete\nDelete=\nDelete=*.tmp\nDelete=sub\\*.tmp\nDelete=old\nDelete=missing.bin",
            PhaseDelete);
  EXPECT_FALSE(Exists("a.tmp"));
  EXPECT_FALSE(Exists("B.TMP"));
  EXPECT_FALSE(Exists("sub/x.tmp"));
  EXPECT_TRUE(Exists("sub/y.txt"));
  EXPECT_FALSE(Exists("old"));
  EXPECT_TRUE(Exists("keep.txt"));

  // A read-only file loses its attribute and goes; folders go with "*.*".
  RunScript(kWindow, "Delete=*.*", PhaseDelete);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ScriptCommands, DeleteNeverFollowsLinksOutOfTheDestination) {
  std::string outside = folder + "_outside";
  fs::create_directories(outside + "/precious");
  std::ofstream(outside + "/precious/file.txt") << "keep";
  fs::create_directory(folder + "/dest");
  fs::create_directory_symlink(outside, folder + "/dest/link");
  fs::create_directory(folder + "/dest/real");
  fs::create_directory_symlink(outside + "/precious", folder + "/dest/real/inner_link");
  // The destination is the current folder, so Delete works inside dest. TearDown changes back to
  // the saved folder later.
  ASSERT_EQ(chdir((folder + "/dest").c_str()), 0);
  RunScript(kWindow, "Delete=*", PhaseDelete);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/dest/link")));
  // The real folder goes with everything in it, including its inner link, yet the file behind both
  // links is untouched.
  EXPECT_FALSE(fs::exists(folder + "/dest/real"));
  EXPECT_TRUE(fs::exists(outside + "/precious/file.txt"));
  // The outside folder is not under the test folder, so TearDown would not remove it.
  fs::remove_all(outside);
}

TEST_F(ScriptCommands, DestinationRootsAreRecognised) {
  struct Case {
    const char* folder;
    bool root;
  };
  // Cases: a drive with or without a backslash, a share with or without a trailing backslash, and
  // "/" count as roots. A path below any of them does not, and neither does a server name with no
  // share.
  const Case cases[] = {
      {"C:\\", true},           {"C:", true},
      {"C:\\App", false},       {"c:\\a", false},
      {"\\\\srv\\share", true}, {"\\\\srv\\share\\", true},
      {"\\\\srv\\share\\x", false}, {"\\\\server", false},
      {"/", true},              {"/tmp/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

TEST_F(ScriptCommands, HostileScriptsNeverCrash) {
  const char* fragments[] = {"Text",  "License", "Title", "Path",    "Silent",  "Overwrite", "TempMode",
                             "SavePath", "Shortcut", "Setup", "Presetup", "ExtSign", "=",  "{",
                             "}",    "\"",      ",",     "%",       "%PATH%", "@",         "\\n",
                             "\r",   "\n",      "\r\n",  " ",       "\t",     "\\",        "\xff\xfe"};
  // A fixed seed makes every round the same from run to run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, (int)(sizeof(fragments) / sizeof(fragments[0])) - 1);
  recorded.answerYes = true;
  for (int round = 0; round < 300; round++) {
    std::string script;
    // Calls the mt19937 engine declared above: each script is 1 to 40 fragments long.
    int count = 1 + (int)(random() % 40);
    for (int i = 0; i < count; i++) script += fragments[pick(random)];
    // Every 50th round adds a 9,000-character name and 9,000 commas, to push line cutting and part
    // splitting past their limits.
    if (round % 50 == 0) script += std::string(9000, 'x') + "=" + std::string(9000, ',');
    for (int phase = 0; phase < 8; phase++) {
      // The delete phase is skipped, so random Delete lines cannot remove files.
      if (phase == PhaseDelete) continue;
      RunScript(kWindow, script.c_str(), phase);
    }
    // Text appends across runs, so both texts are freed and cleared to start each round with
    // nothing.
    MemFree(g_sfx.startText);
    MemFree(g_sfx.licenseText);
    g_sfx.startText = g_sfx.licenseText = nullptr;
  }
  // Unterminated blocks at the very end of the text.
  RunScript(kWindow, "Text", PhaseStartDialog);
  // A bare Text at the very end gives an empty text, not a null one.
  EXPECT_STREQ(g_sfx.startText, "");
  RunScript(kWindow, "License\n{\nno end", PhaseLicense);
  // An unclosed block takes everything up to the end of the text.
  EXPECT_STREQ(g_sfx.licenseText, "no end\r\n");
}

}  // namespace
