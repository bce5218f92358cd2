// PpmModel: model start, the coding steps both coders share, rescaling and
// the model update. See the header for the state and the memory layout.
#include "unpack/ppm_model.h"
#include "support/memory.h"

static const uint16_t kSoleProbInit[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                          0x64A1, 0x5ABC, 0x6632, 0x6051};
static const uint8_t kEscapeByProb[16] = {25, 14, 9, 7, 5, 5, 4, 4,
                                          4,  3,  3, 3, 2, 2, 2, 2};

// Longest chain of contexts ExtendContexts may create at once: one per
// order, with room to spare; a longer chain means a broken model.
static const int32_t kMaxChain = 2 * kPpmMaxOrder;

// ---------------------------------------------------------------------------
// Start and restart

void PpmModel::Init() {
  MemFill(this, 0, sizeof(*this));
  heap.Init();
}

void PpmModel::Start(int32_t order) {
  maskStamp = 1;
  modelOrder = order;
  Restart();
  soleColByCount[0] = 0;
  soleColByCount[1] = 2;
  for (int32_t i = 2; i < 11; i++) soleColByCount[i] = 4;
  for (int32_t i = 11; i < 256; i++) soleColByCount[i] = 6;
  // Rows of the escape table: counts 0, 1, 2 get their own row, then each
  // row covers one count more than the row before.
  int32_t i = 0;
  for (; i < 3; i++) escRowByCount[i] = (uint8_t)i;
  for (int32_t row = 3, left = 1, step = 1; i < 256; i++) {
    escRowByCount[i] = (uint8_t)row;
    if (--left == 0) {
      left = ++step;
      row++;
    }
  }
  for (i = 0; i < 256; i++) highSymbolFlag[i] = i < 0x40 ? 0 : 8;
  fullEscapeStat.shift = kSeePeriodBits;
}

void PpmModel::Restart() {
  MemFill(symbolMask, 0, sizeof(symbolMask));
  heap.ResetRegions();
  hitRunStart = -(modelOrder < 12 ? modelOrder : 12) - 1;
  uint32_t root = heap.AllocContext();
  uint32_t states = root ? heap.AllocUnits(128) : 0;
  if (!states) {
    // Too little memory for even the root: nothing can be coded.
    curContext = topContext = lastState = 0;
    return;
  }
  curContext = topContext = root;
  ModelContext* c = Ctx(root);
  c->parent = 0;
  orderDrop = modelOrder;
  c->stateCount = 256;
  c->totalFreq = 257;
  c->states = states;
  lastState = states;
  hitRun = hitRunStart;
  lastHit = 0;
  SymbolState* s = State(states);
  for (int32_t i = 0; i < 256; i++) {
    s[i].symbol = (uint8_t)i;
    s[i].freq = 1;
    s[i].child = 0;
  }
  for (int32_t i = 0; i < 128; i++)
    for (int32_t k = 0; k < 8; k++)
      for (int32_t m = 0; m < 64; m += 8)
        soleProb[i][k + m] = (uint16_t)(kSoleScale - kSoleProbInit[k] / (i + 2));
  for (int32_t i = 0; i < 25; i++)
    for (int32_t k = 0; k < 16; k++) {
      escapeStats[i][k].summ = (uint16_t)((5 * i + 10) << (kSeePeriodBits - 4));
      escapeStats[i][k].shift = kSeePeriodBits - 4;
      escapeStats[i][k].count = 4;
    }
}

uint32_t PpmModel::FindState(uint32_t ctx, uint8_t symbol) {
  ModelContext* c = Ctx(ctx);
  const SymbolState* s = State(c->states);
  const uint32_t n = c->stateCount;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < n; i++)
    if (s[i].symbol == symbol) return c->states + i * (uint32_t)sizeof(SymbolState);
  return 0;
}

// ---------------------------------------------------------------------------
// Coding steps

void PpmModel::SoleEscape(uint16_t* cell) {
  SymbolState* rs = State(SoleState(curContext));
  uint32_t b = *cell;
  b = (uint16_t)(b - ((b + 32) >> 7));
  *cell = (uint16_t)b;
  newEscape = kEscapeByProb[(b >> 10) & 15];
  maskedCount = 1;
  symbolMask[rs->symbol] = maskStamp;
  lastHit = 0;
  lastState = 0;
}

void PpmModel::MultiEscape() {
  lastHit = 0;
  highByteFlag = highSymbolFlag[State(lastState)->symbol];
  ModelContext* c = Ctx(curContext);
  maskedCount = c->stateCount;
  SymbolState* s = State(c->states);
  for (uint32_t i = 0; i < c->stateCount; i++) symbolMask[s[i].symbol] = maskStamp;
  lastState = 0;
}

bool PpmModel::EscapeToParent() {
  do {
    orderDrop++;
    curContext = Ctx(curContext)->parent;
    if (!ContextUsable(curContext)) return false;
  } while (Ctx(curContext)->stateCount == maskedCount);
  return true;
}

EscapeStat* PpmModel::EscapeEstimate(int32_t unmasked, uint32_t* scale) {
  ModelContext* c = Ctx(curContext);
  int32_t n = c->stateCount;
  if (n == 256) {
    *scale = 1;
    return &fullEscapeStat;
  }
  int32_t parentCount = Ctx(c->parent)->stateCount;
  uint32_t column = (unmasked < parentCount - n ? 1 : 0) +
                    2 * (c->totalFreq < 11 * n ? 1 : 0) +
                    4 * (maskedCount > unmasked ? 1 : 0) + highByteFlag;
  EscapeStat* q = &escapeStats[escRowByCount[(unmasked - 1) & 0xFF]][column & 15];
  uint32_t r = (uint32_t)q->summ >> q->shift;
  q->summ = (uint16_t)(q->summ - r);
  *scale = r + (r == 0 ? 1 : 0);
  return q;
}

bool PpmModel::CollectUnmasked(int32_t unmasked, uint32_t* list, uint32_t* freqSum) {
  if (unmasked <= 0) return false;
  ModelContext* c = Ctx(curContext);
  // The hottest loop on data the model predicts badly (it runs through
  // up to 256 states after every escape), so it is branch-free: which
  // symbols are masked follows no pattern a predictor could learn. Every
  // state is written at list[got], and got moves on only past an unmasked
  // one (got <= i < 256 keeps it inside the list). The stamp and the base
  // are read once: the stores to the list could otherwise alias them.
  const uint8_t* base = heap.base;
  const uint8_t stamp = maskStamp;
  uint32_t ref = c->states, sum = 0, n = c->stateCount;
  int32_t got = 0;
  for (uint32_t i = 0; i < n && got < unmasked; i++, ref += sizeof(SymbolState)) {
    const SymbolState* s = (const SymbolState*)(base + ref);
    uint32_t keep = symbolMask[s->symbol] != stamp ? 1u : 0u;
    list[got] = ref;
    sum += s->freq & (0u - keep);
    got += (int32_t)keep;
  }
  *freqSum = sum;
  return got == unmasked;
}

void PpmModel::MaskedHit(EscapeStat* see, uint32_t state) {
  if (see->shift < kSeePeriodBits && --see->count == 0) {
    see->summ = (uint16_t)(see->summ * 2);
    see->count = (uint8_t)(3 << see->shift);
    see->shift++;
  }
  lastState = state;
  SymbolState* p = State(state);
  p->freq += 4;
  Ctx(curContext)->totalFreq += 4;
  if (p->freq > kPpmMaxFreq) Rescale(curContext);
  maskStamp++;
  hitRun = hitRunStart;
}

void PpmModel::MaskedEscape(EscapeStat* see, const uint32_t* list, int32_t count,
                            uint32_t scale) {
  for (int32_t i = 0; i < count; i++) symbolMask[State(list[i])->symbol] = maskStamp;
  see->summ = (uint16_t)(see->summ + scale);
  maskedCount = Ctx(curContext)->stateCount;
}

void PpmModel::MaskedEscapeAll(EscapeStat* see, uint32_t scale) {
  ModelContext* c = Ctx(curContext);
  const SymbolState* s = State(c->states);
  for (uint32_t i = 0; i < c->stateCount; i++) symbolMask[s[i].symbol] = maskStamp;
  see->summ = (uint16_t)(see->summ + scale);
  maskedCount = c->stateCount;
}

// ---------------------------------------------------------------------------
// Rescaling: halves the frequencies of a context whose leading state grew
// past the limit, keeps the states sorted, and drops states that reach 0.

void PpmModel::Rescale(uint32_t ctx) {
  ModelContext* c = Ctx(ctx);
  uint32_t states = c->states;
  int32_t oldCount = c->stateCount;
  SymbolState* first = State(states);
  int32_t index = (int32_t)((lastState - states) / sizeof(SymbolState));
  if (lastState < states || index >= oldCount) index = 0;
  for (; index > 0; index--) SwapStates(&first[index], &first[index - 1]);
  first->freq += 4;
  c->totalFreq += 4;
  int32_t esc = c->totalFreq - first->freq;
  int32_t add = orderDrop != 0 ? 1 : 0;
  first->freq = (uint8_t)((first->freq + add) >> 1);
  c->totalFreq = first->freq;
  for (int32_t i = 1; i < oldCount; i++) {
    SymbolState* p = &first[i];
    esc -= p->freq;
    p->freq = (uint8_t)((p->freq + add) >> 1);
    c->totalFreq += p->freq;
    if (p->freq > p[-1].freq) {
      SymbolState moved = *p;
      int32_t j = i;
      do {
        first[j] = first[j - 1];
        j--;
      } while (j > 0 && moved.freq > first[j - 1].freq);
      first[j] = moved;
    }
  }
  int32_t count = oldCount;
  if (first[count - 1].freq == 0) {
    int32_t zeros = 0;
    while (count > 1 && first[count - 1].freq == 0) {
      zeros++;
      count--;
    }
    esc += zeros;
    c->stateCount = (uint16_t)count;
    if (count == 1) {
      SymbolState sole = first[0];
      do {
        sole.freq = (uint8_t)(sole.freq - (sole.freq >> 1));
        esc >>= 1;
      } while (esc > 1);
      heap.FreeUnits(states, (oldCount + 1) / 2);
      lastState = SoleState(ctx);
      *State(lastState) = sole;
      return;
    }
  }
  esc -= esc >> 1;
  c->totalFreq = (uint16_t)(c->totalFreq + esc);
  uint32_t fromUnits = (oldCount + 1) / 2, toUnits = (count + 1) / 2;
  if (fromUnits != toUnits) c->states = heap.ShrinkUnits(states, fromUnits, toUnits);
  lastState = c->states;
}

// ---------------------------------------------------------------------------
// Extending contexts: gives the states on the path from curContext up to
// the first context that already knows what followed, each a new child
// context holding the one symbol that followed this time (read back from
// the text area). Returns the deepest new context, or 0 when memory is
// exhausted or the model is inconsistent.

uint32_t PpmModel::ExtendContexts(bool skip, uint32_t p1) {
  uint32_t pc = curContext;
  SymbolState* last = State(lastState);
  uint32_t up = last->child;
  uint8_t symbol = last->symbol;
  uint32_t list[kMaxChain];
  int32_t count = 0;
  uint32_t p;
  if (!skip) {
    list[count++] = lastState;
    if (!Ctx(pc)->parent) goto build;
  }
  if (p1) {
    p = p1;
    pc = Ctx(pc)->parent;
    goto entry;
  }
  do {
    pc = Ctx(pc)->parent;
    if (!ContextUsable(pc)) return 0;
    if (Ctx(pc)->stateCount != 1) {
      p = FindState(pc, symbol);
      if (!p) return 0;
    } else {
      p = SoleState(pc);
    }
  entry:
    if (State(p)->child != up) {
      pc = State(p)->child;
      break;
    }
    if (count >= kMaxChain) return 0;
    list[count++] = p;
  } while (Ctx(pc)->parent);
build:
  if (count == 0) return pc;
  if (pc == 0 || pc > heap.heapLimit || up >= heap.heapLimit) return 0;
  {
    uint8_t newSymbol = heap.base[up];
    uint32_t newChild = up + 1;
    uint32_t newFreq;
    if (Ctx(pc)->stateCount != 1) {
      if (pc <= heap.textTop || !ContextUsable(pc)) return 0;
      uint32_t s = FindState(pc, newSymbol);
      if (!s) return 0;
      uint32_t fa = State(s)->freq - 1u;
      uint32_t fr = Ctx(pc)->totalFreq - Ctx(pc)->stateCount - fa;
      if (2 * fa <= fr) {
        newFreq = 1 + (5 * fa > fr ? 1 : 0);
      } else {
        // fr is 0 only in a model no producer can build; give up on it
        // like on exhausted memory (the model restarts).
        if (fr == 0) return 0;
        newFreq = 1 + (2 * fa + 3 * fr - 1) / (2 * fr);
      }
    } else {
      newFreq = State(SoleState(pc))->freq;
    }
    while (count > 0) {
      uint32_t made = heap.AllocContext();
      if (!made) return 0;
      ModelContext* c = Ctx(made);
      c->stateCount = 1;
      SymbolState* s = State(SoleState(made));
      s->symbol = newSymbol;
      s->freq = (uint8_t)newFreq;
      s->child = newChild;
      c->parent = pc;
      State(list[--count])->child = made;
      pc = made;
    }
  }
  return pc;
}

// ---------------------------------------------------------------------------
// Model update after a symbol: raises its frequency in the parent context,
// records it in the text area, creates the contexts it extends, and adds
// it to every context between topContext and curContext. Running out of
// memory or text room restarts the model (and leaves maskStamp 0 so the
// caller clears the mask).

void PpmModel::Update() {
  SymbolState ds = *State(lastState);
  uint32_t p = 0;
  uint32_t parent = Ctx(curContext)->parent;
  if (ds.freq < kPpmMaxFreq / 4 && parent) {
    if (!ContextUsable(parent)) goto restart;
    ModelContext* y = Ctx(parent);
    if (y->stateCount != 1) {
      p = y->states;
      if (State(p)->symbol != ds.symbol) {
        p = FindState(parent, ds.symbol);
        if (!p) goto restart;
        SymbolState* s = State(p);
        if (s[0].freq >= s[-1].freq) {
          SwapStates(&s[0], &s[-1]);
          p -= sizeof(SymbolState);
        }
      }
      if (State(p)->freq < kPpmMaxFreq - 9) {
        State(p)->freq += 2;
        y->totalFreq += 2;
      }
    } else {
      p = SoleState(parent);
      if (State(p)->freq < 32) State(p)->freq++;
    }
  }
  if (orderDrop == 0) {
    uint32_t next = ExtendContexts(true, p);
    State(lastState)->child = next;
    curContext = topContext = next;
    if (!next) goto memoryFull;
    return;
  }
  {
    heap.base[heap.textTop++] = ds.symbol;
    uint32_t newChild = heap.textTop;
    if (heap.textTop >= heap.textLimit) {
      textFullRestarts++;
      goto restart;
    }
    if (ds.child) {
      if (ds.child <= heap.textTop) {
        ds.child = ExtendContexts(false, p);
        if (!ds.child) goto memoryFull;
      }
      if (--orderDrop == 0) {
        newChild = ds.child;
        if (topContext != curContext) heap.textTop--;
      }
    } else {
      State(lastState)->child = newChild;
      ds.child = curContext;
    }
    ModelContext* cur = Ctx(curContext);
    uint32_t mc = cur->stateCount;
    uint32_t rest = cur->totalFreq - mc - (ds.freq - 1u);
    int32_t steps = 0;
    for (uint32_t pc = topContext; pc != curContext; pc = Ctx(pc)->parent) {
      if (pc == 0 || pc > heap.heapLimit || ++steps > kMaxChain) goto restart;
      ModelContext* c = Ctx(pc);
      uint32_t k = c->stateCount;
      if (k != 1) {
        if (k >= 256) goto restart;
        if ((k & 1) == 0) {
          uint32_t moved = heap.ExpandUnits(c->states, k / 2);
          if (!moved) goto memoryFull;
          c->states = moved;
        }
        c->totalFreq += (2 * k < mc ? 1 : 0) +
                        2 * ((4 * k <= mc && c->totalFreq <= 8 * k) ? 1 : 0);
      } else {
        uint32_t unit = heap.AllocUnits(1);
        if (!unit) goto memoryFull;
        SymbolState* s = State(unit);
        *s = *State(SoleState(pc));
        c->states = unit;
        if (s->freq < kPpmMaxFreq / 4 - 1) s->freq = (uint8_t)(s->freq * 2);
        else s->freq = kPpmMaxFreq - 4;
        c->totalFreq = (uint16_t)(s->freq + newEscape + (mc > 3 ? 1 : 0));
      }
      uint32_t nf = 2 * ds.freq * (c->totalFreq + 6u);
      uint32_t tf = rest + c->totalFreq;
      if (nf < 6 * tf) {
        nf = 1 + (nf > tf ? 1 : 0) + (nf >= 4 * tf ? 1 : 0);
        c->totalFreq += 3;
      } else {
        nf = 4 + (nf >= 9 * tf ? 1 : 0) + (nf >= 12 * tf ? 1 : 0) + (nf >= 15 * tf ? 1 : 0);
        c->totalFreq = (uint16_t)(c->totalFreq + nf);
      }
      SymbolState* added = State(c->states + k * (uint32_t)sizeof(SymbolState));
      added->symbol = ds.symbol;
      added->freq = (uint8_t)nf;
      added->child = newChild;
      c->stateCount = (uint16_t)(k + 1);
    }
    curContext = topContext = ds.child;
    return;
  }
memoryFull:
  memoryRestarts++;
restart:
  Restart();
  maskStamp = 0;
}
