// HeaderBuffer: the bytes of the one block header being read, and the
// field readers over them.
//
// A header arrives in at most two reads (the 7-byte prefix, then the rest),
// or, when headers are encrypted, in 16-byte units decrypted in place. The
// parse position `cursor` may run past the bytes actually read when a
// header is cut short or claims a size too small for its fields: such
// fields read as zero, never as memory outside the buffer, and the header
// check then decides whether the header is reported.
#pragma once
#include <stdint.h>
#include "archive/header_cipher.h"
#include "support/dyn_array.h"

class DiskFile;

struct HeaderBuffer {
  DynArray<uint8_t> data;  // `used` is the room allocated so far
  int32_t filled = 0;      // header bytes read (and decrypted)
  int32_t cursor = 0;      // parse position
  int32_t decrypted = 0;   // bytes decrypted so far (>= filled when encrypted)
  DiskFile* source = nullptr;
  bool encrypted = false;
  HeaderCipher* cipher = nullptr;  // null while encrypted: bytes stay as read

  // Reads `count` more header bytes; returns how many were added.
  int32_t Read(int32_t count);

  uint8_t Get1();
  uint16_t Get2();
  uint32_t Get4();
  // Copies `count` bytes at the cursor (zeros past `filled`) and advances.
  void GetBytes(void* dst, int32_t count);
  void Skip(int32_t count) { cursor += count; }
  const uint8_t* Bytes() const { return data.data; }

 private:
  void Reserve(int32_t size);
};
