// FilterMachine: the virtual machine that runs the data filters carried in
// compressed streams of method 2.9, and the filter bookkeeping of the LZ
// decoder that owns it.
//
// A filter record (read by the LZ decoder) names a filter number, the block
// of future output it applies to and the program's parameters; the first
// record of a number also carries the program's byte code, which is decoded
// once into a FilterDef. Every record queues a PendingFilter; when the
// decoder's window flush finds the block complete it copies the block to
// address 0 of the filter memory (LoadMemory) and calls RunFilter, which
// returns the area of filter memory that replaces the block in the output.
//
// State:
// - `memory`: kFilterMemorySize bytes plus the spill bytes (see
//   filter_layout.h), created with the first record and kept, never
//   cleared, for the machine's life: a run sees what earlier runs left.
// - `r[0..7]` (R7 is the stack pointer) and `flags` (carry 1, zero 2,
//   sign 0x80000000).
// - `filters`: the filter table, index = filter number; `blockLengths`:
//   the block length last used per number; `lastFilter`: the number a
//   record without an explicit number uses.
// - `pending`: ordered slots holding a PendingFilter or null (empty).
//
// Programs whose code has the length and CRC32 of a standard filter are
// not decoded: they become one STDFILTER instruction and run natively.
// Hostile code cannot escape: every address is masked into the memory,
// jumps beyond the program end the run, and a run that exceeds its budget
// of instructions stops and neutralises its program for later records.
#pragma once
#include <stdint.h>

#include "support/dyn_array.h"
#include "unpack/filter_layout.h"

enum FilterOpcode : uint8_t {
  OpMov, OpCmp, OpAdd, OpSub, OpJz, OpJnz, OpInc, OpDec,
  OpJmp, OpXor, OpAnd, OpOr, OpTest, OpJs, OpJns, OpJb,
  OpJbe, OpJa, OpJae, OpPush, OpPop, OpCall, OpRet, OpNot,
  OpShl, OpShr, OpSar, OpNeg, OpPusha, OpPopa, OpPushf, OpPopf,
  OpMovzx, OpMovsx, OpXchg, OpMul, OpDiv, OpAdc, OpSbb, OpNop,
  OpStdFilter,  // never in byte code: made for a recognised standard filter
  kFilterOpcodeCount
};

// Flag bits of an opcode; decoding uses the operand count, the byte-mode
// bit and the jump/call bits.
enum : uint8_t {
  kOpOperandMask = 0x03,
  kOpHasByteMode = 0x04,
  kOpJump = 0x08,
  kOpCallReturn = 0x10,
  kOpReadsFlags = 0x20,
  kOpSetsFlags = 0x40,
};
extern const uint8_t kFilterOpFlags[kFilterOpcodeCount];

constexpr uint32_t kFilterFlagCarry = 1;
constexpr uint32_t kFilterFlagZero = 2;
constexpr uint32_t kFilterFlagSign = 0x80000000u;
// Instructions one run may execute before it is stopped.
constexpr int32_t kFilterBudget = 25000000;

enum FilterOperandKind : uint8_t {
  OperandNone,
  OperandRegister,   // value = register number
  OperandImmediate,  // value = the immediate (writable: see InterpretProgram)
  OperandMemory,     // memory[(R[value] + base) & mask]
  OperandAbsolute,   // memory[base & mask]
};

struct FilterOperand {
  FilterOperandKind kind;
  uint32_t value;
  uint32_t base;
};

struct FilterInstruction {
  FilterOpcode opcode;
  bool byteMode;
  FilterOperand first;
  FilterOperand second;
};

// One entry of the filter table: the decoded program and its static data.
struct FilterDef {
  DynArray<FilterInstruction> code;  // always ends with RET
  DynArray<uint8_t> staticData;
  uint32_t useCount;  // 0 when defined, +1 at every reuse
};

struct PendingFilter {
  uint32_t blockPos;  // window position of the block
  uint32_t blockSize;
  uint32_t useCount;
  bool skipOnce;      // the next flush must pass this entry by once
  FilterDef* def;     // its program (owned by the filter table)
  bool withStatic;    // the definition's static data is copied in at a run
  uint8_t* globalData;  // fixed parameters then record data
  uint32_t globalSize;
  uint32_t initRegs[7];
};

struct FilterMachine;

// A machine on the program heap (null when the memory cannot be had), and
// its release with everything it holds; null is accepted.
FilterMachine* CreateFilterMachine();
void DestroyFilterMachine(FilterMachine* machine);

struct FilterMachine {
  FilterMachine();
  ~FilterMachine();
  FilterMachine(const FilterMachine&) = delete;
  FilterMachine& operator=(const FilterMachine&) = delete;

  // Takes one filter record: first byte `first` and `size` record bytes,
  // for a window whose write position is `outPos` and flush position
  // `flushPos`. False when the record is unusable or memory for it cannot
  // be had (outOfMemory); the decoder then stops.
  bool AddFilter(uint32_t first, const uint8_t* record, int32_t size,
                 uint32_t outPos, uint32_t flushPos);

  // Runs `filter` over the block already loaded at address 0; `produced`
  // is the output produced so far. Returns the output area inside memory
  // and its size in *outSize.
  const uint8_t* RunFilter(PendingFilter* filter, int64_t produced, uint32_t* outSize);

  // Copies bytes to memory + position, cut at the memory end; the source
  // may lie inside the memory itself.
  void LoadMemory(uint32_t position, const uint8_t* bytes, uint32_t size);

  // Forgets every definition and pending filter.
  void ResetFilters();

  // Frees the pending filter of a slot and leaves the slot empty.
  void RemovePending(int32_t slot);

  // Decodes byte code into a definition (check byte, standard-filter
  // recognition, static data, instructions, final RET).
  void ParseFilterCode(const uint8_t* code, uint32_t size, FilterDef* def);

  // Runs the program of `filter` (registers, global and static data set up
  // first). False when its budget ran out; the program is then neutralised.
  bool InterpretProgram(PendingFilter* filter);

  uint8_t* memory;
  uint32_t r[8];
  uint32_t flags;

  DynArray<FilterDef*> filters;
  DynArray<uint32_t> blockLengths;
  DynArray<PendingFilter*> pending;
  uint32_t lastFilter;

  // Recognised standard filters run natively. Tests clear this to make the
  // interpreter run the recognised byte code itself.
  bool nativeFilters;
  // Instructions one run may execute (kFilterBudget; tests lower it).
  int32_t budget;
  // Set when memory the machine needed could not be had.
  bool outOfMemory;

 private:
  bool EnsureMemory();
  bool NoMemory();
  void DropCode(FilterDef* def);
  bool Execute(FilterInstruction* code, uint32_t count);
  int32_t QueuePending(PendingFilter* filter);
};
