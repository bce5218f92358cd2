// Forward transforms, filter records and block plans of the compressor.
//
// Every filtered block is checked before it is handed out: the native
// routine of its kind runs over a copy of the transformed block and must
// give back the original bytes. A block that does not (an x86 block at an
// output position where the address arithmetic cannot be inverted) is
// left unfiltered, so a filter never costs correctness.
#include "tools/pack/filter_encoder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "tools/pack/filter_assembler.h"
#include "unpack/filter_layout.h"
#include "unpack/standard_filters.h"

namespace {

uint32_t Load32(const uint8_t* p) { return FilterLoad32(p); }
void Store32(uint8_t* p, uint32_t v) { FilterStore32(p, v); }

// Runs the native routine of `kind` over a copy of `encoded` and compares
// its output with `original`.
bool UndoesExactly(int32_t kind, const uint8_t* encoded, const uint8_t* original, uint32_t size,
                   uint32_t base, uint32_t channels) {
  std::vector<uint8_t> memory(kFilterMemorySize + kFilterSpillBytes, 0);
  memcpy(memory.data(), encoded, size);
  uint8_t* global = memory.data() + kFilterGlobalArea;
  FilterStore32(global + kFilterBlockLengthField, size);
  FilterStore32(global + kFilterOutputPosField, 0);
  uint32_t regs[8] = {channels, 0, 0, kFilterGlobalArea, size, 0, base, kFilterStackTop};
  RunStandardFilter(kind, memory.data(), regs);
  uint32_t pos = FilterLoad32(global + kFilterOutputPosField) & kFilterMemoryMask;
  uint32_t len = FilterLoad32(global + kFilterBlockLengthField) & kFilterMemoryMask;
  return len == size && pos + len < kFilterMemorySize && memcmp(memory.data() + pos, original, size) == 0;
}

// Order-0 entropy of a block in bits, a cheap stand-in for how well the
// LZ stage will do on it.
double Entropy(const uint8_t* data, size_t size) {
  uint32_t counts[256] = {0};
  for (size_t i = 0; i < size; i++) counts[data[i]]++;
  double bits = 0;
  for (uint32_t c : counts)
    if (c) bits -= c * log2((double)c / (double)size);
  return bits;
}

}  // namespace

std::vector<uint8_t> EncodeFilterRecordBody(const FilterRecordFields& f, uint8_t* firstOut) {
  FilterBitWriter w;
  uint32_t first = 0;
  if (f.withNumber) {
    first |= 0x80;
    w.PutNumber(f.numberField);
  }
  if (f.plus258) first |= 0x40;
  w.PutNumber(f.start);
  if (f.withBlockSize) {
    first |= 0x20;
    w.PutNumber(f.blockSize);
  }
  if (f.registerMask & 0x7F) {
    first |= 0x10;
    w.Put(f.registerMask & 0x7F, 7);
    for (int i = 0; i < 7; i++)
      if (f.registerMask & (1u << i)) w.PutNumber(f.registers[i]);
  }
  if (!f.code.empty()) {
    w.PutNumber((uint32_t)f.code.size());
    for (uint8_t b : f.code) w.Put(b, 8);
  }
  if (f.withData) {
    first |= 0x08;
    w.PutNumber((uint32_t)f.data.size());
    for (uint8_t b : f.data) w.Put(b, 8);
  }
  *firstOut = (uint8_t)first;
  return w.bytes;
}

std::vector<uint8_t> EncodeFilterRecord(const FilterRecordFields& f) {
  uint8_t first = 0;
  std::vector<uint8_t> body = EncodeFilterRecordBody(f, &first);
  if (body.empty()) body.push_back(0);

  std::vector<uint8_t> out;
  size_t n = body.size();
  if (n <= 6) {
    out.push_back((uint8_t)(first | (n - 1)));
  } else if (n <= 262) {
    out.push_back((uint8_t)(first | 6));
    out.push_back((uint8_t)(n - 7));
  } else {
    out.push_back((uint8_t)(first | 7));
    out.push_back((uint8_t)(n >> 8));
    out.push_back((uint8_t)n);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The filter replaces a stored target a by: a - offset for 0 <= a <
// 0x1000000; a + 0x1000000 for negative a with a + offset >= 0; a itself
// otherwise. Those ranges map onto the relative targets one to one, and
// this is the inverse.
void X86EncodeBlock(uint8_t* data, uint32_t size, uint32_t base, bool jumpsToo) {
  if (size <= 4) return;
  for (uint32_t pos = 0; pos < size - 4;) {
    uint8_t b = data[pos++];
    if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
    int64_t offset = (int64_t)(uint32_t)(pos + base);
    int64_t rel = (int32_t)Load32(data + pos);
    int64_t a = rel;
    if (rel >= -offset && rel < 0x1000000 - offset)
      a = rel + offset;
    else if (rel >= 0x1000000 - offset && rel < 0x1000000)
      a = rel - 0x1000000;
    Store32(data + pos, (uint32_t)a);
    pos += 4;
  }
}

std::vector<uint8_t> DeltaEncodeBlock(const uint8_t* data, uint32_t size, uint32_t channels) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (uint32_t ch = 0; ch < channels && ch < size; ch++) {
    uint8_t prev = 0;
    for (uint32_t i = ch; i < size; i += channels) {
      out.push_back((uint8_t)(prev - data[i]));
      prev = data[i];
    }
  }
  return out;
}

bool LooksLikeX86(const uint8_t* data, size_t size) {
  if (size < 4096) return false;
  size_t near = 0;
  for (size_t i = 0; i + 5 <= size; i++) {
    if (data[i] != 0xE8 && data[i] != 0xE9) continue;
    uint8_t top = data[i + 4];
    if (top == 0x00 || top == 0xFF) near++;
  }
  // Random data has about one such opcode in 32 KiB; code has dozens.
  return near >= 16 && near * 256 >= size;
}

std::vector<uint8_t> ApplyFilterPlan(const uint8_t* data, uint32_t size, uint64_t entryOffset,
                                     const FilterPlan& plan, std::vector<FilteredBlock>* blocks,
                                     FilterChain* chain) {
  std::vector<uint8_t> out(data, data + size);
  blocks->clear();
  bool x86 = plan.kind == X86Call || plan.kind == X86CallJump;
  bool delta = plan.kind == ByteDelta && plan.channels >= 1 && plan.channels <= 255;
  if (!x86 && !delta) return out;

  std::vector<uint8_t> code = StandardFilterCode(plan.kind);
  FilterChain own;
  if (!chain) chain = &own;
  if (chain->kind != plan.kind) chain->defined = false;
  chain->kind = plan.kind;
  bool& defined = chain->defined;
  uint32_t& lastSize = chain->lastSize;
  for (uint32_t start = 0; start < size;) {
    uint32_t n = size - start < kMaxFilterBlock ? size - start : kMaxFilterBlock;
    uint32_t base = (uint32_t)(entryOffset + start);
    std::vector<uint8_t> encoded;
    if (x86) {
      encoded.assign(data + start, data + start + n);
      X86EncodeBlock(encoded.data(), n, base, plan.kind == X86CallJump);
    } else {
      encoded = DeltaEncodeBlock(data + start, n, plan.channels);
    }
    bool pays = plan.everyBlock ||
                (x86 ? LooksLikeX86(data + start, n)
                     : Entropy(encoded.data(), n) < 0.85 * Entropy(data + start, n));
    if (n > 4 && pays && UndoesExactly(plan.kind, encoded.data(), data + start, n, base, plan.channels)) {
      memcpy(out.data() + start, encoded.data(), n);
      FilterRecordFields f;
      // The first record of the entry starts the filter table afresh
      // (number field 0 defines filter 0 with its code); later records
      // reuse it.
      f.withNumber = !defined;
      f.numberField = 0;
      if (!defined) f.code = code;
      f.withBlockSize = !defined || n != lastSize;
      f.blockSize = n;
      if (delta) {
        f.registerMask = 1;
        f.registers[0] = plan.channels;
      }
      blocks->push_back(FilteredBlock{start, n, EncodeFilterRecord(f)});
      defined = true;
      lastSize = n;
    }
    start += n;
  }
  return out;
}

bool ParseFilterOption(const std::string& text, FilterPlan* plan, bool* automatic) {
  *plan = FilterPlan();
  *automatic = false;
  if (text.empty() || text == "auto") {
    *automatic = true;
    return true;
  }
  if (text == "none") return true;
  if (text == "x86") {
    plan->kind = X86CallJump;
    return true;
  }
  if (text.compare(0, 6, "delta:") == 0 && text.size() > 6 && text.size() <= 9) {
    uint32_t n = 0;
    for (size_t i = 6; i < text.size(); i++) {
      if (text[i] < '0' || text[i] > '9') return false;
      n = n * 10 + (uint32_t)(text[i] - '0');
    }
    if (n < 1 || n > 255) return false;
    plan->kind = ByteDelta;
    plan->channels = n;
    return true;
  }
  return false;
}

FilterPlan AutoFilterPlan(const uint8_t* data, size_t size) {
  // Executables mix code with data and debug sections: any block of code
  // selects the filter, and the plan then filters the code blocks only.
  FilterPlan plan;
  for (size_t at = 0; at < size; at += kMaxFilterBlock) {
    if (LooksLikeX86(data + at, std::min<size_t>(kMaxFilterBlock, size - at))) {
      plan.kind = X86CallJump;
      break;
    }
  }
  return plan;
}
