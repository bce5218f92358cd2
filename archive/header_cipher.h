// HeaderCipher: the door through which encrypted block headers are
// decrypted.
//
// The archive reader frames encrypted headers itself (salt in front,
// 16-byte units, the padding after HdrSize); behind the door is AES-128
// with the key of the password and the header's salt. Tests may put
// another cipher behind it through g_setupHeaderCipher, to check the
// framing on its own; with none there, encrypted headers fail their check
// like headers under a wrong password.
#pragma once
#include <stdint.h>

enum { kCipherUnit = 16 };

struct HeaderCipher {
  void* state;
  // Decrypts `count` bytes (a multiple of kCipherUnit) in place, continuing
  // the chain of the current header.
  void (*decrypt)(void* state, uint8_t* data, int32_t count);
};

// Sets `cipher` up for the key of `password` and the 8-byte `salt`;
// keepInput as the key derivation defines it. False when it cannot (an
// empty password).
bool SetupAesHeaderCipher(HeaderCipher* cipher, const char* password, const uint8_t* salt,
                          bool keepInput);
// The set-up the reader uses: SetupAesHeaderCipher.
extern bool (*g_setupHeaderCipher)(HeaderCipher* cipher, const char* password,
                                   const uint8_t* salt, bool keepInput);
