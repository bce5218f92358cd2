// Inputs the fuzz targets (fuzz/) found, kept so that the faults they
// showed stay fixed. Each fault has a small case built by our own writer
// that checks the behaviour in words a reader can follow; the raw inputs
// the fuzzers wrote are kept under tests/data/fuzz/<target>/ and replayed
// through the same calls the target makes, on real files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/archive_reader.h"
#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/files.h"
#include "script/sfx_state.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"

using namespace vakpack;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> g_lines;

void CatchLine(bool, const char* text) { g_lines.push_back(text); }

// Some file systems refuse positions far beyond any real file (ext4 stops
// at 16 TiB); the double makes every test see that limit.
const int64_t kSeekLimit = (int64_t)1 << 44;

bool LimitedSeek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  if (method == SeekBegin && offset > kSeekLimit) return false;
  return kNativeFileApi.seek(file, offset, method, position);
}

class FuzzRegressionTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildCrcTable();
    InitLeadByteTable();
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_ui = UiHooks{};
    g_ui.writeLine = CatchLine;
    g_lines.clear();
    ResetErrorReporter();
    g_fileApi = kNativeFileApi;
    g_fileApi.seek = LimitedSeek;
    static int counter;
    dir_ = testing::TempDir() + "vak_fuzzreg_" + std::to_string(getpid()) + "_" +
           std::to_string(++counter);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    g_fileApi = kNativeFileApi;
    g_ui = UiHooks{};
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Save(const Bytes& bytes) {
    std::string path = dir_ + "/a.vak";
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
    return path;
  }

  bool Saw(const std::string& line) {
    for (const std::string& l : g_lines)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }

  std::string dir_;
};

// The archive walk of archive_reader_fuzz: every header, then a search
// for a service block from the start.
void WalkArchive(const std::string& path) {
  ArchiveReader reader;
  if (!reader.OpenArchive(path.c_str(), nullptr)) return;
  // On from the first header as the program goes on: its end may lie
  // beyond any position a file system accepts (a raw seek there is fatal).
  reader.SkipToNextBlock();
  for (int blocks = 0; blocks < 4096 && reader.IsOpen(); blocks++) {
    if (reader.ReadNextHeader() == 0) break;
    reader.SkipToNextBlock();
  }
  if (reader.IsOpen()) {
    reader.Seek(reader.sfxOffset + 7, SeekBegin);
    reader.FindServiceBlock("STM");
  }
}

// The archive the archive targets make of an input: as it is (first byte
// odd), or behind a marker and a main header with flags from the second
// byte.
Bytes ArchiveOfInput(const Bytes& input, uint8_t flagMask) {
  if (input.size() < 2) return {};
  if (input[0] & 1) return Bytes(input.begin() + 2, input.end());
  uint8_t head[20] = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00, 0, 0, 0x73,
                      (uint8_t)(input[1] & flagMask), 0, 13, 0, 0, 0, 0, 0, 0, 0};
  uint16_t check = HeaderCheck(head + 7, 13);
  head[7] = (uint8_t)check;
  head[8] = (uint8_t)(check >> 8);
  Bytes out(head, head + sizeof(head));
  out.insert(out.end(), input.begin() + 2, input.end());
  return out;
}

std::vector<Bytes> Inputs(const std::string& target) {
  std::vector<Bytes> out;
  fs::path dir = fs::path(VAK_TEST_DATA) / "fuzz" / target;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return out;
}

// ---------------------------------------------------------------------------
// Sizes that lie
// ---------------------------------------------------------------------------

// A header whose packed size puts the next block exabytes beyond the file
// end. Seeking there is refused by some file systems; that must not be a
// fatal seek error (whose message is empty, so the user would see nothing
// and get code 2) but the archive's unexpected end, as on a system that
// accepts the position.
TEST_F(FuzzRegressionTest, PackedSizeFarBeyondTheFileIsAnUnexpectedEnd) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader();
  EntrySpec s;
  s.name = "huge.bin";
  s.data = {'x'};
  s.packSizeOverride = 0x6400000000000052ull;
  w.Entry(s);
  std::string path = Save(w.Bytes());

  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  ASSERT_GT(reader.ReadNextHeader(), 0);
  reader.SkipToNextBlock();
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadNextHeader(), 0);
  EXPECT_TRUE(Saw("Unexpected end of archive"));
  EXPECT_EQ(g_errorReporter.code, ExitWarning);

  // The extraction run: the entry fails its CRC, the run ends normally.
  g_lines.clear();
  std::string cwd = fs::current_path();
  fs::current_path(dir_);
  RunExtraction(path.c_str(), 'T');
  fs::current_path(cwd);
  EXPECT_TRUE(Saw("Unexpected end of archive"));
  EXPECT_NE(g_errorReporter.code, ExitFatal);
}

// ---------------------------------------------------------------------------
// Raw inputs
// ---------------------------------------------------------------------------

TEST_F(FuzzRegressionTest, ArchiveWalkInputsEndQuietly) {
  for (const Bytes& input : Inputs("archive_reader_fuzz")) {
    Bytes archive = ArchiveOfInput(input, 0x8A);
    if (archive.empty()) continue;
    ResetErrorReporter();
    WalkArchive(Save(archive));
  }
}

TEST_F(FuzzRegressionTest, ArchiveTestRunInputsEndQuietly) {
  std::string cwd = fs::current_path();
  fs::current_path(dir_);
  for (const Bytes& input : Inputs("extract_fuzz")) {
    Bytes archive = ArchiveOfInput(input, 0x0E);
    if (archive.empty()) continue;
    RunExtraction(Save(archive).c_str(), 'T');
  }
  fs::current_path(cwd);
}

}  // namespace
