// Canonical Huffman table construction and the exact decoding rule; see
// code_table.h for why the quick table always agrees with the rule.
#include "unpack/code_table.h"

#include "support/memory.h"

// Builds the canonical decoding state in three passes: it counts the codes of each length, turns
// the counts into left-aligned limits and first slots, then places the symbols by length in symbol
// order. The quick table is filled last, from the finished limits, through ForEachCode. For
// lengths {1,2,2} the limits are 0x8000 and 0xFFFF (0x10000 capped), and firstSlot is 0 for length
// 1 and 1 for length 2.
void BuildCodeTable(const uint8_t* lengths, CodeTable* table, int32_t count, bool withQuick) {
  uint32_t lengthCount[16];
  uint32_t fill[16];
  MemFill(lengthCount, 0, sizeof(lengthCount));
  MemFill(table->symbols, 0, sizeof(table->symbols[0]) * (size_t)count);
  for (int32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  // Unused symbols are counted at length 0 and then dropped, so they take no slot.
  lengthCount[0] = 0;

  table->lengthLimit[0] = 0;
  table->firstSlot[0] = 0;
  fill[0] = 0;
  uint32_t n = 0;
  for (int32_t k = 1; k < 16; k++) {
    n = 2 * (n + lengthCount[k]);
    uint32_t limit = n << (15 - k);
    // An over-full set can pass 16 bits; the cap keeps this limit and every longer one at 0xFFFF.
    table->lengthLimit[k] = limit > 0xFFFF ? 0xFFFF : limit;
    table->firstSlot[k] = table->firstSlot[k - 1] + lengthCount[k - 1];
    fill[k] = table->firstSlot[k];
  }
  for (int32_t i = 0; i < count; i++) {
    uint32_t length = lengths[i] & 15;
    if (length != 0) table->symbols[fill[length]++] = (uint16_t)i;
  }
  table->symbolCount = (uint32_t)count;

  if (!withQuick) return;
  ForEachCode(table, kQuickBits, [table](uint32_t first, uint32_t count, uint32_t symbol, int32_t length) {
    uint16_t entry = length ? (uint16_t)((symbol << 4) | (uint32_t)length) : 0;
    for (uint32_t i = 0; i < count; i++) table->quick[first + i] = entry;
  });
}

uint32_t DecodeSymbolSlow(const CodeTable* table, uint32_t bits, int32_t* length) {
  // An even look-ahead never reaches a capped limit of 0xFFFF, so that limit acts as 0x10000.
  uint32_t v = bits & 0xFFFE;
  int32_t k = 1;
  while (k < 15 && v >= table->lengthLimit[k]) k++;
  *length = k;
  uint32_t index = table->firstSlot[k] + ((v - table->lengthLimit[k - 1]) >> (16 - k));
  // Over-full or incomplete sets can compute an index past the placed symbols; such codes decode
  // as slot 0.
  if (index >= table->symbolCount) index = 0;
  return table->symbols[index];
}
