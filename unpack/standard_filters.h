// Standard filters: seven filter programs that occur so often that the
// filter machine recognises their byte code (by its length and CRC32) and
// runs an equivalent native routine instead of interpreting it.
//
// Recognition happens once, when a filter definition is prepared; the
// prepared program is then a single STDFILTER instruction naming the kind.
// The routines work on the filter memory and registers exactly as the
// interpreted programs would: the block lies at address 0, its length is in
// R4, its position in the output (low 32 bits) in R6, further parameters in
// R0 and R1; the result is where the global area's output fields point.
#pragma once
#include <stdint.h>

enum StandardFilterKind : int32_t {
  NoStandardFilter = 0,
  X86Call = 1,
  X86CallJump = 2,
  Ia64Branch = 3,
  PixelPredict = 4,
  SamplePredict = 5,
  ByteDelta = 6,
  EscapedCase = 7,
};

// The kind whose byte code has this length and CRC32, or NoStandardFilter.
int32_t RecogniseStandardFilter(uint32_t codeLength, uint32_t codeCrc);

// The recognition signature of a kind (for the encoder, which writes code
// that must be recognised). False for an unknown kind.
bool StandardFilterSignature(int32_t kind, uint32_t* codeLength, uint32_t* codeCrc);

// Runs the native routine of `kind` over `memory` (kFilterMemorySize plus
// the spill bytes) with the registers `regs` (R0..R7). Any other kind does
// nothing. Parameters outside a routine's limits leave the data alone.
void RunStandardFilter(int32_t kind, uint8_t* memory, const uint32_t* regs);

// Bit fields of little-endian data, as the branch filter sees them: the 32
// bits starting at byte (bitPos / 8), shifted right by bitPos % 8 and cut to
// `bits` bits; SetBitField writes such a field back, leaving other bits.
uint32_t GetBitField(const uint8_t* data, uint32_t bitPos, uint32_t bits);
void SetBitField(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t bits);
