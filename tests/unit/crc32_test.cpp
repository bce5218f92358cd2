// CRC-32: the check values, the table, and that the word-at-a-time loop
// gives the byte rule's result for every alignment and split of the input.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "crypt/crc32.h"

namespace {

uint32_t ReferenceCrc(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// Kept first: the table must build itself on the first update.
TEST(Crc32, FirstUpdateBuildsTheTable) {
  memset(g_crcTable, 0, sizeof(g_crcTable));
  EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
}

TEST(Crc32, TableEntries) {
  BuildCrcTable();
  EXPECT_EQ(g_crcTable[0], 0u);
  EXPECT_EQ(g_crcTable[1], 0x77073096u);
  EXPECT_EQ(g_crcTable[128], 0xEDB88320u);
  EXPECT_EQ(g_crcTable[255], 0x2D02EF8Du);
}

TEST(Crc32, CheckValues) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(CrcUpdate(0x12345678u, "", 0), 0x12345678u);
}

TEST(Crc32, PiecesAtEveryAlignmentMatchTheByteRule) {
  alignas(8) uint8_t data[80];
  uint32_t seed = 1;
  for (uint8_t& b : data) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
  for (size_t start = 0; start < 8; start++) {
    size_t n = sizeof(data) - start;
    uint32_t whole = ReferenceCrc(0xFFFFFFFFu, data + start, n);
    ASSERT_EQ(CrcUpdate(0xFFFFFFFFu, data + start, n), whole) << "start " << start;
    for (size_t split = 0; split <= n; split++) {
      uint32_t crc = CrcUpdate(0xFFFFFFFFu, data + start, split);
      crc = CrcUpdate(crc, data + start + split, n - split);
      ASSERT_EQ(crc, whole) << "start " << start << " split " << split;
    }
  }
}

}  // namespace
