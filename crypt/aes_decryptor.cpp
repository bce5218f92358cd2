// AES-128 CBC decryption with run-time tables (the T-table form).
//
// State words are columns of the AES state taken big-endian (row 0 in the
// top byte). Td0[x] is the InvMixColumns image of the column
// (InvSbox[x], 0, 0, 0), i.e. the bytes 0e, 09, 0d, 0b times InvSbox[x];
// Td1..Td3 are the same column rotated by one, two and three bytes, for the
// other three rows. One inverse round of a column is then four look-ups and
// an XOR with the round key, the inverse ShiftRows being folded into which
// input column each row is taken from.
//
// The tables live in 4.5 KiB of zero-initialised data and are filled by a
// few loops, where stored tables would add 4.5 KiB to the image.
//
// On processors with the AES instructions the same key schedule drives
// AESDEC directly (it expects exactly these inverse-mixed middle round
// keys), four blocks at a time: in CBC decryption every block's cipher
// step depends only on its own ciphertext, so four independent chains of
// rounds keep the pipelined unit busy; the XOR with the previous
// ciphertext comes after.
#include "crypt/aes_decryptor.h"

#include "crypt/cpu_features.h"
#include "support/memory.h"

#if VAK_X86_FAST_PATHS
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

uint8_t g_aesSbox[256];
static uint8_t g_aesInvSbox[256];
static uint32_t g_td[4][256];
static bool g_aesTablesBuilt;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
static uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

static inline uint32_t Ror8(uint32_t x) { return (x >> 8) | (x << 24); }

void BuildAesTables() {
  if (g_aesTablesBuilt) return;
  // Walk the powers of the generator 3 to get exp and log tables, from
  // which multiplicative inverses follow.
  uint8_t exp[256], log[256];
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    exp[i] = x;
    log[x] = (uint8_t)i;
    x = (uint8_t)(x ^ GfMul(x, 2));  // x * 3
  }
  for (int i = 0; i < 256; i++) {
    uint8_t inverse = i == 0 ? 0 : exp[(255 - log[i]) % 255];
    // Affine transformation: b ^ rotl1(b) ^ rotl2(b) ^ rotl3(b) ^ rotl4(b) ^ 0x63.
    uint32_t b = inverse;
    uint32_t s = b ^ (b << 1) ^ (b << 2) ^ (b << 3) ^ (b << 4);
    s = (s ^ (s >> 8)) & 0xFF;
    s ^= 0x63;
    g_aesSbox[i] = (uint8_t)s;
    g_aesInvSbox[s] = (uint8_t)i;
  }
  for (int i = 0; i < 256; i++) {
    uint8_t v = g_aesInvSbox[i];
    uint32_t column = (uint32_t)GfMul(v, 0x0E) << 24 | (uint32_t)GfMul(v, 0x09) << 16 |
                      (uint32_t)GfMul(v, 0x0D) << 8 | (uint32_t)GfMul(v, 0x0B);
    for (int r = 0; r < 4; r++) {
      g_td[r][i] = column;
      column = Ror8(column);
    }
  }
  g_aesTablesBuilt = true;
}

// ---------------------------------------------------------------------------
// Key schedule
// ---------------------------------------------------------------------------

static inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

static inline uint32_t SubWord(uint32_t w) {
  return (uint32_t)g_aesSbox[w >> 24] << 24 | (uint32_t)g_aesSbox[(w >> 16) & 0xFF] << 16 |
         (uint32_t)g_aesSbox[(w >> 8) & 0xFF] << 8 | (uint32_t)g_aesSbox[w & 0xFF];
}

void AesExpandKey(const uint8_t key[16], uint32_t roundKeys[44]) {
  BuildAesTables();
  for (int i = 0; i < 4; i++) roundKeys[i] = LoadBe32(key + 4 * i);
  uint8_t rcon = 0x01;
  for (int i = 4; i < 44; i++) {
    uint32_t temp = roundKeys[i - 1];
    if (i % 4 == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t)rcon << 24;
      rcon = GfMul(rcon, 2);
    }
    roundKeys[i] = roundKeys[i - 4] ^ temp;
  }
}

// InvMixColumns of one column: Td applied to S-box outputs cancels the
// inverse S-box inside the tables.
static inline uint32_t InvMixColumn(uint32_t w) {
  return g_td[0][g_aesSbox[w >> 24]] ^ g_td[1][g_aesSbox[(w >> 16) & 0xFF]] ^
         g_td[2][g_aesSbox[(w >> 8) & 0xFF]] ^ g_td[3][g_aesSbox[w & 0xFF]];
}

AesDecryptor::AesDecryptor() {
  BuildAesTables();
  MemFill(this, 0, sizeof *this);
}

void AesSetupDecrypt(AesDecryptor& decryptor, const uint8_t key[16], const uint8_t iv[16]) {
  decryptor.mode = 1;
  MemCopy(decryptor.chain, iv, 16);
  AesExpandKey(key, decryptor.roundKeys);
  for (int i = 4; i < 4 * kAesRounds; i++) decryptor.roundKeys[i] = InvMixColumn(decryptor.roundKeys[i]);
}

void AesWipe(AesDecryptor& decryptor) { MemFill(&decryptor, 0, sizeof decryptor); }

// ---------------------------------------------------------------------------
// Decryption
// ---------------------------------------------------------------------------

// Column c of the next state takes row 0 from column c, row 1 from column
// c - 1, row 2 from c - 2 and row 3 from c - 3 (inverse ShiftRows).
#define AES_INV_COLUMN(s0, s1, s2, s3, k)                                               \
  (g_td[0][(s0) >> 24] ^ g_td[1][((s3) >> 16) & 0xFF] ^ g_td[2][((s2) >> 8) & 0xFF] ^ \
   g_td[3][(s1) & 0xFF] ^ (k))

#define AES_INV_LAST(s0, s1, s2, s3, k)                                               \
  (((uint32_t)g_aesInvSbox[(s0) >> 24] << 24 | (uint32_t)g_aesInvSbox[((s3) >> 16) & 0xFF] << 16 | \
    (uint32_t)g_aesInvSbox[((s2) >> 8) & 0xFF] << 8 | (uint32_t)g_aesInvSbox[(s1) & 0xFF]) ^ (k))

static void DecryptBlock(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t* k = rk + 4 * kAesRounds;
  uint32_t s0 = LoadBe32(in) ^ k[0];
  uint32_t s1 = LoadBe32(in + 4) ^ k[1];
  uint32_t s2 = LoadBe32(in + 8) ^ k[2];
  uint32_t s3 = LoadBe32(in + 12) ^ k[3];
  for (int round = kAesRounds - 1; round > 0; round--) {
    k -= 4;
    uint32_t t0 = AES_INV_COLUMN(s0, s1, s2, s3, k[0]);
    uint32_t t1 = AES_INV_COLUMN(s1, s2, s3, s0, k[1]);
    uint32_t t2 = AES_INV_COLUMN(s2, s3, s0, s1, k[2]);
    uint32_t t3 = AES_INV_COLUMN(s3, s0, s1, s2, k[3]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  StoreBe32(out, AES_INV_LAST(s0, s1, s2, s3, rk[0]));
  StoreBe32(out + 4, AES_INV_LAST(s1, s2, s3, s0, rk[1]));
  StoreBe32(out + 8, AES_INV_LAST(s2, s3, s0, s1, rk[2]));
  StoreBe32(out + 12, AES_INV_LAST(s3, s0, s1, s2, rk[3]));
}

#undef AES_INV_COLUMN
#undef AES_INV_LAST

#if VAK_X86_FAST_PATHS
#define AES_TARGET __attribute__((target("sse4.1,aes")))

// Decrypts blocks whole blocks in place with the AES instructions; the
// round keys are the schedule's words stored big-endian, as the state's
// bytes are.
VAK_SIMD_ENTRY AES_TARGET static void DecryptBlocksAesNi(AesDecryptor& decryptor, uint8_t* buffer,
                                                          int32_t blocks) {
  __m128i k[kAesRounds + 1];
  for (int r = 0; r <= kAesRounds; r++) {
    uint8_t bytes[16];
    for (int c = 0; c < 4; c++) StoreBe32(bytes + 4 * c, decryptor.roundKeys[4 * r + c]);
    k[r] = _mm_loadu_si128((const __m128i*)bytes);
    MemFill(bytes, 0, sizeof bytes);
  }
  __m128i chain = _mm_loadu_si128((const __m128i*)decryptor.chain);
  __m128i* v = (__m128i*)buffer;
  for (; blocks >= 4; blocks -= 4, v += 4) {
    __m128i c0 = _mm_loadu_si128(v), c1 = _mm_loadu_si128(v + 1);
    __m128i c2 = _mm_loadu_si128(v + 2), c3 = _mm_loadu_si128(v + 3);
    __m128i x0 = _mm_xor_si128(c0, k[kAesRounds]), x1 = _mm_xor_si128(c1, k[kAesRounds]);
    __m128i x2 = _mm_xor_si128(c2, k[kAesRounds]), x3 = _mm_xor_si128(c3, k[kAesRounds]);
    for (int r = kAesRounds - 1; r > 0; r--) {
      x0 = _mm_aesdec_si128(x0, k[r]);
      x1 = _mm_aesdec_si128(x1, k[r]);
      x2 = _mm_aesdec_si128(x2, k[r]);
      x3 = _mm_aesdec_si128(x3, k[r]);
    }
    x0 = _mm_xor_si128(_mm_aesdeclast_si128(x0, k[0]), chain);
    x1 = _mm_xor_si128(_mm_aesdeclast_si128(x1, k[0]), c0);
    x2 = _mm_xor_si128(_mm_aesdeclast_si128(x2, k[0]), c1);
    x3 = _mm_xor_si128(_mm_aesdeclast_si128(x3, k[0]), c2);
    chain = c3;
    _mm_storeu_si128(v, x0);
    _mm_storeu_si128(v + 1, x1);
    _mm_storeu_si128(v + 2, x2);
    _mm_storeu_si128(v + 3, x3);
  }
  for (; blocks > 0; blocks--, v++) {
    __m128i c = _mm_loadu_si128(v);
    __m128i x = _mm_xor_si128(c, k[kAesRounds]);
    for (int r = kAesRounds - 1; r > 0; r--) x = _mm_aesdec_si128(x, k[r]);
    _mm_storeu_si128(v, _mm_xor_si128(_mm_aesdeclast_si128(x, k[0]), chain));
    chain = c;
  }
  _mm_storeu_si128((__m128i*)decryptor.chain, chain);
  for (int r = 0; r <= kAesRounds; r++) k[r] = _mm_setzero_si128();
}
#undef AES_TARGET
#endif

int32_t DecryptBlocks(AesDecryptor& decryptor, uint8_t* buffer, int32_t count) {
  if (!buffer || count <= 0) return 0;
  int32_t blocks = count / kAesBlockSize;
#if VAK_X86_FAST_PATHS
  if (CpuFeatures() & CpuAesNi) {
    DecryptBlocksAesNi(decryptor, buffer, blocks);
    return blocks * kAesBlockSize;
  }
#endif
  for (int32_t n = 0; n < blocks; n++, buffer += kAesBlockSize) {
    uint8_t plain[16];
    DecryptBlock(decryptor.roundKeys, buffer, plain);
    for (int i = 0; i < 16; i++) {
      plain[i] ^= decryptor.chain[i];
      // The ciphertext becomes the next chaining value before the plaintext
      // overwrites it, so decrypting in place is safe.
      decryptor.chain[i] = buffer[i];
      buffer[i] = plain[i];
    }
  }
  return blocks * kAesBlockSize;
}
