// Tests of the streamed archive writer (tools/pack/archive_stream) against
// the module's own extraction run: headers written twice (with their salt
// when headers are encrypted), entries cut across volumes, an entry taken
// back to its first data byte and written anew, and nothing left behind
// by an archive that is not finished, nor by a second Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/block_headers.h"
#include "archive/header_cipher.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "helpers/run_fixture.h"
#include "helpers/test_bytes.h"
#include "io/error_reporter.h"
#include "io/ui_hooks.h"
#include "tools/pack/archive_stream.h"
#include "tools/pack/temp_files.h"

namespace fs = std::filesystem;
using vakpack::ArchiveStream;
using vakpack::ArchiveStreamOptions;
using vakpack::EntryDesc;
using testbytes::RandomBytes;

namespace {

const char kPassword[] = "stream secret";

bool GivePassword(int, const char*, char* password, int size) {
  snprintf(password, (size_t)size, "%s", kPassword);
  return true;
}

class ArchiveStreamTest : public RunFolderTest {
 protected:
  ArchiveStreamTest() : RunFolderTest("vak_stream_") {}
  void SetUp() override {
    RunFolderTest::SetUp();
    if (HasFatalFailure()) return;
    g_ui.askPassword = GivePassword;
    g_switchToNextVolume = SwitchToNextVolume;
  }

  std::string P(const std::string& leaf) { return root_ + "/" + leaf; }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static EntryDesc Header(const std::string& name, size_t size) {
    EntryDesc h;
    h.name = name;
    h.method = '3';
    h.unpSizeOverride = size;
    return h;
  }
  // A stored entry written in pieces of `piece` bytes.
  static bool Stored(ArchiveStream* out, const std::string& name, const std::vector<uint8_t>& data,
                     bool encrypt, size_t piece = 777) {
    if (!out->BeginEntry(Header(name, data.size()), encrypt)) return false;
    for (size_t at = 0; at < data.size(); at += piece)
      if (!out->WriteData(data.data() + at, std::min(piece, data.size() - at))) return false;
    return out->EndEntry(MethodStored, 29, false, data.size(), Crc32(data.data(), data.size()));
  }
};

TEST_F(ArchiveStreamTest, EntriesAcrossVolumesExtract) {
  // Plain, encrypted data, encrypted headers: the cut falls inside the
  // second entry several times; headers are finished in closed volumes.
  struct Case {
    const char* name;
    bool encrypt, headers;
  } cases[] = {{"plain", false, false}, {"data", true, false}, {"headers", true, true}};
  std::vector<uint8_t> small = RandomBytes(300, 1), big = RandomBytes(9000, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveStreamOptions o;
    o.path = P(std::string(c.name) + ".vak");
    o.volumeSize = 2500;
    if (c.encrypt) o.password = kPassword;
    o.encryptHeaders = c.headers;
    ArchiveStream out;
    ASSERT_TRUE(out.Open(o));
    ASSERT_TRUE(Stored(&out, "small.bin", small, c.encrypt));
    ASSERT_TRUE(Stored(&out, "big.bin", big, c.encrypt));
    ASSERT_TRUE(out.Finish()) << out.message();
    ASSERT_GE(out.Names().size(), 4u);
    RunExtraction(out.Names()[0].c_str(), 'X');
    EXPECT_EQ(g_errorReporter.code, ExitSuccess);
    EXPECT_EQ(ReadAll("small.bin"), std::string(small.begin(), small.end()));
    EXPECT_EQ(ReadAll("big.bin"), std::string(big.begin(), big.end()));
    fs::remove("small.bin");
    fs::remove("big.bin");
  }
}

TEST_F(ArchiveStreamTest, EncryptedHeadersShareOneKeyPerVolume) {
  // Each header key costs 262,144 rounds of SHA-1: reading 200 encrypted
  // headers must derive it once per volume, not once per header. The
  // reader's header-cipher door counts the salts it is asked for.
  static std::vector<std::vector<uint8_t>> salts;
  salts.clear();
  g_setupHeaderCipher = [](HeaderCipher* cipher, const char* password, const uint8_t* salt,
                           bool keepInput) {
    std::vector<uint8_t> s(salt, salt + 8);
    if (std::find(salts.begin(), salts.end(), s) == salts.end()) salts.push_back(s);
    return SetupAesHeaderCipher(cipher, password, salt, keepInput);
  };
  ArchiveStreamOptions o;
  o.path = P("many.vak");
  o.password = kPassword;
  o.encryptHeaders = true;
  ArchiveStream out;
  ASSERT_TRUE(out.Open(o));
  std::vector<uint8_t> one = RandomBytes(10, 9);
  for (int i = 0; i < 200; i++) ASSERT_TRUE(Stored(&out, "f" + std::to_string(i), one, true));
  ASSERT_TRUE(out.Finish()) << out.message();
  RunExtraction(P("many.vak").c_str(), 'T');
  g_setupHeaderCipher = SetupAesHeaderCipher;
  EXPECT_EQ(g_errorReporter.code, ExitSuccess);
  EXPECT_EQ(salts.size(), 1u);
}

TEST_F(ArchiveStreamTest, RestartedEntryIsWrittenAnew) {
  // Bytes of a first attempt are replaced in place; the entry's header
  // takes the second attempt's method, size and CRC.
  std::vector<uint8_t> data = RandomBytes(5000, 3), junk(3000, 0x55);
  ArchiveStreamOptions o;
  o.path = P("restart.vak");
  o.password = kPassword;
  ArchiveStream out;
  ASSERT_TRUE(out.Open(o));
  ASSERT_TRUE(out.BeginEntry(Header("data.bin", data.size()), true));
  ASSERT_TRUE(out.WriteData(junk.data(), junk.size()));
  ASSERT_TRUE(out.RestartData());
  ASSERT_TRUE(out.WriteData(data.data(), data.size()));
  ASSERT_TRUE(out.EndEntry(MethodStored, 29, false, data.size(), Crc32(data.data(), data.size())));
  ASSERT_TRUE(out.Finish());
  RunExtraction(P("restart.vak").c_str(), 'X');
  EXPECT_EQ(g_errorReporter.code, ExitSuccess);
  EXPECT_EQ(ReadAll("data.bin"), std::string(data.begin(), data.end()));
  // Stored and encrypted: the size on disk is the data padded to 16.
  EXPECT_LT(fs::file_size(P("restart.vak")), 5000u + 16 + 200);

  // Once a part lies in an earlier volume there is no going back.
  o.path = P("split.vak");
  o.volumeSize = 1500;
  o.password.clear();
  ArchiveStream split;
  ASSERT_TRUE(split.Open(o));
  ASSERT_TRUE(split.BeginEntry(Header("data.bin", data.size()), false));
  ASSERT_TRUE(split.WriteData(data.data(), data.size()));
  EXPECT_FALSE(split.RestartData());
}

TEST_F(ArchiveStreamTest, UnfinishedArchiveLeavesNothing) {
  // Files of the same names exist: they stay as they were.
  std::vector<std::string> before = Files();
  ArchiveStreamOptions o;
  o.path = P("gone.vak");
  o.volumeSize = 1000;
  {
    ArchiveStream out;
    ASSERT_TRUE(out.Open(o));
    std::vector<uint8_t> data = RandomBytes(5000, 4);
    ASSERT_TRUE(out.BeginEntry(Header("d", data.size()), false));
    ASSERT_TRUE(out.WriteData(data.data(), data.size()));
    EXPECT_GT(Files().size(), before.size());
  }  // destroyed unfinished
  EXPECT_EQ(Files(), before);
  // An existing output is replaced only when the caller agrees.
  std::vector<uint8_t> keep = {1, 2, 3};
  FILE* f = fopen(P("kept.vak").c_str(), "wb");
  fwrite(keep.data(), 1, keep.size(), f);
  fclose(f);
  o.path = P("kept.vak");
  o.volumeSize = 0;
  o.mayReplace = [](const std::string&) { return false; };
  ArchiveStream refused;
  EXPECT_FALSE(refused.Open(o));
  EXPECT_EQ(refused.error(), vakpack::StreamError::Exists);
  EXPECT_EQ(ReadAll(P("kept.vak")), std::string("\x01\x02\x03"));
}

// What a second Ctrl-C removes (RemoveTempFilesNow, from vak's signal
// handler): every temporary volume of an archive still being written, and
// nothing once the archive has taken its name.
TEST_F(ArchiveStreamTest, TemporaryVolumesAreKnownUntilTheyAreRenamed) {
  std::vector<std::string> before = Files();
  ArchiveStreamOptions o;
  o.path = P("set.vak");
  o.volumeSize = 1000;
  std::vector<uint8_t> data = RandomBytes(5000, 5);
  {
    ArchiveStream out;
    ASSERT_TRUE(out.Open(o));
    ASSERT_TRUE(out.BeginEntry(Header("d", data.size()), false));
    ASSERT_TRUE(out.WriteData(data.data(), data.size()));
    EXPECT_GT(Files().size(), before.size() + 3);
    vakpack::RemoveTempFilesNow();
    EXPECT_EQ(Files(), before);
  }
  ArchiveStream out;
  ASSERT_TRUE(out.Open(o));
  ASSERT_TRUE(Stored(&out, "d", data, false));
  ASSERT_TRUE(out.Finish());
  std::vector<std::string> written = Files();
  vakpack::RemoveTempFilesNow();
  EXPECT_EQ(Files(), written);
  EXPECT_GT(written.size(), before.size() + 3);
}

}  // namespace
