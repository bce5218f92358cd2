// One entry's data: see entry_data.h.
#include "archive/entry_data.h"

#include "archive/block_headers.h"
#include "archive/packed_stream.h"
#include "support/memory.h"
#include "unpack/lz_decoder.h"

// Routes one entry's data by method: stored data is copied through the stream in fixed pieces, and
// compressed data goes to the decoder with the expected size. IsSupportedMethod decides which
// method and version pairs may reach either path.
static const int32_t kStoredPiece = 0x10000;

bool IsSupportedMethod(int32_t method, int32_t unpackVersion) {
  if (method == MethodStored) return true;
  return method > MethodStored && method <= MethodBest && (unpackVersion == 29 || unpackVersion == 36);
}

void CopyStored(PackedStream* stream, int64_t size) {
  uint8_t* buffer = (uint8_t*)MemAlloc(kStoredPiece);
  if (!buffer) OutOfMemory();
  for (;;) {
    int32_t n = stream->ReadPacked(buffer, kStoredPiece);
    if (n <= 0) break;
    // Clamps the last piece so that at most `size` bytes are written while the loop still drains
    // the packed data. With size 100 and 65536 bytes read, 100 are written and size drops to 0, so
    // later pieces write nothing.
    if (size >= 0 && n > size) n = (int32_t)size;
    stream->WriteUnpacked(buffer, n);
    if (size >= 0) size -= n;
  }
  MemFree(buffer);
}

void DecodeEntryData(PackedStream* stream, LzDecoder* decoder, int32_t method,
                     int32_t unpackVersion, int64_t size, bool solid) {
  if (method == MethodStored) {
    CopyStored(stream, size);
    return;
  }
  decoder->expectedSize = size;
  // Only a memory failure is acted on here; damaged data shows only in the stream's outputCrc.
  if (decoder->DecodeEntry(unpackVersion, solid) == DecodeNoMemory) OutOfMemory();
}
