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

bool PpmDecoder::DecodeMasked() {
  ModelContext* c = model.Ctx(model.curContext);
  int32_t unmasked = (int32_t)c->stateCount - model.maskedCount;
  uint32_t list[256];
  uint32_t scale, h;
  EscapeStat* see = model.EscapeEstimate(unmasked, &scale);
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
  int32_t symbol = model.State(model.lastState)->symbol;
  model.AfterSymbol();
  coder.Normalise();
  return symbol;
}
