// Tests of the filter machine (records, byte-code decoding, the
// interpreter and its limits), the native standard filters, the filter
// assembler and the compressor's filter records and transforms.
//
// Programs are written in our assembler; the strongest check runs each
// standard filter both natively and as an interpreted byte-code program
// over random blocks and parameters and requires the same output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "tools/pack/bit_writer.h"
#include "tools/pack/filter_assembler.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/ppm_encoder.h"
#include "unpack/filter_layout.h"
#include "unpack/filter_machine.h"
#include "unpack/lz_constants.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Asm(const std::string& source) {
  FilterAssembly a = AssembleFilter(source);
  EXPECT_EQ(a.error, "") << source;
  return a.code;
}

// Hands a record to the machine: the first byte and the body, as the LZ
// decoder passes them on. Returns the slot of the new pending filter, or -1
// when AddFilter refused the record.
int AddRecord(FilterMachine& m, const FilterRecordFields& f, uint32_t outPos = 0,
              uint32_t flushPos = 0) {
  uint8_t first = 0;
  Bytes body = EncodeFilterRecordBody(f, &first);
  if (!m.AddFilter(first, body.data(), (int32_t)body.size(), outPos, flushPos)) return -1;
  int slot = -1;
  for (int i = 0; i < m.pending.used; i++)
    if (m.pending[i]) slot = i;
  return slot;
}

// Splits a framed record (what follows the filter symbol) into first byte
// and body, the way the LZ decoder reads it.
Bytes Unframe(const Bytes& rec, uint32_t* first) {
  *first = rec[0];
  size_t n = (rec[0] & 7) + 1, at = 1;
  if (n == 7) {
    n = rec[1] + 7;
    at = 2;
  } else if (n == 8) {
    n = (size_t)rec[1] << 8 | rec[2];
    at = 3;
  }
  EXPECT_EQ(at + n, rec.size());
  return Bytes(rec.begin() + at, rec.end());
}

// Loads the block, runs the pending filter of `slot` and removes it, as the
// window flush does; returns the output area's bytes.
Bytes RunSlot(FilterMachine& m, int slot, const Bytes& block, int64_t produced = 0) {
  m.LoadMemory(0, block.data(), (uint32_t)block.size());
  uint32_t n = 0;
  const uint8_t* out = m.RunFilter(m.pending[slot], produced, &n);
  Bytes result(out, out + n);
  m.RemovePending(slot);
  return result;
}

FilterRecordFields Define(const Bytes& code, uint32_t blockSize) {
  FilterRecordFields f;
  f.numberField = 0;  // forget everything, define filter 0
  f.code = code;
  f.blockSize = blockSize;
  return f;
}

FilterRecordFields Reuse(uint32_t blockSize) {
  FilterRecordFields f;
  f.withNumber = false;
  f.blockSize = blockSize;
  return f;
}

// Runs `source` once over an empty 16-byte block with R0 and R1 set.
struct ProgramRun {
  FilterMachine m;
  Bytes output;

  ProgramRun(const std::string& source, uint32_t r0 = 0, uint32_t r1 = 0) {
    BuildCrcTable();
    FilterRecordFields f = Define(Asm(source), 16);
    f.registerMask = 3;
    f.registers[0] = r0;
    f.registers[1] = r1;
    int slot = AddRecord(m, f);
    EXPECT_GE(slot, 0);
    if (slot >= 0) output = RunSlot(m, slot, Bytes(16, 0));
  }
};

// ---------------------------------------------------------------------------
// Byte code: numbers, operands, jump targets, check byte
// ---------------------------------------------------------------------------

// What one decoded instruction must hold; bases are compared for every
// operand kind but none (they stay 0 where unused).
struct InstructionWant {
  FilterOpcode op;
  bool byteMode;
  FilterOperandKind k1;
  uint32_t v1, b1;
  FilterOperandKind k2;
  uint32_t v2, b2;
};

void ExpectInstruction(const FilterInstruction& in, const InstructionWant& want) {
  EXPECT_EQ(in.opcode, want.op);
  EXPECT_EQ(in.byteMode, want.byteMode);
  EXPECT_EQ(in.first.kind, want.k1);
  EXPECT_EQ(in.second.kind, want.k2);
  if (want.k1 != OperandNone) {
    EXPECT_EQ(in.first.value, want.v1);
    EXPECT_EQ(in.first.base, want.b1);
  }
  if (want.k2 != OperandNone) {
    EXPECT_EQ(in.second.value, want.v2);
    EXPECT_EQ(in.second.base, want.b2);
  }
}

TEST(FilterCodeTest, AssembledOperandsDecodeAsWritten) {
  BuildCrcTable();
  FilterMachine m;
  FilterDef def;
  FilterAssembly assembly = AssembleFilter(
      "mov r3, 5\n"                 // 0: register, 4-bit number
      "mov r1, 200\n"               // 1: 8-bit number
      "mov r1, -3\n"                // 2: negative byte
      "mov r1, 0x1234\n"            // 3: 16-bit number
      "mov r1, 0x12345678\n"        // 4: 32-bit number
      "mov.b [r2], 0xAB\n"          // 5: byte-mode immediate, [reg]
      "add [r6+0x3C020], r7\n"      // 6: [reg + number]
      "sub [0x3FFFF], [r5-4]\n"     // 7: [number], [reg - number]
      "nop\n");
  ASSERT_EQ(assembly.error, "");
  m.ParseFilterCode(assembly.code.data(), (uint32_t)assembly.code.size(), &def);
  // Nine, the no-op fillers up to the byte boundary, the final RET.
  ASSERT_EQ(def.code.used, assembly.instructionCount);
  ASSERT_GE(def.code.used, 10);
  EXPECT_EQ(def.code[def.code.used - 1].opcode, OpRet);
  for (int i = 9; i < def.code.used - 1; i++)
    EXPECT_TRUE(def.code[i].opcode == OpNop || def.code[i].opcode == OpMov) << i;
  const InstructionWant want[] = {
      {OpMov, false, OperandRegister, 3, 0, OperandImmediate, 5, 0},
      {OpMov, false, OperandRegister, 1, 0, OperandImmediate, 200, 0},
      {OpMov, false, OperandRegister, 1, 0, OperandImmediate, 0xFFFFFFFD, 0},
      {OpMov, false, OperandRegister, 1, 0, OperandImmediate, 0x1234, 0},
      {OpMov, false, OperandRegister, 1, 0, OperandImmediate, 0x12345678, 0},
      {OpMov, true, OperandMemory, 2, 0, OperandImmediate, 0xAB, 0},
      {OpAdd, false, OperandMemory, 6, 0x3C020, OperandRegister, 7, 0},
      {OpSub, false, OperandAbsolute, 0, 0x3FFFF, OperandMemory, 5, 0xFFFFFFFC},
      {OpNop, false, OperandNone, 0, 0, OperandNone, 0, 0},
  };
  for (int i = 0; i < 9; i++) {
    SCOPED_TRACE(i);
    ExpectInstruction(def.code[i], want[i]);
  }
  def.code.Reset();
  def.staticData.Reset();
}

// Instructions written bit by bit as the format lays them out, without
// the assembler: after the check byte and the "no static data" bit, one
// instruction, then zero bits to the byte's end. A 4-bit opcode starts
// with 0 (opcodes 0..7), a 6-bit one with 1 (its value less 24); a
// byte-mode bit follows for opcodes that have one. Operands: register 1 +
// 3 bits; immediate 00 + a byte in byte mode, else 00 + a number; memory
// 010 + register, 0110 + register + number, 0111 + number. Numbers: 00 +
// 4 bits, 01 + 8 bits (01 0000 + 8 bits: a negative byte), 10 + 16 bits,
// 11 + 32 bits.
TEST(FilterCodeTest, HandWrittenBitsDecodeToTheirInstructions) {
  BuildCrcTable();
  struct Case {
    const char* bits;
    InstructionWant want;
  } cases[] = {
      {"0000 0 1001 1010", OpMov, false, OperandRegister, 1, 0, OperandRegister, 2, 0},
      {"0000 1 010011 00 10101011", OpMov, true, OperandMemory, 3, 0, OperandImmediate, 0xAB, 0},
      {"0010 0 0110101 01 00010010 00 00 0111", OpAdd, false, OperandMemory, 5, 0x12, OperandImmediate, 7,
       0},
      {"0011 0 0111 11 0000000000000011 1111111111111111 00 01 0000 11111101", OpSub, false,
       OperandAbsolute, 0, 0x3FFFF, OperandImmediate, 0xFFFFFFFD, 0},
      {"0110 1 0110100 01 0000 11111111", OpInc, true, OperandMemory, 4, 0xFFFFFFFF, OperandNone, 0, 0},
      {"100000 00 10 0000000100101100", OpJmp, false, OperandImmediate, 44, 0, OperandNone, 0, 0},
      {"0100 00 00 1111", OpJz, false, OperandImmediate, 0xFFFFFFFF, 0, OperandNone, 0, 0},
      {"100001 1 1000 1111", OpXor, true, OperandRegister, 0, 0, OperandRegister, 7, 0},
      {"101011 1110", OpPush, false, OperandRegister, 6, 0, OperandNone, 0, 0},
      {"101101 1111", OpCall, false, OperandRegister, 7, 0, OperandNone, 0, 0},
      {"111000 1001 010010", OpMovzx, false, OperandRegister, 1, 0, OperandMemory, 2, 0},
      {"111111", OpNop, false, OperandNone, 0, 0, OperandNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::string bits = "0";  // no static data
    for (const char* p = c.bits; *p; p++)
      if (*p != ' ') bits += *p;
    while (bits.size() % 8) bits += '0';
    Bytes code(1, 0);
    for (size_t i = 0; i < bits.size(); i += 8) code.push_back((uint8_t)std::stoi(bits.substr(i, 8), nullptr, 2));
    for (size_t i = 1; i < code.size(); i++) code[0] ^= code[i];  // the check byte
    FilterMachine m;
    FilterDef def;
    m.ParseFilterCode(code.data(), (uint32_t)code.size(), &def);
    ASSERT_GE(def.code.used, 2);
    ExpectInstruction(def.code[0], c.want);
    def.code.Reset();
    def.staticData.Reset();
  }
}

TEST(FilterCodeTest, JumpOperandsBecomeInstructionIndices) {
  BuildCrcTable();
  FilterMachine m;
  // Raw operands at instruction 5: 15 -> 4, 300 -> 44, 20 -> 17, 7 -> 12,
  // 140 -> 140 - 264 + 5, negative: a target past any program.
  struct Case {
    const char* operand;
    uint32_t target;
  } cases[] = {{"@15", 4}, {"@300", 44}, {"@20", 17}, {"@7", 12}, {"@140", (uint32_t)(5 - 124)}};
  for (const Case& c : cases) {
    std::string source = "nop\nnop\nnop\nnop\nnop\njmp " + std::string(c.operand) + "\n";
    Bytes code = Asm(source);
    FilterDef def;
    m.ParseFilterCode(code.data(), (uint32_t)code.size(), &def);
    ASSERT_GE(def.code.used, 6);
    EXPECT_EQ(def.code[5].first.value, c.target) << c.operand;
    def.code.Reset();
    def.staticData.Reset();
  }
  // Labels near and far, forwards and backwards, land where they point.
  std::string far = "top: jmp mid\n";
  for (int i = 0; i < 200; i++) far += "nop\n";
  far += "mid: call top\njz top\njmp #3\n";
  Bytes code = Asm(far);
  FilterDef def;
  m.ParseFilterCode(code.data(), (uint32_t)code.size(), &def);
  EXPECT_EQ(def.code[0].first.value, 201u);
  EXPECT_EQ(def.code[201].first.value, 0u);
  EXPECT_EQ(def.code[202].first.value, 0u);
  EXPECT_EQ(def.code[203].first.value, 3u);
  def.code.Reset();
  def.staticData.Reset();
}

TEST(FilterCodeTest, BadCheckByteLeavesTheBlockUnchanged) {
  BuildCrcTable();
  Bytes code = Asm("mov [r0], 0x55555555\nmov [0x3C020], 4");
  code[0] ^= 1;
  FilterMachine m;
  Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
  int slot = AddRecord(m, Define(code, 8));
  ASSERT_GE(slot, 0);
  ASSERT_EQ(m.filters[0]->code.used, 1);
  EXPECT_EQ(RunSlot(m, slot, block), block);
}

TEST(FilterCodeTest, StaticDataFollowsTheGlobalData) {
  BuildCrcTable();
  FilterMachine m;
  FilterRecordFields f = Define(Asm(".static 0xA1, 0xA2, 0xA3\n"
                                    "mov r0, [0x3C043]\n"   // behind 3 record bytes
                                    "mov r1, [0x3C040]\n"),
                                16);
  f.withData = true;
  f.data = {0x11, 0x22, 0x33};
  int slot = AddRecord(m, f);
  ASSERT_GE(slot, 0);
  RunSlot(m, slot, Bytes(16, 0));
  EXPECT_EQ(m.r[0] & 0xFFFFFF, 0xA3A2A1u);
  EXPECT_EQ(m.r[1], 0xA1332211u);
}

// ---------------------------------------------------------------------------
// Instructions
// ---------------------------------------------------------------------------

struct InstructionCase {
  const char* source;
  uint32_t r0in, r1in;
  uint32_t r0, r1, flags;
};

const uint32_t C = kFilterFlagCarry, Z = kFilterFlagZero, S = kFilterFlagSign;

TEST(FilterInstructionTest, ArithmeticLogicAndFlags) {
  const InstructionCase cases[] = {
      {"mov r0, 0x12345678", 0, 0, 0x12345678, 0, 0},
      {"mov.b r0, 0x11", 0xAABBCCDD, 0, 0xAABBCC11, 0, 0},
      {"add r0, r1", 0xFFFFFFFF, 1, 0, 1, Z},
      {"add r0, r1", 0xFFFFFFFF, 2, 1, 2, C},
      {"add r0, r1", 0x7FFFFFFF, 1, 0x80000000, 1, S},
      {"add.b r0, r1", 0xFF, 1, 0, 1, 0},            // bytes never carry
      {"sub r0, r1", 1, 2, 0xFFFFFFFF, 2, C | S},
      {"sub.b r0, r1", 0x301, 2, 0x3FF, 2, C | S},   // flags of the 32-bit result
      {"cmp r0, r1", 5, 5, 5, 5, Z},
      {"cmp r0, r1", 5, 6, 5, 6, C | S},
      {"inc.b r0", 0xFF, 0, 0, 0, 0},                // stores 0, zero flag clear
      {"dec.b r0", 0, 0, 0xFF, 0, S},
      {"inc r0", 0xFFFFFFFF, 0, 0, 0, Z},
      {"dec r0", 0x80000000, 0, 0x7FFFFFFF, 0, 0},
      {"xor r0, r1", 0xF0F0, 0xFF00, 0x0FF0, 0xFF00, 0},
      {"and r0, r1", 0x80000001, 0x80000000, 0x80000000, 0x80000000, S},
      {"or r0, r1", 0, 0, 0, 0, Z},
      {"test r0, r1", 6, 1, 6, 1, Z},
      {"neg r0", 1, 0, 0xFFFFFFFF, 0, C | S},
      {"neg r0", 0, 0, 0, 0, Z},
      {"cmp r1, r1\nnot r0", 0x0F0F0F0F, 0, 0xF0F0F0F0, 0, Z},
      {"shl r0, r1", 0x80000001, 1, 2, 1, C},
      {"shl r0, r1", 0x40000000, 2, 0, 2, Z | C},
      {"shr r0, r1", 3, 1, 1, 1, C},
      {"shr r0, r1", 5, 0, 5, 0, 0},
      {"sar r0, r1", 0x80000000, 4, 0xF8000000, 4, S},
      {"sar r0, r1", 0x80000008, 4, 0xF8000000, 4, S | C},
      {"mov r2, 0\nsub r2, 1\nadc r0, r1", 5, 6, 12, 6, 0},
      {"mov r2, 0\nsub r2, 1\nadc r0, r1", 0xFFFFFFFF, 0, 0, 0, Z},
      {"mov r2, 0\nsub r2, 1\nadc r0, r1", 5, 0xFFFFFFFF, 5, 0xFFFFFFFF, C},
      {"adc r0, r1", 0xFFFFFFFF, 1, 0, 1, Z},
      {"mov r2, 0\nsub r2, 1\nsbb r0, r1", 5, 0, 4, 0, 0},
      {"mov r2, 0\nsub r2, 1\nsbb r0, r1", 5, 0xFFFFFFFF, 5, 0xFFFFFFFF, C},
      {"sbb r0, r1", 0, 1, 0xFFFFFFFF, 1, C | S},
      {"mul r0, r1", 0x10000, 0x10001, 0x10000, 0x10001, 0},
      {"mul.b r0, r1", 0x1234, 0x10, 0x1240, 0x10, 0},
      {"div r0, r1", 100, 7, 14, 7, 0},
      {"div r0, r1", 100, 0, 100, 0, 0},
      {"movzx r0, r1", 0, 0x1F0, 0xF0, 0x1F0, 0},
      {"movsx r0, r1", 0, 0x1F0, 0xFFFFFFF0, 0x1F0, 0},
      {"xchg r0, r1", 1, 2, 2, 1, 0},
      {"xchg.b r0, r1", 0x1111, 0x2222, 0x1122, 0x2211, 0},
  };
  for (const InstructionCase& c : cases) {
    ProgramRun run(c.source, c.r0in, c.r1in);
    SCOPED_TRACE(c.source);
    EXPECT_EQ(run.m.r[0], c.r0);
    EXPECT_EQ(run.m.r[1], c.r1);
    EXPECT_EQ(run.m.flags, c.flags);
  }
}

TEST(FilterInstructionTest, JumpsFollowTheirFlags) {
  // Each jump after `cmp r0, r1`; r1 becomes 1 when it was taken.
  struct Case {
    const char* jump;
    uint32_t a, b;
    bool taken;
  } cases[] = {
      {"jz", 3, 3, true},   {"jz", 3, 4, false},  {"jnz", 3, 4, true},  {"jnz", 3, 3, false},
      {"js", 3, 4, true},   {"js", 4, 3, false},  {"jns", 4, 3, true},  {"jns", 3, 4, false},
      {"jb", 3, 4, true},   {"jb", 4, 4, false},  {"jae", 4, 4, true},  {"jae", 3, 4, false},
      {"jbe", 4, 4, true},  {"jbe", 3, 4, true},  {"jbe", 5, 4, false}, {"ja", 5, 4, true},
      {"ja", 4, 4, false},  {"jmp", 1, 2, true},
  };
  for (const Case& c : cases) {
    std::string source = std::string("cmp r0, r1\n") + c.jump +
                         " yes\nmov r1, 0\njmp end\nyes: mov r1, 1\nend:\n";
    ProgramRun run(source, c.a, c.b);
    EXPECT_EQ(run.m.r[1], c.taken ? 1u : 0u) << c.jump << " " << c.a << " " << c.b;
  }
}

TEST(FilterInstructionTest, StackCallsAndMemory) {
  const InstructionCase cases[] = {
      {"push r0\npop r1", 0x1234, 0, 0x1234, 0x1234, 0},
      {"pusha\nmov r0, 1\nmov r1, 2\npopa", 7, 8, 7, 8, 0},
      {"cmp r0, r1\npushf\ncmp r0, r0\npopf", 1, 2, 1, 2, C | S},
      {"call sub\nmov r1, 7\njmp end\nsub: mov r0, 9\nret\nend:", 0, 0, 9, 7, 0},
      // CALL lowers R7 and stores the return index before it reads its
      // operand: `call r7` jumps to the lowered R7 (2, not 6), and a memory
      // operand naming the new stack slot reads the stored index (2, not
      // the 5 that was there before).
      {"mov r7, 6\ncall r7\nmov r1, 2\njmp end\nnop\nnop\nmov r1, 6\nend: mov r7, 0x40000", 0, 0, 0, 2,
       0},
      {"mov [0x3FFFC], 5\ncall [r7-4]\nmov r1, 2\njmp end\nnop\nmov r1, 5\nend: mov r7, 0x40000", 0, 0, 0,
       2, 0},
      // Memory: 32-bit little-endian, byte mode touches one byte.
      {"mov [r0+4], 0x11223344\nmov.b [r0+5], 0xAA\nmov r1, [r0+4]", 0x100, 0, 0x100, 0x1122AA44, 0},
      // Addresses are masked; a 32-bit access at the top reaches the spill
      // bytes instead of wrapping to 0.
      {"mov [0x7FFFE], 0xAABBCCDD\nmov r1, [0x3FFFE]\nmov r0, [0]", 0, 0, 0, 0xAABBCCDD, 0},
      {"mov r2, 0xFFFFFFFF\nmov [r2+1], 0x55\nmov r1, [0x40000]", 0, 0, 0, 0x55, 0},
      // The stack pointer is an ordinary register, masked when used.
      {"mov r7, 2\npush r0\nmov r1, [0x3FFFE]\nmov r7, 0x40000", 0x99, 0, 0x99, 0x99, 0},
  };
  for (const InstructionCase& c : cases) {
    ProgramRun run(c.source, c.r0in, c.r1in);
    SCOPED_TRACE(c.source);
    EXPECT_EQ(run.m.r[0], c.r0);
    EXPECT_EQ(run.m.r[1], c.r1);
    EXPECT_EQ(run.m.flags, c.flags);
  }
}

TEST(FilterInstructionTest, WrittenImmediatesPersistAcrossRuns) {
  // `xchg r0, 5` swaps with its own stored immediate: the value R0 had
  // comes back in the next run of the same definition.
  BuildCrcTable();
  FilterMachine m;
  FilterRecordFields f = Define(Asm("xchg r0, 5"), 4);
  f.registerMask = 1;
  f.registers[0] = 77;
  RunSlot(m, AddRecord(m, f), Bytes(4, 0));
  EXPECT_EQ(m.r[0], 5u);
  FilterRecordFields again = Reuse(4);
  again.registerMask = 1;
  again.registers[0] = 88;
  RunSlot(m, AddRecord(m, again), Bytes(4, 0));
  EXPECT_EQ(m.r[0], 77u);
}

TEST(FilterInstructionTest, OutputAreaComesFromTheGlobalFields) {
  struct Case {
    const char* source;
    Bytes want;
  } cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8}},                                    // the block
      {"mov [r3+0x20], 2\nmov [r3+0x1C], 3", {3, 4, 5}},
      {"mov [r3+0x20], 0x3FFFF\nmov [r3+0x1C], 1", {}},                 // reaches the end
      {"mov [r3+0x20], 0x40002\nmov [r3+0x1C], 0x40003", {3, 4, 5}},    // both masked
  };
  for (const Case& c : cases) {
    BuildCrcTable();
    FilterMachine m;
    Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string source = std::string(c.source) + "\nnop";
    EXPECT_EQ(RunSlot(m, AddRecord(m, Define(Asm(source), 8)), block), c.want) << c.source;
  }
}

// ---------------------------------------------------------------------------
// Budget and hostile code
// ---------------------------------------------------------------------------

TEST(FilterBudgetTest, EndlessLoopStopsAndNeutralisesItsFilter) {
  BuildCrcTable();
  FilterMachine m;
  Bytes block = {9, 9, 9, 9};
  // Writes into the block and spins; the run is stopped by the full budget.
  int slot = AddRecord(m, Define(Asm("mov [0], 0x01020304\nloop: inc r1\njmp loop"), 4));
  EXPECT_EQ(RunSlot(m, slot, block), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(m.r[1], (uint32_t)kFilterBudget / 2);
  EXPECT_EQ(m.filters[0]->code[0].opcode, OpRet);
  // Every later record of that number leaves its block alone.
  EXPECT_EQ(RunSlot(m, AddRecord(m, Reuse(4)), block), block);
}

TEST(FilterBudgetTest, HostileCodeNeverLeavesTheMachine) {
  // Random programs with a valid check byte, random record fields and
  // registers: whatever they do, they stay inside the filter memory (the
  // sanitizer build checks that) and the output area lies inside it.
  BuildCrcTable();
  std::mt19937 rng(6);
  FilterMachine m;
  m.budget = 20000;
  for (int round = 0; round < 400; round++) {
    Bytes code(1 + rng() % 120);
    for (uint8_t& b : code) b = (uint8_t)rng();
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); i++) x ^= code[i];
    code[0] = x;
    FilterRecordFields f = Define(code, rng() % 3000);
    f.registerMask = rng() & 0x7F;
    for (uint32_t& r : f.registers) r = rng() % 4 ? rng() : rng() % 300;
    int slot = AddRecord(m, f);
    ASSERT_GE(slot, 0);
    Bytes block(f.blockSize);
    for (uint8_t& b : block) b = (uint8_t)rng();
    m.LoadMemory(0, block.data(), (uint32_t)block.size());
    uint32_t n = 0;
    const uint8_t* out = m.RunFilter(m.pending[slot], (int64_t)rng() << 8, &n);
    EXPECT_LE(out + n, m.memory + kFilterMemorySize);
    EXPECT_GE(out, m.memory);
    m.RemovePending(slot);
  }
}

TEST(FilterBudgetTest, MalformedRecordsAreRefusedOrHarmless) {
  BuildCrcTable();
  Bytes ret = Asm("ret");
  {  // A number beyond the table.
    FilterMachine m;
    FilterRecordFields f = Define(ret, 4);
    f.numberField = 3;
    EXPECT_EQ(AddRecord(m, f), -1);
  }
  {  // Program size 0 or 0x10000: refused, and the half-made entry is gone.
    FilterMachine m;
    FilterRecordFields f = Define({}, 4);
    EXPECT_EQ(AddRecord(m, f), -1);
    for (int i = 0; i < m.pending.used; i++) EXPECT_EQ(m.pending[i], nullptr);
    // A later record of that number runs as the identity.
    Bytes block = {1, 2, 3, 4};
    EXPECT_EQ(RunSlot(m, AddRecord(m, Reuse(4)), block), block);
  }
  {
    FilterMachine m;
    FilterRecordFields f = Define(Bytes(0x10000, 0), 4);
    EXPECT_EQ(AddRecord(m, f), -1);
  }
  {  // Record data of 0x10000 bytes: refused, the entry stays queued.
    FilterMachine m;
    FilterRecordFields f = Define(ret, 4);
    f.withData = true;
    f.data.assign(0x10000, 7);
    EXPECT_EQ(AddRecord(m, f), -1);
    ASSERT_GE(m.pending.used, 1);
    ASSERT_NE(m.pending[0], nullptr);
    EXPECT_EQ(m.pending[0]->globalSize, (uint32_t)kFilterFixedSize);
  }
  {  // Empty and truncated records read zero bits past their end.
    FilterMachine m;
    m.AddFilter(0x80, nullptr, 0, 0, 0);
    uint8_t first = 0;
    Bytes body = EncodeFilterRecordBody(Define(Asm("mov r0, 1\nmov r1, 2"), 100), &first);
    for (size_t cut = 0; cut < body.size(); cut++) m.AddFilter(first, body.data(), (int32_t)cut, 0, 0);
    Bytes huge(0x9000, 0xFF);
    m.AddFilter(0xF8, huge.data(), (int32_t)huge.size(), 0, 0);
  }
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST(FilterRecordTest, FieldsReachPendingFilterAndMemory) {
  BuildCrcTable();
  FilterMachine m;
  FilterRecordFields f = Define(Asm("nop"), 0x1234);
  f.start = 10;
  f.plus258 = true;
  f.registerMask = 0x41;  // R0 and R6
  f.registers[0] = 0xDEADBEEF;
  f.registers[6] = 0x66;
  f.withData = true;
  f.data = {0xC1, 0xC2};
  int slot = AddRecord(m, f, /*outPos=*/0x3FFFF0, /*flushPos=*/0x3FFFF0);
  ASSERT_GE(slot, 0);
  PendingFilter* p = m.pending[slot];
  EXPECT_EQ(p->blockPos, (0x3FFFF0u + 268) & 0x3FFFFF);
  EXPECT_EQ(p->blockSize, 0x1234u);
  EXPECT_FALSE(p->skipOnce);
  EXPECT_EQ(p->initRegs[0], 0xDEADBEEFu);
  EXPECT_EQ(p->initRegs[3], 0x3C000u);
  EXPECT_EQ(p->initRegs[4], 0x1234u);
  EXPECT_EQ(p->initRegs[6], 0x66u);
  RunSlot(m, slot, Bytes(16, 0), 0x123456789ALL);
  const uint8_t* g = m.memory + kFilterGlobalArea;
  EXPECT_EQ(FilterLoad32(g + 0), 0xDEADBEEFu);
  EXPECT_EQ(FilterLoad32(g + 0x18), 0x66u);  // the record's R6; the register gets produced
  EXPECT_EQ(m.r[6], 0x3456789Au);
  EXPECT_EQ(FilterLoad32(g + 0x24), 0x3456789Au);
  EXPECT_EQ(FilterLoad32(g + 0x28), 0x12u);
  EXPECT_EQ(FilterLoad32(g + 0x1C), 0x1234u);
  EXPECT_EQ(g[0x40], 0xC1);
  EXPECT_EQ(g[0x41], 0xC2);
}

TEST(FilterRecordTest, NumbersReadFromHandWrittenBits) {
  // Start "00 0101" = 5, block length "01 0000 1111 1111" = 0xFFFFFFFF,
  // then the code length and the code of a one-instruction program.
  BuildCrcTable();
  Bytes code = Asm("nop");
  ASSERT_LT(code.size(), 16u);
  Bytes body;
  BitWriter bits(&body);
  bits.Put(0x05, 6);
  bits.Put(0x10FF, 14);
  bits.Put((uint32_t)code.size(), 6);
  for (uint8_t b : code) bits.Put(b, 8);
  bits.AlignToByte();
  FilterMachine m;
  ASSERT_TRUE(m.AddFilter(0x20, body.data(), (int32_t)body.size(), 1000, 1000));
  EXPECT_EQ(m.pending[0]->blockPos, 1005u);
  EXPECT_EQ(m.pending[0]->blockSize, 0xFFFFFFFFu);
}

TEST(FilterRecordTest, NumbersLengthsUseCountsAndReset) {
  BuildCrcTable();
  FilterMachine m;
  Bytes code = Asm("mov r0, r5");
  ASSERT_GE(AddRecord(m, Define(code, 100)), 0);
  // Without 0x20 the number's last length is used; useCount counts reuses.
  FilterRecordFields again;
  again.withNumber = false;
  again.withBlockSize = false;
  int slot = AddRecord(m, again);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m.pending[slot]->blockSize, 100u);
  EXPECT_EQ(m.pending[slot]->useCount, 1u);
  // A second number, then back to number 1 (field 1) by name.
  FilterRecordFields second;
  second.numberField = 2;
  second.code = Asm("nop");
  second.blockSize = 7;
  ASSERT_GE(AddRecord(m, second), 0);
  EXPECT_EQ(m.filters.used, 2);
  FilterRecordFields first;
  first.numberField = 1;
  first.withBlockSize = false;
  slot = AddRecord(m, first);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m.pending[slot]->blockSize, 100u);
  EXPECT_EQ(m.pending[slot]->useCount, 2u);
  EXPECT_EQ(m.pending.used, 4);
  // Slots freed by runs are reused in order after compaction.
  m.RemovePending(0);
  m.RemovePending(2);
  slot = AddRecord(m, Reuse(5));
  EXPECT_EQ(slot, 2);
  EXPECT_NE(m.pending[0], nullptr);
  EXPECT_EQ(m.pending[3], nullptr);
  // Number field 0 forgets every definition and pending filter.
  slot = AddRecord(m, Define(code, 9));
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(m.filters.used, 1);
  for (int i = 1; i < m.pending.used; i++) EXPECT_EQ(m.pending[i], nullptr);
  EXPECT_EQ(m.pending[0]->useCount, 0u);
}

// At most kMaxPendingFilters records wait for their blocks; the next one
// is refused (the decoder then ends the entry), and once a run has freed a
// slot a record is taken again, behind the others.
TEST(FilterRecordTest, WaitingFiltersAreBounded) {
  BuildCrcTable();
  FilterMachine m;
  ASSERT_EQ(AddRecord(m, Define(Asm("nop"), 16)), 0);
  for (int i = 1; i < kMaxPendingFilters; i++) ASSERT_EQ(AddRecord(m, Reuse(16)), i);
  EXPECT_EQ(AddRecord(m, Reuse(16)), -1);
  EXPECT_EQ(m.pending.used, kMaxPendingFilters);
  PendingFilter* second = m.pending[1];
  m.RemovePending(0);
  EXPECT_EQ(AddRecord(m, Reuse(7)), kMaxPendingFilters - 1);
  EXPECT_EQ(m.pending[0], second);
  EXPECT_EQ(m.pending[kMaxPendingFilters - 1]->blockSize, 7u);
  EXPECT_EQ(AddRecord(m, Reuse(16)), -1);
}

TEST(FilterRecordTest, SkipOnceWhenTheBlockLiesBeyondTheFreeWindow) {
  BuildCrcTable();
  struct Case {
    uint32_t outPos, flushPos, start;
    bool plus258, skip;
  } cases[] = {
      {100, 100, 5000, false, false},   // everything flushed
      {100, 400, 299, false, false},    // 300 free positions ahead
      {100, 400, 300, false, true},
      {100, 400, 42, true, true},       // 42 + 258 = 300
      {0x3FFF00, 0x10, 0x110, false, true},  // free room wraps the ring
  };
  for (const Case& c : cases) {
    FilterMachine m;
    FilterRecordFields f = Define(Asm("nop"), 10);
    f.start = c.start;
    f.plus258 = c.plus258;
    int slot = AddRecord(m, f, c.outPos, c.flushPos);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(m.pending[slot]->skipOnce, c.skip) << c.outPos << " " << c.flushPos << " " << c.start;
  }
}

// ---------------------------------------------------------------------------
// Standard filters
// ---------------------------------------------------------------------------

// Runs a native standard filter over `block` with R0, R1 and R6.
Bytes Native(int32_t kind, const Bytes& block, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r6 = 0,
             Bytes* memoryOut = nullptr) {
  Bytes memory(kFilterMemorySize + kFilterSpillBytes, 0);
  std::copy(block.begin(), block.end(), memory.begin());
  uint8_t* g = memory.data() + kFilterGlobalArea;
  FilterStore32(g + kFilterBlockLengthField, (uint32_t)block.size());
  uint32_t regs[8] = {r0, r1, 0, kFilterGlobalArea, (uint32_t)block.size(), 0, r6, kFilterStackTop};
  RunStandardFilter(kind, memory.data(), regs);
  uint32_t pos = FilterLoad32(g + kFilterOutputPosField) & kFilterMemoryMask;
  uint32_t len = FilterLoad32(g + kFilterBlockLengthField) & kFilterMemoryMask;
  if (memoryOut) *memoryOut = memory;
  if (pos + len >= kFilterMemorySize) return {};
  return Bytes(memory.begin() + pos, memory.begin() + pos + len);
}

TEST(StandardFilterTest, RecognisedByLengthAndCrcOnly) {
  BuildCrcTable();
  for (int32_t kind = 1; kind <= 7; kind++) {
    Bytes code = StandardFilterCode(kind);
    uint32_t length = 0, crc = 0;
    ASSERT_TRUE(StandardFilterSignature(kind, &length, &crc));
    ASSERT_EQ(code.size(), length) << kind;
    EXPECT_EQ(Crc32(code.data(), code.size()), crc) << kind;
    EXPECT_EQ(RecogniseStandardFilter(length, crc), kind);
    FilterMachine m;
    ASSERT_GE(AddRecord(m, Define(code, 16)), 0);
    ASSERT_EQ(m.filters[0]->code.used, 2);
    EXPECT_EQ(m.filters[0]->code[0].opcode, OpStdFilter);
    EXPECT_EQ(m.filters[0]->code[0].first.value, (uint32_t)kind);
    // One changed byte (with the check byte kept right) is not recognised.
    code[code.size() - 1] ^= 0x10;
    code[0] ^= 0x10;
    FilterMachine other;
    ASSERT_GE(AddRecord(other, Define(code, 16)), 0);
    EXPECT_NE(other.filters[0]->code[0].opcode, OpStdFilter);
  }
  EXPECT_EQ(RecogniseStandardFilter(53, 0), NoStandardFilter);
}

TEST(StandardFilterTest, DocumentedCases) {
  // X86Call, base 0x1000: E8 10 00 00 00 becomes E8 0F F0 FF FF.
  EXPECT_EQ(Native(X86Call, {0xE8, 0x10, 0, 0, 0, 0}, 0, 0, 0x1000),
            (Bytes{0xE8, 0x0F, 0xF0, 0xFF, 0xFF, 0}));
  // a = -16 at offset 0x20: a + offset >= 0, so a + 0x1000000.
  Bytes b(0x30, 0x90);
  b[0x1F] = 0xE8;
  b[0x20] = 0xF0, b[0x21] = 0xFF, b[0x22] = 0xFF, b[0x23] = 0xFF;
  Bytes want = b;
  want[0x23] = 0x00;
  want[0x22] = 0xFF, want[0x21] = 0xFF, want[0x20] = 0xF0;
  EXPECT_EQ(Native(X86Call, b), want);
  // Four bytes: nothing; five: only byte 0 examined.
  EXPECT_EQ(Native(X86Call, {0xE8, 1, 0, 0}), (Bytes{0xE8, 1, 0, 0}));
  EXPECT_EQ(Native(X86Call, {0x90, 0xE8, 1, 0, 0}), (Bytes{0x90, 0xE8, 1, 0, 0}));
  EXPECT_EQ(Native(X86Call, {0xE8, 9, 0, 0, 0}), (Bytes{0xE8, 8, 0, 0, 0}));
  // E9: converted by X86CallJump only; X86Call examines its bytes as usual.
  Bytes jump = {0xE9, 0x10, 0, 0, 0, 0xE8, 0x20, 0, 0, 0, 0};
  EXPECT_EQ(Native(X86CallJump, jump), (Bytes{0xE9, 0x0F, 0, 0, 0, 0xE8, 0x1A, 0, 0, 0, 0}));
  EXPECT_EQ(Native(X86Call, jump), (Bytes{0xE9, 0x10, 0, 0, 0, 0xE8, 0x1A, 0, 0, 0, 0}));
  // ByteDelta, 2 channels over 1 2 3 4.
  EXPECT_EQ(Native(ByteDelta, {1, 2, 3, 4}, 2), (Bytes{0xFF, 0xFD, 0xFD, 0xF9}));
  // EscapedCase: 02 61 -> 'A', 02 02 -> 02.
  EXPECT_EQ(Native(EscapedCase, {'x', 2, 0x61, 2, 2, 'y'}), (Bytes{'x', 'A', 2, 'y'}));
  // A final escape takes its partner from memory[size], the first output
  // byte: here 'q', which it writes before reading.
  EXPECT_EQ(Native(EscapedCase, {'q', 2}), (Bytes{'q', 'q' - 32}));
  // PixelPredict, width 3: from position 6 on, prediction uses the row above.
  // Colour 0 takes source bytes 10 20 30 and writes positions 0 3 6 as
  // 246 226 196 (position 6: left 226, up 226, up-left 246 picks left);
  // then green is added to red and blue of every pixel.
  EXPECT_EQ(Native(PixelPredict, {10, 20, 30, 1, 2, 3, 5, 5, 5}, 6, 0),
            (Bytes{245, 255, 250, 223, 253, 243, 190, 250, 235}));
}

TEST(StandardFilterTest, LimitsAndOutOfRangeParameters) {
  Bytes memory;
  Bytes big(0x1E000, 5);
  // ByteDelta of 0x1E000 bytes: only the output position is set.
  Bytes out = Native(ByteDelta, big, 1, 0, 0, &memory);
  EXPECT_EQ(FilterLoad32(memory.data() + kFilterGlobalArea + kFilterOutputPosField), 0x1E000u);
  EXPECT_EQ(out, Bytes(0x1E000, 0));
  EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 0x1E000), big);
  // PixelPredict with a negative width or a red offset beyond 2 passes the
  // block unchanged.
  Bytes block(60);
  for (size_t i = 0; i < block.size(); i++) block[i] = (uint8_t)(i * 7);
  EXPECT_EQ(Native(PixelPredict, block, 2, 0), block);
  EXPECT_EQ(Native(PixelPredict, block, 9, 3), block);
  EXPECT_EQ(Native(PixelPredict, block, 9, 0xFFFFFFFF), block);
  // Huge channel counts cost nothing and change nothing beyond the block.
  EXPECT_EQ(Native(SamplePredict, block, 0x7FFFFFFF).size(), block.size());
  EXPECT_EQ(Native(ByteDelta, block, 0x7FFFFFFF).size(), block.size());
}

// Test data for a kind: code-like bytes for the branch filters, escapes
// for EscapedCase, otherwise random bytes.
Bytes SampleBlock(int32_t kind, size_t size, std::mt19937& rng) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) {
    uint32_t v = rng();
    switch (kind) {
      case X86Call:
      case X86CallJump:
        b[i] = v % 6 == 0 ? 0xE8 : v % 6 == 1 ? 0xE9 : v % 6 == 2 ? (v >> 8) % 2 * 0xFF : (uint8_t)(v >> 8);
        break;
      case Ia64Branch:
        b[i] = i % 16 == 0 ? (uint8_t)(16 + (v >> 8) % 16) : (uint8_t)(v >> 8);
        break;
      case EscapedCase:
        b[i] = v % 4 == 0 ? 2 : (uint8_t)(0x41 + (v >> 8) % 60);
        break;
      default:
        b[i] = (uint8_t)(v >> 8);
    }
  }
  return b;
}

uint32_t SampleParameter(uint32_t typical, std::mt19937& rng) {
  static const uint32_t edges[] = {0, 1, 2, 3, 4, 5, 6, 0x7FFFFFFF, 0x80000000, 0x80000002, 0xFFFFFFFF};
  return rng() % 5 == 0 ? edges[rng() % 11] : rng() % typical;
}

TEST(StandardFilterTest, InterpretedProgramsMatchTheNativeRoutines) {
  BuildCrcTable();
  std::mt19937 rng(2024);
  Bytes fill = SampleBlock(0, 0x3C000 + 0x1000, rng);
  for (int32_t kind = 1; kind <= 7; kind++) {
    SCOPED_TRACE(kind);
    FilterMachine native, interp;
    Bytes code = StandardFilterCode(kind);
    Bytes program = Asm(StandardFilterSource(kind));
    int trials = kind == SamplePredict || kind == PixelPredict ? 40 : 80;
    for (int t = 0; t < trials; t++) {
      size_t size = t < 8 ? (size_t)(t * 3) : rng() % 2500;
      if (t == 8) size = 21;
      if (t == 9) size = 22;
      Bytes block = SampleBlock(kind, size, rng);
      FilterRecordFields f = Define(t == 0 ? code : Bytes(), (uint32_t)size);
      FilterRecordFields g = Define(t == 0 ? program : Bytes(), (uint32_t)size);
      f.withNumber = g.withNumber = t == 0;
      f.registerMask = g.registerMask = 3;
      f.registers[0] = g.registers[0] = SampleParameter(kind == PixelPredict ? 300 : 40, rng);
      f.registers[1] = g.registers[1] = SampleParameter(4, rng);
      if (t % 10 == 9) {  // hostile block lengths in R4
        static const uint32_t sizes[] = {0x1E000, 0x3C000, 0xFFFFFFFF, 0x80000000, 0x1DFFF};
        f.registerMask = g.registerMask = 0x13;
        f.registers[4] = g.registers[4] = sizes[rng() % 5];
        if (kind == SamplePredict || kind == PixelPredict) f.registers[4] = g.registers[4] = 0x1E000;
      }
      int64_t produced = rng() % 3 == 0 ? (int64_t)rng() : (int64_t)(rng() % 100000);
      int a = AddRecord(native, f), b = AddRecord(interp, g);
      ASSERT_GE(a, 0);
      ASSERT_GE(b, 0);
      // Identical memory before the run: what lies behind the block counts
      // where a filter reads past it.
      size_t shift = rng() % 0x1000;
      memcpy(native.memory, fill.data() + shift, 0x3C000);
      memcpy(interp.memory, fill.data() + shift, 0x3C000);
      Bytes x = RunSlot(native, a, block, produced);
      Bytes y = RunSlot(interp, b, block, produced);
      ASSERT_EQ(x, y) << "trial " << t << " size " << size << " r0 " << f.registers[0] << " r1 "
                      << f.registers[1];
      ASSERT_EQ(0, memcmp(native.memory, interp.memory, std::min<size_t>(2 * size + 8, 0x3C000)));
    }
    EXPECT_EQ(interp.filters[0]->code[0].opcode == OpRet, false) << "interpreted run ran out of budget";
  }
}

// Source bytes that steer SamplePredict's weights: each sixth of the block
// favours one candidate (w1 up, w1 down, w2 up, ...) long enough to push
// the weight against its limit, which random data never does.
Bytes SteeringSamples(int n) {
  Bytes src(n);
  uint32_t last = 0, err[7] = {0};
  int32_t slope = 0, e1 = 0, e2 = 0, e3 = 0, w[3] = {0, 0, 0};
  for (int i = 0; i < n; i++) {
    e3 = e2;
    e2 = slope - e1;
    e1 = slope;
    uint32_t predicted =
        ((8 * last + (uint32_t)(w[0] * e1) + (uint32_t)(w[1] * e2) + (uint32_t)(w[2] * e3)) >> 3) & 0xFF;
    static const int kOrder[6] = {2, 1, 4, 3, 6, 5};
    int want = kOrder[i * 6 / n];
    int best = 0;
    long bestScore = 1L << 40;
    for (int c = 0; c < 256; c++) {
      long v = (int8_t)c * 8;
      long cand[7] = {labs(v), labs(v - e1), labs(v + e1), labs(v - e2), labs(v + e2), labs(v - e3), labs(v + e3)};
      long other = 1L << 40;
      for (int k = 0; k < 7; k++)
        if (k != want) other = std::min(other, cand[k]);
      long score = cand[want] - other + ((uint8_t)(predicted - c) == last ? 4 : 0);
      if (score < bestScore) bestScore = score, best = c;
    }
    src[i] = (uint8_t)best;
    uint8_t out = (uint8_t)(predicted - best);
    slope = (int8_t)(uint8_t)(out - last);
    last = out;
    long v = (int8_t)best * 8;
    long cand[7] = {labs(v), labs(v - e1), labs(v + e1), labs(v - e2), labs(v + e2), labs(v - e3), labs(v + e3)};
    for (int k = 0; k < 7; k++) err[k] += (uint32_t)cand[k];
    if (i % 32 == 0) {
      int j = (int)(std::min_element(err, err + 7) - err);
      std::fill(err, err + 7, 0);
      if (j > 0) {
        int32_t& wj = w[(j - 1) / 2];
        if (j % 2 == 1 && wj >= -16) wj--;
        if (j % 2 == 0 && wj < 16) wj++;
      }
    }
  }
  return src;
}

TEST(StandardFilterTest, SamplePredictWeightsAtTheirLimitsMatchTheProgram) {
  BuildCrcTable();
  Bytes block = SteeringSamples(9000);
  FilterMachine native, interp;
  FilterRecordFields f = Define(StandardFilterCode(SamplePredict), (uint32_t)block.size());
  FilterRecordFields g = Define(Asm(StandardFilterSource(SamplePredict)), (uint32_t)block.size());
  f.registerMask = g.registerMask = 1;
  f.registers[0] = g.registers[0] = 1;
  EXPECT_EQ(RunSlot(native, AddRecord(native, f), block), RunSlot(interp, AddRecord(interp, g), block));
}

TEST(StandardFilterTest, CompressorX86CodeAlsoWorksWhenInterpreted) {
  // The x86 code the compressor writes is a working program as well: run
  // by the interpreter (recognition off) it restores what the native
  // routine restores, for the records the compressor writes.
  BuildCrcTable();
  std::mt19937 rng(8);
  for (int32_t kind : {X86Call, X86CallJump}) {
    FilterMachine native, interp;
    interp.nativeFilters = false;
    Bytes code = StandardFilterCode(kind);
    for (int t = 0; t < 30; t++) {
      size_t size = t == 0 ? 5 : 5 + rng() % 6000;
      Bytes block = SampleBlock(kind, size, rng);
      FilterRecordFields f = Define(t == 0 ? code : Bytes(), (uint32_t)size);
      f.withNumber = t == 0;
      int64_t produced = rng() % 0x40000000;
      Bytes x = RunSlot(native, AddRecord(native, f), block, produced);
      Bytes y = RunSlot(interp, AddRecord(interp, f), block, produced);
      ASSERT_EQ(x, y) << kind << " " << size;
    }
    EXPECT_GT(interp.filters[0]->code.used, 20);
  }
}

// ---------------------------------------------------------------------------
// Compressor side
// ---------------------------------------------------------------------------

TEST(FilterEncoderTest, ForwardTransformsAreUndoneExactly) {
  std::mt19937 rng(77);
  for (int t = 0; t < 60; t++) {
    Bytes data = SampleBlock(X86CallJump, 1 + rng() % 5000, rng);
    uint32_t base = t % 3 == 0 ? rng() % 0x1000 : rng() % 0x4000000;
    for (int32_t kind : {X86Call, X86CallJump}) {
      Bytes enc = data;
      X86EncodeBlock(enc.data(), (uint32_t)enc.size(), base, kind == X86CallJump);
      EXPECT_EQ(Native(kind, enc, 0, 0, base), data) << base;
    }
    uint32_t channels = 1 + rng() % 12;
    EXPECT_EQ(Native(ByteDelta, DeltaEncodeBlock(data.data(), (uint32_t)data.size(), channels), channels), data);
  }
}

TEST(FilterEncoderTest, PlansSplitBlocksAndWriteRecordsTheMachineRuns) {
  BuildCrcTable();
  std::mt19937 rng(5);
  Bytes data = SampleBlock(X86CallJump, 300000, rng);
  for (FilterPlan plan : {FilterPlan{X86CallJump, 0, true}, FilterPlan{ByteDelta, 4, true}}) {
    std::vector<FilteredBlock> blocks;
    Bytes out = ApplyFilterPlan(data.data(), (uint32_t)data.size(), 1000, plan, &blocks);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_NE(out, data);
    // Each record, read by the machine and run over its block, restores
    // the input; only the first carries the program.
    FilterMachine m;
    Bytes restored;
    for (const FilteredBlock& b : blocks) {
      uint32_t first = 0;
      Bytes body = Unframe(b.record, &first);
      ASSERT_TRUE(m.AddFilter(first, body.data(), (int32_t)body.size(), 0, 0));
      EXPECT_EQ(m.pending[0]->blockSize, b.size);
      EXPECT_EQ(m.filters[0]->code[0].opcode, OpStdFilter);
      Bytes block(out.begin() + b.start, out.begin() + b.start + b.size);
      Bytes r = RunSlot(m, 0, block, 1000 + b.start);
      restored.insert(restored.end(), r.begin(), r.end());
    }
    EXPECT_EQ(restored, data);
    EXPECT_LT(blocks[1].record.size(), 8u);
  }
}

TEST(FilterEncoderTest, BlocksAreFilteredWhereItPays) {
  // Code, noise, code: only the code blocks get records; the first of
  // them defines the filter. Records of 16-byte rows get delta, noise not.
  std::mt19937 rng(9);
  Bytes data = SampleBlock(X86CallJump, kMaxFilterBlock, rng);
  Bytes noise = SampleBlock(0, kMaxFilterBlock, rng);
  Bytes more = SampleBlock(X86CallJump, 50000, rng);
  Bytes input = noise;
  input.insert(input.end(), data.begin(), data.end());
  input.insert(input.end(), more.begin(), more.end());
  std::vector<FilteredBlock> blocks;
  ApplyFilterPlan(input.data(), (uint32_t)input.size(), 0, FilterPlan{X86CallJump, 0}, &blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].start, kMaxFilterBlock);
  EXPECT_EQ(blocks[1].start, 2 * kMaxFilterBlock);
  EXPECT_GT(blocks[0].record.size(), 50u);  // carries the program
  EXPECT_LT(blocks[1].record.size(), 8u);

  Bytes rows;
  for (uint32_t i = 0; rows.size() < 100000; i++) {
    uint32_t fields[4] = {i * 7, 1000000 + i * 3, (uint32_t)(rng() % 16), i / 5};
    rows.insert(rows.end(), (uint8_t*)fields, (uint8_t*)fields + 16);
  }
  ApplyFilterPlan(rows.data(), (uint32_t)rows.size(), 0, FilterPlan{ByteDelta, 16}, &blocks);
  EXPECT_EQ(blocks.size(), 1u);
  ApplyFilterPlan(noise.data(), (uint32_t)noise.size(), 0, FilterPlan{ByteDelta, 16}, &blocks);
  EXPECT_EQ(blocks.size(), 0u);
}

TEST(FilterEncoderTest, X86DetectionSeesCodeNotNoise) {
  std::mt19937 rng(3);
  Bytes code = SampleBlock(X86Call, 65536, rng);
  Bytes noise = SampleBlock(0, 65536, rng);
  Bytes text(65536);
  for (size_t i = 0; i < text.size(); i++) text[i] = "some words of text\n"[i % 19];
  EXPECT_TRUE(LooksLikeX86(code.data(), code.size()));
  EXPECT_FALSE(LooksLikeX86(noise.data(), noise.size()));
  EXPECT_FALSE(LooksLikeX86(text.data(), text.size()));
}

TEST(FilterEncoderTest, FilterOptionValues) {
  struct Case {
    const char* text;
    bool ok, automatic;
    int32_t kind;
    uint32_t channels;
  } cases[] = {
      {"", true, true, 0, 0},          {"auto", true, true, 0, 0},
      {"none", true, false, 0, 0},     {"x86", true, false, X86CallJump, 0},
      {"delta:4", true, false, ByteDelta, 4}, {"delta:255", true, false, ByteDelta, 255},
      {"delta:0", false, false, 0, 0}, {"delta:256", false, false, 0, 0},
      {"delta:", false, false, 0, 0},  {"delta:4x", false, false, 0, 0},
      {"X86", false, false, 0, 0},     {"ia64", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    FilterPlan plan;
    bool automatic = false;
    EXPECT_EQ(ParseFilterOption(c.text, &plan, &automatic), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(automatic, c.automatic) << c.text;
    EXPECT_EQ(plan.kind, c.kind) << c.text;
    EXPECT_EQ(plan.channels, c.channels) << c.text;
  }
}

TEST(FilterAssemblerTest, ReportsErrorsWithTheLine) {
  EXPECT_NE(AssembleFilter("nop\nfrob r0").error.find("line 2"), std::string::npos);
  EXPECT_NE(AssembleFilter("jmp nowhere").error, "");
  EXPECT_NE(AssembleFilter("push.b r0").error, "");
  EXPECT_NE(AssembleFilter("mov r0").error, "");
  EXPECT_NE(AssembleFilter("mov r0, [r9]").error, "");
  EXPECT_EQ(AssembleFilter("a: b: jmp a ; two labels").error, "");
}

// ---------------------------------------------------------------------------
// Through the LZ decoder
// ---------------------------------------------------------------------------

// Writes LZ streams with flat tables (every main symbol a 9-bit code equal
// to the symbol), so literals, filter records and bulk repeats can be
// placed exactly where a test wants them.
struct FilterStream {
  Bytes bytes;
  BitWriter bits{&bytes};
  uint64_t produced = 0;  // output bytes the stream stands for so far

  FilterStream() {
    bits.Put(0, 2);  // LZ block, absolute lengths
    for (int i = 0; i < kLevelSymbols; i++) bits.Put(i < 16 ? 5 : 0, 4);
    // Level symbols 0..15 all have 5-bit codes equal to the symbol.
    for (int i = 0; i < kAllLengths; i++)
      bits.Put(i < kMainSymbols ? 9 : i < kMainSymbols + kDistSymbols ? 6 : 5, 5);
  }
  void Literals(const Bytes& data) {
    for (uint8_t b : data) bits.Put(b, 9);
    produced += data.size();
  }
  // `count` copies of byte `b`: a literal, a distance-1 match of 258 and
  // repeats of it, then single literals.
  void Fill(uint8_t b, uint64_t count) {
    if (count < 300) {
      Literals(Bytes(count, b));
      return;
    }
    Literals({b});
    bits.Put(kSymLongMatch0 + 27, 9);  // length slot 27: base 224, 5 bits
    bits.Put(255 - 224, 5);            // length 255 + 3
    bits.Put(0, 6);                    // distance slot 0: distance 1
    produced += 258;
    uint64_t left = count - 1 - 258;
    for (; left >= 258; left -= 258) {
      bits.Put(kSymRepeatLast, 9);
      produced += 258;
    }
    Literals(Bytes(left, b));
  }
  void Record(const FilterRecordFields& f) {
    bits.Put(kSymFilter, 9);
    for (uint8_t b : EncodeFilterRecord(f)) bits.Put(b, 8);
  }
  Bytes Finish() {
    bits.Put(kSymEndOfBlock, 9);
    bits.Put(0, 2);
    bits.Put(0, 32);
    return bytes;
  }
};

// Decodes entries one after another with one decoder (solid groups).
struct EntryDecoder {
  MemoryIo stream;
  LzDecoder decoder{stream.Io()};
  EntryDecoder() {
    BuildCrcTable();
    decoder.Setup(nullptr);
  }
  Bytes Decode(const Bytes& packed, size_t expected, bool solid) {
    stream.Clear();
    stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
    Bytes out(expected + 64, 0xEE);
    stream.DirectToMemory(out.data(), (uint32_t)out.size());
    decoder.expectedSize = (int64_t)expected;
    decoder.DecodeEntry(29, solid);
    out.resize(out.size() - stream.memoryLeft);
    return out;
  }
};

Bytes DecodeStream(const Bytes& packed, size_t expected) {
  return EntryDecoder().Decode(packed, expected, false);
}

FilterRecordFields StandardRecord(int32_t kind, bool define, uint32_t numberField, uint32_t size) {
  FilterRecordFields f;
  f.withNumber = define || numberField != 0;
  f.numberField = numberField;
  if (define) f.code = StandardFilterCode(kind);
  f.blockSize = size;
  return f;
}

TEST(FilterStreamTest, RecordsBeforeTheirBlocksRestoreTheData) {
  std::mt19937 rng(11);
  Bytes head(700), code = SampleBlock(X86CallJump, 3000, rng), records(1200), tail(500);
  for (uint8_t& b : head) b = (uint8_t)rng();
  for (size_t i = 0; i < records.size(); i++) records[i] = (uint8_t)(i / 4 * 3 + rng() % 3);
  for (uint8_t& b : tail) b = (uint8_t)rng();

  FilterStream s;
  s.Literals(head);
  // X86 block right at the record, its position in the output as base.
  s.Record(StandardRecord(X86CallJump, true, 0, (uint32_t)code.size()));
  Bytes x = code;
  X86EncodeBlock(x.data(), (uint32_t)x.size(), (uint32_t)s.produced, true);
  s.Literals(x);
  // A delta block that starts 10 + 258 bytes after its record, on a second
  // filter number, with its channel count in R0.
  FilterRecordFields delta = StandardRecord(ByteDelta, true, 2, (uint32_t)records.size());
  delta.start = 10;
  delta.plus258 = true;
  delta.registerMask = 1;
  delta.registers[0] = 4;
  s.Record(delta);
  s.Literals(Bytes(tail.begin(), tail.begin() + 268));
  s.Literals(DeltaEncodeBlock(records.data(), (uint32_t)records.size(), 4));
  s.Literals(Bytes(tail.begin() + 268, tail.end()));

  Bytes want = head;
  want.insert(want.end(), code.begin(), code.end());
  want.insert(want.end(), tail.begin(), tail.begin() + 268);
  want.insert(want.end(), records.begin(), records.end());
  want.insert(want.end(), tail.begin() + 268, tail.end());
  EXPECT_EQ(DecodeStream(s.Finish(), want.size()), want);
}

TEST(FilterStreamTest, ChainedFiltersOnOneBlockWriteOnlyTheLastOutput) {
  std::mt19937 rng(12);
  Bytes code = SampleBlock(X86Call, 2000, rng);
  FilterStream s;
  s.Literals({1, 2, 3});
  // Delta first, then x86 over the delta's output: the window holds
  // delta(x86(code)).
  FilterRecordFields delta = StandardRecord(ByteDelta, true, 0, (uint32_t)code.size());
  delta.registerMask = 1;
  delta.registers[0] = 3;
  s.Record(delta);
  s.Record(StandardRecord(X86Call, true, 2, (uint32_t)code.size()));
  Bytes x = code;
  X86EncodeBlock(x.data(), (uint32_t)x.size(), 3, false);
  s.Literals(DeltaEncodeBlock(x.data(), (uint32_t)x.size(), 3));
  Bytes want = {1, 2, 3};
  want.insert(want.end(), code.begin(), code.end());
  EXPECT_EQ(DecodeStream(s.Finish(), want.size()), want);
}

TEST(FilterStreamTest, FilterOutputIsNotCutAtTheExpectedSize) {
  // EscapedCase shrinks its block; plain output is cut at the expected
  // size, filter output is written in full.
  FilterStream s;
  s.Record(StandardRecord(EscapedCase, true, 0, 6));
  s.Literals({2, 'a', 'b', 2, 'c', 'd'});
  s.Literals({'x', 'y', 'z'});
  Bytes packed = s.Finish();
  EXPECT_EQ(DecodeStream(packed, 7), (Bytes{'A', 'b', 'C', 'd', 'x', 'y', 'z'}));
  EXPECT_EQ(DecodeStream(packed, 2), (Bytes{'A', 'b', 'C', 'd'}));
}

TEST(FilterStreamTest, BlockAcrossAFlushWaitsAndWrapsTheWindow) {
  // Filler brings the window to a flush while a 5000-byte block is
  // incomplete: the flush writes up to the block and stops; the block,
  // which wraps the window's end (and, the second time, the end of the
  // decoder's output ring of two windows), runs at the end.
  for (uint32_t filler : {kLzWindowSize - 2000, kLzRingSize - 2000}) {
    std::mt19937 rng(13);
    Bytes code = SampleBlock(X86CallJump, 5000, rng);
    FilterStream s;
    s.Fill('f', filler);
    uint32_t base = (uint32_t)s.produced;
    s.Record(StandardRecord(X86CallJump, true, 0, (uint32_t)code.size()));
    Bytes x = code;
    X86EncodeBlock(x.data(), (uint32_t)x.size(), base, true);
    s.Literals(x);
    s.Literals({'e', 'n', 'd'});
    Bytes want(filler, 'f');
    want.insert(want.end(), code.begin(), code.end());
    want.insert(want.end(), {'e', 'n', 'd'});
    Bytes got = DecodeStream(s.Finish(), want.size());
    ASSERT_EQ(got.size(), want.size());
    size_t diff = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    EXPECT_EQ(diff, got.size()) << "first difference at " << diff << ", filler " << filler;
  }
}

// A block longer than the window can never be complete, so the output
// from its start on is never written; once such output would fill the
// window the entry stops as damaged instead of overwriting it.
TEST(FilterStreamTest, BlockLongerThanTheWindowStopsTheEntry) {
  FilterStream s;
  s.Literals({'o', 'k'});
  s.Record(StandardRecord(X86Call, true, 0, kLzWindowSize + 1000));
  s.Fill('f', kLzWindowSize + 5000);
  EntryDecoder d;
  Bytes out = d.Decode(s.Finish(), kLzWindowSize + 5002, false);
  EXPECT_EQ(d.decoder.status, DecodeBadData);
  EXPECT_EQ(d.stream.unpackedGiven, 2);
  EXPECT_EQ(out[0], 'o');
}

TEST(FilterStreamTest, BlockRecordedBeyondTheFreeWindowIsPassedByOnce) {
  // The record comes 300 positions before the unflushed start of the
  // window (flushPos, still 0) and its block starts right there: the next
  // flush must not take the previous lap's bytes for the block.
  std::mt19937 rng(14);
  Bytes code = SampleBlock(X86Call, 100, rng);
  Bytes plain(300);
  for (uint8_t& b : plain) b = (uint8_t)rng();
  FilterStream s;
  s.Fill('g', kLzWindowSize - 300);
  FilterRecordFields f = StandardRecord(X86Call, true, 0, (uint32_t)code.size());
  f.start = 300;
  s.Record(f);
  s.Literals(plain);
  Bytes x = code;
  X86EncodeBlock(x.data(), (uint32_t)x.size(), kLzWindowSize, false);
  s.Literals(x);
  Bytes want(kLzWindowSize - 300, 'g');
  want.insert(want.end(), plain.begin(), plain.end());
  want.insert(want.end(), code.begin(), code.end());
  Bytes got = DecodeStream(s.Finish(), want.size());
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(FilterStreamTest, RecordsInPpmBlocksWorkAlike) {
  std::mt19937 rng(15);
  Bytes head(500), code = SampleBlock(X86Call, 3000, rng);
  for (size_t i = 0; i < head.size(); i++) head[i] = (uint8_t)"text of the head "[i % 17];
  PpmEncoder encoder;
  Bytes packed;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed, true));
  ASSERT_TRUE(encoder.PutBytes(head.data(), head.size()));
  Bytes record = EncodeFilterRecord(StandardRecord(X86Call, true, 0, (uint32_t)code.size()));
  ASSERT_TRUE(encoder.PutFilterRecord(record.data(), record.size()));
  Bytes x = code;
  X86EncodeBlock(x.data(), (uint32_t)x.size(), (uint32_t)head.size(), false);
  ASSERT_TRUE(encoder.PutBytes(x.data(), x.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  packed.insert(packed.end(), 32, 0);
  Bytes want = head;
  want.insert(want.end(), code.begin(), code.end());
  EXPECT_EQ(DecodeStream(packed, want.size()), want);
}

// Synthetic 32-bit code: a small vocabulary of instructions with calls and
// jumps to a fixed set of functions, so that absolute targets repeat.
Bytes SyntheticCode(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> functions;
  for (int i = 0; i < 60; i++) functions.push_back(rng() % (uint32_t)size);
  static const Bytes kOps[] = {{0x55}, {0x8B, 0xEC}, {0x83, 0xEC, 0x10}, {0x89, 0x45, 0xFC},
                               {0x8B, 0x45, 0x08}, {0x50}, {0x5D}, {0xC3}, {0x33, 0xC0}, {0x85, 0xC0}};
  Bytes out;
  while (out.size() + 5 < size) {
    if (rng() % 4 == 0) {
      uint32_t target = functions[rng() % functions.size()];
      uint32_t rel = target - (uint32_t)(out.size() + 5);
      out.push_back(rng() % 5 == 0 ? 0xE9 : 0xE8);
      for (int k = 0; k < 4; k++) out.push_back((uint8_t)(rel >> (8 * k)));
    } else {
      const Bytes& op = kOps[rng() % 10];
      out.insert(out.end(), op.begin(), op.end());
    }
  }
  out.resize(size, 0x90);
  return out;
}

TEST(FilterCompressTest, CompressorRecordsRestoreTheInputAtEveryLevel) {
  Bytes code = SyntheticCode(130000, 1);
  Bytes data(5000, 'a');
  data.insert(data.end(), code.begin(), code.end());
  // One decoder for all, as for the entries of an archive: each entry
  // starts where the last ended in the decoder's ring, and its window
  // positions count from there.
  EntryDecoder d;
  for (int level : {1, 3, 5}) {
    std::vector<FilteredBlock> blocks;
    Bytes input = ApplyFilterPlan(data.data(), (uint32_t)data.size(), 0, AutoFilterPlan(data.data(), data.size()), &blocks);
    ASSERT_GE(blocks.size(), 2u);
    LzEncoderState state(level);
    Bytes packed;
    LzCompress(input.data(), input.size(), &state, packed, &blocks);
    EXPECT_TRUE(d.Decode(packed, data.size(), false) == data) << level;
  }
}

TEST(FilterCompressTest, FiltersPayAndSolidEntriesKeepWorking) {
  // x86 code and a table of fixed-width rows, as two solid entries; each
  // is smaller with its filter than without, and both decode.
  Bytes code = SyntheticCode(200000, 2);
  Bytes rows;
  std::mt19937 rng(3);
  for (uint32_t i = 0; rows.size() < 150000; i++) {
    uint32_t fields[3] = {i * 12, 5000000 + i * 7, (uint32_t)(rng() % 8)};
    rows.insert(rows.end(), (uint8_t*)fields, (uint8_t*)fields + 12);
  }
  FilterPlan plans[2] = {AutoFilterPlan(code.data(), code.size()), FilterPlan{ByteDelta, 12}};
  EXPECT_EQ(plans[0].kind, X86CallJump);
  const Bytes* inputs[2] = {&code, &rows};
  LzEncoderState plain(3), filtered(3);
  Bytes packed[2];
  for (int e = 0; e < 2; e++) {
    Bytes without;
    LzCompress(inputs[e]->data(), inputs[e]->size(), &plain, without);
    std::vector<FilteredBlock> blocks;
    Bytes input = ApplyFilterPlan(inputs[e]->data(), (uint32_t)inputs[e]->size(), 0, plans[e], &blocks);
    LzCompress(input.data(), input.size(), &filtered, packed[e], &blocks);
    EXPECT_LT(packed[e].size() * 10, without.size() * 9) << "entry " << e;
  }
  EntryDecoder d;
  EXPECT_TRUE(d.Decode(packed[0], code.size(), false) == code);
  EXPECT_TRUE(d.Decode(packed[1], rows.size(), true) == rows);
}

TEST(FilterStreamTest, RefusedRecordEndsTheEntryAfterFlushingWhatCame) {
  FilterStream s;
  s.Literals({'o', 'k'});
  FilterRecordFields f = StandardRecord(X86Call, false, 5, 10);  // number 4: not defined
  s.Record(f);
  s.Literals({'n', 'o'});
  EXPECT_EQ(DecodeStream(s.Finish(), 4), (Bytes{'o', 'k'}));
}

}  // namespace
