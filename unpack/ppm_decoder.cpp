// PpmDecoder: block start and the per-byte decoding loop. Each coding step
// asks the range decoder for a count, finds the state it falls in, and
// hands the choice to the shared model (PpmModel), so the encoder can make
// exactly the same updates.
#include "unpack/ppm_decoder.h"

void PpmDecoder::Init(TakeByteFn take, void* owner) {
  model.Init();
  outOfMemory = false;
  coder.low = coder.code = coder.range = 0;
  coder.subLow = coder.subHigh = coder.subTotal = 0;
  coder.takeByte = take;
  coder.owner = owner;
}

bool PpmDecoder::StartPpmBlock(int32_t* escape) {
  uint32_t flags = coder.takeByte(coder.owner);
  uint32_t megabytes = 0;
  bool newModel = (flags & kPpmFlagNewModel) != 0;
  if (newModel) {
    megabytes = coder.takeByte(coder.owner);
  } else if (model.heap.size == 0) {
    return false;
  }
  if (flags & kPpmFlagEscape) *escape = coder.takeByte(coder.owner);
  coder.Start();
  if (newModel) {
    int32_t order = PpmOrderFromFlags(flags);
    if (order == 1) {
      Release();
      return false;
    }
    if (!model.heap.Obtain((megabytes + 1) << 20)) {
      outOfMemory = true;
      return false;
    }
    model.Start(order);
  }
  return model.curContext != 0;
}

// ---------------------------------------------------------------------------
// The three decoding paths. Each leaves the chosen sub-range in the coder.

void PpmDecoder::DecodeSole() {
  uint16_t* cell = model.SoleCell();
  uint32_t b = *cell;
  if (coder.CountShift(kSoleScaleBits) < b) {
    coder.subLow = 0;
    coder.subHigh = b;
    model.SoleHit(cell);
  } else {
    coder.subLow = b;
    coder.subHigh = kSoleScale;
    model.SoleEscape(cell);
  }
}

bool PpmDecoder::DecodeMulti() {
  ModelContext* c = model.Ctx(model.curContext);
  uint32_t total = c->totalFreq;
  coder.subTotal = total;
  uint32_t n = coder.CountTotal(total);
  if (n >= total) return false;
  SymbolState* p = model.State(c->states);
  uint32_t h = p->freq;
  if (n < h) {
    coder.subLow = 0;
    coder.subHigh = h;
    model.FirstHit(c->states, total);
    return true;
  }
  if (!model.lastState) return false;
  for (uint32_t i = 1; i < c->stateCount; i++) {
    h += p[i].freq;
    if (n < h) {
      coder.subLow = h - p[i].freq;
      coder.subHigh = h;
      model.LaterHit(c->states + i * (uint32_t)sizeof(SymbolState));
      return true;
    }
  }
  coder.subLow = h;
  coder.subHigh = total;
  model.MultiEscape();
  return true;
}

// After an escape: the symbols of the contexts escaped from are masked.
// This runs through up to 256 states per escape on data the model predicts
// badly, so it is built for that: the mask is first turned into a table
// of 0 (masked) or 0xFF per symbol, one pass then adds up the unmasked
// frequencies without a branch and keeps the running sum per state, and a
// hit finds its state by a binary search over those sums (a masked state
// repeats the sum before it, so the first sum beyond the count belongs to
// an unmasked state). An escape masks every state of the context (the
// masked ones are masked already). In a consistent model exactly
// `unmasked` states are found; should any other count turn up, the
// general way below decides.
bool PpmDecoder::DecodeMasked() {
  ModelContext* c = model.Ctx(model.curContext);
  int32_t unmasked = (int32_t)c->stateCount - model.maskedCount;
  uint32_t scale;
  EscapeStat* see = model.EscapeEstimate(unmasked, &scale);
  uint8_t keep[256];
  const uint8_t stamp = model.maskStamp;
  for (int32_t i = 0; i < 256; i++) keep[i] = model.symbolMask[i] != stamp ? 0xFF : 0;
  const SymbolState* first = model.State(c->states);
  const uint32_t count = c->stateCount;
  uint32_t sums[256];
  uint32_t h = 0;
  // found counts 0xFF per unmasked state (the keep byte itself, one
  // operation less per state). Four states per turn: this pass is about
  // a quarter of the decoding time on binary data, and unrolled it takes
  // 14% fewer instructions in all.
  uint32_t found = 0;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < count; i++) {
    uint32_t k = keep[first[i].symbol];
    h += first[i].freq & k;
    found += k;
    sums[i] = h;
  }
  if (unmasked <= 0 || found != (uint32_t)unmasked * 0xFF)
    return DecodeMaskedFromList(see, scale, unmasked);
  scale += h;
  coder.subTotal = scale;
  uint32_t n = coder.CountTotal(scale);
  if (n >= scale) return false;
  if (n < h) {
    // The first i with sums[i] > n.
    uint32_t i = 0;
    for (uint32_t step = 128; step > 0; step >>= 1)
      if (i + step <= count && sums[i + step - 1] <= n) i += step;
    coder.subLow = sums[i] - first[i].freq;
    coder.subHigh = sums[i];
    model.MaskedHit(see, c->states + i * (uint32_t)sizeof(SymbolState));
  } else {
    coder.subLow = h;
    coder.subHigh = scale;
    model.MaskedEscapeAll(see, scale);
  }
  return true;
}

// The general way: the unmasked states gathered into a list first.
bool PpmDecoder::DecodeMaskedFromList(EscapeStat* see, uint32_t scale, int32_t unmasked) {
  uint32_t list[256];
  uint32_t h;
  if (!model.CollectUnmasked(unmasked, list, &h)) return false;
  scale += h;
  coder.subTotal = scale;
  uint32_t n = coder.CountTotal(scale);
  if (n >= scale) return false;
  if (n < h) {
    uint32_t sum = 0;
    int32_t i = 0;
    for (;; i++) {
      sum += model.State(list[i])->freq;
      if (sum > n) break;
    }
    coder.subLow = sum - model.State(list[i])->freq;
    coder.subHigh = sum;
    model.MaskedHit(see, list[i]);
  } else {
    coder.subLow = h;
    coder.subHigh = scale;
    model.MaskedEscape(see, list, unmasked, scale);
  }
  return true;
}

// ---------------------------------------------------------------------------

int32_t PpmDecoder::NextPpmByte() {
  if (!model.ContextUsable(model.curContext)) return -1;
  // The update after the symbol raises its frequency in the parent
  // context: fetch the parent and its states now, behind the decoding.
  const ModelContext* parent = model.Ctx(model.Ctx(model.curContext)->parent);
  __builtin_prefetch(parent);
  __builtin_prefetch(model.heap.base + parent->states);
  if (model.Ctx(model.curContext)->stateCount != 1) {
    if (!DecodeMulti()) return -1;
  } else {
    DecodeSole();
  }
  coder.Consume();
  while (!model.lastState) {
    coder.Normalise();
    if (!model.EscapeToParent()) return -1;
    if (!DecodeMasked()) return -1;
    coder.Consume();
  }
  const SymbolState* decoded = model.State(model.lastState);
  int32_t symbol = decoded->symbol;
  // The context of the next symbol is usually this state's child, and
  // reading it is a cache miss on a large model: ask for it now, while
  // the model and the coder are updated.
  __builtin_prefetch(model.heap.base + decoded->child);
  model.AfterSymbol();
  coder.Normalise();
  return symbol;
}
