// Assembler for filter programs: turns a small text language into the byte
// code that the filter machine decodes. Used by the compressor (to write
// the programs of the filters it applies) and by tests (to exercise the
// interpreter instruction by instruction).
//
// Syntax, one instruction per line, `;` starts a comment:
//   label:                    a jump target (may precede an instruction)
//   mov r0, 5                 register, immediate (decimal, 0x.., negative)
//   add.b [r1+0x10], r2       `.b` selects byte mode where the opcode has it
//   mov [0x3C020], r4         memory: [rN], [rN+n], [rN-n], [n]
//   jnz loop                  jumps and calls take a label, an instruction
//                             index (`#7`) or a raw operand value (`@15`)
//   .static 1, 2, 0xFF        static data bytes (copied behind the global
//                             data at every run)
// Mnemonics are those of the machine (mov, cmp, add, ..., sbb, nop).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FilterAssembly {
  std::vector<uint8_t> code;   // check byte first
  int instructionCount = 0;    // as the machine will decode it, final RET included
  std::string error;           // "line N: ..." when assembly failed
};

// Assembles `source`. The code is padded with no-op instructions to a
// whole number of bytes, so the machine decodes exactly the instructions
// written (plus its own final RET).
FilterAssembly AssembleFilter(const std::string& source);

// Assembles `source` into code of exactly `length` bytes whose CRC32 is
// `crc`, so that the machine recognises it as a standard filter: free
// static-data bytes are added behind the program's own static data and
// solved for the CRC. Fails (error set) when the program does not fit.
FilterAssembly AssembleFilterWithSignature(const std::string& source, uint32_t length, uint32_t crc);

// The byte code of a standard filter kind as the compressor writes it:
// recognised by length and CRC32, and where the program fits in that
// length, also a working program for the records the compressor writes.
std::vector<uint8_t> StandardFilterCode(int32_t kind);

// Source text of a byte-code version of each standard filter kind
// (unrestricted in length, so never recognised): the interpreter running
// it gives the same output as the native routine.
const char* StandardFilterSource(int32_t kind);

// Bits of filter code and filter records, top bit first; the last byte of
// `bytes` is partly filled until `bits` reaches a byte boundary.
struct FilterBitWriter {
  std::vector<uint8_t> bytes;
  size_t bits = 0;

  void PutBit(uint32_t b);
  // The low n bits of value, top bit first.
  void Put(uint32_t value, int n);
  // The shortest form of the machine's variable-length numbers.
  void PutNumber(uint32_t v);
};
