// LzDecoder: the decoder of compression method 2.9 (unpack versions 29 and
// 36).
//
// The packed data of an entry is a sequence of blocks. An LZ block carries
// Huffman code lengths followed by coded literals, matches and control
// symbols; a PPM block carries a model header followed by range-coded bytes
// with an escape into matches, new blocks and filter records. Both write
// into one 4 MiB ring window. Filter records name a block of future output
// that passes through a filter program before it is written; FlushWindow
// runs them when their block is complete.
//
// State, besides the bit reader over the input buffer:
// - `inputEnd`: end of the valid bytes in the input buffer; `refillMark`
//   is inputEnd - 30, the position past which the main loop refills.
// - `outPos`: next window position to write; `flushPos`: first window
//   position not yet written out. [flushPos, outPos) is pending output,
//   [outPos, flushPos) (around the ring) is free.
// - `distHistory` (most recent first), `repeatDist`/`repeatLength` (for
//   symbol 258), `lastLowBits`/`lowBitsRepeat` (the low-bits repeat run).
// - `prevLengths`: the code lengths of the last block, base of delta
//   coded lengths; `haveTables`: tables are in force for a solid entry.
// - `expectedSize`/`producedSize`: plain output is cut at expectedSize.
//
// Entries of a solid group are decoded one after another with the same
// decoder and continue its state; a non-solid entry starts from scratch.
// The decoder reads and writes only through its DecoderIo. Bad data never
// raises an error here: decoding stops, DecodeEntry says so in its status,
// and the caller's CRC comparison reports the damage. Memory that cannot be
// had stops decoding in the same way, with DecodeNoMemory.
#pragma once
#include <stdint.h>

#include "support/dyn_array.h"
#include "unpack/bit_reader.h"
#include "unpack/code_table.h"
#include "unpack/decoder_io.h"
#include "unpack/lz_constants.h"

struct FilterMachine;
struct PpmDecoder;

enum BlockKind { BlockLz = 0, BlockPpm = 1 };

class LzDecoder : public BitReader {
 public:
  explicit LzDecoder(DecoderIo io);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Uses the caller's window (never freed here) or, with none, allocates
  // the 4 MiB window, and allocates the input buffer, the PPM decoder and
  // the filter machine where they are missing; then initialises for a
  // non-solid entry. DecodeNoMemory when any of them cannot be had.
  DecodeStatus Setup(uint8_t* externalWindow);

  // Decodes one entry of method 29 or 36. Another method decodes nothing
  // and is DecodeBadData.
  DecodeStatus DecodeEntry(int32_t method, bool solid);

  // -------------------------------------------------------------------
  // Input buffer (also used by the PPM decoder)
  // -------------------------------------------------------------------
  // False when the input is exhausted (position past the valid data) or a
  // read failed.
  bool Refill();
  // The byte at the byte position, advancing by one byte (bit position
  // ignored). Past the end of the buffer's filler it yields 0 without
  // advancing.
  uint8_t TakeByte();

  // -------------------------------------------------------------------
  // Decoding steps
  // -------------------------------------------------------------------
  void InitEntry(bool solid);
  bool ReadBlockHeader();
  bool HandleBlockEnd();
  bool ReadFilterRecordLz();
  void CopyMatch(uint32_t length, uint32_t distance);
  void CopyMatchAcrossFlush(uint32_t length, uint32_t distance);
  void FlushWindow();
  void WriteWindowRange(uint32_t start, uint32_t end);
  void WriteLimited(const uint8_t* bytes, uint32_t count);

  DecoderIo io;
  // How the entry being decoded has gone so far: DecodeOk until decoding
  // stops on damaged data or for want of memory.
  DecodeStatus status;
  int32_t inputEnd;
  int32_t refillMark;

  // Filter machine and PPM model, created by their own modules in Setup;
  // null until then.
  FilterMachine* filters;
  PpmDecoder* ppm;
  int32_t ppmEscape;

  bool haveTables;
  BlockKind blockKind;
  CodeTable mainTable;
  CodeTable distTable;
  CodeTable lowBitsTable;
  CodeTable repLenTable;
  CodeTable levelTable;

  uint32_t distHistory[4];
  uint32_t repeatDist;
  uint32_t repeatLength;
  uint32_t lastLowBits;
  uint32_t lowBitsRepeat;

  uint32_t outPos;
  uint32_t flushPos;
  uint8_t prevLengths[kAllLengths];

  uint8_t* window;
  bool externalWindow;

  int64_t expectedSize;
  int64_t producedSize;

  DistSlotTable distSlots;

  // Filter record bytes (LZ form), reused between records.
  DynArray<uint8_t> recordBytes;

  // Hooks of the filter machine and the PPM decoder (see lz_decoder.cpp).
  bool AddFilterRecord(uint32_t first, const uint8_t* bytes, int32_t size);
  bool StartPpmBlock();
  bool DecodePpmStep();

 private:
  enum LzRunResult { LzContinue, LzStop, LzReturn };
  LzRunResult DecodeLzSymbols();
  bool ReadFilterRecordPpm();
  bool CreatePpmDecoder();
  void ReleasePpmDecoder();
  // Records why decoding stops (the first reason stands) and returns false.
  bool Stop(DecodeStatus why);
};
