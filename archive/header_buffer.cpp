// HeaderBuffer. See header_buffer.h.
#include "archive/header_buffer.h"

#include "io/disk_file.h"
#include "support/memory.h"

// Read appends header bytes after reserving room for them. Plain headers are read as asked.
// Encrypted ones are read in whole cipher units and decrypted in place, and decrypted bytes beyond
// `filled` are kept for the next Read. The Get readers then parse little-endian fields at
// `cursor`, giving zero for any byte at or past `filled` while still advancing.
void HeaderBuffer::Reserve(int32_t size) {
  if (size > data.used) data.Grow(size - data.used);
}

int32_t HeaderBuffer::Read(int32_t count) {
  if (count <= 0) return 0;
  if (!encrypted) {
    Reserve(filled + count);
    int32_t got = source->Read(data.data + filled, count);
    if (got <= 0) return 0;
    filled += got;
    return got;
  }
  // Encrypted: first the bytes already decrypted beyond `filled`, then the
  // missing part, read in whole cipher units.
  int32_t available = decrypted - filled;
  if (count > available) {
    int32_t missing = count - available;
    // Rounds up to whole units: with 3 bytes on hand and count 7, missing is 4 and 16 bytes are
    // read.
    int32_t toRead = (missing + kCipherUnit - 1) / kCipherUnit * kCipherUnit;
    Reserve(decrypted + toRead);
    int32_t got = source->Read(data.data + decrypted, toRead);
    if (got > 0) {
      // A short read's bytes beyond the last whole unit are neither decrypted nor counted.
      got -= got % kCipherUnit;
      if (got > 0 && cipher) cipher->decrypt(cipher->state, data.data + decrypted, got);
      decrypted += got;
    }
  }
  int32_t added = decrypted - filled < count ? decrypted - filled : count;
  filled += added;
  return added;
}

uint8_t HeaderBuffer::Get1() {
  uint8_t b = cursor >= 0 && cursor < filled ? data.data[cursor] : 0;
  cursor++;
  return b;
}

uint16_t HeaderBuffer::Get2() {
  uint16_t lo = Get1();
  return (uint16_t)(lo | (Get1() << 8));
}

uint32_t HeaderBuffer::Get4() {
  uint32_t lo = Get2();
  return lo | ((uint32_t)Get2() << 16);
}

void HeaderBuffer::GetBytes(void* dst, int32_t count) {
  uint8_t* out = (uint8_t*)dst;
  int32_t have = filled - cursor;
  if (have < 0) have = 0;
  if (have > count) have = count;
  if (have > 0) MemCopy(out, data.data + cursor, (size_t)have);
  if (count > have) MemFill(out + have, 0, (size_t)(count - have));
  cursor += count;
}
