// The extraction run end to end: archives made by our own writer
// (tools/pack) are extracted into a fresh folder that is made the current
// directory, exactly as the module does after Install, and the files, the
// message lines and the exit code are compared. Around it: the overwrite
// decision, the file-system routines, the directory search, the mask
// lists, the service blocks and the archive comment.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/archive_reader.h"
#include "archive/comment.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extraction_run.h"
#include "extract/file_finder.h"
#include "extract/file_system.h"
#include "extract/mask_lists.h"
#include "extract/overwrite.h"
#include "extract/service_blocks.h"
#include "helpers/run_fixture.h"
#include "io/error_reporter.h"
#include "io/time_record.h"
#include "io/ui_hooks.h"
#include "platform/files.h"
#include "tools/pack/aes_encryptor.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/lz_encoder.h"

using namespace vakpack;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Every path below `root`, relative, folders with a trailing '/'.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    out.insert(e.is_directory() && !e.is_symlink() ? rel + "/" : rel);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Fixture: a fresh folder tree per test, the destination made current
// ---------------------------------------------------------------------------
//   root/            the archive is saved here
//   root/dest/       the current directory during the run

std::vector<std::string> g_asked;   // names the replace question was asked for
std::vector<int> g_replaceAnswers;  // answers to give, in order (then No)
std::vector<std::string> g_renames; // names typed into the rename dialog (empty: Cancel)

int AnswerReplace(const char* name, uint32_t, uint32_t) {
  g_asked.push_back(name);
  if (g_replaceAnswers.empty()) return ReplaceNo;
  int answer = g_replaceAnswers.front();
  g_replaceAnswers.erase(g_replaceAnswers.begin());
  return answer;
}

bool AnswerRename(char* name) {
  if (g_renames.empty()) return false;
  std::string typed = g_renames.front();
  g_renames.erase(g_renames.begin());
  if (typed.empty()) return false;
  strcpy(name, typed.c_str());
  return true;
}

class ExtractTest : public RunFolderTest {
 protected:
  ExtractTest() : RunFolderTest("vak_extract_") {}
  void SetUp() override {
    RunFolderTest::SetUp();
    if (HasFatalFailure()) return;
    g_ui.askReplaceFile = AnswerReplace;
    g_ui.askRenameFile = AnswerRename;
    g_asked.clear();
    g_replaceAnswers.clear();
    g_renames.clear();
  }
  void TearDown() override {
    RunFolderTest::TearDown();
    g_fileApi = kNativeFileApi;
  }

  std::string Save(const Bytes& bytes, const std::string& leaf = "a.vak") {
    std::string path = root_ + "/" + leaf;
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
    return path;
  }

  // Extracts (or tests) into the current directory; returns the exit code.
  template <typename F>
  int Run(F add, uint16_t mainFlags = 0, char command = 'X') {
    RunExtraction(Save(BuildArchive(add, mainFlags)).c_str(), command);
    return g_errorReporter.code;
  }

  std::set<std::string> DestTree() { return Tree(root_ + "/dest"); }
  void ClearDest() {
    for (auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  }
};

EntryDesc MakeEntry(const std::string& name, const std::string& data) {
  EntryDesc s;
  s.name = name;
  s.data = B(data);
  return s;
}

// A folder entry with the given attributes (the folder bit included).
EntryDesc FolderEntry(const std::string& name, uint32_t attrib) {
  EntryDesc s;
  s.name = name;
  s.flags = EntryFolderMask;
  s.attrib = attrib;
  return s;
}

// A compressor for the writer: LZ method 2.9, one state for a solid group,
// and AES on top when a password is set.
struct LzPacker {
  LzEncoderState state{3};
  std::string password;
  uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};

  Compressor Make() {
    return [this](const Bytes& data, uint8_t, bool solid, Bytes* packed, uint8_t* version) {
      if (!solid) state.Reset();
      packed->clear();
      LzCompress(data.data(), data.size(), &state, *packed);
      if (!password.empty()) *packed = EncryptCbc(password.c_str(), salt, false, *packed);
      *version = 29;
      return true;
    };
  }
};

// ---------------------------------------------------------------------------
// A stored tree
// ---------------------------------------------------------------------------

// Files, folders (explicit and implied by paths), an empty file, Unicode
// names in both encodings, a read-only file, and a modification time with
// a sub-second part.
TEST_F(ExtractTest, StoredTreeWithNamesTimesAndAttributes) {
  const uint32_t dos = 0x5A2E6C00;
  const uint32_t remainder = 1234567;  // 0.1234567 s
  int code = Run([&](ArchiveWriter& w) {
    w.Folder("docs");
    w.File("docs\\readme.txt", B("read me\n"));
    w.Folder("emptydir");
    w.Folder("empty\x82");
    w.File("deep\\er\\still\\x.bin", B(std::string("\0\1\2\3", 4)));
    w.File("empty.txt", {});
    EntryDesc u8 = MakeEntry("?", "utf8 name");
    u8.nameW = u"caf\u00e9\\\u65e5\u672c.txt";
    u8.encoding = NameEncoding::Utf8;
    w.Entry(u8);
    EntryDesc enc = MakeEntry("pi.txt", "encoded name");
    enc.nameW = u"\u03c0.txt";
    enc.encoding = NameEncoding::NarrowEncoded;
    w.Entry(enc);
    w.File("oem-caf\x82.txt", B("narrow name"));  // OEM 0x82 is e-acute
    w.Entry(FolderEntry("rodir", 0x11));  // a read-only folder must still take the files inside it
    w.File("rodir\\inside.txt", B("inside"));
    EntryDesc ro = MakeEntry("locked.txt", "read only");
    ro.attrib = 0x21;
    w.Entry(ro);
    EntryDesc timed = MakeEntry("timed.txt", "time");
    timed.dosTime = dos;
    timed.times[0].present = true;
    timed.times[0].remainder = remainder;
    w.Entry(timed);
  });
  EXPECT_EQ(code, ExitSuccess);
  EXPECT_TRUE(g_errors.empty());
  std::set<std::string> expected = {
      "docs/", "docs/readme.txt", "emptydir/", "empty\u00e9/", "deep/", "deep/er/", "deep/er/still/", "deep/er/still/x.bin",
      "empty.txt", "rodir/", "rodir/inside.txt", "oem-caf\u00e9.txt", "caf\u00e9/", "caf\u00e9/\u65e5\u672c.txt", "\u03c0.txt", "locked.txt",
      "timed.txt"};
  EXPECT_EQ(DestTree(), expected);
  EXPECT_EQ(ReadAll("docs/readme.txt"), "read me\n");
  EXPECT_EQ(ReadAll("deep/er/still/x.bin"), std::string("\0\1\2\3", 4));
  EXPECT_EQ(ReadAll("caf\u00e9/\u65e5\u672c.txt"), "utf8 name");
  EXPECT_EQ(fs::file_size("empty.txt"), 0u);

  struct stat st;
  TimeRecord folderTime;
  UnpackDosTime(&folderTime, 0x5A2E6C00);  // the writer's default time
  // Folders keep their times also when files were created in them later
  // (docs, rodir): the times are set again at the end of the archive.
  for (const char* folder : {"emptydir", "empty\u00e9", "docs", "rodir"}) {
    ASSERT_EQ(stat(folder, &st), 0);
    EXPECT_EQ((int64_t)st.st_mtim.tv_sec * 10000000 + 116444736000000000LL,
              ToFileTime(&folderTime));
  }
  ASSERT_EQ(stat("locked.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(stat("rodir", &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);
  ASSERT_EQ(stat("timed.txt", &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);
  TimeRecord t;
  UnpackDosTime(&t, dos);
  t.remainder = remainder;
  PlatformFileTime want = ToFileTime(&t) - 116444736000000000LL;
  EXPECT_EQ((int64_t)st.st_mtim.tv_sec, want / 10000000);
  EXPECT_EQ((int64_t)st.st_mtim.tv_nsec, want % 10000000 * 100);
}

// The test command decodes and checks everything and writes nothing.
TEST_F(ExtractTest, TestCommandWritesNothingAndReportsCrcErrors) {
  int code = Run(
      [](ArchiveWriter& w) {
        w.Folder("dir");
        w.File("dir\\good.txt", B("good"));
        EntryDesc bad = MakeEntry("bad.txt", "bad");
        bad.dataCrcOverride = 1;
        w.Entry(bad);
      },
      0, 'T');
  EXPECT_EQ(code, ExitCrc);
  EXPECT_EQ(g_errors, std::vector<std::string>{"CRC failed in bad.txt"});
  EXPECT_TRUE(DestTree().empty());
}

// ---------------------------------------------------------------------------
// Damaged and unusual entries
// ---------------------------------------------------------------------------

TEST_F(ExtractTest, CrcMismatchDeletesTheOutputAndTheRunGoesOn) {
  int code = Run([](ArchiveWriter& w) {
    EntryDesc bad = MakeEntry("bad.txt", "damaged contents");
    bad.dataCrcOverride = 0x12345678;
    w.Entry(bad);
    w.File("after.txt", B("after"));
  });
  EXPECT_EQ(code, ExitCrc);
  EXPECT_EQ(g_errors, std::vector<std::string>{"CRC failed in bad.txt"});
  EXPECT_EQ(DestTree(), std::set<std::string>{"after.txt"});
}

// The entryDone hook tells for each selected entry whether it is on disk
// (vak's summary counts by it): not a file whose CRC failed (deleted), one
// that could not be created or one of an unknown method. A test run
// counts every entry it checked, sound or not.
std::vector<std::string> g_done;
void NoteDone(const FileEntry* e, bool done) {
  g_done.push_back(std::string(e->entryName) + (done ? " +" : " -"));
}

TEST_F(ExtractTest, EntryDoneTellsWhatIsOnDisk) {
  auto archive = [](ArchiveWriter& w) {
    w.Folder("dir");
    w.File("dir\\good.txt", B("good"));
    EntryDesc bad = MakeEntry("bad.txt", "bad");
    bad.dataCrcOverride = 1;
    w.Entry(bad);
    w.File("in the way", B("a folder has this name"));
    EntryDesc old = MakeEntry("old.txt", "old method");
    old.unpackVersion = 20;
    w.PatchByte(w.Entry(old), 25, '3', true);
  };
  fs::create_directories("in the way");
  g_answersToAll.overwriteAll = true;
  g_ui.entryDone = NoteDone;
  g_done.clear();
  EXPECT_EQ(Run(archive), ExitCreate);
  EXPECT_EQ(g_done, (std::vector<std::string>{"dir +", "dir\\good.txt +", "bad.txt -", "in the way -",
                                              "old.txt -"}));
  g_done.clear();
  EXPECT_EQ(Run(archive, 0, 'T'), ExitCrc);
  EXPECT_EQ(g_done, (std::vector<std::string>{"dir +", "dir\\good.txt +", "bad.txt +", "in the way +",
                                              "old.txt -"}));
}

// Known are stored data of any version and the compressed methods '1'..'5'
// in versions 29 and 36; a method byte outside '0'..'5' is unknown even in
// a version the decoder reads.
TEST_F(ExtractTest, UnknownMethodSkipsOnlyThatEntry) {
  struct Case {
    uint8_t unpackVersion;
    uint8_t method;
  } cases[] = {{20, '3'}, {29, '7'}, {36, 0x20}, {29, 0x2F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.unpackVersion << "/" << (int)c.method);
    ClearDest();
    ResetErrorReporter();
    g_errors.clear();
    int code = Run([&](ArchiveWriter& w) {
      EntryDesc old = MakeEntry("old.txt", "packed by an old method");
      old.unpackVersion = c.unpackVersion;
      // No compressor is installed: the bytes are stored and the header
      // then names the method (the method byte is at offset 25).
      w.PatchByte(w.Entry(old), 25, c.method, true);
      w.File("next.txt", B("next"));
    });
    EXPECT_EQ(code, ExitWarning);
    EXPECT_EQ(g_errors, std::vector<std::string>{"Unknown method in old.txt"});
    EXPECT_EQ(DestTree(), std::set<std::string>{"next.txt"});
    EXPECT_EQ(ReadAll("next.txt"), "next");
  }
}

TEST_F(ExtractTest, EmptyArchiveIsAWarningWithoutMessage) {
  EXPECT_EQ(Run([](ArchiveWriter&) {}), ExitWarning);
  EXPECT_TRUE(g_lines.empty());
}

// Entries after an "AV" block or a block of type 0x76/0x79 are not
// extracted; neither are version-numbered names nor "__vak_" names.
TEST_F(ExtractTest, EntriesThatAreNeverExtracted) {
  for (int stopper : {0, 0x76, 0x79}) {
    SCOPED_TRACE(stopper);
    ClearDest();
    int code = Run([&](ArchiveWriter& w) {
      w.File("first.txt", B("1"));
      EntryDesc versioned = MakeEntry("v.txt;2", "version 2");
      versioned.flags = EntryHasVersion;
      w.Entry(versioned);
      w.File("dir\\__VAK_tmp.dat", B("own working file"));
      if (stopper == 0) w.Service("AV", B("auth"));
      else w.Other((uint8_t)stopper, 0);
      w.File("later.txt", B("2"));
    });
    EXPECT_EQ(code, ExitSuccess);
    EXPECT_EQ(DestTree(), std::set<std::string>{"first.txt"});
  }
}

// An archive that cannot be opened; one whose next volume cannot be had
// (there is no volume switch in this run) ends after the first volume.
TEST_F(ExtractTest, MissingArchiveAndMissingNextVolume) {
  RunExtraction((root_ + "/missing.vak").c_str(), 'X');
  EXPECT_EQ(g_errorReporter.code, ExitOpen);
  EXPECT_EQ(g_errors, std::vector<std::string>{"Cannot open " + root_ + "/missing.vak"});

  g_errors.clear();
  ArchiveWriter w;
  w.Marker();
  w.MainHeader(MainVolume | MainFirstVolume);
  w.File("in-first.txt", B("1"));
  EntryDesc split = MakeEntry("split.txt", "first half");
  split.flags = EntrySplitAfter;
  w.Entry(split);
  RunExtraction(Save(w.Bytes()).c_str(), 'X');
  // The data ends with the volume: the partial file fails its CRC and goes.
  EXPECT_EQ(g_errorReporter.code, ExitCrc);
  EXPECT_EQ(g_errors, std::vector<std::string>{"CRC failed in split.txt"});
  EXPECT_EQ(ReadAll("in-first.txt"), "1");
  EXPECT_FALSE(Exists("split.txt"));

  ClearDest();
  EXPECT_EQ(Run([](ArchiveWriter& w) {
              w.File("a.txt", B("a"));
              w.End(EndNextVolume);
              w.File("never.txt", B("b"));
            }),
            ExitWarning);
  EXPECT_EQ(DestTree(), std::set<std::string>{"a.txt"});
}

// A stored entry whose packed data is longer than its size writes its size;
// one whose data is shorter than its size (and whose CRC covers what is
// there) leaves no tail of zeros from the pre-allocation.
TEST_F(ExtractTest, StoredSizeAndPackedSizeDisagree) {
  int code = Run([](ArchiveWriter& w) {
    EntryDesc longer = MakeEntry("longer.txt", "0123456789AB");
    longer.unpSizeOverride = 10;
    longer.dataCrcOverride = Crc32("0123456789", 10);
    w.Entry(longer);
    EntryDesc shorter = MakeEntry("shorter.txt", "01234");
    shorter.unpSizeOverride = 12;
    w.Entry(shorter);
  });
  EXPECT_EQ(code, ExitSuccess);
  EXPECT_EQ(ReadAll("longer.txt"), "0123456789");
  EXPECT_EQ(ReadAll("shorter.txt"), "01234");
}

// ---------------------------------------------------------------------------
// Names that try to leave the destination
// ---------------------------------------------------------------------------

TEST_F(ExtractTest, HostileNamesStayInsideTheDestination) {
  struct Case {
    const char* stored;
    const char* written;  // relative to the destination
  } cases[] = {
      {"..\\..\\x1", "x1"},
      {"C:\\x2", "x2"},
      {"\\\\srv\\share\\x3\\y", "x3/y"},
      {"/abs/path4", "abs/path4"},
      {"a/../../b5", "b5"},
      {"dir\\..\\../..\\c6", "c6"},
      {"...\\x7", "x7"},
      {"1:x8", "x8"},
  };
  int code = Run([&](ArchiveWriter& w) {
    for (const Case& c : cases) w.File(c.stored, B(c.stored));
    EntryDesc wide = MakeEntry("w9", "wide");
    wide.nameW = u"..\\..\\w9";
    wide.encoding = NameEncoding::Utf8;
    w.Entry(wide);
  });
  EXPECT_EQ(code, ExitSuccess);
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.written), c.stored) << c.stored;
  EXPECT_EQ(ReadAll("w9"), "wide");
  // Nothing appeared next to the destination.
  for (auto& p : Tree(root_)) EXPECT_TRUE(p == "a.vak" || p.rfind("dest/", 0) == 0) << p;
}

// Names that resolve to the destination folder itself ("." and "sub\.."
// as folders with hidden, read-only and system attributes and a descriptor
// after them, "." as a file under overwrite-all, a Unicode name "." behind
// a plain narrow name) are skipped: the destination keeps its mode and
// time, and no attribute call reaches it.
std::vector<std::string> g_attributeCalls;

bool RecordSetAttributes(const char* name, const wchar16* nameW, uint32_t attributes) {
  g_attributeCalls.push_back(name ? name : "");
  return kNativeFileApi.setAttributes(name, nameW, attributes);
}

TEST_F(ExtractTest, NamesOfTheDestinationItselfAreSkipped) {
  struct stat before;
  ASSERT_EQ(stat(".", &before), 0);
  g_attributeCalls.clear();
  g_fileApi.setAttributes = RecordSetAttributes;
  g_answersToAll.overwriteAll = true;
  int code = Run([](ArchiveWriter& w) {
    for (const char* name : {".", "sub\\..", "a/..", "..\\.", "x\\. .", "..."}) {
      EntryDesc folder = FolderEntry(name, 0x17);  // read-only, hidden, system
      folder.dosTime = 0x21210000;                  // 1996
      folder.unpackVersion = 20;
      w.Entry(folder);
      w.Service("ACL", B("descriptor"));
    }
    EntryDesc file = MakeEntry(".", "over the folder");
    file.attrib = 0x07;
    w.Entry(file);
    EntryDesc wide = MakeEntry("plain.txt", "wide dot");
    wide.nameW = u".";
    wide.encoding = NameEncoding::Utf8;
    w.Entry(wide);
    EntryDesc kept = MakeEntry("kept.txt", "kept");
    kept.attrib = 0x22;  // hidden: a new file's own attribute would need no call
    w.Entry(kept);
  });
  EXPECT_EQ(code, ExitSuccess);
  EXPECT_EQ(g_errors, std::vector<std::string>{});
  EXPECT_EQ(DestTree(), std::set<std::string>{"kept.txt"});
  struct stat after;
  ASSERT_EQ(stat(".", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_GE(after.st_mtime, before.st_mtime);  // not the archived 1996
  EXPECT_EQ(g_attributeCalls, std::vector<std::string>{"kept.txt"});
}

// A new file costs one request by its name: the creation itself, which
// fails when anything has the name; no test before it, and no attribute
// call after it when the entry has a new file's attribute. The requests
// of the file system table, counted per name.
std::map<std::string, std::vector<std::string>> g_requests;

TEST_F(ExtractTest, ANewFileIsOneRequestByItsName) {
  g_requests.clear();
  g_fileApi.open = [](const char* name, const wchar16* nameW, int mode, bool share, bool seq, int* error) {
    g_requests[name ? name : ""].push_back(mode == OpenCreateNew ? "create new" : "open");
    return kNativeFileApi.open(name, nameW, mode, share, seq, error);
  };
  g_fileApi.getAttributes = [](const char* name, const wchar16* nameW) {
    g_requests[name ? name : ""].push_back("attributes");
    return kNativeFileApi.getAttributes(name, nameW);
  };
  g_fileApi.setAttributes = [](const char* name, const wchar16* nameW, uint32_t attributes) {
    g_requests[name ? name : ""].push_back("set attributes");
    return kNativeFileApi.setAttributes(name, nameW, attributes);
  };
  fs::create_directory("d");
  std::ofstream("d/old.txt") << "old";
  g_answersToAll.overwriteAll = true;
  int code = Run([](ArchiveWriter& w) {
    w.File("d\\a.txt", B("a"));
    w.File("d\\b.txt", B("b"));
    EntryDesc ro = MakeEntry("d\\ro.txt", "read only");
    ro.attrib = 0x21;
    w.Entry(ro);
    w.File("d\\old.txt", B("new"));
  });
  EXPECT_EQ(code, ExitSuccess);
  using V = std::vector<std::string>;
  EXPECT_EQ(g_requests["d\\a.txt"], V{"create new"});
  EXPECT_EQ(g_requests["d\\b.txt"], V{"create new"});
  EXPECT_EQ(g_requests["d\\ro.txt"], (V{"create new", "set attributes"}));
  // A name in use takes the questions as before: replaced with -y.
  EXPECT_EQ(g_requests["d\\old.txt"][0], "create new");
  EXPECT_GT(g_requests["d\\old.txt"].size(), 1u);
  EXPECT_EQ(ReadAll("d/old.txt"), "new");
}

// A symbolic link inside the destination is never written through, whether
// it names a folder outside or a file outside.
TEST_F(ExtractTest, LinksOutOfTheDestinationAreNotFollowed) {
  fs::create_directories(root_ + "/outside");
  WriteAll(root_ + "/outside/target.txt", "keep");
  fs::create_directory_symlink(root_ + "/outside", "dirlink");
  fs::create_symlink(root_ + "/outside/target.txt", "filelink");
  g_answersToAll.overwriteAll = true;
  int code = Run([](ArchiveWriter& w) {
    w.File("dirlink\\new.txt", B("escape"));
    w.File("filelink", B("overwrite"));
    w.Folder("dirlink\\sub");
    w.File("fine.txt", B("fine"));
  });
  EXPECT_EQ(code, ExitCreate);
  EXPECT_EQ(Tree(root_ + "/outside"), std::set<std::string>{"target.txt"});
  EXPECT_EQ(ReadAll(root_ + "/outside/target.txt"), "keep");
  EXPECT_EQ(ReadAll("fine.txt"), "fine");
  EXPECT_EQ(g_errors, (std::vector<std::string>{"Cannot create dirlink\\new.txt",
                                                "Cannot create filelink",
                                                "Cannot create folder dirlink\\sub"}));
}

// Names the system refuses: the creation fails, is reported, and is tried
// once more under the repaired name. The double refuses names the way
// Windows does (reserved characters, ':' after a drive).
PlatformFile RefuseWindowsNames(const char* name, const wchar16* nameW, int mode, bool share,
                                bool sequential, int* error) {
  if (IsCreateMode(mode) && name && (strpbrk(name, "?*<>|\"") || strchr(name + 2, ':'))) {
    *error = OpenOtherError;
    return kInvalidFile;
  }
  return kNativeFileApi.open(name, nameW, mode, share, sequential, error);
}

TEST_F(ExtractTest, RefusedNameIsRepairedAndRetriedOnce) {
  g_fileApi.open = RefuseWindowsNames;
  int code = Run([](ArchiveWriter& w) {
    w.File("what?.txt", B("question"));
    w.File("sub\\a:b<c>.txt", B("colon"));
  });
  EXPECT_EQ(code, ExitCreate);
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"Cannot create what?.txt", "Cannot create sub\\a:b<c>.txt"}));
  EXPECT_EQ(ReadAll("what_.txt"), "question");
  EXPECT_EQ(ReadAll("sub/a_b_c_.txt"), "colon");
}

// ---------------------------------------------------------------------------
// Existing files
// ---------------------------------------------------------------------------

TEST_F(ExtractTest, OverwriteFlagsDecideWithoutAsking) {
  auto archive = [](ArchiveWriter& w) { w.File("f.txt", B("new")); };
  WriteAll("f.txt", "old");
  chmod("f.txt", 0444);
  g_answersToAll.skipAll = true;
  EXPECT_EQ(Run(archive), ExitWarning);  // nothing was extracted
  EXPECT_EQ(ReadAll("f.txt"), "old");
  EXPECT_TRUE(g_errors.empty());

  g_answersToAll.skipAll = false;
  g_answersToAll.overwriteAll = true;
  EXPECT_EQ(Run(archive), ExitSuccess);
  EXPECT_EQ(ReadAll("f.txt"), "new");
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(ExtractTest, AnswersOfTheReplaceQuestion) {
  auto archive = [](ArchiveWriter& w) {
    w.File("a.txt", B("A"));
    w.File("sub\\b.txt", B("B"));
    w.File("c.txt", B("C"));
  };
  auto reset = [] {
    WriteAll("a.txt", "old");
    fs::create_directories("sub");
    WriteAll("sub/b.txt", "old");
    WriteAll("c.txt", "old");
    g_asked.clear();
    g_answersToAll.overwriteAll = g_answersToAll.skipAll = false;
  };

  // No, then Yes to All: the third file is replaced without a question.
  reset();
  g_replaceAnswers = {ReplaceNo, ReplaceYesToAll};
  EXPECT_EQ(Run(archive), ExitSuccess);
  EXPECT_EQ(g_asked, (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
  EXPECT_EQ(ReadAll("a.txt") + ReadAll("sub/b.txt") + ReadAll("c.txt"), "oldBC");

  // No to All keeps everything after one question.
  reset();
  g_replaceAnswers = {ReplaceNoToAll};
  EXPECT_EQ(Run(archive), ExitWarning);
  EXPECT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(ReadAll("a.txt") + ReadAll("sub/b.txt") + ReadAll("c.txt"), "oldoldold");

  // Rename: a cancelled rename asks again; a bare name stays in the entry's
  // folder; a path is taken relative to the destination; a taken new name
  // is asked about in turn.
  reset();
  WriteAll("taken.txt", "taken");
  g_replaceAnswers = {ReplaceRename, ReplaceRename, ReplaceRename, ReplaceRename, ReplaceYes};
  g_renames = {"", "new.txt", "other.txt", "taken.txt"};
  EXPECT_EQ(Run(archive), ExitSuccess);
  EXPECT_EQ(g_asked, (std::vector<std::string>{"a.txt", "a.txt", "sub\\b.txt", "c.txt",
                                               "taken.txt"}));
  EXPECT_EQ(ReadAll("new.txt"), "A");
  EXPECT_EQ(ReadAll("sub/other.txt"), "B");
  EXPECT_EQ(ReadAll("taken.txt"), "C");
  EXPECT_EQ(ReadAll("a.txt") + ReadAll("sub/b.txt") + ReadAll("c.txt"), "oldoldold");
}

TEST_F(ExtractTest, WithoutAUserExistingFilesAreKept) {
  g_ui.askReplaceFile = nullptr;
  WriteAll("f.txt", "old");
  EXPECT_EQ(Run([](ArchiveWriter& w) { w.File("f.txt", B("new")); }), ExitWarning);
  EXPECT_EQ(ReadAll("f.txt"), "old");
}

TEST_F(ExtractTest, CancelEndsTheRunWithUserBreak) {
  WriteAll("f.txt", "old");
  std::string path = Save(BuildArchive([](ArchiveWriter& w) { w.File("f.txt", B("new")); }));
  g_replaceAnswers = {ReplaceCancel};
  EXPECT_EXIT(RunExtraction(path.c_str(), 'X'), testing::ExitedWithCode(ExitUserBreak), "");
  EXPECT_EQ(ReadAll("f.txt"), "old");
}

// A folder entry whose name is taken by a file: the question comes first;
// after Yes the file goes and the folder is made.
TEST_F(ExtractTest, FolderWhereAFileIsInTheWay) {
  WriteAll("d", "file");
  g_replaceAnswers = {ReplaceYes};
  EXPECT_EQ(Run([](ArchiveWriter& w) {
              w.Folder("d");
              w.File("d\\in.txt", B("in"));
            }),
            ExitSuccess);
  EXPECT_EQ(g_asked, std::vector<std::string>{"d"});
  EXPECT_EQ(ReadAll("d/in.txt"), "in");
}

// ---------------------------------------------------------------------------
// Compressed, solid and encrypted entries
// ---------------------------------------------------------------------------

std::string Text(size_t size, int seed) {
  std::string s;
  while (s.size() < size) s += "line " + std::to_string(seed * 7919 + s.size() % 97) + " of text\n";
  s.resize(size);
  return s;
}

TEST_F(ExtractTest, CompressedAndSolidEntries) {
  LzPacker packer;
  std::vector<std::string> texts = {Text(5000, 1), Text(70000, 2), Text(300, 3)};
  auto add = [&](ArchiveWriter& w, bool solid) {
    w.compressor = packer.Make();
    for (size_t i = 0; i < texts.size(); i++) {
      EntryDesc s = MakeEntry("f" + std::to_string(i) + ".txt", texts[i]);
      s.method = '3';
      if (solid && i > 0) s.flags = EntrySolid;
      w.Entry(s);
    }
  };
  EXPECT_EQ(Run([&](ArchiveWriter& w) { add(w, false); }), ExitSuccess);
  for (size_t i = 0; i < texts.size(); i++)
    EXPECT_EQ(ReadAll("f" + std::to_string(i) + ".txt"), texts[i]);

  ClearDest();
  EXPECT_EQ(Run([&](ArchiveWriter& w) { add(w, true); }, MainSolid), ExitSuccess);
  for (size_t i = 0; i < texts.size(); i++)
    EXPECT_EQ(ReadAll("f" + std::to_string(i) + ".txt"), texts[i]);
}

// In a solid archive an entry that cannot be written is still decoded, so
// the entries after it decode correctly; an unselected entry is decoded
// too ("Skipping").
TEST_F(ExtractTest, SolidEntryThatCannotBeCreatedKeepsTheSolidState) {
  LzPacker packer;
  std::string a = Text(20000, 4), b = Text(20000, 5) + a, c = a + b;
  fs::create_directories("b.txt");  // a folder is in the way of the second file
  g_answersToAll.overwriteAll = true;
  int code = Run(
      [&](ArchiveWriter& w) {
        w.compressor = packer.Make();
        EntryDesc s = MakeEntry("a.txt", a);
        s.method = '3';
        w.Entry(s);
        s = MakeEntry("b.txt", b);
        s.method = '3';
        s.flags = EntrySolid;
        w.Entry(s);
        s = MakeEntry("__vak_skip.txt", a);
        s.method = '3';
        s.flags = EntrySolid;
        w.Entry(s);
        s = MakeEntry("c.txt", c);
        s.method = '3';
        s.flags = EntrySolid;
        w.Entry(s);
      },
      MainSolid);
  EXPECT_EQ(code, ExitCreate);
  EXPECT_EQ(g_errors, std::vector<std::string>{"Cannot create b.txt"});
  EXPECT_EQ(ReadAll("c.txt"), c);
  EXPECT_FALSE(Exists("__vak_skip.txt"));
  std::vector<std::string> progress;
  for (auto& l : g_lines)
    if (l.rfind("Extracting", 0) == 0 || l.rfind("Skipping", 0) == 0) progress.push_back(l);
  EXPECT_EQ(progress, (std::vector<std::string>{"Extracting a.txt", "Extracting b.txt",
                                                "Skipping __vak_skip.txt", "Extracting c.txt"}));
}

// A file or folder header that fails its check is a corrupt header (3),
// and nothing is created under its name, which may be a damaged one: here
// "bin\cmake" with a byte changed to "biX\cmake", so not even the folder
// "biX" appears. The entries after it are extracted; in a solid archive
// the damaged entry's data is still decoded, so that the next entry, which
// refers back into it, comes out whole.
TEST_F(ExtractTest, CorruptHeaderCreatesNothingUnderItsName) {
  int code = Run([](ArchiveWriter& w) {
    w.File("a.txt", B("a"));
    w.PatchByte(w.File("bin\\cmake", B("program")), 32 + 2, 'X', false);
    w.PatchByte(w.Folder("dir"), 28, 0x11, false);  // attributes
    w.File("after.txt", B("after"));
  });
  EXPECT_EQ(code, ExitCrc);
  EXPECT_EQ(g_errors, (std::vector<std::string>{"The file \"biX\\cmake\" header is corrupt",
                                                "The file \"dir\" header is corrupt"}));
  EXPECT_EQ(DestTree(), (std::set<std::string>{"a.txt", "after.txt"}));

  ClearDest();
  g_errors.clear();
  ResetErrorReporter();
  LzPacker packer;
  std::string a = Text(20000, 7), b = Text(20000, 8) + a, c = b + a;
  code = Run(
      [&](ArchiveWriter& w) {
        w.compressor = packer.Make();
        std::vector<std::pair<const char*, const std::string*>> entries = {
            {"a.txt", &a}, {"b.txt", &b}, {"c.txt", &c}};
        for (const auto& entry : entries) {
          EntryDesc s = MakeEntry(entry.first, *entry.second);
          s.method = '3';
          if (entry.second != &a) s.flags = EntrySolid;
          BlockPos at = w.Entry(s);
          if (entry.second == &b) w.PatchByte(at, 28, 0x21, false);  // attributes
        }
      },
      MainSolid);
  EXPECT_EQ(code, ExitCrc);
  EXPECT_EQ(g_errors, std::vector<std::string>{"The file \"b.txt\" header is corrupt"});
  EXPECT_EQ(DestTree(), (std::set<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(ReadAll("c.txt"), c);
}

bool GivePassword(int mode, const char*, char* password, int size) {
  EXPECT_EQ(mode, 1);
  strcpy(password, "wrong");
  return true;
}

bool RefusePassword(int, const char*, char*, int) { return false; }

TEST_F(ExtractTest, EncryptedEntries) {
  LzPacker packer;
  packer.password = "secret";
  auto archive = [&](ArchiveWriter& w) {
    w.compressor = packer.Make();
    EntryDesc s = MakeEntry("enc.txt", Text(3000, 6));
    s.method = '3';
    s.flags = EntryEncrypted;
    s.salt = std::array<uint8_t, 8>{9, 8, 7, 6, 5, 4, 3, 2};
    w.Entry(s);
  };
  g_ui.askPassword = GivePassword;
  EXPECT_EQ(Run(archive), ExitCrc);
  EXPECT_EQ(g_errors,
            std::vector<std::string>{"CRC failed in the encrypted file enc.txt (wrong password ?)"});
  EXPECT_FALSE(Exists("enc.txt"));

  g_errors.clear();
  g_ui.askPassword = [](int, const char*, char* password, int) {
    strcpy(password, "secret");
    return true;
  };
  EXPECT_EQ(Run(archive), ExitSuccess);
  EXPECT_EQ(ReadAll("enc.txt"), Text(3000, 6));

  // A cancelled prompt stops the archive; the "no files" message is left
  // out, its warning code is not.
  fs::remove("enc.txt");
  g_errors.clear();
  g_errorReporter.errorLineCount = 0;
  g_ui.askPassword = RefusePassword;
  EXPECT_EQ(Run(archive), ExitWarning);
  EXPECT_EQ(g_errors, std::vector<std::string>{"Wrong password for enc.txt"});
  EXPECT_EQ(g_errorReporter.errorLineCount, 2);
  EXPECT_FALSE(Exists("enc.txt"));
}

// ---------------------------------------------------------------------------
// Service blocks
// ---------------------------------------------------------------------------

Bytes StreamName(const std::u16string& name) {
  Bytes out;
  for (char16_t c : name) {
    out.push_back((uint8_t)c);
    out.push_back((uint8_t)(c >> 8));
  }
  return out;
}

TEST(ServiceBlockTest, PlainStreamNames) {
  struct Case {
    const char16_t* name;
    bool plain;
  } cases[] = {
      {u":s", true},           {u":zone.id:$DATA", true}, {u":x:$data", true},
      {u"s", false},           {u":", false},             {u"::$DATA", false},
      {u":a\\..\\b", false},   {u":a/b", false},          {u":s:$INDEX", false},
      {u":s:$DATA:x", false},  {u":a\tb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainStreamName((const wchar16*)c.name), c.plain);
}

TEST(ServiceBlockTest, DescriptorBounds) {
  // Self-relative: owner SID at 20 (1 sub-authority, 12 bytes), DACL at 32
  // (8-byte header and one 20-byte ACE).
  Bytes d = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
             1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
             2, 0, 28, 0, 1, 0, 0, 0,
             0, 0, 20, 0, 0xFF, 1, 0x1F, 0, 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  EXPECT_TRUE(IsDescriptorInBounds(d.data(), (uint32_t)d.size()));
  EXPECT_FALSE(IsDescriptorInBounds(d.data(), (uint32_t)d.size() - 1));  // ACE cut
  Bytes owner = d;
  owner[4] = 250;  // owner past the end
  EXPECT_FALSE(IsDescriptorInBounds(owner.data(), (uint32_t)owner.size()));
  Bytes aces = d;
  aces[36] = 2;  // a second ACE that is not there
  EXPECT_FALSE(IsDescriptorInBounds(aces.data(), (uint32_t)aces.size()));
  Bytes absolute = d;
  absolute[3] = 0;  // not self-relative
  EXPECT_FALSE(IsDescriptorInBounds(absolute.data(), (uint32_t)absolute.size()));
}

// On this system streams and descriptors are not kept: valid blocks are
// skipped quietly; a stream name that is no plain stream name, or that
// would not fit, is refused with code 3 everywhere.
TEST_F(ExtractTest, ServiceBlocksAfterAFile) {
  g_answersToAll.overwriteAll = true;
  int code = Run([](ArchiveWriter& w) {
    w.File("f.txt", B("data"));
    w.Service("ACL", B("not a descriptor"));
    w.Service("STM", B("stream data"), StreamName(u":zone"));
  });
  EXPECT_EQ(code, ExitSuccess);
  EXPECT_EQ(DestTree(), std::set<std::string>{"f.txt"});

  for (std::u16string bad : {std::u16string(u":..\\..\\evil"), std::u16string(u"\\x"),
                             std::u16string(1100, u'a')}) {
    ResetErrorReporter();
    code = Run([&](ArchiveWriter& w) {
      w.File("f.txt", B("data"));
      w.Service("STM", B("stream data"), StreamName(bad));
    });
    EXPECT_EQ(code, ExitCrc);
    EXPECT_EQ(DestTree(), std::set<std::string>{"f.txt"});
  }
}

// ---------------------------------------------------------------------------
// The archive comment
// ---------------------------------------------------------------------------

class CommentTest : public ExtractTest {
 protected:
  // The comment as ReadArchiveComment delivers it; "<none>" without one.
  std::string Comment(const std::function<void(ArchiveWriter&)>& add) {
    char* text = nullptr;
    int length = 0;
    bool found = ReadArchiveComment(Save(BuildArchive(add)).c_str(), &text, &length);
    std::string out = found ? std::string(text, (size_t)length) : "<none>";
    if (found) EXPECT_EQ(text[length], 0);
    free(text);
    return out;
  }
};

TEST_F(CommentTest, StoredUnicodeAndCompressedComments) {
  EXPECT_EQ(Comment([](ArchiveWriter& w) {
              w.Service("CMT", B("Title=Twenty bytes!!"));
              w.File("x", B("x"));
            }),
            "Title=Twenty bytes!!");
  // UTF-16: 7 bytes give 3 characters; a zero unit ends the text.
  EXPECT_EQ(Comment([](ArchiveWriter& w) { w.Service("CMT", Bytes{'a', 0, 'b', 0, 'c', 0, 'd'}, {}, 1); }),
            "abc");
  EXPECT_EQ(Comment([](ArchiveWriter& w) {
              w.Service("CMT", Bytes{'a', 0, 0xE9, 0, 0, 0, 'z', 0}, {}, 1);
            }),
            "a\xE9");
  std::string script = Text(4000, 7);
  EXPECT_EQ(Comment([&](ArchiveWriter& w) {
              LzPacker packer;
              w.compressor = packer.Make();
              EntryDesc s;
              s.type = BlockService;
              s.name = "CMT";
              s.data = B(script);
              s.method = '3';
              w.Entry(s);
            }),
            script);
  EXPECT_EQ(Comment([](ArchiveWriter& w) { w.File("x", B("x")); }), "<none>");
}

// The size a comment's header claims is not what is allocated before a
// byte of it is checked: stored data holds no more than its packed bytes,
// compressed data is held to 64 MiB (more is refused with the CRC error's
// code), and the comment is what arrived, never the claimed length.
TEST_F(CommentTest, ClaimedSizesDoNotDecideTheAllocation) {
  struct Case {
    bool compressed;
    uint64_t claimed;
    const char* comment;
    int32_t mostAllocated;
  } cases[] = {
      {false, 100u << 20, "Title=stored", 64},
      {false, 0x7FFF0000u, "Title=stored", 64},
      {true, 1u << 20, "Title=compressed", 1 << 20},
      {true, (64u << 20) + 1, "<none>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    ResetErrorReporter();
    std::string path = Save(BuildArchive([&](ArchiveWriter& w) {
      LzPacker packer;
      w.compressor = packer.Make();
      EntryDesc s;
      s.type = BlockService;
      s.name = "CMT";
      s.data = B(c.compressed ? "Title=compressed" : "Title=stored");
      if (c.compressed) s.method = '3';
      s.unpSizeOverride = c.claimed;
      w.Entry(s);
    }));
    ArchiveReader archive;
    ASSERT_TRUE(archive.OpenArchive(path.c_str(), nullptr));
    DynArray<uint8_t> text;
    bool found = FindComment(&archive, &text);
    EXPECT_EQ(found ? std::string((const char*)text.data, (size_t)text.used) : "<none>", c.comment);
    EXPECT_LE(text.allocated, c.mostAllocated);
    EXPECT_EQ(g_errorReporter.code, found ? ExitSuccess : ExitCrc);
  }
}

TEST_F(CommentTest, UnreadableCommentsGiveNone) {
  // Wrong data CRC: code 3 at that moment.
  EXPECT_EQ(Comment([](ArchiveWriter& w) {
              EntryDesc s;
              s.type = BlockService;
              s.name = "CMT";
              s.data = B("script");
              s.dataCrcOverride = 7;
              w.Entry(s);
            }),
            "<none>");
  EXPECT_EQ(g_errorReporter.code, ExitCrc);
  // Encrypted without a password: no prompt, no comment.
  bool asked = false;
  static bool* s_asked;
  s_asked = &asked;
  g_ui.askPassword = [](int, const char*, char*, int) { return *s_asked = true; };
  EXPECT_EQ(Comment([](ArchiveWriter& w) {
              EntryDesc s;
              s.type = BlockService;
              s.name = "CMT";
              s.data = Bytes(16, 'x');
              s.flags = EntryEncrypted;
              w.Entry(s);
            }),
            "<none>");
  EXPECT_FALSE(asked);
  // Unsupported method: no comment, and no CRC failure either: a method
  // the decoder does not read is reported as such, never decoded to nothing.
  for (uint8_t version : {29, 20, 50}) {
    SCOPED_TRACE(version);
    ResetErrorReporter();
    EXPECT_EQ(Comment([&](ArchiveWriter& w) {
                EntryDesc s;
                s.type = BlockService;
                s.name = "CMT";
                s.data = B("Title=x");
                s.unpackVersion = version;
                w.PatchByte(w.Entry(s), 25, version == 29 ? '7' : '3', true);
              }),
              "<none>");
    EXPECT_EQ(g_errorReporter.code, ExitSuccess);
  }
}

// ---------------------------------------------------------------------------
// File-system routines, search and masks
// ---------------------------------------------------------------------------

TEST_F(ExtractTest, CreateParentDirsWalksBackslashesOnly) {
  CreateParentDirs("a\\b\\c.txt", nullptr, true);
  EXPECT_EQ(DestTree(), (std::set<std::string>{"a/", "a/b/"}));
  CreateParentDirs("p\\q\\", nullptr, false);
  EXPECT_TRUE(IsDirAttr(GetPathAttributes("p\\q", nullptr)));
  // With a wide name the walk follows it; the narrow prefix goes alongside.
  CreateParentDirs("w\\?\\f", (const wchar16*)u"w\\\u00fc\\f", false);
  EXPECT_TRUE(fs::is_directory("w/\u00fc/f"));
  // A '/' is no step of the walk: only the whole name is made, which
  // fails here because its parent is missing.
  CreateParentDirs("x/y/z", nullptr, false);
  EXPECT_FALSE(Exists("x"));
  char full[kPathSize];
  FullPathName("m\\n", full);
  EXPECT_EQ(std::string(full), (fs::current_path() / "m/n").string());
  EXPECT_EQ(CreateDir("m/n", nullptr, 0), 2);
  EXPECT_EQ(CreateDir("m", nullptr, 0), 0);
  EXPECT_EQ(CreateDir("m", nullptr, 0), 1);
}

TEST_F(ExtractTest, SetDirTimesKeepsAReadOnlyFolderReadOnly) {
  fs::create_directory("ro");
  chmod("ro", 0555);
  TimeRecord t;
  UnpackDosTime(&t, 0x4A2E6C00);
  SetDirTimes("ro", &t, nullptr, nullptr);
  struct stat st;
  ASSERT_EQ(stat("ro", &st), 0);
  EXPECT_EQ((int64_t)st.st_mtim.tv_sec * 10000000 + 116444736000000000LL, ToFileTime(&t));
  EXPECT_EQ(st.st_mode & 0222, 0u);
  chmod("ro", 0755);
}

TEST_F(ExtractTest, FinderListsMatchesAndLookUpFindsOnePath) {
  fs::create_directories("dir/empty");
  WriteAll("dir/one.txt", "1");
  WriteAll("dir/two.TXT", "22");
  WriteAll("dir/three.dat", "333");
  FileFinder finder;
  finder.SetMask("dir\\*.txt", nullptr);
  FoundFile f;
  std::set<std::string> names;
  while (ScanNext(&finder, &f)) {
    names.insert(f.name);
    EXPECT_FALSE(f.isDir);
  }
  EXPECT_EQ(names, (std::set<std::string>{"dir\\one.txt", "dir\\two.TXT"}));
  EXPECT_EQ(finder.search, nullptr);

  finder.SetMask("dir\\empty\\*", nullptr);
  EXPECT_FALSE(ScanNext(&finder, &f));
  EXPECT_EQ(finder.search, nullptr);

  ASSERT_TRUE(LookUp("dir\\three.dat", nullptr, &f));
  EXPECT_EQ(std::string(f.name), "dir\\three.dat");
  EXPECT_EQ(f.size, 3u);
  EXPECT_EQ(f.nameW[0], 0);  // printable ASCII: the narrow name says it all
  EXPECT_TRUE(IsTimeSet(&f.modTime));
  EXPECT_FALSE(LookUp("dir\\*.dat", nullptr, &f));
  EXPECT_FALSE(LookUp("dir\\missing", nullptr, &f));
  ASSERT_TRUE(LookUp("dir", nullptr, &f));
  EXPECT_TRUE(f.isDir);
}

TEST(MaskListTest, SelectionWithExclusionAndInclusionMasks) {
  ExtractOptions o;
  InitExtractOptions(&o);
  o.fileMasks.Append("*");
  FileEntry e{};
  bool exact = true;
  auto match = [&](const char* name) {
    strcpy(e.entryName, name);
    return MatchFileMasks(&o, &e, &exact);
  };
  EXPECT_EQ(match("dir\\file.dat"), 1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(match("dir\\__Vak_x"), 0);
  o.exclusionMasks.Append("C:\\*.tmp");
  EXPECT_EQ(match("a.tmp"), 0);
  o.inclusionMasks.Append("keep\\*");
  EXPECT_EQ(match("keep\\a.txt"), 1);
  EXPECT_EQ(match("other\\a.txt"), 0);
  EXPECT_EQ(match(std::string(1023, 'n').c_str()), 0);  // filled its whole buffer

  AddArchiveName(&o, "one.exe");
  AddArchiveName(&o, "two.vak");
  char name[kPathSize];
  ASSERT_TRUE(NextArchiveName(&o, name));
  EXPECT_STREQ(name, "one.exe");
  ASSERT_TRUE(NextArchiveName(&o, name));
  EXPECT_STREQ(name, "two.vak");
  EXPECT_FALSE(NextArchiveName(&o, name));
}

}  // namespace
