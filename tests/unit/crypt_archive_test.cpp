// Encryption end to end: archives whose entries, or entries and headers,
// are encrypted by the writer's AES (tools/pack) are extracted by the
// module's run with its own key derivation and decryptor, and the header
// cipher installed as the module installs it. Passwords longer than 28
// characters make the two derivation variants (unpack version 29 and 36)
// differ, so a mix-up of the variants shows as a CRC failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "archive/block_headers.h"
#include "archive/header_cipher.h"
#include "archive/packed_stream.h"
#include "archive/volumes.h"
#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "extract/extraction_run.h"
#include "helpers/run_fixture.h"
#include "helpers/test_bytes.h"
#include "io/error_reporter.h"
#include "io/ui_hooks.h"
#include "tools/pack/aes_encryptor.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/lz_encoder.h"

using namespace vakpack;
using testbytes::RandomBytes;
using testbytes::ToHex;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char kLongPassword[] = "correct horse battery staple, twice";  // 35 characters
const uint8_t kSaltLong[8] = {0xA5, 0x5A, 0, 0xFF, 1, 2, 3, 4};
const std::array<uint8_t, 8> kSalt = {0x51, 0x2e, 0x07, 0x99, 0xc3, 0x10, 0xfe, 0x42};

std::vector<int> g_passwordModes;  // modes the password prompt was shown in
std::string g_typed;               // what the user types; empty: Cancel

bool TypePassword(int mode, const char*, char* password, int size) {
  g_passwordModes.push_back(mode);
  if (g_typed.empty()) return false;
  snprintf(password, size, "%s", g_typed.c_str());
  return true;
}

Bytes Text(size_t size, int seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)("abcdefgh "[(i * 7 + seed + i / 13) % 9]);
  return b;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An encrypted entry as the writer of `vak create -p` makes it: data
// stored or LZ-compressed, then AES-CBC under password and salt, in
// whole blocks.
EntryDesc Encrypted(const std::string& name, const Bytes& data, bool compress, uint8_t version,
                    const char* password, Bytes* packed) {
  EntryDesc s;
  s.name = name;
  s.data = data;
  s.flags = EntryEncrypted;
  s.salt = kSalt;
  s.unpackVersion = version;
  s.method = compress ? '3' : '0';
  Bytes plain = data;
  if (compress) {
    plain.clear();
    LzCompress(data.data(), data.size(), nullptr, plain);
  }
  *packed = EncryptCbc(password, kSalt.data(), version >= 36, plain);
  s.packedData = *packed;
  return s;
}

class CryptArchiveTest : public RunFolderTest {
 protected:
  CryptArchiveTest() : RunFolderTest("vak_crypt_") {}
  void SetUp() override {
    RunFolderTest::SetUp();
    if (HasFatalFailure()) return;
    g_ui.askPassword = TypePassword;
    g_passwordModes.clear();
    g_typed.clear();
    g_switchToNextVolume = SwitchToNextVolume;
  }

  std::string P(const std::string& leaf) { return root_ + "/" + leaf; }
  std::string Out(const std::string& name) { return ReadAll(root_ + "/dest/" + name); }
  bool Extracted(const std::string& name) { return fs::exists(root_ + "/dest/" + name); }
  bool DestEmpty() { return fs::is_empty(root_ + "/dest"); }
  int Extract(const std::string& leaf) {
    RunExtraction(P(leaf).c_str(), 'X');
    return g_errorReporter.code;
  }

  // Two volumes with encrypted headers (version 36) and encrypted entries:
  //   1: a.txt (LZ), b.bin part 1
  //   2: b.bin part 2 (stored), c.txt (stored)
  // b.bin's packed CRC of part 1 covers the encrypted bytes.
  void MakeEncryptedVolumes() {
    std::vector<ArchiveWriter> w(2);
    for (int i = 0; i < 2; i++) {
      w[i].headerEncryptor = MakeHeaderEncryptor(kLongPassword, true);
      w[i].Marker();
      w[i].MainHeader(MainNewNaming | MainVolume | MainEncryptedHeaders | MainHasCryptVersion |
                          (i == 0 ? MainFirstVolume : 0),
                      36);
    }
    Bytes packed;
    w[0].Entry(Encrypted("a.txt", Text(5000, 1), true, 36, kLongPassword, &packed));
    EntryDesc b = Encrypted("b.bin", Text(3000, 2), false, 36, kLongPassword, &packed);
    uint32_t fullCrc = Crc32(b.data.data(), b.data.size());
    b.unpSizeOverride = b.data.size();
    b.data.clear();
    EntryDesc part1 = b, part2 = b;
    part1.flags |= EntrySplitAfter;
    part1.packedData = Bytes(packed.begin(), packed.begin() + 1000);
    part1.dataCrcOverride = Crc32(part1.packedData->data(), 1000);
    part2.flags |= EntrySplitBefore;
    part2.packedData = Bytes(packed.begin() + 1000, packed.end());
    part2.dataCrcOverride = fullCrc;
    w[0].Entry(part1);
    w[0].End(EndNextVolume);
    w[1].Entry(part2);
    w[1].Entry(Encrypted("c.txt", Text(100, 3), false, 36, kLongPassword, &packed));
    w[1].End();
    ASSERT_TRUE(w[0].Save(P("enc.part1.vak")));
    ASSERT_TRUE(w[1].Save(P("enc.part2.vak")));
  }
};

// Encrypted headers: the password is asked for once, for the headers
// (mode 2), and serves the entries of both volumes as well; a part's
// packed CRC is checked over the still encrypted bytes.
TEST_F(CryptArchiveTest, EncryptedHeadersAcrossVolumes) {
  MakeEncryptedVolumes();
  g_typed = kLongPassword;
  EXPECT_EQ(Extract("enc.part1.vak"), ExitSuccess);
  EXPECT_EQ(g_errors, std::vector<std::string>{});
  EXPECT_EQ(g_passwordModes, std::vector<int>{2});
  EXPECT_EQ(Out("a.txt"), Str(Text(5000, 1)));
  EXPECT_EQ(Out("b.bin"), Str(Text(3000, 2)));
  EXPECT_EQ(Out("c.txt"), Str(Text(100, 3)));
}

// A wrong password fails the first encrypted header: the archive's name in
// the message, code 3, nothing extracted.
TEST_F(CryptArchiveTest, EncryptedHeadersWrongPassword) {
  MakeEncryptedVolumes();
  g_typed = "correct horse battery staple, thrice";
  EXPECT_EQ(Extract("enc.part1.vak"), ExitCrc);
  ASSERT_FALSE(g_errors.empty());
  EXPECT_EQ(g_errors[0],
            "CRC failed in the encrypted file " + P("enc.part1.vak") + " (wrong password ?)");
  EXPECT_TRUE(DestEmpty());
}

// Cancelling the prompt for the headers ends the process with 255.
TEST_F(CryptArchiveTest, EncryptedHeadersCancelled) {
  MakeEncryptedVolumes();
  g_typed.clear();
  EXPECT_EXIT(Extract("enc.part1.vak"), testing::ExitedWithCode(ExitUserBreak), "");
}

// Encrypted entries of both derivation variants with a long password:
// asked for once (mode 1); a wrong one fails every entry with the
// encrypted-file message, code 3, and leaves no partial files.
TEST_F(CryptArchiveTest, EncryptedEntriesBothVariants) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader(MainNewNaming);
  Bytes packed;
  w.Entry(Encrypted("v36.lz", Text(20000, 4), true, 36, kLongPassword, &packed));
  w.Entry(Encrypted("v29.txt", Text(777, 5), false, 29, kLongPassword, &packed));
  w.File("plain.txt", Text(10, 6));
  w.End();
  ASSERT_TRUE(w.Save(P("entries.vak")));

  g_typed = kLongPassword;
  EXPECT_EQ(Extract("entries.vak"), ExitSuccess);
  EXPECT_EQ(g_errors, std::vector<std::string>{});
  EXPECT_EQ(g_passwordModes, std::vector<int>{1});
  EXPECT_EQ(Out("v36.lz"), Str(Text(20000, 4)));
  EXPECT_EQ(Out("v29.txt"), Str(Text(777, 5)));

  for (auto& e : fs::directory_iterator(root_ + "/dest")) fs::remove_all(e.path());
  ResetErrorReporter();
  g_passwordModes.clear();
  g_typed = "wrong";
  EXPECT_EQ(Extract("entries.vak"), ExitCrc);
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"CRC failed in the encrypted file v36.lz (wrong password ?)",
                                      "CRC failed in the encrypted file v29.txt (wrong password ?)"}));
  EXPECT_EQ(g_passwordModes, std::vector<int>{1});
  EXPECT_FALSE(Extracted("v36.lz"));
  EXPECT_FALSE(Extracted("v29.txt"));
  EXPECT_TRUE(Extracted("plain.txt"));
}

// ---------------------------------------------------------------------------
// The key derivation at the archive's doors
// ---------------------------------------------------------------------------

Bytes Of(const char* s) { return Bytes(s, s + strlen(s)); }

// The writer's header encryptor: after the main header each block is its
// salt and then the header in whole blocks, which the module's decryptor
// turns back into the header the writer would have written in the clear.
TEST(KeyDerivation, WriterHeaderEncryptorMatchesTheDecryptor) {
  ClearKeyCache();
  for (bool keepInput : {true, false}) {
    vakpack::ArchiveWriter plainWriter, cipherWriter;
    cipherWriter.headerEncryptor = MakeHeaderEncryptor("header secret", keepInput);
    plainWriter.Marker();
    cipherWriter.Marker();
    plainWriter.MainHeader(0);
    vakpack::BlockPos main = cipherWriter.MainHeader(MainEncryptedHeaders);
    vakpack::BlockPos plainFile = plainWriter.File("a.txt", Of("contents"));
    cipherWriter.File("a.txt", Of("contents"));

    const Bytes& out = cipherWriter.Bytes();
    size_t at = main.offset + main.headerSize;
    Bytes salt(out.begin() + at, out.begin() + at + 8);
    size_t padded = (plainFile.headerSize + 15) / 16 * 16;
    Bytes header(out.begin() + at + 8, out.begin() + at + 8 + padded);
    AesDecryptor decryptor;
    PrepareKey(decryptor, "header secret", salt.data(), keepInput, false);
    DecryptBlocks(decryptor, header.data(), (int32_t)header.size());
    const Bytes& plain = plainWriter.Bytes();
    EXPECT_EQ(ToHex(header.data(), plainFile.headerSize), ToHex(plain.data() + plainFile.offset, plainFile.headerSize));
  }
}

// Entry data through the packed-data channel: the stream prepares the key
// from the entry's password, salt and unpack version and decrypts each read
// in place, one CBC chain across reads.
TEST(KeyDerivation, PackedStreamDecryptsEntryDataAcrossReads) {
  ClearKeyCache();
  Bytes plain = RandomBytes(200, 14);
  // Over 28 characters with a salt, so the two variants give different keys.
  const char* password = "A rather long password of 41 characters!";
  for (int version : {29, 36}) {
    Bytes cipher = EncryptCbc(password, kSaltLong, version >= 36, plain);  // 208 bytes
    PackedStream stream;
    stream.PrepareDecryption(version, password, kSaltLong, false, version >= 36);
    stream.AttachMemorySource(cipher.data(), (int64_t)cipher.size());
    Bytes got;
    uint8_t buffer[64];
    int32_t n;
    while ((n = stream.ReadPacked(buffer, 48)) > 0) got.insert(got.end(), buffer, buffer + n);
    ASSERT_EQ(got.size(), cipher.size()) << version;
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 200), plain) << version;

    // Under the other variant's key the data does not come out.
    stream.Clear();
    stream.PrepareDecryption(version, password, kSaltLong, false, version < 36);
    stream.AttachMemorySource(cipher.data(), (int64_t)cipher.size());
    ASSERT_EQ(stream.ReadPacked(buffer, 64), 64);
    EXPECT_NE(Bytes(buffer, buffer + 64), Bytes(plain.begin(), plain.begin() + 64)) << version;
  }
}

}  // namespace
