// Filter program assembler: text to byte code, and code that carries the
// signature (length and CRC32) of a standard filter.
//
// Assembly is two passes over the parsed lines: labels get instruction
// indices, then every instruction is encoded. Jump targets are instruction
// indices, not bit offsets, so encoding sizes never depend on them; a
// target within -128..127 instructions is written as a short relative
// operand, anything further as an absolute one.
//
// A signature is made by appending free static-data bytes and solving for
// their bits: the CRC32 of equal-length messages is affine in the message
// bits, and toggling a bit of any byte but the first also toggles the
// same bit of the check byte (the XOR of the others), so each free bit
// changes the CRC by a fixed vector and a small GF(2) elimination finds
// the bits that give the wanted CRC.
#include "tools/pack/filter_assembler.h"

#include <ctype.h>
#include <stdlib.h>

#include <map>

#include "crypt/crc32.h"
#include "unpack/filter_machine.h"
#include "unpack/standard_filters.h"

namespace {

const char* const kMnemonics[] = {
    "mov", "cmp", "add", "sub", "jz", "jnz", "inc", "dec",
    "jmp", "xor", "and", "or", "test", "js", "jns", "jb",
    "jbe", "ja", "jae", "push", "pop", "call", "ret", "not",
    "shl", "shr", "sar", "neg", "pusha", "popa", "pushf", "popf",
    "movzx", "movsx", "xchg", "mul", "div", "adc", "sbb", "nop",
};
const int kMnemonicCount = sizeof(kMnemonics) / sizeof(kMnemonics[0]);

// ---------------------------------------------------------------------------
// Parsed program
// ---------------------------------------------------------------------------

enum AsmKind { AsmNone, AsmRegister, AsmImmediate, AsmMemory, AsmAbsolute, AsmLabel, AsmIndex, AsmRaw };

struct AsmOperand {
  AsmKind kind = AsmNone;
  uint32_t reg = 0;
  uint32_t value = 0;  // immediate, base, index or raw value
  std::string label;
};

struct AsmInstruction {
  int opcode = 0;
  bool byteMode = false;
  AsmOperand ops[2];
  int line = 0;
};

struct AsmProgram {
  std::vector<AsmInstruction> code;
  std::vector<uint8_t> staticData;
  std::map<std::string, int> labels;
  std::string error;
};

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace((unsigned char)s[a])) a++;
  while (b > a && isspace((unsigned char)s[b - 1])) b--;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

bool ParseNumber(const std::string& text, uint32_t* value) {
  std::string s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s = Trim(s.substr(1));
  }
  if (s.empty()) return false;
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFull) return false;
  *value = negative ? (uint32_t)(0 - (uint32_t)v) : (uint32_t)v;
  return true;
}

bool ParseRegister(const std::string& text, uint32_t* reg) {
  std::string s = Lower(Trim(text));
  if (s.size() != 2 || s[0] != 'r' || s[1] < '0' || s[1] > '7') return false;
  *reg = (uint32_t)(s[1] - '0');
  return true;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(isalnum((unsigned char)c) || c == '_')) return false;
  return true;
}

bool ParseOperand(const std::string& text, AsmOperand* op, std::string* error) {
  std::string s = Trim(text);
  uint32_t v = 0;
  if (ParseRegister(s, &op->reg)) {
    op->kind = AsmRegister;
    return true;
  }
  if (!s.empty() && s[0] == '[') {
    if (s.back() != ']') {
      *error = "missing ]";
      return false;
    }
    std::string inner = Trim(s.substr(1, s.size() - 2));
    size_t sign = inner.find_first_of("+-", 1);
    std::string head = Trim(sign == std::string::npos ? inner : inner.substr(0, sign));
    if (ParseRegister(head, &op->reg)) {
      op->kind = AsmMemory;
      op->value = 0;
      if (sign != std::string::npos && !ParseNumber(inner.substr(sign), &op->value)) {
        *error = "bad displacement in " + s;
        return false;
      }
      return true;
    }
    if (ParseNumber(inner, &op->value)) {
      op->kind = AsmAbsolute;
      return true;
    }
    *error = "bad memory operand " + s;
    return false;
  }
  if (!s.empty() && (s[0] == '#' || s[0] == '@')) {
    if (!ParseNumber(s.substr(1), &op->value)) {
      *error = "bad number " + s;
      return false;
    }
    op->kind = s[0] == '#' ? AsmIndex : AsmRaw;
    return true;
  }
  if (ParseNumber(s, &v)) {
    op->kind = AsmImmediate;
    op->value = v;
    return true;
  }
  if (IsIdentifier(s)) {
    op->kind = AsmLabel;
    op->label = s;
    return true;
  }
  *error = "bad operand " + s;
  return false;
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!Trim(cur).empty() || !parts.empty()) parts.push_back(cur);
  return parts;
}

AsmProgram Parse(const std::string& source) {
  AsmProgram prog;
  size_t pos = 0;
  int lineNo = 0;
  while (pos <= source.size()) {
    size_t eol = source.find('\n', pos);
    if (eol == std::string::npos) eol = source.size();
    std::string line = source.substr(pos, eol - pos);
    pos = eol + 1;
    lineNo++;
    size_t semi = line.find(';');
    if (semi != std::string::npos) line = line.substr(0, semi);
    line = Trim(line);
    auto fail = [&](const std::string& what) {
      prog.error = "line " + std::to_string(lineNo) + ": " + what;
    };
    // Labels.
    for (;;) {
      size_t colon = line.find(':');
      if (colon == std::string::npos || !IsIdentifier(Trim(line.substr(0, colon)))) break;
      std::string name = Trim(line.substr(0, colon));
      if (prog.labels.count(name)) {
        fail("label " + name + " defined twice");
        return prog;
      }
      prog.labels[name] = (int)prog.code.size();
      line = Trim(line.substr(colon + 1));
    }
    if (line.empty()) continue;

    size_t space = line.find_first_of(" \t");
    std::string word = Lower(line.substr(0, space));
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);

    if (word == ".static") {
      for (const std::string& part : SplitCommas(rest)) {
        uint32_t v;
        if (!ParseNumber(part, &v) || v > 255) {
          fail("bad static byte " + Trim(part));
          return prog;
        }
        prog.staticData.push_back((uint8_t)v);
      }
      continue;
    }

    AsmInstruction in;
    in.line = lineNo;
    if (word.size() > 2 && word.compare(word.size() - 2, 2, ".b") == 0) {
      in.byteMode = true;
      word = word.substr(0, word.size() - 2);
    }
    in.opcode = -1;
    for (int i = 0; i < kMnemonicCount; i++)
      if (word == kMnemonics[i]) in.opcode = i;
    if (in.opcode < 0) {
      fail("unknown instruction " + word);
      return prog;
    }
    uint8_t flags = kFilterOpFlags[in.opcode];
    if (in.byteMode && !(flags & kOpHasByteMode)) {
      fail(word + " has no byte mode");
      return prog;
    }
    std::vector<std::string> parts = SplitCommas(rest);
    int want = flags & kOpOperandMask;
    if ((int)parts.size() != want) {
      fail(word + " takes " + std::to_string(want) + " operand(s)");
      return prog;
    }
    for (int k = 0; k < want; k++) {
      std::string why;
      if (!ParseOperand(parts[k], &in.ops[k], &why)) {
        fail(why);
        return prog;
      }
      AsmKind kind = in.ops[k].kind;
      bool target = want == 1 && (flags & (kOpJump | kOpCallReturn));
      if ((kind == AsmLabel || kind == AsmIndex || kind == AsmRaw) && !target) {
        fail("a label or index is only a jump or call target");
        return prog;
      }
      if (target && kind == AsmImmediate) {
        fail("write a jump target as a label, #index or @raw operand");
        return prog;
      }
    }
    prog.code.push_back(in);
  }
  for (const AsmInstruction& in : prog.code)
    for (const AsmOperand& op : in.ops)
      if (op.kind == AsmLabel && !prog.labels.count(op.label)) {
        prog.error = "line " + std::to_string(in.line) + ": unknown label " + op.label;
        return prog;
      }
  return prog;
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

// The operand value that makes the machine jump from instruction `from`
// to instruction `to`.
uint32_t JumpOperand(int from, int to) {
  int off = to - from;
  if (off >= 0 && off <= 7) return (uint32_t)off;
  if (off >= -8 && off <= -1) return (uint32_t)(off + 16);
  if (off >= 8 && off <= 127) return (uint32_t)(off + 8);
  if (off >= -128 && off <= -9) return (uint32_t)(off + 264);
  return (uint32_t)to + 256;
}

void EncodeOperand(FilterBitWriter& w, const AsmOperand& op, bool byteMode, int index, const AsmProgram& prog) {
  switch (op.kind) {
    case AsmRegister:
      w.Put(8 | op.reg, 4);
      break;
    case AsmImmediate:
      w.Put(0, 2);
      if (byteMode)
        w.Put(op.value & 0xFF, 8);
      else
        w.PutNumber(op.value);
      break;
    case AsmMemory:
      w.Put(1, 2);
      if (op.value == 0) {
        w.PutBit(0);
        w.Put(op.reg, 3);
      } else {
        w.Put(2, 2);  // bits 1, 0: register plus number
        w.Put(op.reg, 3);
        w.PutNumber(op.value);
      }
      break;
    case AsmAbsolute:
      w.Put(1, 2);
      w.Put(3, 2);
      w.PutNumber(op.value);
      break;
    case AsmLabel:
      w.Put(0, 2);
      w.PutNumber(JumpOperand(index, prog.labels.at(op.label)));
      break;
    case AsmIndex:
      w.Put(0, 2);
      w.PutNumber(JumpOperand(index, (int)op.value));
      break;
    case AsmRaw:
      w.Put(0, 2);
      w.PutNumber(op.value);
      break;
    case AsmNone:
      break;
  }
}

void EncodeInstruction(FilterBitWriter& w, const AsmInstruction& in, int index, const AsmProgram& prog) {
  if (in.opcode < 8)
    w.Put((uint32_t)in.opcode, 4);
  else
    w.Put((uint32_t)in.opcode + 24, 6);
  uint8_t flags = kFilterOpFlags[in.opcode];
  if (flags & kOpHasByteMode) w.PutBit(in.byteMode ? 1 : 0);
  int count = flags & kOpOperandMask;
  for (int k = 0; k < count; k++) EncodeOperand(w, in.ops[k], in.byteMode, index, prog);
}

// No-op fillers that make up the padding to a byte boundary (or to an
// exact length): NOP (6 bits), MOV r0, r0 (13), JMP to the next
// instruction (14) and XCHG r0, r0 (15). Together they reach every padding
// of 24 bits and more, and most below. Returns the instructions added, or
// -1 when `need` bits cannot be made.
struct Filler {
  uint32_t bits;
  int count;
};
const Filler kFillers[] = {{(39 + 24), 6}, {0x88, 13}, {((8 + 24) << 8) | 1, 14}, {((34 + 24) << 9) | 0x88, 15}};

bool PaddingPlan(size_t need, int counts[4]) {
  // Few fillers of the larger kinds, the rest NOPs.
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++)
      for (int c = 0; c < 2; c++) {
        size_t big = (size_t)(a * 13 + b * 14 + c * 15);
        if (big > need || (need - big) % 6 != 0) continue;
        counts[0] = (int)((need - big) / 6);
        counts[1] = a;
        counts[2] = b;
        counts[3] = c;
        return true;
      }
  return false;
}

bool PaddingPossible(size_t need) {
  int counts[4];
  return PaddingPlan(need, counts);
}

int PadToByte(FilterBitWriter& w, size_t targetBits) {
  int counts[4];
  if (!PaddingPlan(targetBits - w.bits, counts)) return -1;
  int added = 0;
  for (int k = 3; k >= 0; k--)
    for (int i = 0; i < counts[k]; i++, added++) w.Put(kFillers[k].bits, kFillers[k].count);
  return added;
}

// Encodes the program with `freeBytes` extra static bytes (zero for now).
// The body is padded to `totalBytes` when that is non-zero, else to the
// nearest byte boundary the fillers can reach. Returns false when it does
// not fit. *freeBitPos receives the bit positions of the free bytes.
bool Encode(const AsmProgram& prog, size_t freeBytes, size_t totalBytes, FilterAssembly* out,
            size_t* freeBitPos, int countWidth = 0) {
  FilterBitWriter w;
  w.Put(0, 8);  // check byte, filled in below
  size_t staticCount = prog.staticData.size() + freeBytes;
  if (staticCount) {
    w.PutBit(1);
    // The count may take a longer number form than needed: the signature
    // search uses that to shift the program by 12 or 28 bits.
    uint32_t count = (uint32_t)(staticCount - 1);
    if (countWidth == 1 && count <= 0xFFFF) {
      w.Put(2, 2);
      w.Put(count, 16);
    } else if (countWidth == 2) {
      w.Put(3, 2);
      w.Put(count >> 16, 16);
      w.Put(count & 0xFFFF, 16);
    } else {
      w.PutNumber(count);
    }
    for (uint8_t b : prog.staticData) w.Put(b, 8);
    if (freeBitPos) *freeBitPos = w.bits;
    for (size_t i = 0; i < freeBytes; i++) w.Put(0, 8);
  } else {
    w.PutBit(0);
  }
  for (size_t i = 0; i < prog.code.size(); i++) EncodeInstruction(w, prog.code[i], (int)i, prog);

  size_t target = totalBytes * 8;
  if (!totalBytes) {
    target = (w.bits + 7) / 8 * 8;
    while (!PaddingPossible(target - w.bits)) target += 8;
  }
  if (w.bits > target || !PaddingPossible(target - w.bits)) return false;
  int fillers = PadToByte(w, target);
  uint8_t check = 0;
  for (size_t i = 1; i < w.bytes.size(); i++) check ^= w.bytes[i];
  w.bytes[0] = check;
  out->code = w.bytes;
  out->instructionCount = (int)prog.code.size() + fillers + 1;
  return true;
}

// Sets the free bits so that the CRC32 of the code becomes `crc`.
bool SolveCrc(std::vector<uint8_t>& code, size_t firstBit, size_t bitCount, uint32_t crc) {
  auto toggle = [&](std::vector<uint8_t>& c, size_t bit) {
    uint8_t m = (uint8_t)(0x80 >> (bit % 8));
    c[bit / 8] ^= m;
    if (bit / 8 != 0) c[0] ^= m;  // the check byte follows every other byte
  };
  uint32_t base = Crc32(code.data(), code.size());
  // Basis by pivot bit: the CRC change and the free bits producing it.
  uint32_t vec[32] = {0};
  std::vector<bool> combo[32];
  for (size_t j = 0; j < bitCount; j++) {
    std::vector<uint8_t> t = code;
    toggle(t, firstBit + j);
    uint32_t v = Crc32(t.data(), t.size()) ^ base;
    std::vector<bool> c(bitCount, false);
    c[j] = true;
    for (int b = 31; b >= 0 && v; b--) {
      if (!((v >> b) & 1)) continue;
      if (!vec[b]) {
        vec[b] = v;
        combo[b] = c;
        v = 0;
        break;
      }
      v ^= vec[b];
      for (size_t k = 0; k < bitCount; k++) c[k] = c[k] != combo[b][k];
    }
  }
  uint32_t want = base ^ crc;
  std::vector<bool> pick(bitCount, false);
  for (int b = 31; b >= 0; b--) {
    if (!((want >> b) & 1)) continue;
    if (!vec[b]) return false;
    want ^= vec[b];
    for (size_t k = 0; k < bitCount; k++) pick[k] = pick[k] != combo[b][k];
  }
  for (size_t k = 0; k < bitCount; k++)
    if (pick[k]) toggle(code, firstBit + k);
  return Crc32(code.data(), code.size()) == crc;
}

}  // namespace

FilterAssembly AssembleFilter(const std::string& source) {
  FilterAssembly out;
  AsmProgram prog = Parse(source);
  if (!prog.error.empty()) {
    out.error = prog.error;
    return out;
  }
  Encode(prog, 0, 0, &out, nullptr);
  return out;
}

FilterAssembly AssembleFilterWithSignature(const std::string& source, uint32_t length, uint32_t crc) {
  FilterAssembly out;
  AsmProgram prog = Parse(source);
  if (!prog.error.empty()) {
    out.error = prog.error;
    return out;
  }
  for (size_t freeBytes = 4; freeBytes <= 12; freeBytes++) {
    for (int width = 0; width < 3; width++) {
      size_t firstBit = 0;
      FilterAssembly attempt;
      if (!Encode(prog, freeBytes, length, &attempt, &firstBit, width)) continue;
      if (!SolveCrc(attempt.code, firstBit, freeBytes * 8, crc)) continue;
      return attempt;
    }
  }
  out.error = "program does not fit in " + std::to_string(length) + " bytes with a signature";
  return out;
}

void FilterBitWriter::PutBit(uint32_t b) {
  if (bits % 8 == 0) bytes.push_back(0);
  if (b & 1) bytes.back() |= (uint8_t)(0x80 >> (bits % 8));
  bits++;
}

void FilterBitWriter::Put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; i--) PutBit(value >> i);
}

void FilterBitWriter::PutNumber(uint32_t v) {
  if (v < 16) {
    Put(0, 2);
    Put(v, 4);
  } else if (v < 256) {
    Put(1, 2);
    Put(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    Put(1, 2);
    Put(0, 4);
    Put(v & 0xFF, 8);
  } else if (v <= 0xFFFF) {
    Put(2, 2);
    Put(v, 16);
  } else {
    Put(3, 2);
    Put(v >> 16, 16);
    Put(v & 0xFFFF, 16);
  }
}
