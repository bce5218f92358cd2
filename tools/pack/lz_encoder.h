// LZ compressor for method 2.9 (unpack version 29): the writer's side of
// unpack/lz_decoder.
//
// Pipeline per entry: a match finder over the 4 MiB window proposes
// matches (hash chains at levels 1 to 3, a binary tree at 4 and 5); a
// parser picks literals, new-distance matches, repeated distances (symbols
// 258..262) and short length-2 matches while tracking the decoder's
// distance history exactly (lazy at levels 1 to 3, an optimal parse priced
// by Huffman code lengths and iterated at 4 and 5); tokens are cut into
// blocks where new tables pay, each with its own length-limited canonical
// Huffman tables sent absolute or as deltas against the previous block,
// whichever is smaller; the low-bits repeat symbol is used where the next
// long distances share their low 4 bits.
//
// Every entry starts with a block header and ends with the end-of-entry
// code, so an entry decodes alone (non-solid) or continues the previous
// entry's window, distances and code lengths (solid) through one
// LzEncoderState.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

struct LzEncoderImpl;

// Compression levels 1 (fast) .. 5 (best); 3 is the default.
struct LzEncoderState {
  explicit LzEncoderState(int level = 3);
  ~LzEncoderState();
  LzEncoderState(const LzEncoderState&) = delete;
  LzEncoderState& operator=(const LzEncoderState&) = delete;

  // Forgets the history: the next entry is encoded as non-solid.
  void Reset();
  // Remembers the state before an entry, and goes back to it: the entry
  // is then as if never coded (a solid entry that is stored after all,
  // because it did not get smaller). Rewind is false when the marked
  // point has left the window meanwhile; Reset is then the way on.
  void Mark();
  bool Rewind();

  // How often each main-table symbol was written since construction
  // (statistics for tests and benchmarks).
  uint64_t mainSymbolCounts[299] = {};
  // Asked before each 64 KiB region of the parse, when set; true abandons
  // the entry there: its coded bytes are incomplete and the state is fit
  // only to be thrown away (a trial of `-mc auto` stopped by Ctrl-C).
  std::function<bool()> abandon;
  // Levels 4 and 5 walk the match tree for the next region on a second
  // thread while the parse works on this one (where the build has
  // threads); the output is the same either way. False keeps to one.
  bool parallel = true;

  int level;
  std::unique_ptr<LzEncoderImpl> impl;
};

// Appends the method 2.9 stream of `data` to `out`. With a state, the entry
// continues the state's stream (decode it with solid = true unless it is
// the first entry since Reset); without one it stands alone at level 3.
//
// `filters` (from ApplyFilterPlan over the same data, which is then the
// transformed input) puts each block's filter record into the stream where
// the block starts; no match crosses a block start.
struct FilteredBlock;
void LzCompress(const uint8_t* data, size_t size, LzEncoderState* solidState,
                std::vector<uint8_t>& out, const std::vector<FilteredBlock>* filters = nullptr);

// The same entry in pieces, so that memory stays bounded whatever its
// size: LzBeginEntry, then LzFeed for each piece in order (`filters` from
// ApplyFilterPlan over that piece), the last one with `last` set. Each
// call appends the bytes that are final so far to `out`. A match never
// reaches past the end of the piece it starts in.
void LzBeginEntry(LzEncoderState* state);
void LzFeed(LzEncoderState* state, const uint8_t* data, size_t size, bool last,
            std::vector<uint8_t>& out, const std::vector<FilteredBlock>* filters = nullptr);
// Input bytes of the entry fed but not yet in a written block (the block
// splitter holds some back): what the bytes handed out so far do not cover.
uint64_t LzPendingInput(const LzEncoderState* state);
