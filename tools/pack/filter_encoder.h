// The compressor's side of data filters: the forward transforms that the
// standard filters undo, the filter records that ask the decoder to undo
// them, and the choice of a filter for a block of input.
//
// A record travels in the compressed stream after the LZ filter symbol
// (or the PPM escape 3) as the bytes EncodeFilterRecord returns: a first
// byte (flags and a short length), an optional length extension, and the
// bit-packed record body.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FilterRecordFields {
  // Filter number field (first & 0x80): the filter number + 1, or 0 to
  // forget every filter and define number 0. Without it the record uses
  // the number of the previous record.
  bool withNumber = true;
  uint32_t numberField = 1;
  // Block start, counted from the decoder's write position when the record
  // is read; `plus258` (first & 0x40) adds 258 to the field.
  uint32_t start = 0;
  bool plus258 = false;
  // Block length (first & 0x20); without it the number's last length.
  bool withBlockSize = true;
  uint32_t blockSize = 0;
  // Initial registers (first & 0x10 when the mask is non-zero): bit i of
  // the mask sets R i to registers[i].
  uint32_t registerMask = 0;
  uint32_t registers[7] = {0, 0, 0, 0, 0, 0, 0};
  // Program code: exactly for a number not defined yet.
  std::vector<uint8_t> code;
  // Record data (first & 0x08), placed behind the fixed parameters.
  bool withData = false;
  std::vector<uint8_t> data;
};

// The record bytes that follow the filter symbol: first byte, length
// extension, body (at most 0xFFFF bytes).
std::vector<uint8_t> EncodeFilterRecord(const FilterRecordFields& fields);
// The first byte (without the length bits) and the body alone.
std::vector<uint8_t> EncodeFilterRecordBody(const FilterRecordFields& fields, uint8_t* first);

// Forward x86 transform of a block that will lie at output position
// `base`: relative call (E8) and, with jumpsToo, jump (E9) targets become
// absolute, which makes repeated calls to one function repeat in the data.
// The X86Call / X86CallJump filters undo it exactly.
void X86EncodeBlock(uint8_t* data, uint32_t size, uint32_t base, bool jumpsToo);

// Forward delta transform over `channels` interleaved channels (records of
// fixed width): per channel, the negated byte-to-byte differences, channel
// after channel. ByteDelta undoes it.
std::vector<uint8_t> DeltaEncodeBlock(const uint8_t* data, uint32_t size, uint32_t channels);

// Whether a block looks like 32-bit x86 machine code: enough call and jump
// opcodes whose relative targets stay near, to pay for a filter.
bool LooksLikeX86(const uint8_t* data, size_t size);

// A filter to apply to a stretch of input.
struct FilterPlan {
  int32_t kind = 0;       // StandardFilterKind; 0 for none
  uint32_t channels = 0;  // ByteDelta
  // Filter every block; otherwise only the blocks where the filter is
  // likely to pay (x86: the block looks like code; delta: the transformed
  // block has clearly lower byte entropy).
  bool everyBlock = false;
};

// The value of `vak create -f`: "x86" (call and jump transform), "delta:N"
// (N-byte records, 1..255), "none" or "auto". False for anything else.
// "auto" (and an empty text) leaves *plan to AutoFilterPlan.
bool ParseFilterOption(const std::string& text, FilterPlan* plan, bool* automatic);

// The plan for a file when no filter was asked for: x86 when some block
// of it looks like machine code (only such blocks are then filtered),
// otherwise none.
FilterPlan AutoFilterPlan(const uint8_t* data, size_t size);

// The largest block one standard filter record may cover.
const uint32_t kMaxFilterBlock = 0x1E000 - 1;

// Splits `size` bytes of input that start at `entryOffset` of their entry
// into blocks and filters those the plan chooses: returns the transformed
// input and, per filtered block, the record to write right before the
// block's first byte (when the decoder's output position is the block
// start; no match may cross that point). The first record resets the
// decoder's filter table and defines filter 0; later ones reuse it.
struct FilteredBlock {
  uint32_t start;   // offset of the block in the input
  uint32_t size;
  std::vector<uint8_t> record;
};
// An entry filtered in pieces: whether filter 0 is defined already and
// the block size last sent, carried from one piece to the next, so that
// only the entry's first record starts the filter table afresh.
struct FilterChain {
  bool defined = false;  // filter 0 holds the code of `kind`
  int32_t kind = 0;
  uint32_t lastSize = 0;
};
std::vector<uint8_t> ApplyFilterPlan(const uint8_t* data, uint32_t size, uint64_t entryOffset,
                                     const FilterPlan& plan, std::vector<FilteredBlock>* blocks,
                                     FilterChain* chain = nullptr);
