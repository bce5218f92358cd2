// ExtractionContext: see extraction_context.h.
#include "extract/extraction_context.h"

#include <new>

#include "support/memory.h"
#include "unpack/lz_decoder.h"

ExtractionContext::ExtractionContext() : extractedCount(0), decoder(nullptr) {
  password[0] = 0;
  void* block = MemAlloc(sizeof(LzDecoder));
  if (!block) OutOfMemory();
  // Built by placement new in MemAlloc memory, so the destructor below must release it by hand
  // rather than with delete.
  decoder = new (block) LzDecoder(stream.Io());
  if (decoder->Setup(nullptr) != DecodeOk) OutOfMemory();
}

ExtractionContext::~ExtractionContext() {
  if (decoder) {
    // The destructor is called explicitly first, matching the placement new; only then does
    // MemFree return the raw block.
    decoder->~LzDecoder();
    MemFree(decoder);
  }
  MemFill(password, 0, sizeof(password));
}
