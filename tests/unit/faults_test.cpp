// Faults of the file system during an extraction, and archives made to
// hurt: the run must report each fault with its message and exit code,
// leave no partly written file behind, and never touch a file that was
// there before unless it was told to replace it.
//
// Faults come from a double of the platform file layer (g_fileApi) that
// wraps the real functions: reads of the archive that fail from a given
// offset on, a disk that takes only so many bytes, seeks that fail once
// output has been written, a refused file creation. Fatal faults end the
// process, so those cases run as death tests; the parent then looks at
// what the child left on disk. Archives come from our own writer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/files.h"
#include "script/sfx_state.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/bit_writer.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/ppm_encoder.h"
#include "unpack/lz_constants.h"

using namespace vakpack;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)((i * 2654435761u + seed) >> 13);
  return b;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every path below root, relative.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).string());
  return out;
}

// ---------------------------------------------------------------------------
// The file-layer double
// ---------------------------------------------------------------------------

struct Faults {
  int64_t failReadsFrom = -1;  // reads starting at or after this offset fail
  int64_t cutReadsAt = -1;     // reads see the file end here (a file cut short)
  int64_t diskFree = -1;       // bytes the disk still takes; -1 unlimited
  int64_t failSeeksAfterWritten = -1;  // seeks fail once this much was written
  std::string refuseCreate;    // creating this name fails
  std::string failCloseOf;     // closing the file created under this name fails
  bool outputIsDevice = false; // created files report themselves as devices
  // Observed.
  int64_t largestExtension = 0;  // largest size a file was cut or extended to
  int64_t bytesRead = 0;
  int calls = 0;                 // reads and seeks
  int createsOfRefused = 0;
  int64_t written = 0;
  std::vector<std::pair<PlatformFile, std::string>> created;
};
Faults g_faults;

int64_t Position(PlatformFile file) {
  int64_t p = 0;
  kNativeFileApi.seek(file, 0, SeekCurrent, &p);
  return p;
}

PlatformFile FaultOpen(const char* name, const wchar16* nameW, int mode, bool share, bool seq,
                       int* error) {
  if (IsCreateMode(mode) && name && g_faults.refuseCreate == name) {
    g_faults.createsOfRefused++;
    *error = OpenOtherError;
    return kInvalidFile;
  }
  PlatformFile file = kNativeFileApi.open(name, nameW, mode, share, seq, error);
  if (IsCreateMode(mode) && file != kInvalidFile) g_faults.created.push_back({file, name ? name : ""});
  return file;
}

const std::string* CreatedName(PlatformFile file) {
  for (auto& c : g_faults.created)
    if (c.first == file) return &c.second;
  return nullptr;
}

bool FaultClose(PlatformFile file) {
  const std::string* name = CreatedName(file);
  bool fail = name && *name == g_faults.failCloseOf;
  for (auto it = g_faults.created.begin(); it != g_faults.created.end(); ++it)
    if (it->first == file) {
      g_faults.created.erase(it);
      break;
    }
  bool ok = kNativeFileApi.close(file);
  return ok && !fail;
}

int FaultFileType(PlatformFile file) {
  if (g_faults.outputIsDevice && CreatedName(file)) return FileTypeChar;
  return kNativeFileApi.fileType(file);
}

int32_t FaultRead(PlatformFile file, void* buffer, int32_t count) {
  g_faults.calls++;
  int64_t at = Position(file);
  if (g_faults.failReadsFrom >= 0 && at >= g_faults.failReadsFrom) return -1;
  if (g_faults.cutReadsAt >= 0 && at + count > g_faults.cutReadsAt)
    count = at >= g_faults.cutReadsAt ? 0 : (int32_t)(g_faults.cutReadsAt - at);
  int32_t n = count ? kNativeFileApi.read(file, buffer, count) : 0;
  if (n > 0) g_faults.bytesRead += n;
  return n;
}

bool FaultWrite(PlatformFile file, const void* buffer, int32_t count, int32_t* written) {
  if (g_faults.diskFree >= 0 && count > g_faults.diskFree) {
    int32_t part = (int32_t)g_faults.diskFree;
    *written = 0;
    if (part > 0) kNativeFileApi.write(file, buffer, part, written);
    g_faults.diskFree = 0;
    return false;
  }
  if (g_faults.diskFree >= 0) g_faults.diskFree -= count;
  g_faults.written += count;
  return kNativeFileApi.write(file, buffer, count, written);
}

bool FaultSeek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  g_faults.calls++;
  if (g_faults.failSeeksAfterWritten >= 0 && g_faults.written > g_faults.failSeeksAfterWritten)
    return false;
  return kNativeFileApi.seek(file, offset, method, position);
}

bool FaultTruncate(PlatformFile file) {
  int64_t at = Position(file);
  if (at > g_faults.largestExtension) g_faults.largestExtension = at;
  return kNativeFileApi.truncate(file);
}

// ---------------------------------------------------------------------------
// Fixture: root/a.vak, root/dest (current directory) with keep.txt in it
// ---------------------------------------------------------------------------

std::vector<std::string> g_errors;
std::vector<std::string> g_prompts;
int g_retries;  // Retry answers left; each one also frees the disk

void CatchLine(bool error, const char* text) {
  if (!error) return;
  g_errors.push_back(text);
  fprintf(stderr, "[line %s]\n", text);  // seen by the death tests
}

bool AnswerRetry(const char* message) {
  g_prompts.push_back(message);
  if (g_retries <= 0) return false;
  g_retries--;
  g_faults.diskFree = -1;
  return true;
}

class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    static int counter;
    root_ = testing::TempDir() + "vak_faults_" + std::to_string(getpid()) + "_" +
            std::to_string(++counter);
    fs::remove_all(root_);
    fs::create_directories(root_ + "/dest");
    oldCwd_ = fs::current_path();
    ASSERT_EQ(chdir((root_ + "/dest").c_str()), 0);
    std::ofstream("keep.txt") << "was here before";
    BuildCrcTable();
    InitLeadByteTable();
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_ui = UiHooks{};
    g_ui.writeLine = CatchLine;
    g_ui.askRetryWrite = AnswerRetry;
    g_errors.clear();
    g_prompts.clear();
    g_retries = 0;
    g_faults = Faults{};
    ResetErrorReporter();
    g_fileApi = kNativeFileApi;
    g_fileApi.open = FaultOpen;
    g_fileApi.close = FaultClose;
    g_fileApi.fileType = FaultFileType;
    g_fileApi.read = FaultRead;
    g_fileApi.write = FaultWrite;
    g_fileApi.seek = FaultSeek;
    g_fileApi.truncate = FaultTruncate;
  }
  void TearDown() override {
    g_fileApi = kNativeFileApi;
    g_ui = UiHooks{};
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Save(const Bytes& bytes) {
    path_ = root_ + "/a.vak";
    std::ofstream(path_, std::ios::binary).write((const char*)bytes.data(), bytes.size());
    return path_;
  }

  int Extract(char command = 'X') {
    RunExtraction(path_.c_str(), command);
    return g_errorReporter.code;
  }

  // Nothing outside the destination but the archive, keep.txt untouched.
  void ExpectSurroundingsUntouched() {
    EXPECT_EQ(ReadAll("keep.txt"), "was here before");
    for (const std::string& p : Tree(root_)) EXPECT_TRUE(p == "a.vak" || p.rfind("dest", 0) == 0) << p;
  }

  std::string root_, path_;
  fs::path oldCwd_;
};

// first.txt (small), keep.txt (which the destination already holds, and
// which the run, not told to replace files, leaves alone), then big.bin
// (stored, 300,000 bytes: five pieces of the 64 KiB copy), then last.txt.
// Returns where big.bin's data begins.
const Bytes kBig = Pattern(300000, 7);

int64_t ThreeFiles(Bytes* archive) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader();
  w.File("first.txt", B("first"));
  w.File("keep.txt", B("archived version"));
  BlockPos big = w.File("big.bin", kBig);
  w.File("last.txt", B("last"));
  w.End();
  *archive = w.Bytes();
  return (int64_t)(big.offset + big.headerSize);
}

// ---------------------------------------------------------------------------
// Fatal faults in the middle of an entry
// ---------------------------------------------------------------------------

// Each fault stops the run with its code and message; the file being
// written is deleted, the one finished before stays, the rest never
// starts, and nothing that was there before changes.
TEST_F(FaultTest, FatalFaultsMidEntryLeaveNoPartialFile) {
  struct Case {
    const char* what;
    int code;
    const char* message;  // regular expression over the child's output
    void (*arm)(int64_t dataStart);
  } cases[] = {
      {"read failure", ExitFatal, "\\[line Read error in the file .*a\\.vak\\]",
       [](int64_t at) { g_faults.failReadsFrom = at + 1; }},
      {"disk full, Cancel", ExitWrite,
       "\\[line Write error in the file big\\.bin\\. Probably the disk is full\\]",
       [](int64_t) { g_faults.diskFree = 100000 + 5; }},
      {"write refused, Cancel", ExitWrite, "\\[line Write error in the file big\\.bin",
       [](int64_t) { g_faults.diskFree = 5 + 0; }},
      {"seek failure", ExitFatal, "",
       [](int64_t) { g_faults.failSeeksAfterWritten = 5 + 65536; }},
      {"output is a device", ExitWrite, "\\[line Write error in the file first\\.txt",
       [](int64_t) { g_faults.outputIsDevice = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& p : Tree(".")) fs::remove_all(p);
    std::ofstream("keep.txt") << "was here before";
    g_faults = Faults{};
    Bytes archive;
    int64_t dataStart = ThreeFiles(&archive);
    Save(archive);
    c.arm(dataStart);
    EXPECT_EXIT(Extract(), testing::ExitedWithCode(c.code), c.message);
    std::set<std::string> left = Tree(".");
    EXPECT_EQ(left.count("big.bin"), 0u);
    EXPECT_EQ(left.count("last.txt"), 0u);
    ExpectSurroundingsUntouched();
  }
  // A close that fails ends the run too. Every write of the file had
  // succeeded and its CRC matched, so the file stays as written.
  g_faults = Faults{};
  g_faults.failCloseOf = "big.bin";
  EXPECT_EXIT(Extract(), testing::ExitedWithCode(ExitFatal), "\\[line File close error\\]");
  EXPECT_EQ(ReadAll("big.bin"), std::string(kBig.begin(), kBig.end()));
  EXPECT_FALSE(fs::exists("last.txt"));
  ExpectSurroundingsUntouched();
  fs::remove("big.bin");
  fs::remove("first.txt");

  // The file finished before the fault is complete (disk full on the
  // second file: the first took its 5 bytes).
  g_faults = Faults{};
  g_faults.diskFree = 5 + 1000;
  EXPECT_EXIT(Extract(), testing::ExitedWithCode(ExitWrite), "");
  EXPECT_EQ(ReadAll("first.txt"), "first");
}

// Retry after a disk filled part-way through a write: the whole buffer is
// written again from where it began, and the file comes out whole.
TEST_F(FaultTest, RetryAfterAFullDiskWritesTheFileWhole) {
  Bytes archive;
  ThreeFiles(&archive);
  Save(archive);
  g_faults.diskFree = 5 + 100000;  // full in the middle of the second piece
  g_retries = 1;
  EXPECT_EQ(Extract(), ExitSuccess);
  EXPECT_EQ(g_prompts, std::vector<std::string>{"Write error in the file big.bin. Probably the disk is full"});
  EXPECT_EQ(ReadAll("big.bin"), std::string(kBig.begin(), kBig.end()));
  EXPECT_EQ(ReadAll("last.txt"), "last");
  EXPECT_TRUE(g_errors.empty());
}

// A file that cannot be created: reported, code 9, the run goes on. The
// overwrite step tries the creation three times (as a new name, then
// before and after making its folders); a valid name is not "repaired"
// and tried once more.
TEST_F(FaultTest, RefusedCreationIsReportedAndTheRunGoesOn) {
  Bytes archive;
  ThreeFiles(&archive);
  Save(archive);
  g_faults.refuseCreate = "big.bin";
  EXPECT_EQ(Extract(), ExitCreate);
  EXPECT_EQ(g_errors, std::vector<std::string>{"Cannot create big.bin"});
  EXPECT_EQ(g_faults.createsOfRefused, 3);
  EXPECT_EQ(ReadAll("first.txt"), "first");
  EXPECT_EQ(ReadAll("last.txt"), "last");
  EXPECT_FALSE(fs::exists("big.bin"));
  ExpectSurroundingsUntouched();
}

// An archive that ends in the middle of an entry (a cut download, or a
// volume that became shorter while it was read): the entry fails its CRC
// and is deleted, the end is reported, the process is not stopped.
TEST_F(FaultTest, ArchiveCutMidEntry) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "LZ" : "stored");
    for (const std::string& p : Tree(".")) fs::remove_all(p);
    std::ofstream("keep.txt") << "was here before";
    g_errors.clear();
    ResetErrorReporter();
    ArchiveWriter w;
    w.compressor = [](const Bytes& data, uint8_t, bool, Bytes* packed, uint8_t* version) {
      packed->clear();
      LzCompress(data.data(), data.size(), nullptr, *packed);
      *version = 29;
      return true;
    };
    w.Marker();
    w.MainHeader();
    w.File("first.txt", B("first"));
    EntryDesc s;
    s.name = "big.bin";
    s.data = kBig;
    s.method = compressed ? '5' : '0';
    BlockPos big = w.Entry(s);
    Bytes archive = w.Bytes();
    archive.resize(big.offset + big.headerSize + big.dataSize / 2);
    Save(archive);
    int code = Extract();
    EXPECT_EQ(code, ExitCrc);
    EXPECT_EQ(g_errors, (std::vector<std::string>{"CRC failed in big.bin", "Unexpected end of archive"}));
    EXPECT_FALSE(fs::exists("big.bin"));
    EXPECT_EQ(ReadAll("first.txt"), "first");
    ExpectSurroundingsUntouched();
  }
}

// ---------------------------------------------------------------------------
// Hostile archives
// ---------------------------------------------------------------------------

// Sizes that lie: a file is extended ahead of its data only when its size
// is plausible for its packed size (below 2,048 times), so a tiny entry
// claiming a terabyte reserves nothing; and no reserved tail of zeros
// outlives the data actually there.
TEST_F(FaultTest, LyingSizesReserveBoundedSpace) {
  struct Case {
    uint64_t unpSize;
    size_t dataSize;
  } cases[] = {
      {1ull << 40, 1},          // a terabyte in one byte
      {99000000, 1000},         // below 100 MB, but 99,000 times the data
      {2000000, 1000},          // 2,000 times: reserved, then cut back
      {0x7FFFFFFF00000000, 10}, // the "unknown size" value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unpSize);
    g_faults.largestExtension = 0;
    ArchiveWriter w;
    w.Marker();
    w.MainHeader();
    EntryDesc s;
    s.name = "liar.bin";
    s.data = Pattern(c.dataSize, 3);
    s.unpSizeOverride = c.unpSize;
    w.Entry(s);
    w.End();
    Save(w.Bytes());
    Extract();
    EXPECT_LE(g_faults.largestExtension, (int64_t)c.dataSize * 2048);
    if (fs::exists("liar.bin")) EXPECT_EQ(fs::file_size("liar.bin"), c.dataSize);
    ExpectSurroundingsUntouched();
    fs::remove("liar.bin");
  }
}

// LZ streams with flat code tables (every main symbol a 9-bit code equal
// to the symbol), so that a few bytes of stream stand for much output.
struct FlatStream {
  Bytes bytes;
  BitWriter bits{&bytes};
  FlatStream() {
    bits.Put(0, 2);
    for (int i = 0; i < kLevelSymbols; i++) bits.Put(i < 16 ? 5 : 0, 4);
    for (int i = 0; i < kAllLengths; i++)
      bits.Put(i < kMainSymbols ? 9 : i < kMainSymbols + kDistSymbols ? 6 : 5, 5);
  }
  // `count` zero bytes: a literal, a match of 258 at distance 1, repeats.
  void Zeros(uint64_t count) {
    bits.Put(0, 9);
    bits.Put(kSymLongMatch0 + 27, 9);
    bits.Put(255 - 224, 5);
    bits.Put(0, 6);
    for (uint64_t left = count - 1 - 258; left >= 258; left -= 258) bits.Put(kSymRepeatLast, 9);
  }
  Bytes Finish() {
    bits.Put(kSymEndOfBlock, 9);
    bits.Put(0, 2);
    bits.Put(0, 32);
    return bytes;
  }
};

// A decompression bomb within the format: 64 MiB of output from about
// 280 KB. Told its true size, the run decodes it all through the 4 MiB
// window; told a small size, it writes that much and stops decoding soon
// after, reading only a small part of the stream.
TEST_F(FaultTest, DecompressionBombIsBoundedByTheStatedSize) {
  const uint64_t kOut = 64ull << 20;
  FlatStream s;
  s.Zeros(kOut);
  Bytes stream = s.Finish();
  uint64_t produced = 1 + 258 + (kOut - 1 - 258) / 258 * 258;
  for (uint64_t stated : {produced, (uint64_t)1000}) {
    SCOPED_TRACE(stated);
    ArchiveWriter w;
    w.compressor = [&](const Bytes&, uint8_t, bool, Bytes* packed, uint8_t* version) {
      *packed = stream;
      *version = 29;
      return true;
    };
    w.Marker();
    w.MainHeader();
    EntryDesc e;
    e.name = "bomb.bin";
    e.method = '3';
    e.data = Bytes(1);  // replaced by the override below
    e.unpSizeOverride = stated;
    // The CRC of `stated` zero bytes.
    uint32_t crc = 0xFFFFFFFFu;
    static const Bytes kZeros(1 << 16, 0);
    for (uint64_t left = stated; left > 0;) {
      size_t n = left < kZeros.size() ? (size_t)left : kZeros.size();
      crc = CrcUpdate(crc, kZeros.data(), n);
      left -= n;
    }
    e.dataCrcOverride = ~crc;
    w.Entry(e);
    w.End();
    Save(w.Bytes());
    g_faults.bytesRead = 0;
    ResetErrorReporter();
    EXPECT_EQ(Extract('T'), ExitSuccess);
    if (stated == 1000) EXPECT_LT(g_faults.bytesRead, (int64_t)stream.size() / 4);
  }
}

// A PPM entry whose model asks for the largest memory the format allows
// (256 MiB): decoded like any other, and a solid second entry that asks
// for the same size keeps the model.
TEST_F(FaultTest, PpmModelOfTheLargestSize) {
  PpmEncoderOptions options;
  options.memoryMiB = 256;
  PpmEntryPacker packer(options);
  ArchiveWriter w;
  w.compressor = [&](const Bytes& data, uint8_t, bool solid, Bytes* packed, uint8_t* version) {
    packed->clear();
    *version = 29;
    return packer.Pack(data.data(), data.size(), solid, packed);
  };
  w.Marker();
  w.MainHeader(MainSolid);
  EntryDesc a;
  a.name = "a.txt";
  a.data = B("a small text for a large model, a small text for a large model");
  a.method = '5';
  w.Entry(a);
  a.name = "b.txt";
  a.flags = EntrySolid;
  w.Entry(a);
  w.End();
  Save(w.Bytes());
  EXPECT_EQ(Extract(), ExitSuccess);
  EXPECT_EQ(ReadAll("b.txt"), std::string(a.data.begin(), a.data.end()));
}

// 100,000 entries: listing them and test-extracting them takes a bounded
// number of file-layer calls per entry (no rescans from the start).
TEST_F(FaultTest, HundredThousandEntriesStayLinear) {
  const int kEntries = 100000;
  ArchiveWriter w;
  w.Marker();
  w.MainHeader();
  for (int i = 0; i < kEntries; i++) w.File("d" + std::to_string(i % 100) + "\\f" + std::to_string(i), B("x"));
  w.End();
  Save(w.Bytes());

  g_faults.calls = 0;
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path_.c_str(), nullptr));
  int listed = 0;
  while (reader.ReadNextHeader() > 0) {
    listed += reader.blockType == 0x74;
    reader.SkipToNextBlock();
  }
  reader.Close();
  EXPECT_EQ(listed, kEntries);
  EXPECT_LT(g_faults.calls, 6 * kEntries);

  g_faults.calls = 0;
  EXPECT_EQ(Extract('T'), ExitSuccess);
  EXPECT_LT(g_faults.calls, 12 * kEntries);
}

}  // namespace
