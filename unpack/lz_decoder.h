// LzDecoder: the decoder of compression method 2.9 (unpack versions 29 and
// 36).
//
// The packed data of an entry is a sequence of blocks. An LZ block carries
// Huffman code lengths followed by coded literals, matches and control
// symbols; a PPM block carries a model header followed by range-coded bytes
// with an escape into matches, new blocks and filter records. Both write
// into one 4 MiB sliding window. Filter records name a block of future
// output that passes through a filter program before it is written;
// FlushWindow runs them when their block is complete.
//
// Output layout. The window is kept in a ring twice its size (kLzRingSize),
// so that the 4 MiB of history behind the output position and the output
// not yet written out (which lies inside that history) leave the next
// 4 MiB ahead of it free: a match copy may store whole words past its end
// (match_copy.h) and needs no care for what lies there. A guard of
// kLzRingGuard bytes behind the ring takes the words stored past the ring's
// end; copies that would wrap it go byte by byte. Because the ring is a
// multiple of the window, a window position (what filter records and the
// flush speak of) is a ring offset taken modulo the window, counted from
// `windowBase`: the offset where the last non-solid entry started at window
// position 0. A new non-solid entry starts where the last one ended, so
// the history behind it is the output before it (a stream that reads
// before its own first byte -- no sound one does -- sees that output; the
// first entry of a decoder sees zeros).
//
// State, besides the bit reader over the input buffer:
// - `inputEnd`: end of the valid bytes in the input buffer; `refillMark`
//   is inputEnd - 30, the position past which the main loop refills.
// - `outOff`: next ring offset to write; `flushOff`: first ring offset not
//   yet written out. [flushOff, outOff) is the pending output; it stays
//   below the window size (kLzWindowSize - Room()).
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
#include "unpack/lz_tables.h"

struct FilterMachine;
struct PpmDecoder;

enum BlockKind { BlockLz = 0, BlockPpm = 1 };

enum : uint32_t {
  kLzRingSize = 2 * kLzWindowSize,
  kLzRingMask = kLzRingSize - 1,
  // Room behind the ring for the words a copy stores past its end.
  kLzRingGuard = 64,
  kLzRingBytes = kLzRingSize + kLzRingGuard,
};

class LzDecoder : public BitReader {
 public:
  explicit LzDecoder(DecoderIo io);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Uses the caller's ring of kLzRingBytes (never freed here) or, with
  // none, allocates one, and allocates the input buffer, the PPM decoder and
  // the filter machine where they are missing; then initialises for a
  // non-solid entry. DecodeNoMemory when any of them cannot be had.
  DecodeStatus Setup(uint8_t* callerRing);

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
  // Copies a match at the output position, flushing inside it where the
  // pending output would fill the window. False (and the entry stops)
  // when no room can be made: output held back by a filter block that
  // never completes.
  bool CopyMatch(uint32_t length, uint32_t distance);
  void FlushWindow();
  void WriteLimited(const uint8_t* bytes, uint32_t count);

  // -------------------------------------------------------------------
  // Output ring
  // -------------------------------------------------------------------
  uint32_t WindowPos(uint32_t offset) const { return (offset - windowBase) & kLzWindowMask; }
  uint32_t OutPos() const { return WindowPos(outOff); }
  uint32_t FlushPos() const { return WindowPos(flushOff); }
  // Pending output, and the window positions still free ahead of outPos.
  uint32_t Pending() const { return (outOff - flushOff) & kLzRingMask; }
  uint32_t Room() const { return kLzWindowSize - Pending(); }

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
  LzTables tables;
  CodeTable levelTable;

  uint32_t distHistory[4];
  uint32_t repeatDist;
  uint32_t repeatLength;
  uint32_t lastLowBits;
  uint32_t lowBitsRepeat;

  uint32_t outOff;
  uint32_t flushOff;
  uint32_t windowBase;
  uint8_t prevLengths[kAllLengths];

  uint8_t* ring;
  bool externalRing;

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
  // The checks due before a symbol: input refilled past refillMark, the
  // window flushed when less than kLzFlushRoom is free. LzContinue to go
  // on, LzReturn when the entry's output is complete, LzStop on failure.
  LzRunResult BeforeSymbol();
  void CopyInRing(uint32_t length, uint32_t distance);
  void WriteRing(uint32_t offset, uint32_t count);
  bool ReadFilterRecordPpm();
  bool CreatePpmDecoder();
  void ReleasePpmDecoder();
  // Records why decoding stops (the first reason stands) and returns false.
  bool Stop(DecodeStatus why);
};
