// PackedStream::PrepareDecryption, kept apart from the archive side of the
// stream: the key derivation and the block headers each define the salt
// size, so the two headers are not included together.
#include "archive/packed_stream.h"
#include "crypt/key_derivation.h"
#include "support/memory.h"

void PackedStream::PrepareDecryption(int32_t method, const char* password, const uint8_t* salt,
                                     bool encrypt, bool keepInput) {
  cipherVersion = password && password[0] ? method : 0;
  if (cipherVersion != 0 && !PrepareKey(decryptor, password, salt, keepInput, method < 29)) OutOfMemory();
}
