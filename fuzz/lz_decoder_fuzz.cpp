// libFuzzer target for the method 2.9 decoder: the input is one packed
// entry, decoded from memory into a bounded memory buffer. The first byte
// picks the variant: unpack version (29 or 36), a second solid entry over
// the same decoder, and one of four expected sizes, so that the
// expectedSize cut and solid continuation are reached.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "crypt/crc32.h"
#include "unpack/filter_machine.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static MemoryIo* stream;
  static LzDecoder* decoder;
  if (!ready) {
    BuildCrcTable();
    stream = new MemoryIo;
    decoder = new LzDecoder(stream->Io());
    decoder->Setup(nullptr);
    // Filter records in the input reach the filter machine; a lower run
    // budget keeps endless filter programs from dominating the time.
    decoder->filters->budget = 50000;
    ready = true;
  }
  if (size < 1) return 0;
  uint8_t mode = data[0];
  data++;
  size--;
  // Sizes stay small so that junk, which decodes to junk until the size is
  // reached, keeps the fuzzer fast; window wrapping is a unit test's job.
  static const int64_t kSizes[4] = {0, 100, 5000, 70000};
  static std::vector<uint8_t> output(70000);
  static std::vector<uint8_t> input;
  size_t half = (mode & 4) ? size / 2 : size;
  for (int entry = 0; entry < ((mode & 4) ? 2 : 1); entry++) {
    stream->Clear();
    const uint8_t* part = entry == 0 ? data : data + half;
    size_t partSize = entry == 0 ? half : size - half;
    // Mode bit 0x20 clear: the first block is an LZ block (PPM blocks are
    // reached from it or with the bit set), which keeps most runs on the
    // LZ paths and away from PPM model set-up.
    input.assign(part, part + partSize);
    if (!(mode & 0x20) && !input.empty()) input[0] &= 0x7F;
    stream->AttachMemorySource(input.data(), (int64_t)input.size());
    stream->DirectToMemory(output.data(), (uint32_t)output.size());
    decoder->expectedSize = kSizes[(mode >> 3) & 3];
    decoder->DecodeEntry((mode & 1) ? 36 : 29, entry > 0);
  }
  return 0;
}
