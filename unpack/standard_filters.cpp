// Native routines of the seven standard filters.
//
// Each routine reads its parameters from the registers as signed 32-bit
// values (size = R4, base = R6, channels or width = R0, red = R1) and works
// in place over the filter memory. They run without the interpreter's
// instruction budget, so every loop here is bounded by the block size:
// sizes are checked against the limits before anything is touched, and the
// channel loops stop at the block size as well as at the channel count (a
// channel beyond the block has no bytes, so the result is the same, but a
// huge count from a hostile record must not cost billions of idle rounds).
#include "unpack/standard_filters.h"

#include "unpack/filter_layout.h"

// ---------------------------------------------------------------------------
// Recognition
// ---------------------------------------------------------------------------

namespace {

struct StandardSignature {
  uint32_t length;
  uint32_t crc;
  int32_t kind;
};

// In table order: the first match wins.
const StandardSignature kSignatures[] = {
    {53, 0xAD576887u, X86Call},      {57, 0x3CD7E57Eu, X86CallJump},
    {120, 0x3769893Fu, Ia64Branch},  {29, 0x0E06077Du, ByteDelta},
    {149, 0x1C2C5DC8u, PixelPredict}, {216, 0xBC85E701u, SamplePredict},
    {40, 0x46B9C560u, EscapedCase},
};

// Limit of the data filters whose output follows the block: block and
// output must both fit below the global area.
const int32_t kTwoBlockLimit = 0x1E000;

}  // namespace

int32_t RecogniseStandardFilter(uint32_t codeLength, uint32_t codeCrc) {
  for (const StandardSignature& s : kSignatures)
    if (s.length == codeLength && s.crc == codeCrc) return s.kind;
  return NoStandardFilter;
}

bool StandardFilterSignature(int32_t kind, uint32_t* codeLength, uint32_t* codeCrc) {
  for (const StandardSignature& s : kSignatures) {
    if (s.kind != kind) continue;
    *codeLength = s.length;
    *codeCrc = s.crc;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------

uint32_t GetBitField(const uint8_t* data, uint32_t bitPos, uint32_t bits) {
  uint32_t word = FilterLoad32(data + bitPos / 8) >> (bitPos % 8);
  return word & ((1u << bits) - 1);
}

void SetBitField(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t bits) {
  uint32_t shift = bitPos % 8;
  uint32_t mask = ~(((1u << bits) - 1) << shift);
  uint32_t v = value << shift;
  uint8_t* p = data + bitPos / 8;
  for (int k = 0; k < 4; k++) {
    p[k] = (uint8_t)((p[k] & (uint8_t)mask) | (uint8_t)v);
    mask = (mask >> 8) | 0xFF000000u;
    v >>= 8;
  }
}

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

namespace {

// Call (E8) and optionally jump (E9) instructions of 32-bit x86 code: their
// relative targets were made absolute before compression; this turns them
// back. The four address bytes after an opcode are never examined as
// opcodes themselves.
void RunX86(uint8_t* mem, const uint32_t* r, bool jumpsToo) {
  int32_t size = (int32_t)r[4];
  uint32_t base = r[6];
  if (size < 0 || size >= (int32_t)kFilterGlobalArea) return;
  for (int32_t pos = 0; pos < size - 4;) {
    uint8_t b = mem[pos++];
    if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
    uint32_t offset = (uint32_t)pos + base;
    uint32_t a = FilterLoad32(mem + pos);
    if ((int32_t)a < 0) {
      if ((int32_t)(a + offset) >= 0) FilterStore32(mem + pos, a + 0x1000000u);
    } else if (a < 0x1000000u) {
      FilterStore32(mem + pos, a - offset);
    }
    pos += 4;
  }
}

// Branch instructions in 16-byte bundles of IA-64 code: the template (low
// five bits of byte 0) says which of the three 41-bit slots may hold one;
// a slot whose opcode field is 5 has its 20-bit target made relative to the
// bundle number again.
void RunIa64(uint8_t* mem, const uint32_t* r) {
  // Bit i: slot i of a bundle with template 16 + index is examined.
  static const uint8_t kBranchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  int32_t size = (int32_t)r[4];
  uint32_t base = r[6] >> 4;
  if (size < 0 || size >= (int32_t)kFilterGlobalArea) return;
  for (int32_t pos = 0; pos < size - 21; pos += 16, base++) {
    uint8_t* bundle = mem + pos;
    int32_t t = (bundle[0] & 0x1F) - 16;
    if (t < 0) continue;
    uint32_t slots = kBranchSlots[t];
    for (uint32_t i = 0; i < 3; i++) {
      if (!(slots & (1u << i))) continue;
      uint32_t start = 41 * i + 5;
      if (GetBitField(bundle, start + 37, 4) != 5) continue;
      uint32_t x = GetBitField(bundle, start + 13, 20);
      SetBitField(bundle, (x - base) & 0xFFFFF, start + 13, 20);
    }
  }
}

// Byte delta over interleaved channels: the block holds, channel after
// channel, the negated differences of the bytes of each channel; the
// output (behind the block) interleaves them again.
void RunByteDelta(uint8_t* mem, const uint32_t* r) {
  int32_t size = (int32_t)r[4];
  int32_t channels = (int32_t)r[0];
  FilterStore32(mem + kFilterGlobalArea + kFilterOutputPosField, (uint32_t)size);
  if (size >= kTwoBlockLimit) return;
  int32_t src = 0;
  for (int32_t ch = 0; ch < channels && ch < size; ch++) {
    uint8_t prev = 0;
    for (int64_t d = (int64_t)size + ch; d < 2 * (int64_t)size; d += channels) {
      prev = (uint8_t)(prev - mem[src++]);
      mem[d] = prev;
    }
  }
}

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// Three-colour pixel rows: each colour is predicted from the pixel before
// it and the two above it (whichever of left, up and up-left is nearest
// to left + up - up-left), then green is added back to red and blue.
void RunPixelPredict(uint8_t* mem, const uint32_t* r) {
  int32_t size = (int32_t)r[4];
  int32_t width = (int32_t)(r[0] - 3);
  uint32_t red = r[1];
  FilterStore32(mem + kFilterGlobalArea + kFilterOutputPosField, (uint32_t)size);
  if (size >= kTwoBlockLimit || size <= 0) return;
  // A negative width would read rows below the destination and a red
  // offset beyond 2 (or negative) would leave the block: no well-formed
  // record has them. Such a block passes unchanged (output = the block).
  if (width < 0 || red > 2) {
    FilterStore32(mem + kFilterGlobalArea + kFilterOutputPosField, 0);
    return;
  }
  uint8_t* dst = mem + size;
  int32_t src = 0;
  for (int32_t ch = 0; ch < 3; ch++) {
    uint32_t prev = 0;
    for (int32_t i = ch; i < size; i += 3) {
      uint32_t predicted = prev;
      int32_t up = i - width;
      if (up >= 3) {
        int32_t u = dst[up];
        int32_t ul = dst[up - 3];
        int32_t left = (int32_t)prev;
        int32_t p = left + u - ul;
        int32_t pa = Abs32(p - left), pb = Abs32(p - u), pc = Abs32(p - ul);
        if (pa <= pb && pa <= pc)
          predicted = (uint32_t)left;
        else if (pb <= pc)
          predicted = (uint32_t)u;
        else
          predicted = (uint32_t)ul;
      }
      prev = (predicted - mem[src++]) & 0xFF;
      dst[i] = (uint8_t)prev;
    }
  }
  for (int32_t i = (int32_t)red; i < size - 2; i += 3) {
    uint8_t g = dst[i + 1];
    dst[i] = (uint8_t)(dst[i] + g);
    dst[i + 2] = (uint8_t)(dst[i + 2] + g);
  }
}

// Audio samples per channel: an adaptive linear predictor over the last
// slope and its two differences, whose three weights move every 32 samples
// towards the candidate with the smallest accumulated error.
void RunSamplePredict(uint8_t* mem, const uint32_t* r) {
  int32_t size = (int32_t)r[4];
  int32_t channels = (int32_t)r[0];
  FilterStore32(mem + kFilterGlobalArea + kFilterOutputPosField, (uint32_t)size);
  if (size >= kTwoBlockLimit) return;
  uint8_t* dst = mem + (size > 0 ? size : 0);
  int32_t src = 0;
  for (int32_t ch = 0; ch < channels && ch < size; ch++) {
    uint32_t last = 0;
    int32_t slope = 0, e1 = 0, e2 = 0, e3 = 0, w1 = 0, w2 = 0, w3 = 0;
    uint32_t err[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t n = 0;
    for (int64_t i = ch; i < size; i += channels, n++) {
      e3 = e2;
      e2 = slope - e1;
      e1 = slope;
      uint32_t sum = 8 * last + (uint32_t)(w1 * e1) + (uint32_t)(w2 * e2) + (uint32_t)(w3 * e3);
      uint32_t predicted = (sum >> 3) & 0xFF;
      uint32_t cur = mem[src++];
      uint8_t out = (uint8_t)(predicted - cur);
      dst[i] = out;
      slope = (int32_t)(int8_t)(uint8_t)(out - last);
      last = out;
      int32_t v = (int32_t)(int8_t)cur * 8;
      err[0] += (uint32_t)Abs32(v);
      err[1] += (uint32_t)Abs32(v - e1);
      err[2] += (uint32_t)Abs32(v + e1);
      err[3] += (uint32_t)Abs32(v - e2);
      err[4] += (uint32_t)Abs32(v + e2);
      err[5] += (uint32_t)Abs32(v - e3);
      err[6] += (uint32_t)Abs32(v + e3);
      if ((n & 0x1F) != 0) continue;
      uint32_t j = 0;
      for (uint32_t k = 1; k < 7; k++)
        if (err[k] < err[j]) j = k;
      for (uint32_t k = 0; k < 7; k++) err[k] = 0;
      switch (j) {
        case 1: if (w1 >= -16) w1--; break;
        case 2: if (w1 < 16) w1++; break;
        case 3: if (w2 >= -16) w2--; break;
        case 4: if (w2 < 16) w2++; break;
        case 5: if (w3 >= -16) w3--; break;
        case 6: if (w3 < 16) w3++; break;
        default: break;
      }
    }
  }
}

// Text whose capitals were written as an escape byte 2 and the lower-case
// letter: the escape is removed and the letter raised again; 2 2 stands
// for a literal 2.
void RunEscapedCase(uint8_t* mem, const uint32_t* r) {
  int32_t size = (int32_t)r[4];
  if (size >= kTwoBlockLimit) return;
  int32_t src = 0, dst = size;
  while (src < size) {
    uint8_t b = mem[src++];
    if (b == 2) {
      b = mem[src++];
      if (b != 2) b = (uint8_t)(b - 32);
    }
    mem[dst++] = b;
  }
  FilterStore32(mem + kFilterGlobalArea + kFilterBlockLengthField, (uint32_t)(dst - size));
  FilterStore32(mem + kFilterGlobalArea + kFilterOutputPosField, (uint32_t)size);
}

}  // namespace

void RunStandardFilter(int32_t kind, uint8_t* memory, const uint32_t* regs) {
  switch (kind) {
    case X86Call: RunX86(memory, regs, false); break;
    case X86CallJump: RunX86(memory, regs, true); break;
    case Ia64Branch: RunIa64(memory, regs); break;
    case ByteDelta: RunByteDelta(memory, regs); break;
    case PixelPredict: RunPixelPredict(memory, regs); break;
    case SamplePredict: RunSamplePredict(memory, regs); break;
    case EscapedCase: RunEscapedCase(memory, regs); break;
    default: break;
  }
}
