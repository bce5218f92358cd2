// Key derivation: the AES-128 key and vector of an encrypted entry or of
// encrypted headers, from the password and an optional 8-byte salt.
//
// The password is converted to UTF-16 (at most 127 units), written as
// little-endian byte pairs and followed by the salt; 262,144 passes of
// SHA-1 run over that input plus a 3-byte pass counter, sixteen
// intermediate digests give the vector bytes and the final digest gives
// the key. keepInput selects the SHA-1 variant: set for entries of unpack
// version 36 and later, clear for the older derivation whose hasher
// rewrites its input in place (see crypt/sha1.h).
//
// A derivation is deliberately slow, so the last four results are kept in
// a process-wide cache; a run whose entries share password, salt and
// variant derives once.
#pragma once
#include <stdint.h>

#include "crypt/aes_decryptor.h"

enum {
  kKeyCacheEntries = 4,
  kPasswordBytes = 128,  // narrow password buffer, terminator included
  kKeySaltSize = 8,
  kKeyDerivationPasses = 0x40000,
};

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kPasswordBytes];  // zero-terminated
  uint8_t saltPresent;
  uint8_t salt[kKeySaltSize];
  uint8_t keepInput;
};

struct KeyCache {
  KeyCacheEntry entries[kKeyCacheEntries];
  int32_t nextCacheSlot;  // written by the next derivation; the oldest entry
};
extern KeyCache g_keyCache;

// Key and vector for password and salt (8 bytes, or null for none), from
// the cache when an entry matches, else derived and cached. False (and a
// zero key and vector) only when the memory for a very long password could
// not be had.
bool DeriveKey(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
               uint8_t iv[16]);

// Sets the decryptor up with the key and vector of password and salt. With
// an empty password or oldMethod (unpack version below 29: the older
// ciphers are not supported) nothing is done and the decryptor keeps what
// it held. False only when the memory for the derivation could not be had
// (the decryptor then holds a zero key).
bool PrepareKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
                bool oldMethod);

// Zeroes the whole cache (its passwords included) and restarts at slot 0.
void ClearKeyCache();
