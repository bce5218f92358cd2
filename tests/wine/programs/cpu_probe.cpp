// cpu_probe: says which processor fast paths (CRC32 folding, AES and SHA-1
// instructions) the module's code takes on this processor, and checks that
// they give the published answers and the same bytes as the portable code.
// Linked with the module's own core objects and run under Wine by the
// scenario cpu.fast_paths (scenarios/cpu.cmake). For the i686 module that
// is under the emulator, whose processor model decides the features; the
// point is that the 32-bit build of each fast path (its stack realignment,
// its 64-bit constants split into 32-bit halves) runs and agrees.
//
//   cpu_probe FEATURES     FEATURES: the ones that must be found, as
//                          "pclmul,aes,sha", or "-" for none
//
// Prints the features found. Exit status 0 when every check holds, 1 with
// a message per failed check otherwise.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"

namespace {

using Bytes = std::vector<uint8_t>;

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  fprintf(stderr, "cpu_probe: FAIL %s\n", what.c_str());
  g_failures++;
}

Bytes Hex(const char* text) {
  Bytes out;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
    unsigned value = 0;
    sscanf(text + i, "%2x", &value);
    out.push_back((uint8_t)value);
  }
  return out;
}

// Bytes from a small linear congruential generator: the same on every build.
Bytes Pseudo(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = (uint8_t)(seed >> 24);
  }
  return out;
}

// f's result with every fast path allowed, then with none; the caller
// compares the two.
template <typename F>
void Both(F f, decltype(f())* fast, decltype(f())* portable) {
  CpuFeaturesLimit(~0u);
  *fast = f();
  CpuFeaturesLimit(0);
  *portable = f();
  CpuFeaturesLimit(~0u);
}

// Runs f both ways; both must equal the expected value.
template <typename F, typename T>
void Known(F f, const T& expected, const std::string& what) {
  T fast, portable;
  Both(f, &fast, &portable);
  Check(fast == expected, what + " (fast path)");
  Check(portable == expected, what + " (portable path)");
}

template <typename F>
void Same(F f, const std::string& what) {
  decltype(f()) fast, portable;
  Both(f, &fast, &portable);
  Check(fast == portable, what + ": the fast path differs from the portable one");
}

void CheckCrc() {
  Known([] { return Crc32("123456789", 9); }, 0xCBF43926u, "CRC32 of \"123456789\"");
  Bytes counting(256);
  for (int i = 0; i < 256; i++) counting[i] = (uint8_t)i;
  Known([&] { return Crc32(counting.data(), 256); }, 0x29058C73u, "CRC32 of the bytes 0..255");
  Bytes data = Pseudo(70000, 1);
  for (size_t offset = 0; offset < 16; offset++)
    for (size_t length = 60; length < 400; length += 13)
      Same([&] { return CrcUpdate(0x12345678u, data.data() + offset, length); },
           "CRC32 at offset " + std::to_string(offset) + " length " + std::to_string(length));
  Same([&] { return Crc32(data.data() + 1, data.size() - 1); }, "CRC32 of 70,000 bytes");
}

void CheckAes() {
  // The CBC decryption example of NIST SP 800-38A (F.2.2): four blocks,
  // decrypted in one call (the four-block loop) and as 1 + 3 (the
  // one-block loop, and the chain carried between calls).
  Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c"), iv = Hex("000102030405060708090a0b0c0d0e0f");
  Bytes cipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  for (int32_t first : {64, 16}) {
    Known(
        [&] {
          AesDecryptor d;
          AesSetupDecrypt(d, key.data(), iv.data());
          Bytes buffer = cipher;
          int32_t done = DecryptBlocks(d, buffer.data(), first);
          DecryptBlocks(d, buffer.data() + done, 64 - done);
          return buffer;
        },
        plain, "AES-128-CBC example decrypted as " + std::to_string(first / 16) + " block(s) first");
  }
  Bytes random = Pseudo(16 * 41 + 16, 2);
  for (size_t offset : {0, 1, 7}) {
    Same(
        [&] {
          AesDecryptor d;
          AesSetupDecrypt(d, key.data(), iv.data());
          Bytes buffer = random;
          DecryptBlocks(d, buffer.data() + offset, 16 * 41);
          return buffer;
        },
        "AES-128-CBC of 41 blocks at offset " + std::to_string(offset));
  }
}

Bytes Sha1(const Bytes& message, size_t piece, bool keepInput) {
  Bytes input = message;
  Sha1Hasher h;
  HashStart(h);
  for (size_t at = 0; at < input.size(); at += piece)
    HashData(h, input.data() + at, input.size() - at < piece ? input.size() - at : piece, keepInput);
  uint32_t words[5];
  HashFinish(h, words, keepInput);
  Bytes digest(20);
  Sha1DigestBytes(words, digest.data());
  // With keepInput clear the rewritten input is part of the result.
  if (!keepInput) input.insert(input.end(), digest.begin(), digest.end());
  return keepInput ? digest : input;
}

void CheckSha1() {
  Known([] { return Sha1(Bytes{'a', 'b', 'c'}, 3, true); }, Hex("a9993e364706816aba3e25717850c26c9cd0d89d"),
        "SHA-1 of \"abc\"");
  const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Known([&] { return Sha1(Bytes(two, two + strlen(two)), 56, true); },
        Hex("84983e441c3bd26ebaae4aa1f95129e5e54670f1"), "SHA-1 of the two-block example");
  Known([] { return Sha1(Bytes(1000000, 'a'), 1000, true); }, Hex("34aa973cd4c4daa4f61eeb2bdbad27316534016f"),
        "SHA-1 of a million \"a\"");
  Same([] { return Sha1(Pseudo(1000, 3), 100, false); }, "SHA-1 rewriting its input in place");
}

void CheckKeyDerivation() {
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (bool keepInput : {true, false})
    Same(
        [&] {
          ClearKeyCache();
          Bytes out(32);
          DeriveKey("a password long enough for whole blocks of input", salt, keepInput, out.data(),
                    out.data() + 16);
          return out;
        },
        std::string("key derivation, keepInput ") + (keepInput ? "set" : "clear"));
  ClearKeyCache();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cpu_probe pclmul,aes,sha | -\n");
    return 2;
  }
  static const struct {
    const char* name;
    uint32_t feature;
    const char* path;
  } kFeatures[] = {{"pclmul", CpuPclmul, "CRC32 folding"},
                   {"aes", CpuAesNi, "AES instructions"},
                   {"sha", CpuShaNi, "SHA-1 instructions"}};
  uint32_t found = CpuFeatures();
  printf("cpu_probe: %d-bit build; fast paths taken:", (int)(sizeof(void*) * 8));
  for (const auto& f : kFeatures)
    if (found & f.feature) printf(" %s (%s)", f.name, f.path);
  printf("%s\n", found ? "" : " none");
  std::string wanted = std::string(",") + argv[1] + ",";
  for (const auto& f : kFeatures)
    if (wanted.find(std::string(",") + f.name + ",") != std::string::npos)
      Check((found & f.feature) != 0, std::string("the processor offers no ") + f.name);

  CheckCrc();
  CheckAes();
  CheckSha1();
  CheckKeyDerivation();
  printf("cpu_probe: %s\n", g_failures ? "checks failed" : "every path agrees");
  fflush(stdout);
  return g_failures ? 1 : 0;
}
