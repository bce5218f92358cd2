// Password key derivation and the four-entry key cache.
//
// The raw input (password bytes and salt) is one buffer that stays the same
// object for all 262,144 passes: with keepInput clear the hasher rewrites
// whole blocks of it in place, and later passes must hash those rewritten
// bytes for the older derivation to give the keys its archives were made
// with. The intermediate digests that fill the vector are taken from a copy
// of the running hasher, so the main chain is not disturbed.
//
// The key is the first four state words each written least significant
// byte first, which is the reverse of the standard digest byte order.
#include "crypt/key_derivation.h"

#include "crypt/sha1.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"
#include "support/text_types.h"

KeyCache g_keyCache;

enum {
  kPasswordUnits = 128,  // UTF-16 password: 127 units and a terminator
  kRawInputSize = 2 * (kPasswordUnits - 1) + kKeySaltSize,
  kVectorInterval = kKeyDerivationPasses / 16,
};

// ---------------------------------------------------------------------------
// Cache
// ---------------------------------------------------------------------------

static bool CacheEntryMatches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt,
                              bool keepInput) {
  if (StrCmp(entry.password, password) != 0) return false;
  if (entry.saltPresent != (salt ? 1 : 0)) return false;
  if (salt && MemCompare(entry.salt, salt, kKeySaltSize) != 0) return false;
  return entry.keepInput == (keepInput ? 1 : 0);
}

static const KeyCacheEntry* FindCached(const char* password, const uint8_t* salt, bool keepInput) {
  for (int n = 0; n < kKeyCacheEntries; n++) {
    const KeyCacheEntry& entry = g_keyCache.entries[n];
    if (CacheEntryMatches(entry, password, salt, keepInput)) return &entry;
  }
  return nullptr;
}

static void StoreCached(const char* password, const uint8_t* salt, bool keepInput,
                        const uint8_t key[16], const uint8_t iv[16]) {
  // The entry holds the password with its terminator. A longer password
  // (callers pass at most 127 bytes) is not cached rather than stored cut,
  // where it could later match a different password.
  if (StrLen(password) >= kPasswordBytes) return;
  KeyCacheEntry& entry = g_keyCache.entries[g_keyCache.nextCacheSlot];
  MemFill(&entry, 0, sizeof entry);
  StrCopy(entry.password, password);
  entry.saltPresent = salt ? 1 : 0;
  if (salt) MemCopy(entry.salt, salt, kKeySaltSize);
  entry.keepInput = keepInput ? 1 : 0;
  MemCopy(entry.key, key, 16);
  MemCopy(entry.iv, iv, 16);
  g_keyCache.nextCacheSlot = (g_keyCache.nextCacheSlot + 1) % kKeyCacheEntries;
}

void ClearKeyCache() { MemFill(&g_keyCache, 0, sizeof g_keyCache); }

// ---------------------------------------------------------------------------
// Derivation
// ---------------------------------------------------------------------------

// False only when the memory for a very long password could not be had.
static bool RunDerivation(const char* password, const uint8_t* salt, bool keepInput,
                          uint8_t key[16], uint8_t iv[16]) {
  // Only the first 127 units of the password take part. The conversion
  // gets room for the whole password (no byte gives more than one unit), so
  // a longer one is cut after converting, never left half converted.
  wchar16 local[2 * kPasswordUnits];
  wchar16* wide = local;
  int capacity = (int)CountOf(local);
  int needed = StrLen(password) + 1;
  if (needed > capacity) {
    wide = (wchar16*)MemAlloc((size_t)needed * sizeof(wchar16));
    if (!wide) return false;
    capacity = needed;
  }
  MemFill(wide, 0, (size_t)capacity * sizeof(wchar16));
  AnsiToWide(password, wide, capacity);
  wide[kPasswordUnits - 1] = 0;
  int units = WStrLen(wide);

  uint8_t raw[kRawInputSize];
  WideToBytesLE(wide, raw, units);
  uint32_t length = 2 * (uint32_t)units;
  if (salt) {
    MemCopy(raw + length, salt, kKeySaltSize);
    length += kKeySaltSize;
  }

  Sha1Hasher hasher;
  HashStart(hasher);
  for (uint32_t i = 0; i < kKeyDerivationPasses; i++) {
    HashData(hasher, raw, length, keepInput);
    uint8_t counter[3] = {(uint8_t)i, (uint8_t)(i >> 8), (uint8_t)(i >> 16)};
    HashData(hasher, counter, 3, keepInput);
    if (i % kVectorInterval == 0) {
      Sha1Hasher intermediate = hasher;
      uint32_t words[5];
      HashFinish(intermediate, words, keepInput);
      iv[i / kVectorInterval] = (uint8_t)words[4];
    }
  }
  uint32_t digest[5];
  HashFinish(hasher, digest, keepInput);
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++) key[4 * a + b] = (uint8_t)(digest[a] >> (8 * b));

  MemFill(wide, 0, (size_t)capacity * sizeof(wchar16));
  if (wide != local) MemFree(wide);
  MemFill(raw, 0, sizeof raw);
  MemFill(digest, 0, sizeof digest);
  return true;
}

bool DeriveKey(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
               uint8_t iv[16]) {
  if (const KeyCacheEntry* cached = FindCached(password, salt, keepInput)) {
    MemCopy(key, cached->key, 16);
    MemCopy(iv, cached->iv, 16);
    return true;
  }
  if (RunDerivation(password, salt, keepInput, key, iv)) {
    StoreCached(password, salt, keepInput, key, iv);
    return true;
  }
  MemFill(key, 0, 16);
  MemFill(iv, 0, 16);
  return false;
}

bool PrepareKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
                bool oldMethod) {
  if (!password || password[0] == 0 || oldMethod) return true;
  bool derived = DeriveKey(password, salt, keepInput, decryptor.derivedKey, decryptor.derivedIv);
  AesSetupDecrypt(decryptor, decryptor.derivedKey, decryptor.derivedIv);
  return derived;
}
