// PpmModel: the adaptive text model shared by the PPM decoder and encoder.
//
// The model is a tree of contexts (the last few bytes seen), each with the
// symbols that followed it and their frequencies, plus secondary escape
// estimation (SEE) and a separate probability table for contexts with a
// single symbol. The decoder and the encoder differ only in how they pick
// a symbol inside a context (by a range-coder count, or by the byte to
// code); everything they learn afterwards goes through the same functions
// here, which is what keeps both sides in step bit for bit.
//
// State of the model between symbols:
//   curContext   the context the next symbol is coded in (the longest one
//                that exists for the bytes just seen)
//   topContext   the deepest context of the current position; contexts
//                between topContext and curContext gain the new symbol
//   lastState    the state of the previous symbol (none inside a symbol,
//                after an escape); its symbol selects SEE columns
//   orderDrop    how far curContext lies below the model order
//   hitRun       run of predicted symbols, negative while short
//   symbolMask   symbols already excluded while escaping: a symbol is
//                masked when its entry equals maskStamp, so a new symbol
//                clears the mask by bumping the stamp
//
// Memory layout of the structures inside the ModelHeap (packed, little
// endian, part of the format because it decides when memory runs out):
//   SymbolState  (6 bytes)  symbol, freq, child
//   ModelContext (12 bytes) stateCount, then totalFreq + states, or the
//                           single state itself at offset 2, then parent
//
// Corrupt input cannot corrupt the model: any sequence of decoded symbols
// builds a consistent tree. The checks on references that still exist here
// guard against a model left inconsistent by a half-decoded symbol before a
// failure; they keep every read inside the model memory.
#pragma once
#include <stdint.h>
#include "support/memory.h"
#include "unpack/model_heap.h"

#pragma pack(push, 1)
struct SymbolState {
  uint8_t symbol;
  uint8_t freq;
  uint32_t child;  // a ModelContext, a text position, or 0
};
struct ModelContext {
  uint16_t stateCount;
  uint16_t totalFreq;  // with stateCount 1 these 6 bytes are the sole state
  uint32_t states;
  uint32_t parent;
};
#pragma pack(pop)
static_assert(sizeof(SymbolState) == 6, "two states fill one unit");
static_assert(sizeof(ModelContext) == kUnitSize, "a context is one unit");

struct EscapeStat {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
};

enum {
  kPpmMaxFreq = 124,
  kSoleScaleBits = 14,
  kSoleScale = 1 << kSoleScaleBits,
  kSeePeriodBits = 7,
  kPpmMaxOrder = 64,
  kSoleStateOffset = 2,  // where the sole state lies inside its context
};

struct PpmModel {
  ModelHeap heap;
  EscapeStat escapeStats[25][16];
  EscapeStat fullEscapeStat;
  uint32_t curContext, topContext, lastState;
  int32_t maskedCount, newEscape, orderDrop, modelOrder, hitRun, hitRunStart;
  uint8_t symbolMask[256];
  uint8_t escRowByCount[256];
  uint8_t soleColByCount[256];
  uint8_t highSymbolFlag[256];
  uint8_t maskStamp, lastHit, highByteFlag;
  uint16_t soleProb[128][64];
  // Restarts so far, by cause (for tests and statistics only).
  uint32_t textFullRestarts, memoryRestarts;

  void Init();
  // Starts a fresh model of this order in the memory the heap holds.
  void Start(int32_t order);
  void Restart();

  ModelContext* Ctx(uint32_t ref) { return (ModelContext*)(heap.base + ref); }
  SymbolState* State(uint32_t ref) { return (SymbolState*)(heap.base + ref); }
  static uint32_t SoleState(uint32_t ctx) { return ctx + kSoleStateOffset; }
  // A context reference the coder may follow: inside the unit area and,
  // for several states, with its state array inside it too.
  bool ContextUsable(uint32_t ctx) {
    if (ctx <= heap.textTop || ctx > heap.heapLimit) return false;
    ModelContext* c = Ctx(ctx);
    if (c->parent > heap.heapLimit) return false;
    uint32_t n = c->stateCount;
    if (n == 1) return true;
    if (n == 0 || n > 256) return false;
    return c->states > heap.textTop && c->states <= heap.heapLimit &&
           c->states + n * sizeof(SymbolState) <= heap.heapLimit + kUnitSize;
  }

  // --- Coding steps; the caller codes the sub-range in between. ---
  // A context with one state: the probability cell of its state.
  uint16_t* SoleCell();
  void SoleHit(uint16_t* cell);
  void SoleEscape(uint16_t* cell);
  // A context with several states: the first state predicted (total is
  // the context's totalFreq before the update), a later state, or none.
  void FirstHit(uint32_t state, uint32_t total);
  void LaterHit(uint32_t state);
  void MultiEscape();
  // After an escape: moves curContext to the next parent with unmasked
  // states. False when the chain of parents ends or is broken.
  bool EscapeToParent();
  // The escape estimate for curContext with `unmasked` states left; sets
  // *scale to the escape frequency.
  EscapeStat* EscapeEstimate(int32_t unmasked, uint32_t* scale);
  // Collects the unmasked states of curContext in order; false when the
  // context has fewer than `unmasked` of them.
  bool CollectUnmasked(int32_t unmasked, uint32_t* list, uint32_t* freqSum);
  void MaskedHit(EscapeStat* see, uint32_t state);
  void MaskedEscape(EscapeStat* see, const uint32_t* list, int32_t count, uint32_t scale);
  // The same when the list would hold every unmasked state: masks them all.
  void MaskedEscapeAll(EscapeStat* see, uint32_t scale);
  // Learns the symbol of lastState and moves to the next context.
  void AfterSymbol();

  // --- Model update ---
  void Rescale(uint32_t ctx);
  void Update();
  uint32_t ExtendContexts(bool skip, uint32_t p1);
  uint32_t FindState(uint32_t ctx, uint8_t symbol);
};

// ---------------------------------------------------------------------------
// The coding steps taken for nearly every symbol, inline so the decoder's
// per-symbol loop makes no calls for them.

inline void SwapStates(SymbolState* a, SymbolState* b) {
  SymbolState t = *a;
  *a = *b;
  *b = t;
}

inline uint16_t* PpmModel::SoleCell() {
  ModelContext* c = Ctx(curContext);
  SymbolState* rs = State(SoleState(curContext));
  highByteFlag = highSymbolFlag[State(lastState)->symbol];
  uint32_t parentCount = Ctx(c->parent)->stateCount;
  uint32_t column = lastHit + soleColByCount[(parentCount - 1) & 0xFF] + highByteFlag +
                    2 * highSymbolFlag[rs->symbol] + (hitRun < 0 ? 0x20 : 0);
  return &soleProb[(rs->freq - 1) & 0x7F][column];
}

inline void PpmModel::SoleHit(uint16_t* cell) {
  SymbolState* rs = State(SoleState(curContext));
  lastState = SoleState(curContext);
  if (rs->freq < 128) rs->freq++;
  uint32_t b = *cell;
  *cell = (uint16_t)(b + 128 - ((b + 32) >> 7));
  lastHit = 1;
  hitRun = (int32_t)((uint32_t)hitRun + 1);
}

inline void PpmModel::FirstHit(uint32_t state, uint32_t total) {
  SymbolState* p = State(state);
  uint32_t h = p->freq;
  lastHit = 2 * h > total ? 1 : 0;
  hitRun = (int32_t)((uint32_t)hitRun + lastHit);
  lastState = state;
  p->freq = (uint8_t)(h + 4);
  Ctx(curContext)->totalFreq += 4;
  if (h + 4 > kPpmMaxFreq) Rescale(curContext);
}

inline void PpmModel::LaterHit(uint32_t state) {
  lastHit = 0;
  SymbolState* p = State(state);
  lastState = state;
  p->freq += 4;
  Ctx(curContext)->totalFreq += 4;
  if (p[0].freq > p[-1].freq) {
    SwapStates(&p[0], &p[-1]);
    lastState = state - (uint32_t)sizeof(SymbolState);
    if (p[-1].freq > kPpmMaxFreq) Rescale(curContext);
  }
}

inline void PpmModel::AfterSymbol() {
  SymbolState* s = State(lastState);
  if (orderDrop == 0 && s->child > heap.textTop) {
    curContext = topContext = s->child;
    return;
  }
  Update();
  if (maskStamp == 0) {
    maskStamp = 1;
    MemFill(symbolMask, 0, sizeof(symbolMask));
  }
}
