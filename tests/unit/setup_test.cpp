// Setup programs, the temporary folder and shortcuts: the command line a
// setup program gets, what is handed to the shell and when the run waits
// or pauses, which folder the end of a temporary-folder run removes, and
// how a Shortcut value becomes a link.
//
// The shell is replaced by recorders in g_shellApi; every test runs in a
// fresh temporary folder that it makes current, so existence tests and the
// folder removal work on real files.
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "platform/shell.h"
#include "script/setup_program.h"
#include "script/sfx_state.h"
#include "script/shortcuts.h"
#include "script/temp_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Fixture: a current temporary folder and a recording shell
// ---------------------------------------------------------------------------

struct Started {
  std::string verb;  // "" for none
  std::string file;
  std::string parameters;  // "<none>" for none
  bool showErrors;
};

struct ShellRecord {
  std::vector<Started> started;
  int failFirstStarts = 0;  // this many start calls fail
  std::vector<std::pair<void*, void*>> waits;  // process, window
  int closed = 0;
  std::vector<uint32_t> pauses;
  std::string specialFolder;  // "" : the shell has none
  std::vector<int> folderIds;
  std::vector<std::vector<std::string>> linkTexts;
  std::vector<std::string> changedFolders;
};
ShellRecord* g_shell = nullptr;
void* const kProcess = (void*)0x5678;
void* const kDialog = (void*)0x1234;

std::string Text(const char* s) { return s ? s : "<none>"; }

bool RecordStart(const ShellStartRequest* request, void** process) {
  g_shell->started.push_back(
      {request->verb ? request->verb : "", request->file, Text(request->parameters), request->showErrors});
  if ((int)g_shell->started.size() <= g_shell->failFirstStarts) return false;
  *process = kProcess;
  return true;
}
void RecordWait(void* process, void* window) { g_shell->waits.push_back({process, window}); }
void RecordClose(void*) { g_shell->closed++; }
void RecordPause(uint32_t ms) { g_shell->pauses.push_back(ms); }
bool RecordSpecialFolder(int id, char* path, int32_t size) {
  g_shell->folderIds.push_back(id);
  if (g_shell->specialFolder.empty() || (int32_t)g_shell->specialFolder.size() >= size) return false;
  strcpy(path, g_shell->specialFolder.c_str());
  return true;
}
bool RecordLink(const ShellLinkRequest* link) {
  g_shell->linkTexts.push_back({link->target, link->linkPath, Text(link->description),
                                Text(link->arguments), Text(link->iconFile), Text(link->workingFolder)});
  return true;
}
void RecordFolderChanged(const char* folder) { g_shell->changedFolders.push_back(folder); }

class SetupTest : public ::testing::Test {
 public:
  void SetUp() override {
    memset(&g_sfx, 0, sizeof(g_sfx));
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_shell = &shell;
    g_shellApi.start = RecordStart;
    g_shellApi.waitForProcess = RecordWait;
    g_shellApi.closeProcess = RecordClose;
    g_shellApi.pause = RecordPause;
    g_shellApi.specialFolder = RecordSpecialFolder;
    g_shellApi.createLink = RecordLink;
    g_shellApi.folderChanged = RecordFolderChanged;
    char pattern[] = "/tmp/setup_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousFolder = fs::current_path().string();
    fs::current_path(folder);
  }

  void TearDown() override {
    memset(&g_sfx, 0, sizeof(g_sfx));
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_shellApi = kNativeShellApi;
    g_shell = nullptr;
    fs::current_path(previousFolder);
    fs::remove_all(folder);
  }

  void Touch(const std::string& name) {
    fs::create_directories(fs::path(folder + "/" + name).parent_path());
    std::ofstream(folder + "/" + name) << "x";
  }

  // Runs a Setup or Presetup value through a script-sized buffer.
  void Run(const std::string& value, bool isPresetup) {
    std::vector<char> command(kScriptLineSize);
    strcpy(command.data(), value.c_str());
    RunSetupProgram(command.data(), isPresetup, window);
  }

  ShellRecord shell;
  void* window = nullptr;  // the dialog kept alive while a program is waited for
  std::string folder;
  std::string previousFolder;
};

// ---------------------------------------------------------------------------
// Command line: tail and split
// ---------------------------------------------------------------------------

TEST(SetupCommandLine, AppendsTheTailAndSplitsFileFromParameters) {
  struct Case {
    const char* value;
    const char* tail;
    const char* file;
    const char* parameters;  // nullptr: none
  };
  const Case cases[] = {
      {"setup.exe", " /s", "setup.exe", "/s"},
      {"setup.exe", "/s", "setup.exe", "/s"},  // a space goes between
      {"setup.exe", "", "setup.exe", nullptr},
      {"setup.exe -a", " -s x", "setup.exe", "-a -s x"},
      {"\"my setup.exe\" -q", "", "my setup.exe", " -q"},  // the closing quote became a space
      {"\"C:\\My Apps\\setup.exe\"", " /s", "C:\\My Apps\\setup.exe", " /s"},
      {"\"no closing quote -q", "", "no closing quote -q", nullptr},
      // A switch right after the name: the parameters begin at the '/',
      // the name keeps it.
      {"setup.exe/q", "", "setup.exe/q", "/q"},
      {"a\"b c\"d e", "", "a\"b c", "d e"},
      {"", " /s", "", "/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " + " + c.tail);
    std::vector<char> command(kScriptLineSize);
    strcpy(command.data(), c.value);
    AppendCommandTail(command.data(), c.tail);
    SetupCommand split;
    SplitSetupCommand(command.data(), &split);
    EXPECT_STREQ(split.file, c.file);
    if (c.parameters)
      EXPECT_STREQ(split.parameters, c.parameters);
    else
      EXPECT_EQ(split.parameters, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Starting, waiting, pausing
// ---------------------------------------------------------------------------

TEST_F(SetupTest, ExistingFileStartsByFullPathWithTheTail) {
  Touch("setup.exe");
  strcpy(g_sfx.commandTail, " /s");
  Run("setup.exe", false);
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].file, folder + "/setup.exe");
  EXPECT_EQ(shell.started[0].parameters, "/s");
  EXPECT_EQ(shell.started[0].verb, "");
  EXPECT_FALSE(shell.started[0].showErrors);
  EXPECT_TRUE(shell.waits.empty());  // a Setup program outside TempMode runs on its own
  EXPECT_EQ(shell.closed, 1);
  EXPECT_TRUE(shell.pauses.empty());  // no pause after a program
}

TEST_F(SetupTest, SetupInformationFilesAreInstalled) {
  Touch("driver.INF");
  Run("driver.INF", false);
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].verb, "Install");
  EXPECT_EQ(shell.pauses, std::vector<uint32_t>{1000});
}

TEST_F(SetupTest, MissingSetupFileIsLeftToTheShellsSearch) {
  Run("notepad", false);
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].file, "notepad");
}

TEST_F(SetupTest, PresetupRunsOnlyWhenItOrItsExeExists) {
  Run("tool -x", true);
  EXPECT_TRUE(shell.started.empty());
  EXPECT_TRUE(shell.pauses.empty());

  Touch("tool.exe");
  Run("tool -x", true);
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].file, "tool");  // as written: the shell adds ".exe"
  EXPECT_EQ(shell.started[0].parameters, "-x");

  Touch("prep.exe");
  Run("prep.exe", true);
  ASSERT_EQ(shell.started.size(), 2u);
  EXPECT_EQ(shell.started[1].file, folder + "/prep.exe");
}

TEST_F(SetupTest, RefusedStartIsRetriedOnceAsWrittenWithErrorsShown) {
  Touch("my setup.exe");
  shell.failFirstStarts = 1;
  Run("\"my setup.exe\" -q", false);
  ASSERT_EQ(shell.started.size(), 2u);
  EXPECT_EQ(shell.started[0].file, folder + "/my setup.exe");
  EXPECT_FALSE(shell.started[0].showErrors);
  EXPECT_EQ(shell.started[1].file, "\"my setup.exe");  // from the first character to the split
  EXPECT_EQ(shell.started[1].parameters, " -q");
  EXPECT_TRUE(shell.started[1].showErrors);
  EXPECT_EQ(shell.closed, 1);

  // Both refused: nothing is waited for or paused.
  shell = ShellRecord();
  shell.failFirstStarts = 2;
  g_sfx.tempMode = true;
  Run("readme.txt", false);
  EXPECT_EQ(shell.started.size(), 2u);
  EXPECT_TRUE(shell.waits.empty());
  EXPECT_TRUE(shell.pauses.empty());
  EXPECT_EQ(shell.closed, 0);
}

TEST_F(SetupTest, WaitsInTempModeAndForPresetupAndPausesAfterDocuments) {
  Touch("setup.exe");
  Touch("readme.txt");
  window = kDialog;
  struct Case {
    bool tempMode;
    bool isPresetup;
    const char* value;
    bool waits;
    std::vector<uint32_t> pauses;
  };
  const Case cases[] = {
      {false, false, "setup.exe", false, {}},
      {true, false, "setup.exe", true, {}},
      {false, true, "setup.exe", true, {}},
      {false, false, "readme.txt", false, {1000}},
      {true, false, "readme.txt", true, {7000}},
      {false, true, "readme.txt", true, {200}},
      {true, true, "readme.txt", true, {200}},
      {false, false, "SETUP.EXE", false, {}},  // the extension in any case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + std::string(c.tempMode ? " temp" : "") + (c.isPresetup ? " presetup" : ""));
    shell = ShellRecord();
    g_sfx.tempMode = c.tempMode;
    Run(c.value, c.isPresetup);
    ASSERT_EQ(shell.started.size(), 1u);
    if (c.waits) {
      ASSERT_EQ(shell.waits.size(), 1u);
      EXPECT_EQ(shell.waits[0].first, kProcess);
      EXPECT_EQ(shell.waits[0].second, kDialog);  // hidden while waiting
    } else {
      EXPECT_TRUE(shell.waits.empty());
    }
    EXPECT_EQ(shell.closed, 1);
    EXPECT_EQ(shell.pauses, c.pauses);
  }
}

TEST_F(SetupTest, OverlongCommandStartsNothing) {
  Run(std::string(1013, 'a'), false);
  EXPECT_EQ(shell.started.size(), 1u);
  Run(std::string(1014, 'a'), false);
  EXPECT_EQ(shell.started.size(), 1u);
}

// ---------------------------------------------------------------------------
// Temporary folder
// ---------------------------------------------------------------------------

class TempFolderTest : public SetupTest {
 public:
  // Creates the folder, makes it current and, when chosen, remembers it as
  // the run's TempMode folder (in the form the choice gives: the temporary
  // folder with '\' and the name).
  void Enter(const std::string& name, bool chosen) {
    fs::create_directories(folder + "/" + name + "/sub");
    std::ofstream(folder + "/" + name + "/sub/file.txt") << "x";
    fs::current_path(folder + "/" + name);
    if (chosen) strcpy(g_sfx.tempFolder, (folder + "/\\" + name).c_str());
  }
};

TEST_F(TempFolderTest, RemovesTheChosenFolderAndLeavesItsParentCurrent) {
  for (const char* name : {"VakSFX0", "vaksfx12"}) {
    SCOPED_TRACE(name);
    fs::current_path(folder);
    Enter(name, true);
    RemoveTempFolder();
    EXPECT_FALSE(fs::exists(folder + "/" + name));
    EXPECT_EQ(fs::current_path(), fs::path(folder));
  }
}

TEST_F(TempFolderTest, LeavesEveryOtherFolderAlone) {
  struct Case {
    const char* name;
    bool chosen;
    bool declined;
  };
  const Case cases[] = {
      {"Data", true, false},      // chosen, but not a temporary folder's name
      {"VakSFX0", true, true},    // the TempMode question was declined
      {"VakSFX1", false, false},  // another run's folder: this run never entered its own
      {"VakSF", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(folder);
    memset(&g_sfx, 0, sizeof(g_sfx));
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    Enter(c.name, c.chosen);
    g_sfx.tempDeclined = c.declined;
    RemoveTempFolder();
    EXPECT_TRUE(fs::exists(folder + "/" + c.name + "/sub/file.txt"));
    EXPECT_EQ(fs::current_path(), fs::path(folder + "/" + c.name));
  }
  // A chosen folder that is not the current one stays as well.
  fs::current_path(folder);
  fs::create_directories(folder + "/VakSFX2");
  strcpy(g_sfx.tempFolder, (folder + "/VakSFX2").c_str());
  Enter("VakSFX3", false);
  RemoveTempFolder();
  EXPECT_TRUE(fs::exists(folder + "/VakSFX2"));
  EXPECT_TRUE(fs::exists(folder + "/VakSFX3/sub/file.txt"));
}

// ---------------------------------------------------------------------------
// Shortcuts
// ---------------------------------------------------------------------------

TEST(ShortcutValue, FolderLetters) {
  struct Case {
    const char* where;
    int id;
  };
  const Case cases[] = {
      {"P", ShellFolderPrograms},  {"p", ShellFolderPrograms}, {"S", ShellFolderStartMenu},
      {"s", ShellFolderStartMenu}, {"T", ShellFolderStartup},  {"t", ShellFolderStartup},
      {"D", ShellFolderDesktop},   {"X", ShellFolderDesktop},  {"", ShellFolderDesktop},
      {"Programs", ShellFolderPrograms},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutFolderId(c.where), c.id) << c.where;
}

TEST(ShortcutValue, LinkNames) {
  struct Case {
    const char* folder;
    const char* subfolder;
    const char* name;
    const char* link;
  };
  const Case cases[] = {
      {"C:\\Desk", "", "app.exe", "C:\\Desk\\app.exe.lnk"},
      {"C:\\Desk\\", "My App", "App", "C:\\Desk\\My App\\App.lnk"},
      {"C:\\Desk", "A\\B\\", "App", "C:\\Desk\\A\\B\\App.lnk"},
      {"C:\\Desk", "", "App.LNK", "C:\\Desk\\App.LNK"},
      {"C:\\Desk", "", "Readme.txt", "C:\\Desk\\Readme.txt.lnk"},
      {"C:\\Desk", "", "bin\\tools/run.exe", "C:\\Desk\\run.exe.lnk"},  // name component only
      {"C:\\Desk", "", "x.lnk.bak", "C:\\Desk\\x.lnk.bak.lnk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char link[kPathSize];
    ASSERT_TRUE(BuildShortcutLinkPath(c.folder, c.subfolder, c.name, link));
    EXPECT_STREQ(link, c.link);
  }
  char link[kPathSize];
  EXPECT_FALSE(BuildShortcutLinkPath("C:\\Desk", "", std::string(1014, 'n').c_str(), link));
  EXPECT_FALSE(BuildShortcutLinkPath("C:\\Desk", std::string(1020, 's').c_str(), "n", link));
}

TEST(ShortcutValue, WorkingFolderIsTheTargetsFolder) {
  struct Case {
    const char* target;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\App\\app.exe", "C:\\App"},
      {"C:\\app.exe", "C:\\"},  // a root keeps its backslash
      {"C:\\App\\bin\\run.exe", "C:\\App\\bin"},
      {"\\\\server\\share\\app.exe", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    char working[kPathSize];
    ShortcutWorkingFolder(c.target, working);
    EXPECT_STREQ(working, c.folder) << c.target;
  }
}

TEST_F(SetupTest, ShortcutTargetAndArguments) {
  Touch("tools/run.exe");
  Touch("run.exe");
  Touch("my app.exe");
  fs::create_directories(folder + "/data dir");
  struct Case {
    const char* text;
    const char* target;
    const char* arguments;
  };
  const Case cases[] = {
      {"run.exe", "run.exe", ""},
      {"tools\\run.exe -fast -quiet", "tools\\run.exe", "-fast -quiet"},
      {"run.exe/q", "run.exe", "/q"},
      {"run.exe   -a  b", "run.exe", "-a  b"},  // the run of spaces is skipped
      {"my app.exe", "my app.exe", ""},             // the whole text exists
      {"my app.exe -x", "my app.exe", "-x"},       // the longest existing piece wins
      {"data dir/x", "data dir", "/x"},
      {"missing.exe -a", "missing.exe -a", ""},    // nothing exists: all target
      {"\"my app.exe\" -x", "my app.exe", " -x"},  // quoted: arguments unchanged
      {"\"unclosed -x", "unclosed -x", ""},
      {"\"\"", "\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char target[kPathSize];
    char arguments[kPathSize];
    SplitShortcutTarget(c.text, target, arguments);
    EXPECT_STREQ(target, c.target);
    EXPECT_STREQ(arguments, c.arguments);
  }
}

// The six parts of a Shortcut value in script-sized buffers.
struct Parts {
  char parts[6][kScriptLineSize] = {};
  explicit Parts(std::vector<std::string> values) {
    for (size_t i = 0; i < values.size(); i++) strcpy(parts[i], values[i].c_str());
  }
};

TEST_F(SetupTest, ShortcutCommandBuildsTheLinkInItsFolder) {
  Touch("app.exe");
  Touch("tools/run.exe");
  shell.specialFolder = folder + "/special";
  CreateScriptShortcut(Parts({"P", "tools\\run.exe -fast", "My App\\Sub", "Starts the app", "App",
                              "app.exe"}).parts);
  EXPECT_EQ(shell.folderIds, std::vector<int>{ShellFolderPrograms});
  ASSERT_EQ(shell.linkTexts.size(), 1u);
  std::string linkFolder = folder + "/special\\My App\\Sub\\";
  EXPECT_EQ(shell.linkTexts[0], (std::vector<std::string>{
                                    folder + "/tools/run.exe", linkFolder + "App.lnk", "Starts the app",
                                    "-fast", "app.exe", folder + "/tools"}));
  EXPECT_TRUE(fs::is_directory(folder + "/special/My App/Sub"));  // the link's folders are made
  EXPECT_EQ(shell.changedFolders, std::vector<std::string>{linkFolder});

  // Empty parts: desktop, no description, arguments or icon; named after
  // the target.
  shell = ShellRecord();
  shell.specialFolder = folder + "/desk";
  CreateScriptShortcut(Parts({"", "app.exe"}).parts);
  EXPECT_EQ(shell.folderIds, std::vector<int>{ShellFolderDesktop});
  ASSERT_EQ(shell.linkTexts.size(), 1u);
  EXPECT_EQ(shell.linkTexts[0], (std::vector<std::string>{folder + "/app.exe", folder + "/desk\\app.exe.lnk",
                                                          "<none>", "<none>", "<none>", folder}));
}

TEST_F(SetupTest, ShortcutWithoutSpecialFolderIsSkipped) {
  Touch("app.exe");
  CreateScriptShortcut(Parts({"D", "app.exe"}).parts);
  EXPECT_EQ(shell.folderIds.size(), 1u);
  EXPECT_TRUE(shell.linkTexts.empty());
  EXPECT_TRUE(shell.changedFolders.empty());
}

}  // namespace
