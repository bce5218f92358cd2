// The choice behind `vak create -mc auto`: LZ (with its filters) or the
// PPM model, and for PPM the model order and memory, for one solid group
// (or one entry).
//
// The choice is made on evidence: stretches of the data spread over its
// whole length are packed by each candidate, each candidate taking them
// as one stream (as one solid group), and the smallest result wins. (LZ
// then finds repeats between stretches that may lie beyond its window in
// the data; the PPM model keeps what it learnt from all earlier data, as
// it does in the data. On large inputs the evidence leans towards LZ.)
// The model memory is the memory the chosen model used per byte of the
// stretches, scaled to the whole data (a model that never fills its
// memory gains nothing from more, and the module has to allocate all of
// it), within 1..256 MiB.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "tools/pack/ppm_encoder.h"

struct CoderChoice {
  bool ppm = false;
  PpmEncoderOptions ppmOptions;  // order and memory when ppm
  // The evidence: bytes of the stretches, and what each candidate made of
  // them (LZ, then PPM per order tried).
  size_t sampleBytes = 0;
  size_t lzBytes = 0;
  std::vector<std::pair<int32_t, size_t>> ppmBytes;
  // The caller's `cancelled` said yes: the trials stopped, nothing was
  // chosen (ppm is false).
  bool cancelled = false;
};

// The stretches (offset, length) the choice looks at: the whole data up
// to 4 MiB, otherwise four stretches of 1 MiB at the start, the quarters
// and the end.
std::vector<std::pair<size_t, size_t>> ChoiceStretches(size_t size);

// Packs the stretches of `data` with the LZ compressor at `lzLevel`
// (filters chosen per stretch when filterAuto, as `vak create -f auto`
// does) and with PPM at several orders; returns the smallest. The trials
// take seconds on a few MiB at -m5: `cancelled`, when given, is asked
// between trials and within them (per 64 KiB), and a yes stops them all
// (Ctrl-C); it never changes what is chosen.
CoderChoice ChooseCoder(const uint8_t* data, size_t size, int lzLevel, bool filterAuto,
                        const std::function<bool()>& cancelled = {});

// The same for data that is not in one piece (the files of a solid
// group): `stretches` holds the bytes of ChoiceStretches(totalSize), in
// order.
CoderChoice ChooseCoder(const std::vector<std::vector<uint8_t>>& stretches, size_t totalSize,
                        int lzLevel, bool filterAuto, const std::function<bool()>& cancelled = {});
