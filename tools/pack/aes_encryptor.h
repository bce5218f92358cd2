// AES-128 CBC encryption for the archive writer: the counterpart of the
// module's decryptor (crypt/aes_decryptor.h), used to make encrypted
// entries and encrypted headers.
//
// Key and vector come from the same derivation the module uses
// (crypt/key_derivation.h), so an archive written here opens with the
// module's own code. keepInput selects the derivation variant: true for
// unpack version 36 (the writer's default), false for version 29.
//
// Typical use for one entry or one header run:
//   AesEncryptor enc;
//   uint8_t salt[8]; RandomSalt(salt);
//   enc.SetPassword("secret", salt, /*keepInput=*/true);
//   std::vector<uint8_t> packed = ...;    // data to store
//   PadToAesBlock(packed);                // stored size: a multiple of 16
//   enc.EncryptBlocks(packed.data(), packed.size());
// The chain continues across EncryptBlocks calls, so data may be encrypted
// in pieces of whole blocks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/archive_writer.h"

struct AesEncryptor {
  uint32_t roundKeys[44];
  uint8_t chain[16];
  uint8_t key[16];
  uint8_t iv[16];

  // Key and vector given directly (test vectors, or a writer that derives
  // them itself).
  void SetKey(const uint8_t newKey[16], const uint8_t newIv[16]);
  // Key and vector derived from password and salt (8 bytes, or null for
  // an entry without salt) exactly as the module derives them.
  void SetPassword(const char* password, const uint8_t* salt, bool keepInput);
  // Restarts the CBC chain at the vector (for a second, separate run under
  // the same key).
  void RestartChain();

  // Encrypts count bytes in place in CBC mode; count must be a multiple of
  // 16 (a trailing partial block is left untouched).
  void EncryptBlocks(uint8_t* data, size_t count);
  // One raw block (no chaining): for the FIPS-197 vectors.
  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
};

// Pads data with zero bytes to the next multiple of 16 (nothing when it is
// one already). Encrypted data is always stored in whole blocks; the
// decoder stops at the unpacked size, so the padding is never read.
void PadToAesBlock(std::vector<uint8_t>& data);

// Eight random bytes from the system's random source.
void RandomSalt(uint8_t salt[8]);

// Convenience: pads a copy of data and encrypts it under password and salt.
std::vector<uint8_t> EncryptCbc(const char* password, const uint8_t* salt, bool keepInput,
                                const std::vector<uint8_t>& data);

// A header encryptor for ArchiveWriter: each header is encrypted under the
// key of password and that header's own salt. keepInput as above (true when
// the archive's encryption version is 36 or later).
vakpack::HeaderEncryptor MakeHeaderEncryptor(const std::string& password, bool keepInput);
