// The filter machine: record intake, byte-code decoding and the
// interpreter. See filter_machine.h for the state it keeps.
//
// Records and program code are read with a bounded bit reader of this file
// rather than the decoders' BitReader: code may claim up to 0xFFFF bytes
// while only its first 0x8000 are taken, and a hostile record may claim
// fields far beyond its end. Bits past the valid bytes read as zero, which
// no well-formed record depends on.
#include "unpack/filter_machine.h"

#include <new>

#include "crypt/crc32.h"
#include "support/memory.h"
#include "unpack/standard_filters.h"

const uint8_t kFilterOpFlags[kFilterOpcodeCount] = {
    0x06, 0x46, 0x46, 0x46, 0x29, 0x29, 0x45, 0x45,  // MOV CMP ADD SUB JZ JNZ INC DEC
    0x09, 0x46, 0x46, 0x46, 0x46, 0x29, 0x29, 0x29,  // JMP XOR AND OR TEST JS JNS JB
    0x29, 0x29, 0x29, 0x01, 0x01, 0x11, 0x10, 0x05,  // JBE JA JAE PUSH POP CALL RET NOT
    0x46, 0x46, 0x46, 0x45, 0x00, 0x00, 0x20, 0x40,  // SHL SHR SAR NEG PUSHA POPA PUSHF POPF
    0x02, 0x02, 0x06, 0x06, 0x06, 0x66, 0x66, 0x00,  // MOVZX MOVSX XCHG MUL DIV ADC SBB NOP
    0x00,                                            // STDFILTER
};

// ---------------------------------------------------------------------------
// Bounded bit input
// ---------------------------------------------------------------------------
//
// `data` holds `size` valid bytes; `bytePos` and `bitPos` locate the next
// bit, most significant first, as in the decoders' BitReader.

namespace {

const int32_t kMaxParsedBytes = 0x8000;

struct FilterBits {
  const uint8_t* data;
  int32_t size;
  int32_t bytePos;
  int32_t bitPos;

  FilterBits(const uint8_t* bytes, int32_t count)
      : data(bytes), size(count < 0 ? 0 : count), bytePos(0), bitPos(0) {}

  uint32_t Byte(int32_t i) const { return i >= 0 && i < size ? data[i] : 0; }

  uint32_t PeekBits() const {
    uint32_t v = (Byte(bytePos) << 16) | (Byte(bytePos + 1) << 8) | Byte(bytePos + 2);
    return (v >> (8 - bitPos)) & 0xFFFF;
  }

  void SkipBits(int32_t n) {
    n += bitPos;
    bytePos += n >> 3;
    bitPos = n & 7;
  }

  uint32_t ReadBits(int32_t n) {
    uint32_t v = PeekBits() >> (16 - n);
    SkipBits(n);
    return v;
  }

  // The variable-length numbers of records and code: 4, 8 or 16 bits, a
  // negative byte, or 32 bits, after a two-bit selector.
  uint32_t ReadNumber() {
    uint32_t v = PeekBits();
    switch (v & 0xC000) {
      case 0:
        SkipBits(6);
        return (v >> 10) & 0xF;
      case 0x4000:
        if ((v & 0x3C00) == 0) {
          SkipBits(14);
          return 0xFFFFFF00u | ((v >> 2) & 0xFF);
        }
        SkipBits(10);
        return (v >> 6) & 0xFF;
      case 0x8000:
        SkipBits(2);
        return ReadBits(16);
      default: {
        SkipBits(2);
        uint32_t high = ReadBits(16);
        return (high << 16) | ReadBits(16);
      }
    }
  }
};

PendingFilter* NewPending() {
  PendingFilter* p = (PendingFilter*)MemAlloc(sizeof(PendingFilter));
  if (!p) return nullptr;
  MemFill(p, 0, sizeof(PendingFilter));
  return p;
}

void FreePending(PendingFilter* p) {
  if (!p) return;
  MemFree(p->globalData);
  MemFree(p);
}

FilterDef* NewDef() {
  FilterDef* d = (FilterDef*)MemAlloc(sizeof(FilterDef));
  if (!d) return nullptr;
  MemFill(d, 0, sizeof(FilterDef));
  d->code.Init();
  d->staticData.Init();
  return d;
}

void FreeDef(FilterDef* d) {
  if (!d) return;
  d->code.Reset();
  d->staticData.Reset();
  MemFree(d);
}

// False when the memory for it cannot be had.
bool PushReturn(FilterDef* def) {
  FilterInstruction ret;
  MemFill(&ret, 0, sizeof(ret));
  ret.opcode = OpRet;
  return def->code.TryPush(ret);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle and memory
// ---------------------------------------------------------------------------

FilterMachine::FilterMachine()
    : memory(nullptr), flags(0), lastFilter(0), nativeFilters(true), budget(kFilterBudget), outOfMemory(false) {
  for (uint32_t& reg : r) reg = 0;
}

FilterMachine::~FilterMachine() {
  ResetFilters();
  filters.Reset();
  blockLengths.Reset();
  pending.Reset();
  MemFree(memory);
}

FilterMachine* CreateFilterMachine() {
  void* block = MemAlloc(sizeof(FilterMachine));
  if (!block) return nullptr;
  return new (block) FilterMachine();
}

void DestroyFilterMachine(FilterMachine* machine) {
  if (!machine) return;
  machine->~FilterMachine();
  MemFree(machine);
}

bool FilterMachine::EnsureMemory() {
  if (memory) return true;
  memory = (uint8_t*)MemAllocZeroed(kFilterMemorySize + kFilterSpillBytes);
  return memory != nullptr || NoMemory();
}

bool FilterMachine::NoMemory() {
  outOfMemory = true;
  return false;
}

void FilterMachine::LoadMemory(uint32_t position, const uint8_t* bytes, uint32_t size) {
  if (!memory || position >= kFilterMemorySize) return;
  uint8_t* dst = memory + position;
  if (dst == bytes) return;
  uint32_t room = kFilterMemorySize - position;
  MemMove(dst, bytes, size < room ? size : room);
}

void FilterMachine::ResetFilters() {
  for (int32_t i = 0; i < filters.used; i++) FreeDef(filters[i]);
  for (int32_t i = 0; i < pending.used; i++) FreePending(pending[i]);
  filters.used = 0;
  pending.used = 0;
  blockLengths.used = 0;
  lastFilter = 0;
}

void FilterMachine::RemovePending(int32_t slot) {
  if (slot < 0 || slot >= pending.used) return;
  FreePending(pending[slot]);
  pending[slot] = nullptr;
}

// Compacts the pending list (entries keep their order, empty slots gather
// at the end), then puts the filter into the first empty slot.
int32_t FilterMachine::QueuePending(PendingFilter* filter) {
  int32_t kept = 0;
  for (int32_t i = 0; i < pending.used; i++)
    if (pending[i]) pending[kept++] = pending[i];
  for (int32_t i = kept; i < pending.used; i++) pending[i] = nullptr;
  if (kept == pending.used && !pending.TryPush(nullptr)) return -1;
  pending[kept] = filter;
  return kept;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
//
// Record fields, in bit order: [filter number + 1, or 0 to reset, when
// first & 0x80] block start (+258 when first & 0x40) [block length when
// first & 0x20] [7-bit register mask and the values when first & 0x10]
// [code length and code, for a new number] [data length and data when
// first & 0x08].

bool FilterMachine::AddFilter(uint32_t first, const uint8_t* record, int32_t size,
                              uint32_t outPos, uint32_t flushPos) {
  FilterBits bits(record, size < kMaxParsedBytes ? size : kMaxParsedBytes);
  if (!EnsureMemory()) return false;

  uint32_t number = lastFilter;
  if (first & 0x80) {
    uint32_t n = bits.ReadNumber();
    if (n == 0) {
      ResetFilters();
      number = 0;
    } else {
      number = n - 1;
    }
  }
  if (number > (uint32_t)filters.used || number > (uint32_t)blockLengths.used) return false;
  lastFilter = number;
  bool isNew = number == (uint32_t)filters.used;

  FilterDef* def;
  if (isNew) {
    def = NewDef();
    if (!def) return NoMemory();
    if (!filters.TryPush(def)) {
      FreeDef(def);
      return NoMemory();
    }
    if (!blockLengths.TryPush(0)) {
      filters.used--;
      FreeDef(def);
      return NoMemory();
    }
  } else {
    def = filters[number];
    def->useCount++;
  }

  PendingFilter* filter = NewPending();
  if (!filter) return NoMemory();
  int32_t slot = QueuePending(filter);
  if (slot < 0) {
    FreePending(filter);
    return NoMemory();
  }
  filter->useCount = def->useCount;

  uint32_t start = bits.ReadNumber();
  if (first & 0x40) start += 258;
  filter->blockPos = (start + outPos) & 0x3FFFFF;
  filter->blockSize = (first & 0x20) ? bits.ReadNumber() : blockLengths[number];
  // The block starts beyond the free part of the window ahead of outPos:
  // the next flush still sees the previous lap there and must pass it by.
  filter->skipOnce = flushPos != outPos && ((flushPos - outPos) & 0x3FFFFF) <= start;
  blockLengths[number] = filter->blockSize;

  uint32_t* regs = filter->initRegs;
  for (int i = 0; i < 7; i++) regs[i] = 0;
  regs[3] = kFilterGlobalArea;
  regs[4] = filter->blockSize;
  regs[5] = filter->useCount;
  if (first & 0x10) {
    uint32_t mask = bits.ReadBits(7);
    for (int i = 0; i < 7; i++)
      if (mask & (1u << i)) regs[i] = bits.ReadNumber();
  }

  if (isNew) {
    uint32_t codeSize = bits.ReadNumber();
    if (codeSize == 0 || codeSize >= 0x10000) {
      // No program: later records for this number leave their blocks
      // unchanged, and this one is dropped rather than run half-made.
      RemovePending(slot);
      return PushReturn(def) ? false : NoMemory();
    }
    uint8_t* code = (uint8_t*)MemAlloc(codeSize);
    if (!code) return NoMemory();
    for (uint32_t i = 0; i < codeSize; i++) code[i] = (uint8_t)bits.ReadBits(8);
    ParseFilterCode(code, codeSize, def);
    MemFree(code);
    if (outOfMemory) return false;
  }

  filter->def = def;
  filter->withStatic = def->staticData.used > 0 && def->staticData.used < (int32_t)kFilterGlobalAreaSize;

  filter->globalData = (uint8_t*)MemAlloc(kFilterFixedSize);
  if (!filter->globalData) return NoMemory();
  filter->globalSize = kFilterFixedSize;
  uint8_t* g = filter->globalData;
  MemFill(g, 0, kFilterFixedSize);
  for (int i = 0; i < 7; i++) FilterStore32(g + 4 * i, regs[i]);
  FilterStore32(g + kFilterBlockLengthField, filter->blockSize);
  FilterStore32(g + kFilterUseCountField, filter->useCount);

  if (first & 0x08) {
    uint32_t dataSize = bits.ReadNumber();
    if (dataSize >= 0x10000) return false;
    uint8_t* grown = (uint8_t*)MemRealloc(g, kFilterFixedSize + dataSize);
    if (!grown) return NoMemory();
    filter->globalData = grown;
    filter->globalSize = kFilterFixedSize + dataSize;
    for (uint32_t i = 0; i < dataSize; i++) grown[kFilterFixedSize + i] = (uint8_t)bits.ReadBits(8);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Byte code
// ---------------------------------------------------------------------------
//
// Code layout: a check byte (the XOR of all other bytes), one bit telling
// whether static data follows (then count - 1 and the bytes), then
// instructions up to the end of the code. An instruction is a 4-bit opcode
// (0..7, leading bit 0) or a 6-bit one (8..39, leading bit 1), a byte-mode
// bit where the opcode has one, and its operands: register (1 + 3 bits),
// immediate (00 + byte in byte mode, else 00 + number), or memory (01 and
// [reg], [reg + number] or [number]).

namespace {

void DecodeOperand(FilterBits& bits, bool byteMode, FilterOperand* op) {
  uint32_t v = bits.PeekBits();
  if (v & 0x8000) {
    op->kind = OperandRegister;
    op->value = (v >> 12) & 7;
    bits.SkipBits(4);
  } else if ((v & 0xC000) == 0) {
    op->kind = OperandImmediate;
    if (byteMode) {
      op->value = (v >> 6) & 0xFF;
      bits.SkipBits(10);
    } else {
      bits.SkipBits(2);
      op->value = bits.ReadNumber();
    }
  } else if ((v & 0x2000) == 0) {
    op->kind = OperandMemory;
    op->value = (v >> 10) & 7;
    op->base = 0;
    bits.SkipBits(6);
  } else if ((v & 0x1000) == 0) {
    op->kind = OperandMemory;
    op->value = (v >> 9) & 7;
    bits.SkipBits(7);
    op->base = bits.ReadNumber();
  } else {
    op->kind = OperandAbsolute;
    op->value = 0;
    bits.SkipBits(4);
    op->base = bits.ReadNumber();
  }
}

}  // namespace

void FilterMachine::ParseFilterCode(const uint8_t* code, uint32_t size, FilterDef* def) {
  int32_t n = (int32_t)size;
  FilterBits bits(code, n < kMaxParsedBytes ? n : kMaxParsedBytes);
  uint8_t check = 0;
  for (int32_t i = 1; i < n; i++) check ^= code[i];
  bits.SkipBits(8);
  def->code.used = 0;
  def->staticData.used = 0;
  if (n < 1 || code[0] != check) {
    if (!PushReturn(def)) DropCode(def);  // identity filter: the block is left as it is
    return;
  }

  int32_t kind = RecogniseStandardFilter(size, Crc32(code, size));
  if (kind != NoStandardFilter && nativeFilters) {
    FilterInstruction std;
    MemFill(&std, 0, sizeof(std));
    std.opcode = OpStdFilter;
    std.first.kind = OperandImmediate;
    std.first.value = (uint32_t)kind;
    if (!def->code.TryPush(std) || !PushReturn(def)) DropCode(def);
    return;
  }

  if (bits.ReadBits(1)) {
    uint32_t count = bits.ReadNumber() + 1;
    for (uint32_t i = 0; i < count && bits.bytePos < n; i++) {
      if (!def->staticData.TryPush((uint8_t)bits.ReadBits(8))) {
        DropCode(def);
        return;
      }
    }
  }

  while (bits.bytePos < n) {
    FilterInstruction in;
    MemFill(&in, 0, sizeof(in));
    uint32_t opcode;
    if ((bits.PeekBits() & 0x8000) == 0) {
      opcode = bits.ReadBits(4);
    } else {
      opcode = bits.ReadBits(6) - 24;
    }
    in.opcode = (FilterOpcode)opcode;
    uint8_t opFlags = kFilterOpFlags[opcode];
    in.byteMode = (opFlags & kOpHasByteMode) ? bits.ReadBits(1) != 0 : false;
    uint32_t operands = opFlags & kOpOperandMask;
    if (operands >= 1) DecodeOperand(bits, in.byteMode, &in.first);
    if (operands >= 2) DecodeOperand(bits, in.byteMode, &in.second);

    // A jump or call to an immediate names an instruction: 256 and above
    // absolute, below that a short signed distance from this instruction.
    if (operands == 1 && in.first.kind == OperandImmediate && (opFlags & (kOpJump | kOpCallReturn))) {
      uint32_t d = in.first.value;
      if (d >= 256) {
        d -= 256;
      } else {
        if (d >= 136)
          d -= 264;
        else if (d >= 16)
          d -= 8;
        else if (d >= 8)
          d -= 16;
        d += (uint32_t)def->code.used;
      }
      in.first.value = d;
    }
    if (!def->code.TryPush(in)) {
      DropCode(def);
      return;
    }
  }
  if (!PushReturn(def)) DropCode(def);
}

// Memory for the program ran out: the definition is left without code (a
// filter that changes nothing) and the machine notes the failure.
void FilterMachine::DropCode(FilterDef* def) {
  def->code.used = 0;
  def->staticData.used = 0;
  NoMemory();
}

// ---------------------------------------------------------------------------
// Running a filter
// ---------------------------------------------------------------------------

const uint8_t* FilterMachine::RunFilter(PendingFilter* filter, int64_t produced, uint32_t* outSize) {
  *outSize = 0;
  if (!filter || !memory) return memory;
  filter->initRegs[6] = (uint32_t)produced;
  if (filter->globalData && filter->globalSize >= kFilterFixedSize) {
    FilterStore32(filter->globalData + kFilterProducedLowField, (uint32_t)produced);
    FilterStore32(filter->globalData + kFilterProducedHighField, (uint32_t)((uint64_t)produced >> 32));
  }
  InterpretProgram(filter);
  uint8_t* global = memory + kFilterGlobalArea;
  uint32_t position = FilterLoad32(global + kFilterOutputPosField) & kFilterMemoryMask;
  uint32_t size = FilterLoad32(global + kFilterBlockLengthField) & kFilterMemoryMask;
  if (position + size >= kFilterMemorySize) position = size = 0;
  *outSize = size;
  return memory + position;
}

bool FilterMachine::InterpretProgram(PendingFilter* filter) {
  for (int i = 0; i < 7; i++) r[i] = filter->initRegs[i];

  uint8_t* global = memory + kFilterGlobalArea;
  uint32_t g = filter->globalSize < kFilterGlobalAreaSize ? filter->globalSize : kFilterGlobalAreaSize;
  if (g) MemCopy(global, filter->globalData, g);
  FilterDef* def = filter->def;
  if (def && filter->withStatic) {
    uint32_t room = kFilterGlobalAreaSize - g;
    uint32_t s = (uint32_t)def->staticData.used;
    MemCopy(global + g, def->staticData.data, s < room ? s : room);
  }

  r[7] = kFilterStackTop;
  flags = 0;
  if (!def || def->code.used == 0) return true;
  if (Execute(def->code.data, (uint32_t)def->code.used)) return true;
  // Out of budget: every later use of this filter only returns.
  FilterInstruction& head = def->code[0];
  MemFill(&head, 0, sizeof(head));
  head.opcode = OpRet;
  return false;
}

// ---------------------------------------------------------------------------
// The interpreter
// ---------------------------------------------------------------------------
//
// An operand resolves to a place: a register or the instruction's own
// immediate (a 32-bit word), or a memory address. In byte mode only the
// low byte of a place is read (zero-extended) and written; arithmetic and
// flags still work on the 32-bit values.

namespace {

struct Place {
  uint32_t* word;  // register or immediate, or null
  uint8_t* bytes;  // memory, when word is null
};

inline uint32_t Get32(const Place& p) { return p.word ? *p.word : FilterLoad32(p.bytes); }
inline uint32_t Get8(const Place& p) { return p.word ? (*p.word & 0xFF) : p.bytes[0]; }
inline uint32_t Get(const Place& p, bool byteMode) { return byteMode ? Get8(p) : Get32(p); }

inline void Set32(const Place& p, uint32_t v) {
  if (p.word)
    *p.word = v;
  else
    FilterStore32(p.bytes, v);
}
inline void Set8(const Place& p, uint32_t v) {
  if (p.word)
    *p.word = (*p.word & 0xFFFFFF00u) | (v & 0xFF);
  else
    p.bytes[0] = (uint8_t)v;
}
inline void Set(const Place& p, bool byteMode, uint32_t v) {
  if (byteMode)
    Set8(p, v);
  else
    Set32(p, v);
}

inline uint32_t ZeroSign(uint32_t v) { return v == 0 ? kFilterFlagZero : (v & kFilterFlagSign); }

}  // namespace

bool FilterMachine::Execute(FilterInstruction* code, uint32_t count) {
  uint8_t* mem = memory;
  uint32_t scratch = 0;
  int32_t left = budget;
  uint32_t ip = 0;

  while (ip < count) {
    FilterInstruction& in = code[ip];
    left--;

    Place a = {nullptr, nullptr}, b = {nullptr, nullptr};
    FilterOperand* ops[2] = {&in.first, &in.second};
    Place* places[2] = {&a, &b};
    for (int k = 0; k < 2; k++) {
      FilterOperand* op = ops[k];
      Place* p = places[k];
      switch (op->kind) {
        case OperandRegister: p->word = &r[op->value & 7]; break;
        case OperandImmediate: p->word = &op->value; break;
        case OperandMemory: p->bytes = mem + ((r[op->value & 7] + op->base) & kFilterMemoryMask); break;
        case OperandAbsolute: p->bytes = mem + (op->base & kFilterMemoryMask); break;
        default: scratch = 0; p->word = &scratch; break;
      }
    }

    bool bm = in.byteMode;
    uint32_t target = 0;
    bool jump = false;
    switch (in.opcode) {
      case OpMov: Set(a, bm, Get(b, bm)); break;
      case OpCmp: {
        uint32_t x = Get(a, bm), res = x - Get(b, bm);
        flags = res == 0 ? kFilterFlagZero : ((res > x ? kFilterFlagCarry : 0) | (res & kFilterFlagSign));
        break;
      }
      case OpAdd: {
        uint32_t x = Get(a, bm), res = x + Get(b, bm);
        flags = res == 0 ? kFilterFlagZero : ((res < x ? kFilterFlagCarry : 0) | (res & kFilterFlagSign));
        Set(a, bm, res);
        break;
      }
      case OpSub: {
        uint32_t x = Get(a, bm), res = x - Get(b, bm);
        flags = res == 0 ? kFilterFlagZero : ((res > x ? kFilterFlagCarry : 0) | (res & kFilterFlagSign));
        Set(a, bm, res);
        break;
      }
      case OpInc: {
        uint32_t res = Get(a, bm) + 1;
        Set(a, bm, res);
        flags = ZeroSign(res);
        break;
      }
      case OpDec: {
        uint32_t res = Get(a, bm) - 1;
        Set(a, bm, res);
        flags = ZeroSign(res);
        break;
      }
      case OpXor: case OpAnd: case OpOr: {
        uint32_t x = Get(a, bm), y = Get(b, bm);
        uint32_t res = in.opcode == OpXor ? (x ^ y) : in.opcode == OpAnd ? (x & y) : (x | y);
        flags = ZeroSign(res);
        Set(a, bm, res);
        break;
      }
      case OpTest: flags = ZeroSign(Get(a, bm) & Get(b, bm)); break;
      case OpNeg: {
        uint32_t res = 0 - Get(a, bm);
        flags = res == 0 ? kFilterFlagZero : (kFilterFlagCarry | (res & kFilterFlagSign));
        Set(a, bm, res);
        break;
      }
      case OpNot: Set(a, bm, ~Get(a, bm)); break;
      case OpShl: {
        uint32_t x = Get(a, bm), y = Get(b, bm);
        uint32_t res = x << (y & 31);
        flags = ZeroSign(res) | (((x << ((y - 1) & 31)) & 0x80000000u) ? kFilterFlagCarry : 0);
        Set(a, bm, res);
        break;
      }
      case OpShr: case OpSar: {
        uint32_t x = Get(a, bm), y = Get(b, bm);
        uint32_t res = in.opcode == OpShr ? x >> (y & 31) : (uint32_t)((int32_t)x >> (y & 31));
        flags = ZeroSign(res) | ((x >> ((y - 1) & 31)) & kFilterFlagCarry);
        Set(a, bm, res);
        break;
      }
      case OpAdc: {
        uint32_t carry = flags & kFilterFlagCarry;
        uint32_t x = Get(a, bm), res = x + Get(b, bm) + carry;
        flags = res == 0 ? kFilterFlagZero
                         : (((res < x || (res == x && carry)) ? kFilterFlagCarry : 0) | (res & kFilterFlagSign));
        Set(a, bm, res);
        break;
      }
      case OpSbb: {
        uint32_t carry = flags & kFilterFlagCarry;
        uint32_t x = Get(a, bm), res = x - Get(b, bm) - carry;
        flags = res == 0 ? kFilterFlagZero
                         : (((res > x || (res == x && carry)) ? kFilterFlagCarry : 0) | (res & kFilterFlagSign));
        Set(a, bm, res);
        break;
      }
      case OpMul: Set(a, bm, Get(a, bm) * Get(b, bm)); break;
      case OpDiv: {
        uint32_t y = Get(b, bm);
        if (y != 0) Set(a, bm, Get(a, bm) / y);
        break;
      }
      case OpMovzx: Set32(a, Get8(b)); break;
      case OpMovsx: Set32(a, (uint32_t)(int32_t)(int8_t)Get8(b)); break;
      case OpXchg: {
        uint32_t x = Get(a, bm);
        Set(a, bm, Get(b, bm));
        Set(b, bm, x);
        break;
      }
      case OpJmp: jump = true; break;
      case OpJz: jump = (flags & kFilterFlagZero) != 0; break;
      case OpJnz: jump = (flags & kFilterFlagZero) == 0; break;
      case OpJs: jump = (flags & kFilterFlagSign) != 0; break;
      case OpJns: jump = (flags & kFilterFlagSign) == 0; break;
      case OpJb: jump = (flags & kFilterFlagCarry) != 0; break;
      case OpJae: jump = (flags & kFilterFlagCarry) == 0; break;
      case OpJbe: jump = (flags & (kFilterFlagCarry | kFilterFlagZero)) != 0; break;
      case OpJa: jump = (flags & (kFilterFlagCarry | kFilterFlagZero)) == 0; break;
      case OpPush:
        r[7] -= 4;
        FilterStore32(mem + (r[7] & kFilterMemoryMask), Get32(a));
        break;
      case OpPop:
        Set32(a, FilterLoad32(mem + (r[7] & kFilterMemoryMask)));
        r[7] += 4;
        break;
      case OpCall:
        target = Get32(a);
        r[7] -= 4;
        FilterStore32(mem + (r[7] & kFilterMemoryMask), ip + 1);
        jump = true;
        break;
      case OpRet:
        if (r[7] >= kFilterStackTop) return true;
        target = FilterLoad32(mem + (r[7] & kFilterMemoryMask));
        r[7] += 4;
        jump = true;
        break;
      case OpPusha: {
        uint32_t sp = r[7];
        for (uint32_t i = 0; i < 8; i++) FilterStore32(mem + ((sp - 4 - 4 * i) & kFilterMemoryMask), r[i]);
        r[7] = sp - 32;
        break;
      }
      case OpPopa: {
        uint32_t sp = r[7];
        for (uint32_t i = 0; i < 8; i++) r[7 - i] = FilterLoad32(mem + ((sp + 4 * i) & kFilterMemoryMask));
        break;
      }
      case OpPushf:
        r[7] -= 4;
        FilterStore32(mem + (r[7] & kFilterMemoryMask), flags);
        break;
      case OpPopf:
        flags = FilterLoad32(mem + (r[7] & kFilterMemoryMask));
        r[7] += 4;
        break;
      case OpStdFilter: RunStandardFilter((int32_t)in.first.value, mem, r); break;
      default: break;  // NOP
    }

    if (!jump) {
      ip++;
      continue;
    }
    if (in.opcode != OpCall && in.opcode != OpRet) target = Get32(a);
    if (target >= count) return true;
    if (left <= 0) return false;
    ip = target;
  }
  return true;
}
