// HeaderCipher: the door through which encrypted block headers are
// decrypted.
//
// The archive reader frames encrypted headers itself (salt in front,
// 16-byte units, the padding after HdrSize); the block cipher behind it
// belongs to the encryption layer, which installs g_setupHeaderCipher.
// While none is installed, encrypted headers cannot be read: they fail
// their check like headers under a wrong password.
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
// keepInput as the encryption layer defines it. False when it cannot.
extern bool (*g_setupHeaderCipher)(HeaderCipher* cipher, const char* password,
                                   const uint8_t* salt, bool keepInput);
