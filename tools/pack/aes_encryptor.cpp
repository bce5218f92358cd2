// AES-128 encryption (FIPS-197) in CBC mode for the archive writer.
//
// Shares the S-box and key expansion with the module's decryptor; the
// rounds use one encryption table Te (the MixColumns image of the column
// (Sbox[x], 0, 0, 0): bytes 02, 01, 01, 03 times Sbox[x]) and its byte
// rotations for the other rows. Speed matters little here, so one table
// with rotations is enough.
#include "tools/pack/aes_encryptor.h"

#include <cstring>
#include <random>

#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"

namespace {

// Te[x] packs the bytes 02*S[x], S[x], S[x], 03*S[x] from high to low. Rotating it right by 8*r
// gives the table for row r.
uint32_t g_te[256];
bool g_teBuilt = false;

// Multiplication by 2 in GF(2^8) is a shift plus, when the top bit falls out, reduction by 0x1B.
// For example Xtime(0x57) = 0xAE and Xtime(0x80) = 0x1B.
uint8_t Xtime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

void BuildTe() {
  if (g_teBuilt) return;
  // The shared tables fill the S-box, so they must be built before Te reads it. The flag makes
  // later calls return at once.
  BuildAesTables();
  for (int i = 0; i < 256; i++) {
    uint8_t s = g_aesSbox[i];
    uint8_t s2 = Xtime(s);
    g_te[i] = (uint32_t)s2 << 24 | (uint32_t)s << 16 | (uint32_t)s << 8 | (uint32_t)(s2 ^ s);
  }
  g_teBuilt = true;
}

// n == 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
inline uint32_t Ror(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// Column c of the next state takes row r from column c + r (ShiftRows).
inline uint32_t EncColumn(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3, uint32_t k) {
  // Each term is one input byte's MixColumns contribution, rotated into its row. The round key
  // word is XORed in last.
  return g_te[s0 >> 24] ^ Ror(g_te[(s1 >> 16) & 0xFF], 8) ^ Ror(g_te[(s2 >> 8) & 0xFF], 16) ^
         Ror(g_te[s3 & 0xFF], 24) ^ k;
}

// The last round has no MixColumns, so each byte only goes through the S-box, with the same
// ShiftRows choice of columns.
inline uint32_t EncLast(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3, uint32_t k) {
  return ((uint32_t)g_aesSbox[s0 >> 24] << 24 | (uint32_t)g_aesSbox[(s1 >> 16) & 0xFF] << 16 |
          (uint32_t)g_aesSbox[(s2 >> 8) & 0xFF] << 8 | (uint32_t)g_aesSbox[s3 & 0xFF]) ^
         k;
}

}  // namespace

void AesEncryptor::SetKey(const uint8_t newKey[16], const uint8_t newIv[16]) {
  // Te is built here, so any encryptor that has been given a key has the table it needs.
  BuildTe();
  std::memcpy(key, newKey, 16);
  std::memcpy(iv, newIv, 16);
  AesExpandKey(key, roundKeys);
  // A new key always starts a fresh chain at the new vector.
  RestartChain();
}

void AesEncryptor::SetPassword(const char* password, const uint8_t* salt, bool keepInput) {
  uint8_t derivedKey[16], derivedIv[16];
  DeriveKey(password, salt, keepInput, derivedKey, derivedIv);
  SetKey(derivedKey, derivedIv);
}

void AesEncryptor::RestartChain() { std::memcpy(chain, iv, 16); }

void AesEncryptor::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  const uint32_t* k = roundKeys;
  // This is the initial AddRoundKey with the first four key words; each round then moves k on by
  // four words.
  uint32_t s0 = LoadBe32(in) ^ k[0];
  uint32_t s1 = LoadBe32(in + 4) ^ k[1];
  uint32_t s2 = LoadBe32(in + 8) ^ k[2];
  uint32_t s3 = LoadBe32(in + 12) ^ k[3];
  // Rounds 1 to kAesRounds - 1 are full rounds; the final round follows the loop and uses the last
  // four words.
  for (int round = 1; round < kAesRounds; round++) {
    k += 4;
    uint32_t t0 = EncColumn(s0, s1, s2, s3, k[0]);
    uint32_t t1 = EncColumn(s1, s2, s3, s0, k[1]);
    uint32_t t2 = EncColumn(s2, s3, s0, s1, k[2]);
    uint32_t t3 = EncColumn(s3, s0, s1, s2, k[3]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  k += 4;
  StoreBe32(out, EncLast(s0, s1, s2, s3, k[0]));
  StoreBe32(out + 4, EncLast(s1, s2, s3, s0, k[1]));
  StoreBe32(out + 8, EncLast(s2, s3, s0, s1, k[2]));
  StoreBe32(out + 12, EncLast(s3, s0, s1, s2, k[3]));
}

void AesEncryptor::EncryptBlocks(uint8_t* data, size_t count) {
  // Only whole blocks are encrypted: count 40 encrypts two blocks and leaves the last 8 bytes as
  // they are.
  for (size_t n = count / 16; n > 0; n--, data += 16) {
    for (int i = 0; i < 16; i++) data[i] ^= chain[i];
    EncryptBlock(data, data);
    // The ciphertext becomes the chain for the next block, whether in this call or the next.
    std::memcpy(chain, data, 16);
  }
}

// 17 bytes become 32, while 16 stay 16 and 0 stays 0.
void PadToAesBlock(std::vector<uint8_t>& data) { data.resize((data.size() + 15) / 16 * 16, 0); }

void RandomSalt(uint8_t salt[8]) {
  std::random_device source;
  // Two 32-bit draws fill the eight bytes, copied in host byte order.
  for (int i = 0; i < 8; i += 4) {
    uint32_t r = source();
    std::memcpy(salt + i, &r, 4);
  }
}

std::vector<uint8_t> EncryptCbc(const char* password, const uint8_t* salt, bool keepInput,
                                const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = data;
  PadToAesBlock(out);
  // A fresh encryptor per call, so the chain starts at the derived vector.
  AesEncryptor encryptor;
  encryptor.SetPassword(password, salt, keepInput);
  encryptor.EncryptBlocks(out.data(), out.size());
  return out;
}

vakpack::HeaderEncryptor MakeHeaderEncryptor(const std::string& password, bool keepInput) {
  // The password is captured by value, so the function stays usable after the caller's string is
  // gone. The header is padded in place, so it grows to whole blocks.
  return [password, keepInput](std::vector<uint8_t>* header, const uint8_t salt[8]) {
    PadToAesBlock(*header);
    AesEncryptor encryptor;
    encryptor.SetPassword(password.c_str(), salt, keepInput);
    encryptor.EncryptBlocks(header->data(), header->size());
  };
}
