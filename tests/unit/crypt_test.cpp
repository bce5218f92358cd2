// Tests of SHA-1, the password key derivation with its cache, AES-128
// decryption and the writer's AES encryption.
//
// SHA-1 and AES are checked against the published FIPS vectors and, when
// the openssl command is installed, against it on random data. The key
// derivation is checked against values computed independently by
// crypt_kdf_reference.py (hashlib for the plain variant, a separate SHA-1
// with the in-place schedule for the older one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "helpers/test_bytes.h"
#include "tools/pack/aes_encryptor.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testbytes::FromHex;
using testbytes::RandomBytes;
using testbytes::ToHex;

// Hashes data (a copy, since the older variant rewrites it) in pieces of
// the given sizes, cycling through them; returns the standard hex digest.
std::string Sha1Hex(Bytes data, const std::vector<size_t>& pieces, bool keepInput) {
  Sha1Hasher hasher;
  HashStart(hasher);
  size_t at = 0;
  for (size_t k = 0; at < data.size(); k++) {
    size_t n = std::min(pieces[k % pieces.size()], data.size() - at);
    HashData(hasher, data.data() + at, n, keepInput);
    at += n;
  }
  uint32_t words[5];
  HashFinish(hasher, words, keepInput);
  uint8_t digest[20];
  Sha1DigestBytes(words, digest);
  return ToHex(digest, 20);
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// ---------------------------------------------------------------------------
// SHA-1
// ---------------------------------------------------------------------------

struct Sha1Vector {
  const char* message;
  const char* digest;
};

const Sha1Vector kSha1Vectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    // 55 and 56 bytes: the padding just fits and just does not.
    {"0123456789012345678901234567890123456789012345678901234",
     "9f3a4ce7f66b1b74c34da2c5d732c39f81e0f8df"},
    {"01234567890123456789012345678901234567890123456789012345",
     "0a40b8fbdaafb7c29651618ac15d27e772287130"},
};

TEST(Sha1, FipsVectorsForAnySplitAndBothVariants) {
  const std::vector<std::vector<size_t>> splits = {{1000}, {1}, {3, 61}, {63, 2}, {64}, {65}};
  for (const auto& v : kSha1Vectors) {
    for (const auto& split : splits) {
      for (bool keepInput : {true, false}) {
        EXPECT_EQ(Sha1Hex(Text(v.message), split, keepInput), v.digest)
            << "message \"" << v.message << "\" first piece " << split[0] << " keepInput " << keepInput;
      }
    }
  }
}

TEST(Sha1, AbcGivesTheStateWords) {
  Sha1Hasher hasher;
  HashStart(hasher);
  uint8_t abc[] = {'a', 'b', 'c'};
  HashData(hasher, abc, 3, true);
  uint32_t words[5];
  HashFinish(hasher, words, true);
  const uint32_t expected[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};
  for (int i = 0; i < 5; i++) EXPECT_EQ(words[i], expected[i]) << i;
  // The hasher is wiped and must be started again.
  Sha1Hasher zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&hasher, &zero, sizeof zero), 0);
}

TEST(Sha1, MillionA) {
  Bytes data(1000000, 'a');
  const char* expected = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
  EXPECT_EQ(Sha1Hex(data, {1000000}, true), expected);
  EXPECT_EQ(Sha1Hex(data, {4093}, false), expected);
}

// The schedule words W[64..79] of one block, as the older variant leaves
// them in the caller's bytes (little-endian words), computed plainly.
Bytes ScheduleTail(const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++)
    w[t] = (uint32_t)block[4 * t] << 24 | (uint32_t)block[4 * t + 1] << 16 | (uint32_t)block[4 * t + 2] << 8 |
           block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  Bytes out(64);
  for (int t = 0; t < 16; t++)
    for (int b = 0; b < 4; b++) out[4 * t + b] = (uint8_t)(w[64 + t] >> (8 * b));
  return out;
}

// With keepInput clear, HashData rewrites exactly the whole blocks it takes
// straight from the caller: those starting at 64 - j, 128 - j, ... where j
// bytes were already buffered. The hash is still that of the original bytes.
TEST(Sha1, InPlaceVariantRewritesOnlyWholeBlocksTakenFromTheCaller) {
  struct Case {
    size_t buffered;  // j: bytes fed before
    size_t length;    // bytes of the call under test
    size_t firstRewritten, rewrittenEnd;  // [first, end) rewritten; empty when equal
  };
  const Case cases[] = {
      {0, 200, 64, 192},  // fresh hasher: bytes 0..63 go through the buffer
      {10, 200, 54, 182},
      {10, 54, 0, 0},     // at most 64 - j bytes: nothing is rewritten
      {10, 117, 0, 0},    // one byte short of a whole second block
      {10, 118, 54, 118},
      {0, 64, 0, 0},
      {63, 65, 1, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("j=" + std::to_string(c.buffered) + " length=" + std::to_string(c.length));
    Bytes prefix = RandomBytes(c.buffered, 1);
    Bytes original = RandomBytes(c.length, 2);
    Bytes data = original;

    Sha1Hasher hasher;
    HashStart(hasher);
    HashData(hasher, prefix.data(), prefix.size(), false);
    HashData(hasher, data.data(), data.size(), false);
    uint32_t words[5];
    HashFinish(hasher, words, false);
    uint8_t digest[20];
    Sha1DigestBytes(words, digest);

    Bytes whole = prefix;
    whole.insert(whole.end(), original.begin(), original.end());
    EXPECT_EQ(ToHex(digest, 20), Sha1Hex(whole, {whole.size()}, true));

    for (size_t at = 0; at < c.length;) {
      if (at >= c.firstRewritten && at < c.rewrittenEnd) {
        EXPECT_EQ(ToHex(data.data() + at, 64), ToHex(ScheduleTail(original.data() + at))) << "block at " << at;
        at += 64;
      } else {
        EXPECT_EQ(data[at], original[at]) << "byte " << at << " changed";
        at++;
      }
    }
  }
}

TEST(Sha1, KeepInputLeavesTheCallersBytesAlone) {
  Bytes original = RandomBytes(300, 3);
  Bytes data = original;
  Sha1Hasher hasher;
  HashStart(hasher);
  HashData(hasher, data.data(), 7, true);
  HashData(hasher, data.data() + 7, 293, true);
  EXPECT_EQ(data, original);
}

// ---------------------------------------------------------------------------
// AES-128
// ---------------------------------------------------------------------------

struct AesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 Appendix B and C.1, and the first block of SP 800-38A F.1.1.
const AesVector kAesVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a", "3ad77bb40d7a3660a89ecaf32466ef97"},
};

TEST(Aes, FipsVectorsDecryptAndEncrypt) {
  const uint8_t zeroIv[16] = {};
  for (const auto& v : kAesVectors) {
    Bytes key = FromHex(v.key), block = FromHex(v.cipher);
    AesDecryptor decryptor;
    AesSetupDecrypt(decryptor, key.data(), zeroIv);  // one block, zero vector: the bare cipher
    EXPECT_EQ(DecryptBlocks(decryptor, block.data(), 16), 16);
    EXPECT_EQ(ToHex(block), v.plain);

    AesEncryptor encryptor;
    encryptor.SetKey(key.data(), zeroIv);
    Bytes plain = FromHex(v.plain);
    uint8_t out[16];
    encryptor.EncryptBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), v.cipher);
  }
}

// SP 800-38A F.2.2: CBC-AES128 decryption of four blocks.
const char kCbcKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kCbcIv[] = "000102030405060708090a0b0c0d0e0f";
const char kCbcCipher[] =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
const char kCbcPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(Aes, CbcChainContinuesAcrossCalls) {
  Bytes key = FromHex(kCbcKey), iv = FromHex(kCbcIv);
  for (int split : {0, 16, 32, 48, 64}) {
    Bytes data = FromHex(kCbcCipher);
    AesDecryptor decryptor;
    AesSetupDecrypt(decryptor, key.data(), iv.data());
    EXPECT_EQ(DecryptBlocks(decryptor, data.data(), split), split);
    EXPECT_EQ(DecryptBlocks(decryptor, data.data() + split, 64 - split), 64 - split);
    EXPECT_EQ(ToHex(data), kCbcPlain) << "split at " << split;
  }

  // 32 then 48 bytes give the same as one call over 80.
  Bytes plain = RandomBytes(80, 4);
  AesEncryptor encryptor;
  encryptor.SetKey(key.data(), iv.data());
  Bytes cipher = plain;
  encryptor.EncryptBlocks(cipher.data(), cipher.size());
  AesDecryptor one, two;
  AesSetupDecrypt(one, key.data(), iv.data());
  AesSetupDecrypt(two, key.data(), iv.data());
  Bytes a = cipher, b = cipher;
  DecryptBlocks(one, a.data(), 80);
  DecryptBlocks(two, b.data(), 32);
  DecryptBlocks(two, b.data() + 32, 48);
  EXPECT_EQ(a, plain);
  EXPECT_EQ(b, plain);
}

TEST(Aes, PartialBlocksAndEmptyCalls) {
  Bytes key = FromHex(kCbcKey), iv = FromHex(kCbcIv);
  Bytes data = FromHex(kCbcCipher);
  Bytes original = data;
  AesDecryptor decryptor;
  AesSetupDecrypt(decryptor, key.data(), iv.data());

  // Nothing happens for a zero or negative count or a null buffer, and the
  // chain is not disturbed.
  EXPECT_EQ(DecryptBlocks(decryptor, data.data(), 0), 0);
  EXPECT_EQ(DecryptBlocks(decryptor, data.data(), -16), 0);
  EXPECT_EQ(DecryptBlocks(decryptor, nullptr, 32), 0);
  EXPECT_EQ(data, original);

  // 20 bytes: one block decrypted, the four after it untouched.
  EXPECT_EQ(DecryptBlocks(decryptor, data.data(), 20), 16);
  EXPECT_EQ(ToHex(data.data(), 16), std::string(kCbcPlain, 32));
  EXPECT_EQ(ToHex(data.data() + 16, 48), ToHex(original.data() + 16, 48));
  EXPECT_EQ(DecryptBlocks(decryptor, data.data() + 16, 48), 48);
  EXPECT_EQ(ToHex(data), kCbcPlain);
}

TEST(Aes, EncryptDecryptRoundTripInPieces) {
  std::mt19937 rng(5);
  for (size_t size : {16u, 48u, 4096u, 65536u + 160u}) {
    Bytes key = RandomBytes(16, (uint32_t)size), iv = RandomBytes(16, (uint32_t)size + 1);
    Bytes plain = RandomBytes(size, 6);
    AesEncryptor encryptor;
    encryptor.SetKey(key.data(), iv.data());
    Bytes data = plain;
    // Encrypt in random whole-block pieces, decrypt in other ones.
    for (size_t at = 0; at < size;) {
      size_t n = std::min(size - at, 16 * (1 + rng() % 8));
      encryptor.EncryptBlocks(data.data() + at, n);
      at += n;
    }
    EXPECT_NE(data, plain);
    AesDecryptor decryptor;
    AesSetupDecrypt(decryptor, key.data(), iv.data());
    for (size_t at = 0; at < size;) {
      size_t n = std::min(size - at, 16 * (1 + rng() % 11));
      DecryptBlocks(decryptor, data.data() + at, (int32_t)n);
      at += n;
    }
    EXPECT_EQ(data, plain) << size;
  }
}

// ---------------------------------------------------------------------------
// Cross-check with the openssl command, when present
// ---------------------------------------------------------------------------

bool HaveOpenssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

Bytes ReadFile(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

void WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

TEST(CryptOpenssl, Sha1AndAesCbcAgreeOnRandomData) {
  if (!HaveOpenssl()) GTEST_SKIP() << "openssl command not installed";
  char dir[] = "/tmp/crypt_testXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";

  Bytes data = RandomBytes(100003, 7);
  WriteFile(in, data);
  ASSERT_EQ(std::system(("openssl dgst -sha1 -binary " + in + " > " + out).c_str()), 0);
  EXPECT_EQ(Sha1Hex(data, {777}, false), ToHex(ReadFile(out)));

  Bytes key = RandomBytes(16, 8), iv = RandomBytes(16, 9);
  Bytes plain = RandomBytes(16 * 999, 10);
  WriteFile(in, plain);
  std::string command = "openssl enc -aes-128-cbc -nopad -K " + ToHex(key) + " -iv " + ToHex(iv) + " -in " + in +
                        " -out " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes reference = ReadFile(out);

  Bytes ours = plain;
  AesEncryptor encryptor;
  encryptor.SetKey(key.data(), iv.data());
  encryptor.EncryptBlocks(ours.data(), ours.size());
  EXPECT_EQ(ours, reference);

  AesDecryptor decryptor;
  AesSetupDecrypt(decryptor, key.data(), iv.data());
  EXPECT_EQ(DecryptBlocks(decryptor, reference.data(), (int32_t)reference.size()), (int32_t)plain.size());
  EXPECT_EQ(reference, plain);

  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

// ---------------------------------------------------------------------------
// Key derivation
// ---------------------------------------------------------------------------

const uint8_t kSaltShort[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSaltLong[8] = {0xA5, 0x5A, 0, 0xFF, 1, 2, 3, 4};

struct KdfVector {
  const char* password;  // Windows-1252, the test platform's ANSI code page
  const uint8_t* salt;
  bool keepInput;
  const char* key;
  const char* iv;
};

// From crypt_kdf_reference.py. The short passwords hash no whole block
// straight from the input, so both variants agree; the long ones differ.
const KdfVector kKdfVectors[] = {
    {"pass word", kSaltShort, true, "878d763396631a5c21b872929e7b686d", "f37493d4b011921d43f91621878d7a62"},
    {"pass word", kSaltShort, false, "878d763396631a5c21b872929e7b686d", "f37493d4b011921d43f91621878d7a62"},
    {"pass word", nullptr, true, "af7e96cbce2024d91870d366f0325288", "0e25ef02c4b3aac27ac7ebbb9c98279e"},
    {"pass word", nullptr, false, "af7e96cbce2024d91870d366f0325288", "0e25ef02c4b3aac27ac7ebbb9c98279e"},
    {"A rather long password of 41 characters!", kSaltLong, true, "391f9b34fbfb4bce93fac93824affd1d",
     "53a70f4c57d98018e542cabbf518cadd"},
    {"A rather long password of 41 characters!", kSaltLong, false, "2a2464f5ede21393454c8e5b3292549f",
     "53d6de53bac57bf3632af5e0f6d44c6a"},
    {"A password of well over 32 characters \xE9\x80", nullptr, true, "14b4fa7b2d25fdffc3c2ccd43516fd48",
     "f5c7280ae4f359d72c602f4afc24261b"},
    {"A password of well over 32 characters \xE9\x80", nullptr, false, "a841172f7c2cda122fdeb8e8cdc2aba6",
     "f55bcc6a035779ab81667dae31a98ac5"},
};

TEST(KeyDerivation, MatchesTheIndependentComputation) {
  for (const auto& v : kKdfVectors) {
    ClearKeyCache();
    uint8_t key[16], iv[16];
    DeriveKey(v.password, v.salt, v.keepInput, key, iv);
    EXPECT_EQ(ToHex(key, 16), v.key) << v.password << " salt " << (v.salt != nullptr) << " keepInput " << v.keepInput;
    EXPECT_EQ(ToHex(iv, 16), v.iv) << v.password << " salt " << (v.salt != nullptr) << " keepInput " << v.keepInput;
  }
}

// Whether DeriveKey ran a derivation: only a derivation writes a cache slot.
bool Derives(const char* password, const uint8_t* salt, bool keepInput) {
  int32_t before = g_keyCache.nextCacheSlot;
  uint8_t key[16], iv[16];
  DeriveKey(password, salt, keepInput, key, iv);
  return g_keyCache.nextCacheSlot != before;
}

TEST(KeyDerivation, CacheHitsAndEvictsTheOldest) {
  ClearKeyCache();
  const uint8_t otherSalt[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  EXPECT_TRUE(Derives("alpha", kSaltShort, true));
  EXPECT_FALSE(Derives("alpha", kSaltShort, true)) << "same password, salt and variant";
  EXPECT_TRUE(Derives("alpha", otherSalt, true)) << "salt differs in the last byte";
  EXPECT_TRUE(Derives("alpha", nullptr, true)) << "no salt";
  EXPECT_TRUE(Derives("alpha", kSaltShort, false)) << "the other variant";
  EXPECT_FALSE(Derives("alpha", otherSalt, true));
  EXPECT_FALSE(Derives("alpha", nullptr, true));
  EXPECT_FALSE(Derives("alpha", kSaltShort, false));

  // A fifth distinct derivation replaces the oldest entry only.
  EXPECT_TRUE(Derives("Alpha", kSaltShort, true)) << "passwords compare byte for byte";
  EXPECT_FALSE(Derives("alpha", otherSalt, true));
  EXPECT_TRUE(Derives("alpha", kSaltShort, true)) << "the first entry was evicted";

  // A cached result equals a fresh one.
  uint8_t cachedKey[16], cachedIv[16], freshKey[16], freshIv[16];
  DeriveKey("alpha", kSaltShort, true, cachedKey, cachedIv);
  ClearKeyCache();
  DeriveKey("alpha", kSaltShort, true, freshKey, freshIv);
  EXPECT_EQ(ToHex(cachedKey, 16), ToHex(freshKey, 16));
  EXPECT_EQ(ToHex(cachedIv, 16), ToHex(freshIv, 16));
}

// Only the first 127 UTF-16 units take part, however long the password
// (the expected values are those of its first 127 characters, from
// crypt_kdf_reference.py). Passwords too long for a cache entry are derived
// every time rather than cached cut.
TEST(KeyDerivation, LongPasswordsAreCutAt127Units) {
  ClearKeyCache();
  std::string password;
  for (int i = 0; i < 300; i++) password += (char)('a' + i % 26);
  uint8_t key[16], iv[16];
  DeriveKey(password.c_str(), kSaltShort, true, key, iv);
  EXPECT_EQ(ToHex(key, 16), "5177379eb183a417b1d45bf773d31b86");
  EXPECT_EQ(ToHex(iv, 16), "155af0e278a4848f499117496865c52e");
  EXPECT_EQ(g_keyCache.nextCacheSlot, 0) << "the 300-byte password took no cache entry";
}

TEST(KeyDerivation, PrepareKeySetsUpTheDecryptorOrLeavesIt) {
  ClearKeyCache();
  Bytes plain = RandomBytes(64, 11);
  Bytes cipher = EncryptCbc("right", kSaltShort, true, plain);

  AesDecryptor decryptor;
  PrepareKey(decryptor, "right", kSaltShort, true, false);
  Bytes data = cipher;
  DecryptBlocks(decryptor, data.data(), (int32_t)data.size());
  EXPECT_EQ(data, plain);

  // An empty password or an old method prepares nothing: the decryptor
  // keeps its key and its chain, which now continues after the 64 bytes.
  Bytes more = RandomBytes(32, 12);
  AesEncryptor encryptor;
  encryptor.SetPassword("right", kSaltShort, true);
  Bytes both = plain;
  both.insert(both.end(), more.begin(), more.end());
  encryptor.EncryptBlocks(both.data(), both.size());
  PrepareKey(decryptor, "", kSaltShort, true, false);
  PrepareKey(decryptor, "other", kSaltShort, true, true);
  Bytes tail(both.begin() + 64, both.end());
  DecryptBlocks(decryptor, tail.data(), (int32_t)tail.size());
  EXPECT_EQ(tail, more);

  // A wrong password gives other plaintext; the right one again restarts
  // the chain at the vector.
  for (const char* password : {"wrong", "Right", "right "}) {
    PrepareKey(decryptor, password, kSaltShort, true, false);
    data = cipher;
    DecryptBlocks(decryptor, data.data(), (int32_t)data.size());
    EXPECT_NE(data, plain) << password;
  }
  PrepareKey(decryptor, "right", kSaltShort, true, false);
  data = cipher;
  DecryptBlocks(decryptor, data.data(), (int32_t)data.size());
  EXPECT_EQ(data, plain);
}

TEST(KeyDerivation, EncryptCbcPadsToWholeBlocks) {
  ClearKeyCache();
  Bytes plain = RandomBytes(37, 13);
  Bytes cipher = EncryptCbc("pw", nullptr, false, plain);
  ASSERT_EQ(cipher.size(), 48u);
  AesDecryptor decryptor;
  PrepareKey(decryptor, "pw", nullptr, false, false);
  DecryptBlocks(decryptor, cipher.data(), 48);
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 37), plain);
  EXPECT_EQ(Bytes(cipher.begin() + 37, cipher.end()), Bytes(11, 0));
}

}  // namespace
