// AES-128 (FIPS-197) decryption in CBC mode, for encrypted entries and
// encrypted archive headers.
//
// Decryption runs the equivalent inverse cipher of FIPS-197: the round keys
// of rounds 1 to 9 are passed through InvMixColumns once at set-up, so every
// round is four table look-ups per column, the same shape as encryption.
// The tables (S-box, inverse S-box and the four decryption tables) are
// computed the first time a decryptor is constructed instead of being
// stored in the image, which keeps the module small.
//
// A decryptor is unusable until it has been set up (AesSetupDecrypt, or
// PrepareKey of crypt/key_derivation.h); a later set-up replaces key, vector
// and chaining value. The CBC chaining value persists between calls of
// DecryptBlocks, so consecutive calls continue one chain.
#pragma once
#include <stdint.h>

enum { kAesBlockSize = 16, kAesRounds = 10 };

struct AesDecryptor {
  int32_t mode;                          // 1 = decrypt, 0 = not set up
  uint8_t chain[16];                     // CBC vector carried from block to block
  uint32_t roundKeys[4 * (kAesRounds + 1)];  // key schedule, rounds 1..9 in inverse form
  uint8_t derivedKey[16];
  uint8_t derivedIv[16];

  AesDecryptor();
};

// Builds the S-box, its inverse and the decryption tables; idempotent.
void BuildAesTables();
extern uint8_t g_aesSbox[256];

// Expands the FIPS-197 AES-128 key schedule of key into 44 words (each
// column as a big-endian word). Shared with the encrypting side of the
// archive writer.
void AesExpandKey(const uint8_t key[16], uint32_t roundKeys[44]);

// Sets the decryptor up for CBC decryption with key and vector.
void AesSetupDecrypt(AesDecryptor& decryptor, const uint8_t key[16], const uint8_t iv[16]);

// Decrypts count bytes of buffer in place, in whole 16-byte blocks (a
// trailing part shorter than a block is left untouched). Returns the number
// of bytes decrypted; 0 for a null buffer or a count of 0 or less.
int32_t DecryptBlocks(AesDecryptor& decryptor, uint8_t* buffer, int32_t count);

// Wipes key material, vector and chaining value; the decryptor must be set
// up again before use.
void AesWipe(AesDecryptor& decryptor);
