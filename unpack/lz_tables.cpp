// LzTables: entry construction and the table build; see lz_tables.h for
// the entry layouts.
#include "unpack/lz_tables.h"

uint32_t MainEntry(uint32_t symbol, uint32_t length) {
  if (symbol < 256) return kEntryLiteral | (symbol << 8) | length;
  uint32_t kind, value = 0, extra = 0;
  if (symbol >= (uint32_t)kSymLongMatch0) {
    int32_t slot = (int32_t)symbol - kSymLongMatch0;
    kind = KindLong;
    value = LengthSlotBase(slot) + 3;
    extra = LengthSlotBits(slot);
  } else if (symbol >= (uint32_t)kSymShortMatch0) {
    int32_t k = (int32_t)symbol - kSymShortMatch0;
    kind = KindShort;
    value = kShortDistBase[k] + 1u;
    extra = kShortDistBits[k];
  } else if (symbol >= (uint32_t)kSymRepeatDist0) {
    kind = KindRepeatDist;
    value = symbol - (uint32_t)kSymRepeatDist0;
  } else if (symbol == (uint32_t)kSymRepeatLast) {
    kind = KindRepeatLast;
  } else if (symbol == (uint32_t)kSymFilter) {
    kind = KindFilter;
  } else {
    kind = KindEndOfBlock;
  }
  return (value << 16) | (kind << 9) | (extra << 6) | length;
}

uint32_t DistEntry(const DistSlotTable* slots, uint32_t slot, uint32_t length) {
  uint32_t bits = slots->bits[slot];
  uint32_t base = slots->base[slot];
  if (slot >= 10) return ((base >> 4) << 12) | kDistLowBitsFlag | ((bits - 4) << 6) | length;
  return (base << 12) | (bits << 6) | length;
}

uint32_t RepLenEntry(uint32_t slot, uint32_t length) {
  return ((LengthSlotBase((int32_t)slot) + 2) << 9) | (LengthSlotBits((int32_t)slot) << 6) | length;
}

// Fills `count` entries from `first` with `entry`, whose code has `length`
// bits, followed by `extra` bits. Where code and extra bits fit in the
// index (`indexBits`), the extra bits are folded in: entry i of the run
// has them in its index, adds them (shifted to `valueShift`) and consumes
// them; `extraShift` is where the entry keeps its extra bit count.
static void FillRun(uint32_t* table, uint32_t first, uint32_t count, uint32_t entry, uint32_t length,
                    uint32_t extra, int32_t indexBits, uint32_t valueShift, uint32_t extraMask) {
  if (extra == 0 || length + extra > (uint32_t)indexBits) {
    for (uint32_t i = 0; i < count; i++) table[first + i] = entry;
    return;
  }
  uint32_t folded = (entry & ~extraMask & ~63u) + extra + length;
  uint32_t perValue = (uint32_t)indexBits - length - extra;
  for (uint32_t i = 0; i < count; i++) table[first + i] = folded + ((i >> perValue) << valueShift);
}

void BuildLzTables(const uint8_t* lengths, const DistSlotTable* slots, LzTables* t) {
  BuildCodeTable(lengths, &t->main, kMainSymbols, false);
  BuildCodeTable(lengths + kMainSymbols, &t->dist, kDistSymbols, false);
  BuildCodeTable(lengths + kMainSymbols + kDistSymbols, &t->lowBits, kLowBitsSymbols);
  BuildCodeTable(lengths + kMainSymbols + kDistSymbols + kLowBitsSymbols, &t->repLen, kRepLenSymbols, false);

  uint32_t* main = t->mainFast;
  ForEachCode(&t->main, kMainIndexBits, [main](uint32_t first, uint32_t count, uint32_t symbol, int32_t length) {
    uint32_t e = length ? MainEntry(symbol, (uint32_t)length) : 0;
    uint32_t extra = (e & kEntryLiteral) ? 0 : EntryExtra(e);
    FillRun(main, first, count, e, (uint32_t)length, extra, kMainIndexBits, 16, 7u << 6);
  });
  uint32_t* dist = t->distFast;
  ForEachCode(&t->dist, kDistIndexBits, [dist, slots](uint32_t first, uint32_t count, uint32_t symbol, int32_t length) {
    uint32_t e = length ? DistEntry(slots, symbol, (uint32_t)length) : 0;
    FillRun(dist, first, count, e, (uint32_t)length, e ? DistEntryExtra(e) : 0, kDistIndexBits, 12, 31u << 6);
  });

  uint32_t* rep = t->repLenFast;
  ForEachCode(&t->repLen, kRepLenIndexBits, [rep](uint32_t first, uint32_t count, uint32_t symbol, int32_t length) {
    uint32_t e = length ? RepLenEntry(symbol, (uint32_t)length) : 0;
    FillRun(rep, first, count, e, (uint32_t)length, e ? RepLenEntryExtra(e) : 0, kRepLenIndexBits, 9, 7u << 6);
  });
}
