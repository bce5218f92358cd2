// Fuzz target for PPM blocks: the input, behind a new-model block header
// (order from the first input byte, 1 MiB of model memory so that restarts
// come quickly), is decoded as one method 2.9 entry through the LZ decoder,
// so escapes into LZ blocks, matches and filter records are reached too.
// Decoding must end quietly whatever the bytes are; the sanitizers watch
// every read of the model memory and the input buffer.
//
// Build and run with the fuzz project (fuzz/CMakeLists.txt):
//   build/fuzz/ppm_fuzz -max_total_time=60
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "crypt/crc32.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool tables = (BuildCrcTable(), true);
  (void)tables;
  std::vector<uint8_t> packed;
  packed.push_back((uint8_t)(0xA0 | (data[0] & 0x5F)));  // new model, maybe an escape byte
  packed.push_back(0);                                     // 1 MiB
  packed.insert(packed.end(), data + 1, data + size);
  static MemoryIo stream;
  static LzDecoder* decoder = nullptr;
  if (!decoder) {
    decoder = new LzDecoder(stream.Io());
    decoder->Setup(nullptr);
  }
  stream.Clear();
  stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
  stream.discardOutput = true;
  decoder->expectedSize = 1 << 20;
  decoder->DecodeEntry(29, false);
  return 0;
}
