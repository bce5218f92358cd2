// The header cipher: see header_cipher.h.
//
// Every encrypted header carries its own salt, so the reader sets the
// cipher up once per header and decrypts that header's 16-byte units right
// away. One decryptor for the whole process is therefore enough (there is
// one thread, and a header is read to its end before the next set-up). It
// lives in static storage and is constructed on first use: the module
// starts without the C runtime, so no constructor of a global object runs.
#include "archive/header_cipher.h"

#include <new>

#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "support/memory.h"

static AesDecryptor* SharedDecryptor() {
  alignas(AesDecryptor) static uint8_t storage[sizeof(AesDecryptor)];
  static AesDecryptor* decryptor = nullptr;
  if (!decryptor) decryptor = new (storage) AesDecryptor();
  return decryptor;
}

static void DecryptUnits(void* state, uint8_t* data, int32_t count) {
  DecryptBlocks(*(AesDecryptor*)state, data, count);
}

// Header encryption always uses the current cipher (never the older
// methods), so oldMethod is false; an empty password sets nothing up.
bool SetupAesHeaderCipher(HeaderCipher* cipher, const char* password, const uint8_t* salt,
                          bool keepInput) {
  if (!password || !password[0]) return false;
  AesDecryptor* decryptor = SharedDecryptor();
  if (!PrepareKey(*decryptor, password, salt, keepInput, false)) OutOfMemory();
  cipher->state = decryptor;
  cipher->decrypt = DecryptUnits;
  return true;
}

bool (*g_setupHeaderCipher)(HeaderCipher* cipher, const char* password, const uint8_t* salt,
                            bool keepInput) = SetupAesHeaderCipher;
