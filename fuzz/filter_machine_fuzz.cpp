// libFuzzer target for the filter machine: the input is a script of
// filter records (first byte, body, window positions), runs of pending
// filters over blocks taken from the input, resets, and direct runs of the
// native standard filters with input registers. Every output area must
// lie inside the filter memory. The run budget is lowered so that endless
// programs cost milliseconds, not seconds; the budget logic is the same.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "crypt/crc32.h"
#include "unpack/filter_layout.h"
#include "unpack/filter_machine.h"
#include "unpack/standard_filters.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  uint32_t Byte() { return pos < size ? data[pos++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= Byte() << (8 * i);
    return v;
  }
  const uint8_t* Take(size_t n, size_t* got) {
    *got = pos + n <= size ? n : size - pos;
    const uint8_t* p = data + pos;
    pos += *got;
    return p;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    BuildCrcTable();
    ready = true;
  }
  FilterMachine m;
  m.budget = 50000;
  Input in{data, size};
  int steps = 0;
  while (in.pos < in.size && steps++ < 64) {
    switch (in.Byte() % 4) {
      case 0: {  // a record
        uint32_t first = in.Byte();
        size_t n = (in.Byte() | in.Byte() << 8) % 0x3000;
        size_t got = 0;
        const uint8_t* body = in.Take(n, &got);
        uint32_t outPos = in.Word() & 0x3FFFFF, flushPos = in.Word() & 0x3FFFFF;
        m.AddFilter(first, body, (int32_t)got, outPos, flushPos);
        break;
      }
      case 1: {  // run a pending filter over a block
        if (m.pending.used == 0) break;
        int slot = (int)(in.Byte() % (uint32_t)m.pending.used);
        if (!m.pending[slot]) break;
        size_t got = 0;
        const uint8_t* block = in.Take(in.Byte() * 16, &got);
        m.LoadMemory(0, block, (uint32_t)got);
        uint32_t n = 0;
        const uint8_t* out = m.RunFilter(m.pending[slot], (int64_t)in.Word(), &n);
        if (out < m.memory || out + n > m.memory + kFilterMemorySize) abort();
        m.RemovePending(slot);
        break;
      }
      case 2:
        m.ResetFilters();
        break;
      default: {  // a standard filter with any registers
        if (!m.memory) break;
        uint32_t regs[8];
        for (uint32_t& r : regs) r = in.Word();
        RunStandardFilter((int32_t)(in.Byte() % 8), m.memory, regs);
        break;
      }
    }
  }
  return 0;
}
