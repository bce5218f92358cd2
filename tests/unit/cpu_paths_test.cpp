// The processor-specific fast paths of CRC32, AES-128 decryption and SHA-1
// against their portable fallbacks: the same bytes for random data at every
// alignment and length, in pieces, in place, and through the key
// derivation (both SHA-1 variants). On a processor without a feature the
// fast path cannot run and its comparison is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "helpers/test_bytes.h"

namespace {

using testbytes::Bytes;
using testbytes::RandomBytes;

// Runs f once with all features and once with none; restores all after.
template <typename F>
auto Both(F f) {
  CpuFeaturesLimit(~0u);
  auto fast = f();
  CpuFeaturesLimit(0);
  auto slow = f();
  CpuFeaturesLimit(~0u);
  return std::make_pair(fast, slow);
}

bool Have(uint32_t feature) {
  CpuFeaturesLimit(~0u);
  return (CpuFeatures() & feature) != 0;
}

TEST(CpuFeatures, LimitMasksTheDetectedFeatures) {
  CpuFeaturesLimit(~0u);
  uint32_t all = CpuFeatures();
  CpuFeaturesLimit(CpuAesNi);
  EXPECT_EQ(CpuFeatures(), all & CpuAesNi);
  CpuFeaturesLimit(0);
  EXPECT_EQ(CpuFeatures(), 0u);
  CpuFeaturesLimit(~0u);
}

TEST(CpuPaths, CrcFoldingMatchesTheTablesAtEveryAlignmentAndLength) {
  if (!Have(CpuPclmul)) GTEST_SKIP() << "no PCLMULQDQ";
  Bytes data = RandomBytes(1 << 20, 1);
  for (size_t offset = 0; offset < 64; offset++)
    for (size_t length = 0; length <= 700; length++) {
      auto r = Both([&] { return CrcUpdate(0xFFFFFFFFu ^ (uint32_t)length, data.data() + offset, length); });
      ASSERT_EQ(r.first, r.second) << "offset " << offset << " length " << length;
    }
  // Long runs, and a stream fed in uneven pieces.
  auto whole = Both([&] { return CrcUpdate(0xFFFFFFFFu, data.data() + 3, data.size() - 3); });
  EXPECT_EQ(whole.first, whole.second);
  auto pieces = Both([&] {
    uint32_t crc = 0xFFFFFFFFu;
    size_t at = 0, step = 1;
    while (at < data.size()) {
      size_t n = std::min(step, data.size() - at);
      crc = CrcUpdate(crc, data.data() + at, n);
      at += n;
      step = step * 3 + 7;
    }
    return crc;
  });
  EXPECT_EQ(pieces.first, pieces.second);
  EXPECT_EQ(pieces.first, CrcUpdate(0xFFFFFFFFu, data.data(), data.size()));
}

TEST(CpuPaths, AesNiMatchesTheTablesForAnyBlockCountSplitAndAlignment) {
  if (!Have(CpuAesNi)) GTEST_SKIP() << "no AES instructions";
  Bytes key = RandomBytes(16, 2), iv = RandomBytes(16, 3), cipher = RandomBytes(16 * 41 + 9, 4);
  for (size_t offset = 0; offset < 16; offset++)
    for (int32_t count = 0; count <= 16 * 21 + 5; count += 7) {
      auto r = Both([&] {
        AesDecryptor d;
        AesSetupDecrypt(d, key.data(), iv.data());
        Bytes buf(cipher.begin(), cipher.end());
        int32_t done = DecryptBlocks(d, buf.data() + offset, count);
        // The chain carries on into a second call.
        done += DecryptBlocks(d, buf.data() + offset + done, 16 * 7);
        buf.insert(buf.end(), d.chain, d.chain + 16);
        buf.push_back((uint8_t)done);
        return buf;
      });
      ASSERT_EQ(r.first, r.second) << "offset " << offset << " count " << count;
    }
}

TEST(CpuPaths, ShaNiMatchesTheScalarFunctionForEverySplitAndBothVariants) {
  if (!Have(CpuShaNi)) GTEST_SKIP() << "no SHA instructions";
  Bytes data = RandomBytes(1000, 5);
  for (bool keepInput : {true, false})
    for (size_t length : {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 300, 1000})
      for (size_t split : {0, 1, 17, 63, 64, 100}) {
        if (split > length) continue;
        auto r = Both([&] {
          Bytes input(data.begin(), data.begin() + length);
          Sha1Hasher h;
          HashStart(h);
          HashData(h, input.data(), split, keepInput);
          HashData(h, input.data() + split, length - split, keepInput);
          uint32_t words[5];
          HashFinish(h, words, keepInput);
          // The in-place variant's rewritten input must agree too.
          input.insert(input.end(), (uint8_t*)words, (uint8_t*)words + 20);
          return input;
        });
        ASSERT_EQ(r.first, r.second) << "keepInput " << keepInput << " length " << length << " split " << split;
      }
}

TEST(CpuPaths, KeyDerivationGivesTheSameKeysWithAndWithoutTheFastPaths) {
  if (!Have(CpuShaNi)) GTEST_SKIP() << "no SHA instructions";
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A short password, and one long enough that every pass hands whole
  // blocks of the caller's buffer to the hasher (the in-place rewriting).
  for (const char* password : {"secret", "a password that is long enough for whole blocks of input"})
    for (bool keepInput : {true, false}) {
      auto r = Both([&] {
        ClearKeyCache();
        Bytes out(32);
        DeriveKey(password, salt, keepInput, out.data(), out.data() + 16);
        return out;
      });
      EXPECT_EQ(r.first, r.second) << password << " keepInput " << keepInput;
    }
  ClearKeyCache();
}

}  // namespace
