// Multi-volume archives: the name arithmetic of both numbering schemes, and
// the volume switch driven by real extraction runs over volume files made
// by our own writer: entries whose packed data spans several volumes
// (stored and compressed, in a solid group), the fallback to the old
// name, the packed-data CRC of a finished part, the next-volume prompt
// (cancelled, or answered with another file's name), a failed switch that
// leaves the previous volume open, and a next volume that is no archive.
// Last, the vak tool's own round trip: `vak create -v` (both numberings,
// with and without encryption) and `vak x`.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "extract/extraction_run.h"
#include "helpers/run_fixture.h"
#include "io/error_reporter.h"
#include "io/ui_hooks.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/lz_encoder.h"

using namespace vakpack;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// StepVolumeName
// ---------------------------------------------------------------------------

struct NameCase {
  const char* before;
  bool oldNumbering;
  const char* after;
};

TEST(StepVolumeName, BothNumberings) {
  const NameCase cases[] = {
      // New numbering: the number inside the name, counted with carry; a
      // program or empty extension becomes "vak".
      {"setup.part1.exe", false, "setup.part2.vak"},
      {"a.part9.vak", false, "a.part10.vak"},
      {"a.part99.vak", false, "a.part100.vak"},
      {"v2.part03.vak", false, "v2.part04.vak"},
      {"a.part01_1.vak", false, "a.part02_1.vak"},
      {"setup.part1.SFX", false, "setup.part2.vak"},
      {"setup.part4.", false, "setup.part5.vak"},
      {"setup.part1.dat", false, "setup.part2.dat"},
      {"C:\\in.2\\v2.part09.vak", false, "C:\\in.2\\v2.part10.vak"},
      {"x9.vak", false, "x10.vak"},
      {"9.vak", false, "10.vak"},
      // Old numbering: the extension counts .v00 .. .v99, .w00, ...
      {"setup.exe", true, "setup.v00"},
      {"setup.vak", true, "setup.v00"},
      {"setup.v00", true, "setup.v01"},
      {"setup.v09", true, "setup.v10"},
      {"setup.v99", true, "setup.w00"},
      {"setup.999", true, "setup.A00"},
      {"setup", true, "setup.v00"},
      {"dir.d/setup", true, "dir.d/setup.v00"},
      {"setup.part1.exe", true, "setup.part1.v00"},
      {"a.x", true, "a.x00"},
  };
  for (const NameCase& c : cases) {
    char name[kPathSize];
    strcpy(name, c.before);
    StepVolumeName(name, c.oldNumbering);
    EXPECT_STREQ(name, c.after) << c.before << (c.oldNumbering ? " (old)" : " (new)");
  }
}

// A name that fills the buffer is not grown past it.
TEST(StepVolumeName, NeverWritesPastTheBuffer) {
  char name[kPathSize + 8];
  memset(name, 'n', sizeof(name));
  memset(name, 'a', kPathSize - 1);
  name[kPathSize - 1] = 0;
  name[kPathSize - 10] = '9';
  StepVolumeName(name, false);
  EXPECT_EQ(name[kPathSize], 'n');
  EXPECT_EQ(strlen(name), (size_t)kPathSize - 1);
}

// ---------------------------------------------------------------------------
// Fixture: volume files in a fresh folder, extraction into root/dest
// ---------------------------------------------------------------------------

std::vector<std::string> g_volumePrompts;  // names shown by the next-volume prompt
std::vector<std::string> g_volumeAnswers;  // "" = Cancel, else OK with this name

bool AnswerNextVolume(char* name, int size) {
  g_volumePrompts.push_back(name);
  if (g_volumeAnswers.empty()) return false;
  std::string answer = g_volumeAnswers.front();
  g_volumeAnswers.erase(g_volumeAnswers.begin());
  if (answer.empty()) return false;
  snprintf(name, size, "%s", answer.c_str());
  return true;
}

Bytes Pattern(size_t size, int seed) {
  Bytes b(size);
  uint32_t x = 2463534242u + seed;
  for (auto& c : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = (uint8_t)(x % 7 == 0 ? x >> 8 : 'a' + x % 5);
  }
  return b;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A set of volumes under construction: one writer per volume, each begun
// with the marker and a main header; Save ends them (with the next-volume
// flag on all but the last) and writes the files.
struct Volumes {
  std::vector<ArchiveWriter> w;
  Volumes(int count, uint16_t mainFlags, const Bytes& image = {}) : w(count) {
    for (int i = 0; i < count; i++) {
      if (i == 0 && !image.empty()) w[i].Prefix(image);
      w[i].Marker();
      w[i].MainHeader(mainFlags | MainVolume | (i == 0 ? MainFirstVolume : 0));
    }
  }
  // The entry's packed bytes cut after the given sizes: part i goes to
  // volume first + i; every part but the last carries its packed CRC.
  void Split(int first, EntryDesc s, const Bytes& packed, std::vector<size_t> sizes) {
    uint32_t fullCrc = Crc32(s.data.data(), s.data.size());
    s.unpSizeOverride = s.data.size();
    s.data.clear();
    size_t at = 0;
    for (size_t i = 0; i <= sizes.size(); i++) {
      size_t n = i < sizes.size() ? sizes[i] : packed.size() - at;
      EntryDesc part = s;
      part.packedData = Bytes(packed.begin() + at, packed.begin() + at + n);
      if (i > 0) part.flags |= EntrySplitBefore;
      if (i < sizes.size()) part.flags |= EntrySplitAfter;
      part.dataCrcOverride = i < sizes.size() ? Crc32(part.packedData->data(), n) : fullCrc;
      w[first + i].Entry(part);
      at += n;
    }
  }
  void Save(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < w.size(); i++) {
      w[i].End(i + 1 < w.size() ? EndNextVolume : 0);
      ASSERT_TRUE(w[i].Save(paths[i]));
    }
  }
};

class VolumeTest : public RunFolderTest {
 protected:
  VolumeTest() : RunFolderTest("vak_volumes_") {}
  void SetUp() override {
    RunFolderTest::SetUp();
    if (HasFatalFailure()) return;
    g_ui.askNextVolume = AnswerNextVolume;
    g_volumePrompts.clear();
    g_volumeAnswers.clear();
    g_switchToNextVolume = SwitchToNextVolume;
  }

  std::string P(const std::string& leaf) { return root_ + "/" + leaf; }
  std::string Out(const std::string& name) { return ReadAll(root_ + "/dest/" + name); }
  bool Extracted(const std::string& name) { return fs::exists(root_ + "/dest/" + name); }

  int Extract(const std::string& first) {
    RunExtraction(P(first).c_str(), 'X');
    return g_errorReporter.code;
  }

  std::vector<std::string> VolumeLines() {
    std::vector<std::string> out;
    for (auto& l : g_lines)
      if (l.rfind("Extracting from", 0) == 0) out.push_back(l);
    return out;
  }

  // Four volumes, the first one a self-extractor (an image in front):
  //   1: small.txt, text.lz part 1
  //   2: text.lz part 2
  //   3: text.lz part 3, more.lz, big.bin part 1
  //   4: big.bin part 2, last.txt
  // text.lz and more.lz are a solid LZ group (more.lz repeats text.lz and
  // so needs the window); big.bin is stored. The cuts are uneven, so that
  // reads cross the boundaries in the middle of a request.
  void MakeSpanningSet(const std::vector<std::string>& names, uint16_t flags) {
    Volumes v(4, flags | MainSolid, Bytes(4096, 'M'));
    v.w[0].File("small.txt", Pattern(100, 1));
    LzEncoderState lz(3);
    EntryDesc text;
    text.name = "text.lz";
    text.data = Pattern(120000, 3);
    text.method = '3';
    Bytes packed;
    LzCompress(text.data.data(), text.data.size(), &lz, packed);
    v.Split(0, text, packed, {1001, packed.size() / 2});
    EntryDesc more;
    more.name = "more.lz";
    more.flags = EntrySolid;
    more.data = Pattern(30000, 3);
    more.method = '3';
    Bytes morePacked;
    LzCompress(more.data.data(), more.data.size(), &lz, morePacked);
    more.packedData = morePacked;
    v.w[2].Entry(more);
    EntryDesc big;
    big.name = "big.bin";
    big.data = Pattern(50000, 2);
    v.Split(2, big, big.data, {20000});
    v.w[3].File("last.txt", Pattern(10, 4));
    bigData_ = Str(big.data);
    textData_ = Str(text.data);
    moreData_ = Str(more.data);
    std::vector<std::string> paths;
    for (auto& n : names) paths.push_back(P(n));
    v.Save(paths);
  }

  std::string bigData_, textData_, moreData_;
};

// ---------------------------------------------------------------------------
// Entries across volumes
// ---------------------------------------------------------------------------

// New numbering from a self-extractor (setup.part1.exe -> setup.part2.vak),
// and old numbering (setup.exe -> setup.v00 -> setup.v01): stored and
// compressed entries spanning three volumes arrive whole, the solid group
// continues across them, and each new volume is announced.
TEST_F(VolumeTest, EntriesSpanningThreeVolumes) {
  struct Scheme {
    std::vector<std::string> names;
    uint16_t flags;
  } schemes[] = {
      {{"setup.part1.exe", "setup.part2.vak", "setup.part3.vak", "setup.part4.vak"}, MainNewNaming},
      {{"setup.exe", "setup.v00", "setup.v01", "setup.v02"}, 0},
  };
  for (const Scheme& s : schemes) {
    SCOPED_TRACE(s.names[0]);
    for (auto& e : fs::directory_iterator(root_ + "/dest")) fs::remove_all(e.path());
    g_lines.clear();
    MakeSpanningSet(s.names, s.flags);
    EXPECT_EQ(Extract(s.names[0]), ExitSuccess);
    EXPECT_EQ(g_errors, std::vector<std::string>{});
    EXPECT_EQ(Out("small.txt"), Str(Pattern(100, 1)));
    // (Compared as booleans: the contents are too long to print.)
    EXPECT_TRUE(Out("big.bin") == bigData_);
    EXPECT_TRUE(Out("text.lz") == textData_);
    EXPECT_TRUE(Out("more.lz") == moreData_);
    EXPECT_EQ(Out("last.txt"), Str(Pattern(10, 4)));
    EXPECT_EQ(VolumeLines(), (std::vector<std::string>{"Extracting from " + s.names[1],
                                                       "Extracting from " + s.names[2],
                                                       "Extracting from " + s.names[3]}));
    EXPECT_TRUE(g_volumePrompts.empty());
  }
}

// A first volume with new numbering whose next volume carries the old name
// is found without asking: the old name is tried once before the prompt.
TEST_F(VolumeTest, OldNameTriedBeforeAsking) {
  // From setup.part1.v00 on, both rules give setup.part1.v01, v02.
  MakeSpanningSet({"setup.part1.exe", "setup.part1.v00", "setup.part1.v01", "setup.part1.v02"},
                  MainNewNaming);
  EXPECT_EQ(Extract("setup.part1.exe"), ExitSuccess);
  EXPECT_TRUE(Out("big.bin") == bigData_);
  EXPECT_EQ(Out("last.txt"), Str(Pattern(10, 4)));
  EXPECT_TRUE(g_volumePrompts.empty());
}

// A part whose packed bytes do not match its stored packed CRC is reported
// by name; no code is set for it and the entry itself still decides by its
// data CRC.
TEST_F(VolumeTest, PackedCrcOfAFinishedPart) {
  Volumes v(2, MainNewNaming);
  EntryDesc e;
  e.name = "e.bin";
  e.data = Pattern(3000, 5);
  v.Split(0, e, e.data, {1000});
  v.Save({P("p.part1.vak"), P("p.part2.vak")});
  // Damage the stored packed CRC of part 1 (offset 16 of its header, whose
  // name is at offset 32).
  std::string first = ReadAll(P("p.part1.vak"));
  size_t header = first.find("e.bin") - 32;
  ASSERT_EQ(first[header + 2], (char)BlockFile);
  first[header + 16] ^= 0x55;
  // Recompute the header check so that only the packed CRC is wrong.
  uint16_t hdrSize = (uint8_t)first[header + 5] | (uint8_t)first[header + 6] << 8;
  uint16_t check = HeaderCheck((const uint8_t*)first.data() + header, hdrSize);
  first[header] = (char)(check & 0xFF);
  first[header + 1] = (char)(check >> 8);
  std::ofstream(P("p.part1.vak"), std::ios::binary) << first;

  EXPECT_EQ(Extract("p.part1.vak"), ExitSuccess);
  EXPECT_EQ(g_errors, std::vector<std::string>{"Packed data CRC failed in e.bin"});
  EXPECT_TRUE(Out("e.bin") == Str(e.data));
}

// ---------------------------------------------------------------------------
// Missing volumes
// ---------------------------------------------------------------------------

// Cancel in the prompt: "The required volume is absent", the entry that
// needed the volume fails and is deleted, and the archive stops. OK with
// the name of a renamed volume continues there.
TEST_F(VolumeTest, MissingVolumePrompt) {
  Volumes v(2, MainNewNaming);
  v.w[0].File("before.txt", Pattern(10, 6));
  EntryDesc e;
  e.name = "e.bin";
  e.data = Pattern(5000, 7);
  v.Split(0, e, e.data, {2000});
  v.w[1].File("after.txt", Pattern(10, 8));
  v.Save({P("m.part1.vak"), P("renamed.bin")});

  g_volumeAnswers = {""};
  EXPECT_EQ(Extract("m.part1.vak"), ExitCrc);
  EXPECT_EQ(g_volumePrompts, std::vector<std::string>{P("m.part2.vak")});
  EXPECT_EQ(g_errors, (std::vector<std::string>{"The required volume is absent",
                                                "CRC failed in e.bin"}));
  EXPECT_TRUE(Extracted("before.txt"));
  EXPECT_FALSE(Extracted("e.bin"));
  EXPECT_FALSE(Extracted("after.txt"));

  // A wrong name typed first is asked for again; then the right file.
  fs::remove_all(root_ + "/dest/before.txt");
  g_errors.clear();
  g_volumePrompts.clear();
  g_volumeAnswers = {P("nowhere.vak"), P("renamed.bin")};
  EXPECT_EQ(Extract("m.part1.vak"), ExitSuccess);
  EXPECT_EQ(g_volumePrompts, (std::vector<std::string>{P("m.part2.vak"), P("nowhere.vak")}));
  EXPECT_EQ(g_errors, std::vector<std::string>{});
  EXPECT_TRUE(Out("e.bin") == Str(e.data));
  EXPECT_EQ(Out("after.txt"), Str(Pattern(10, 8)));
  EXPECT_EQ(VolumeLines(), std::vector<std::string>{"Extracting from renamed.bin"});
}

// At an end block with the next-volume flag: the switch without a stream.
// When the volume is missing the previous one is open again where it was
// (reading goes on there), and the run ends with a warning.
TEST_F(VolumeTest, FailedSwitchKeepsThePreviousVolume) {
  Volumes v(2, MainNewNaming);
  v.w[0].File("one.txt", Pattern(10, 9));
  v.w[1].File("two.txt", Pattern(10, 10));
  v.Save({P("e.part1.vak"), P("e.part2.vak")});

  EXPECT_EQ(Extract("e.part1.vak"), ExitSuccess);
  EXPECT_TRUE(Extracted("two.txt"));

  fs::remove(P("e.part2.vak"));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(P("e.part1.vak").c_str(), nullptr));
  while (reader.ReadNextHeader() != 0 && reader.blockType != BlockEnd) reader.SkipToNextBlock();
  ASSERT_EQ(reader.blockType, BlockEnd);
  int64_t at = reader.Tell();
  EXPECT_FALSE(SwitchToNextVolume(&reader, nullptr, 'X'));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_STREQ(reader.pathName, P("e.part1.vak").c_str());
  EXPECT_EQ(reader.Tell(), at);
  EXPECT_EQ(reader.ReadNextHeader(), 0);  // nothing after the end block

  g_errors.clear();
  ResetErrorReporter();
  EXPECT_EQ(Extract("e.part1.vak"), ExitWarning);
  EXPECT_EQ(g_errors, std::vector<std::string>{"The required volume is absent"});
}

// A split entry that is not extracted (unknown method) in a volume without
// an end block: the run switches at the end of the volume without a
// stream, skips the continued part there and extracts what follows.
TEST_F(VolumeTest, SkippedSplitEntryWithoutEndBlock) {
  ArchiveWriter first;
  first.Marker();
  first.MainHeader(MainNewNaming | MainVolume | MainFirstVolume);
  Volumes rest(1, MainNewNaming);
  EntryDesc e;
  e.name = "odd.bin";
  e.data = Pattern(3000, 11);
  e.unpackVersion = 99;
  e.method = '5';
  EntryDesc part1 = e, part2 = e;
  part1.flags = EntrySplitAfter;
  part1.packedData = Bytes(e.data.begin(), e.data.begin() + 1000);
  part2.flags = EntrySplitBefore;
  part2.packedData = Bytes(e.data.begin() + 1000, e.data.end());
  first.Entry(part1);  // no end block follows
  ASSERT_TRUE(first.Save(P("s.part1.vak")));
  rest.w[0].Entry(part2);
  rest.w[0].File("next.txt", Pattern(10, 12));
  rest.Save({P("s.part2.vak")});

  EXPECT_EQ(Extract("s.part1.vak"), ExitWarning);
  EXPECT_EQ(g_errors, (std::vector<std::string>{"Unknown method in odd.bin",
                                                "Unknown method in odd.bin"}));
  EXPECT_EQ(Out("next.txt"), Str(Pattern(10, 12)));
  EXPECT_FALSE(Extracted("odd.bin"));
}

// A next volume that is no archive is fatal.
TEST_F(VolumeTest, NextVolumeThatIsNoArchive) {
  Volumes v(2, MainNewNaming);
  v.w[0].File("one.txt", Pattern(10, 13));
  v.Save({P("f.part1.vak"), P("f.part2.vak")});
  std::ofstream(P("f.part2.vak"), std::ios::binary) << std::string(100, 'x');
  EXPECT_EXIT(Extract("f.part1.vak"), testing::ExitedWithCode(ExitFatal), "");
}

// ---------------------------------------------------------------------------
// The vak tool: volumes and encryption written by `vak create`, read back
// by `vak x` and `vak t` (the module's extraction run)
// ---------------------------------------------------------------------------

// The vak tool of the same build, next to the tests folder; empty when it
// has not been built.
std::string VakTool() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path vak = self.parent_path().parent_path() / "vak";
  return !ec && fs::exists(vak) ? vak.string() : std::string();
}

int Shell(const std::string& command) {
  int status = system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VakTool, VolumesAndEncryptionRoundTrip) {
  std::string vak = VakTool();
  if (vak.empty()) GTEST_SKIP() << "the vak tool is not built";
  std::string root = testing::TempDir() + "vak_tool_volumes_" + std::to_string(getpid());
  fs::remove_all(root);
  fs::create_directories(root + "/stage/sub");
  auto put = [&](const std::string& name, const Bytes& data) {
    std::ofstream(root + "/stage/" + name, std::ios::binary)
        .write((const char*)data.data(), (std::streamsize)data.size());
  };
  Bytes big(70000), text(30000);
  uint32_t x = 12345;
  for (auto& b : big) x = x * 1103515245u + 12345u, b = (uint8_t)(x >> 23);  // incompressible
  for (size_t i = 0; i < text.size(); i++) text[i] = "volume text\n"[i % 12];
  put("big.bin", big);
  put("sub/text.txt", text);
  put("sub/empty.txt", {});

  struct Case {
    const char* options;  // for vak create
    const char* first;    // first volume
    const char* last;     // a volume that must exist (the data spans up to it)
    const char* password; // for vak x / vak t
  } cases[] = {
      {"-v 20k -m3 --solid", "set.part1.vak", "set.part3.vak", ""},
      {"-v 20k -m0 --old-numbering", "set.vak", "set.v02", ""},
      {"-v 40k -m0 -hp 'a password of more than 28 characters'", "set.part1.vak", "set.part3.vak",
       "a password of more than 28 characters"},
      {"-m3 -p secret --crypt29", "set.vak", "set.vak", "secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(root + "/out");
    fs::remove_all(root + "/dest");
    fs::create_directories(root + "/out");
    ASSERT_EQ(Shell("cd " + root + "/stage && " + vak + " create " + c.options + " " + root +
                    "/out/set.vak big.bin sub"),
              0);
    EXPECT_TRUE(fs::exists(root + "/out/" + c.last));
    std::string password = c.password[0] ? std::string(" -p '") + c.password + "'" : "";
    std::string first = root + "/out/" + c.first;
    EXPECT_EQ(Shell(vak + " t" + password + " " + first), 0);
    EXPECT_EQ(Shell(vak + " x" + password + " " + first + " " + root + "/dest"), 0);
    EXPECT_TRUE(ReadAll(root + "/dest/big.bin") == Str(big));
    EXPECT_TRUE(ReadAll(root + "/dest/sub/text.txt") == Str(text));
    EXPECT_TRUE(fs::exists(root + "/dest/sub/empty.txt"));
    if (c.password[0]) EXPECT_EQ(Shell(vak + " t -p wrong " + first), ExitCrc);
  }
  fs::remove_all(root);
}

}  // namespace
