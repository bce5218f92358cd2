// The LZ or PPM choice of `vak create -mc auto`; see coder_choice.h.
//
// Orders are searched coarse to fine: 8 and 16, then 4 and 28, then the
// two neighbours of the best of those. Sizes against the order have one
// broad minimum on real data (short contexts for binaries, long ones for
// text with repeats), so six trials find it closely enough.
#include "tools/pack/coder_choice.h"

#include <algorithm>

#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_encoder.h"
#include "unpack/ppm_model.h"

namespace {

const size_t kStretch = 1u << 20;
const size_t kWholeUpTo = 4u << 20;
// The trial models' memory: 40 MiB keeps the choice, LZ trial and all,
// within the 64 MiB that packing with LZ takes; a sample that fills it
// restarts the model, as the real stream would in a model of that size.
const uint32_t kTrialMemoryMiB = 40;

// A stretch: its bytes and their number.
using Stretch = std::pair<const uint8_t*, size_t>;

// Bytes given to the PPM model between two questions to `cancelled`.
const size_t kCancelStep = 64u << 10;

// Packed bytes of the stretches as one PPM stream at this order, and the
// model memory it used; 0 bytes when the model cannot code them or the
// trial was cancelled. The bytes go in pieces only to ask `cancelled`
// between them: the model codes byte by byte, so pieces change nothing.
size_t PpmTrial(const std::vector<Stretch>& stretches, int32_t order, size_t* memoryUsed,
                const std::function<bool()>& cancelled) {
  PpmEncoderOptions options;
  options.order = order;
  options.memoryMiB = kTrialMemoryMiB;
  PpmEncoder encoder(options);
  std::vector<uint8_t> out;
  encoder.StartEntry(false);
  bool ok = encoder.StartBlock(&out, true);
  for (const Stretch& s : stretches) {
    for (size_t at = 0; ok && at < s.second; at += kCancelStep) {
      if (cancelled && cancelled()) return 0;
      ok = encoder.PutBytes(s.first + at, std::min(kCancelStep, s.second - at));
    }
  }
  const ModelHeap& heap = encoder.model().heap;
  *memoryUsed = (size_t)heap.textTop + (heap.lowFree - heap.unitsBase) + (heap.heapLimit - heap.highFree);
  if (!ok || !encoder.EndBlock(PpmEndOfData)) return 0;
  return out.size();
}

// The LZ trial stops within a stretch when `cancelled` says so (the
// encoder asks it per region); its size then means nothing.
size_t LzTrial(const std::vector<Stretch>& stretches, int lzLevel, bool filterAuto,
               const std::function<bool()>& cancelled) {
  LzEncoderState state(lzLevel);
  state.abandon = cancelled;
  size_t total = 0;
  for (const Stretch& s : stretches) {
    if (cancelled && cancelled()) return 0;
    const uint8_t* p = s.first;
    std::vector<FilteredBlock> blocks;
    FilterPlan plan = filterAuto ? AutoFilterPlan(p, s.second) : FilterPlan();
    std::vector<uint8_t> input = ApplyFilterPlan(p, (uint32_t)s.second, 0, plan, &blocks);
    std::vector<uint8_t> out;
    LzCompress(input.data(), input.size(), &state, out, &blocks);
    total += out.size();
  }
  return total;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> ChoiceStretches(size_t size) {
  std::vector<std::pair<size_t, size_t>> stretches;
  if (size <= kWholeUpTo) {
    if (size > 0) stretches.push_back({0, size});
    return stretches;
  }
  for (int i = 0; i < 4; i++) {
    size_t at = i == 3 ? size - kStretch : size / 4 * i;
    stretches.push_back({at, kStretch});
  }
  return stretches;
}

namespace {

CoderChoice Choose(const std::vector<Stretch>& stretches, size_t size, int lzLevel,
                   bool filterAuto, const std::function<bool()>& cancelled) {
  CoderChoice choice;
  for (const Stretch& s : stretches) choice.sampleBytes += s.second;
  if (choice.sampleBytes == 0) return choice;
  // Once `cancelled` has said yes it is not asked again: every trial
  // after that is skipped, and the choice is LZ with `cancelled` set.
  auto stop = [&] { return choice.cancelled || (choice.cancelled = cancelled && cancelled()); };
  choice.lzBytes = LzTrial(stretches, lzLevel, filterAuto, stop);
  if (stop()) return choice;

  size_t best = 0, bestMemory = 0;
  int32_t bestOrder = 0;
  auto tryOrder = [&](int32_t order) {
    if (order < 2 || order > kPpmMaxOrder || stop()) return;
    for (const auto& done : choice.ppmBytes)
      if (done.first == order) return;
    size_t memory = 0;
    size_t bytes = PpmTrial(stretches, order, &memory, stop);
    if (stop()) return;
    choice.ppmBytes.push_back({order, bytes});
    if (bytes != 0 && (best == 0 || bytes < best)) {
      best = bytes;
      bestOrder = order;
      bestMemory = memory;
    }
  };
  // Middle orders first: when PPM is clearly behind there, the other
  // orders never make up for it (they moved the best result by under 1%
  // on every bench set), and binary data makes the model slow.
  tryOrder(8);
  tryOrder(16);
  if (choice.cancelled || best == 0 || best > choice.lzBytes + choice.lzBytes / 50) return choice;
  tryOrder(4);
  tryOrder(28);
  // Halfway to the coarse neighbours on each side.
  int32_t below = bestOrder == 4 ? 3 : bestOrder == 8 ? 6 : bestOrder == 16 ? 12 : 22;
  int32_t above = bestOrder == 4 ? 6 : bestOrder == 8 ? 12 : bestOrder == 16 ? 22 : 37;
  tryOrder(below);
  tryOrder(above);

  if (choice.cancelled || best >= choice.lzBytes) return choice;
  choice.ppm = true;
  choice.ppmOptions.order = bestOrder;
  // Memory: what the model used per sampled byte, for all the data, with
  // a tenth more; whole MiB within the range a block header can express.
  double perByte = (double)bestMemory / (double)choice.sampleBytes;
  double need = perByte * (double)size * 1.1 / (1 << 20) + 1;
  choice.ppmOptions.memoryMiB = (uint32_t)std::min<double>(256, std::max<double>(1, need));
  return choice;
}

}  // namespace

CoderChoice ChooseCoder(const uint8_t* data, size_t size, int lzLevel, bool filterAuto,
                        const std::function<bool()>& cancelled) {
  std::vector<Stretch> stretches;
  for (const auto& s : ChoiceStretches(size)) stretches.push_back({data + s.first, s.second});
  return Choose(stretches, size, lzLevel, filterAuto, cancelled);
}

CoderChoice ChooseCoder(const std::vector<std::vector<uint8_t>>& stretches, size_t totalSize,
                        int lzLevel, bool filterAuto, const std::function<bool()>& cancelled) {
  std::vector<Stretch> views;
  for (const auto& s : stretches) views.push_back({s.data(), s.size()});
  return Choose(views, totalSize, lzLevel, filterAuto, cancelled);
}
