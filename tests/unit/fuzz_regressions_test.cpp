// Inputs the fuzz targets (fuzz/) found, kept so that the faults they
// showed stay fixed. Each fault has a small case built by our own writer
// that checks the behaviour in words a reader can follow; the raw inputs
// the fuzzers wrote are kept under tests/data/fuzz/<target>/ and replayed
// through the same calls the target makes, on real files, each with the
// exit code and the line it must end with. The decoder target's inputs
// (lz_decoder_fuzz/) are replayed by ppm_test, beside the model state
// they pin. The resource editor's inputs (resource_fuzz/) are replayed
// here too, through the editor's calls.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_icon.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_module.h"
#include "tools/pack/resource_section.h"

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

// The raw inputs kept for a target, by file name. The folder must exist
// and hold something: a replay that loops over nothing proves nothing.
std::vector<std::pair<std::string, Bytes>> Inputs(const std::string& target) {
  std::vector<std::pair<std::string, Bytes>> out;
  fs::path dir = fs::path(VAK_TEST_DATA) / "fuzz" / target;
  EXPECT_TRUE(fs::is_directory(dir)) << dir;
  if (!fs::is_directory(dir)) return out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename().string(),
                     Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
  EXPECT_FALSE(out.empty()) << dir;
  return out;
}

// What replaying a kept input must end with: the exit code and a line
// that must have been written ("" for none).
struct Outcome {
  const char* input;
  int code;
  const char* line;
};

const Outcome* FindOutcome(const Outcome* table, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; i++)
    if (name == table[i].input) return &table[i];
  return nullptr;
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
  EntryDesc s;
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

// Every kept input has its outcome here; an input without one fails, so
// a new finding must be given its expected end when it is added.
TEST_F(FuzzRegressionTest, ArchiveWalkInputsEndAsExpected) {
  static const Outcome kOutcomes[] = {
      // Its file header also fails its check: a corrupt header, 3.
      {"first_header_ends_far_beyond", ExitCrc, "Unexpected end of archive"},
  };
  for (const auto& [name, input] : Inputs("archive_reader_fuzz")) {
    SCOPED_TRACE(name);
    const Outcome* want = FindOutcome(kOutcomes, std::size(kOutcomes), name);
    ASSERT_NE(want, nullptr) << "no expected outcome for this input";
    Bytes archive = ArchiveOfInput(input, 0x8A);
    ASSERT_FALSE(archive.empty());
    ResetErrorReporter();
    g_lines.clear();
    WalkArchive(Save(archive));
    EXPECT_EQ(g_errorReporter.code, want->code);
    if (*want->line) EXPECT_TRUE(Saw(want->line)) << want->line;
  }
}

TEST_F(FuzzRegressionTest, ArchiveTestRunInputsEndAsExpected) {
  static const Outcome kOutcomes[] = {
      // Its file header also fails its check: a corrupt header, 3.
      {"huge_packed_size", ExitCrc, "Unexpected end of archive"},
  };
  std::string cwd = fs::current_path();
  fs::current_path(dir_);
  for (const auto& [name, input] : Inputs("extract_fuzz")) {
    SCOPED_TRACE(name);
    const Outcome* want = FindOutcome(kOutcomes, std::size(kOutcomes), name);
    EXPECT_NE(want, nullptr) << "no expected outcome for this input";
    Bytes archive = ArchiveOfInput(input, 0x0E);
    if (!want || archive.empty()) continue;
    g_lines.clear();
    RunExtraction(Save(archive).c_str(), 'T');
    EXPECT_EQ(g_errorReporter.code, want->code);
    if (*want->line) EXPECT_TRUE(Saw(want->line)) << want->line;
  }
  fs::current_path(cwd);
}

// The resource editor's path as resource_fuzz takes it: the first byte
// picks the parser (0 an .ico file, 1 a logo, 2 one icon image, 3 a module
// image), the second byte the look given to a module. For a module, the
// check and the rewrite with that look (which must either leave the image
// as it was or give one that reads back); for an icon or logo the parser
// alone (the target then puts it into a module image of its own). The
// first refusal's reason, "" when everything was taken.
std::string ResourcePath(const Bytes& input) {
  if (input.size() < 2) return "too short";
  const uint8_t mode = input[0] % 4, choice = input[1];
  Bytes file(input.begin() + 2, input.end());
  std::string error;
  std::vector<IconImage> icon;
  if (mode == 2) {
    Bytes ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
    for (uint32_t v : {(uint32_t)file.size(), 22u})
      for (int i = 0; i < 4; i++) ico.push_back((uint8_t)(v >> (8 * i)));
    ico.insert(ico.end(), file.begin(), file.end());
    file = ico;
  }
  if (mode == 0 || mode == 2) return ReadIconFile(file, &icon, &error) ? "" : error;
  LogoImage logo;
  if (mode == 1) return ReadLogoFile(file, &logo, &error) ? "" : error;
  bool module = CheckModuleImage(file, &error);
  std::string reason = module ? "" : error;
  LookData look;
  if (choice & 8) look.executionLevel = choice & 16 ? "requireAdministrator" : "asInvoker";
  if (choice & 32) SetVersionText(&look.version, "ProductName=Fuzz", &error);
  ResourceList list;
  if (ReadImageResources(file, &list, &error) && ApplyLook(&list, look, &error)) {
    Bytes out = file;
    ResourceList back;
    if (!WriteImageResources(&out, list, &error))
      EXPECT_EQ(out, file) << "a refused rewrite changed the image";
    else
      EXPECT_TRUE(ReadImageResources(out, &back, &error)) << error;
  }
  return reason;
}

// Inputs the resource target found against the editor before its layout
// checks: SizeOfHeaders far beyond the file (the copy of the bytes after
// the image threw), and a resource section whose data began at offset 0,
// over the headers (the rewrite wrote the new resources over them).
TEST_F(FuzzRegressionTest, ResourceEditorInputsEndAsExpected) {
  static const struct {
    const char* input;
    const char* reason;
  } kOutcomes[] = {
      {"headers_beyond_the_file", "headers larger than the file"},
      {"resources_over_the_headers", "section data inside the headers"},
  };
  for (const auto& [name, input] : Inputs("resource_fuzz")) {
    SCOPED_TRACE(name);
    const char* want = nullptr;
    for (const auto& o : kOutcomes)
      if (name == o.input) want = o.reason;
    ASSERT_NE(want, nullptr) << "no expected outcome for this input";
    std::string reason = ResourcePath(input);
    if (*want)
      EXPECT_NE(reason.find(want), std::string::npos) << reason;
    else
      EXPECT_EQ(reason, "");
  }
}

}  // namespace
