// Tests of the packed-data channel between an archive entry and the
// decoders: reads cut at the entry's end and continued through further
// volumes, the packed CRC of a split entry, and the output modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "archive/packed_stream.h"
#include "crypt/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = (uint8_t)rng();
  return out;
}

Bytes TextData(size_t size, uint32_t seed) {
  static const char* words[] = {"the ", "stream ", "volume ", "entry "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % 4];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

// Three volumes delivered as one stream, a read crossing each boundary.
TEST(PackedStreamTest, EntryFollowsIntoFurtherVolumes) {
  static Bytes parts[3] = {RandomData(1000, 1), RandomData(50, 2), RandomData(3000, 3)};
  static int next;
  next = 1;
  PackedStream s;
  s.Clear();
  s.volumeSwitch = [](ArchiveReader*, PackedStream* stream, int32_t) {
    if (next >= 3) return false;
    stream->AttachMemorySource(parts[next].data(), (int64_t)parts[next].size());
    stream->spansNextVolume = next < 2;
    stream->packedTaken = 0;
    stream->splitCrc = 0xFFFFFFFFu;
    next++;
    return true;
  };
  s.AttachMemorySource(parts[0].data(), 1000);
  s.spansNextVolume = true;
  Bytes got(5000);
  int32_t n1 = s.ReadPacked(got.data(), 992);
  int32_t n2 = s.ReadPacked(got.data() + 992, 2000);
  int32_t n3 = s.ReadPacked(got.data() + 2992, 2000);
  int32_t n4 = s.ReadPacked(got.data() + 4050, 16);
  EXPECT_EQ(n1, 992);
  EXPECT_EQ(n2, 2000);
  EXPECT_EQ(n3, 1058);
  EXPECT_EQ(n4, 0);
  Bytes want;
  for (const Bytes& p : parts) want.insert(want.end(), p.begin(), p.end());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  EXPECT_FALSE(s.volumeMissing);

  // A missing next volume.
  next = 3;
  s.AttachMemorySource(parts[0].data(), 10);
  s.spansNextVolume = true;
  EXPECT_EQ(s.ReadPacked(got.data(), 16), -1);
  EXPECT_TRUE(s.volumeMissing);
}

TEST(PackedStreamTest, SplitCrcCoversThePackedBytesOfASplitEntry) {
  Bytes part = RandomData(777, 4);
  PackedStream s;
  s.Clear();
  s.AttachMemorySource(part.data(), (int64_t)part.size());
  s.spansNextVolume = true;
  s.volumeSwitch = [](ArchiveReader*, PackedStream*, int32_t) { return false; };
  Bytes got(800);
  s.ReadPacked(got.data(), 800);
  EXPECT_EQ(~s.splitCrc, Crc32(part.data(), part.size()));
}

TEST(PackedStreamTest, OutputModes) {
  BuildCrcTable();
  Bytes data = TextData(5000, 5);
  uint32_t crc = Crc32(data.data(), data.size());
  PackedStream s;
  // Memory: a write larger than the room is dropped, the CRC still counts it.
  Bytes memory(3000);
  s.Clear();
  s.DirectToMemory(memory.data(), 3000);
  s.WriteUnpacked(data.data(), 2000);
  s.WriteUnpacked(data.data() + 2000, 3000);
  EXPECT_EQ(s.memoryLeft, 1000u);
  EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 2000, data.begin()));
  EXPECT_EQ(~s.outputCrc, crc);
  EXPECT_EQ(s.unpackedGiven, 5000);
  // Discarded output still advances CRC and count; noOutputCrc keeps it.
  s.Clear();
  s.discardOutput = true;
  s.WriteUnpacked(data.data(), 5000);
  EXPECT_EQ(~s.outputCrc, crc);
  EXPECT_EQ(s.unpackedGiven, 5000);
  s.Clear();
  s.discardOutput = true;
  s.noOutputCrc = true;
  s.WriteUnpacked(data.data(), 5000);
  EXPECT_EQ(s.outputCrc, 0xFFFFFFFFu);
}

TEST(PackedStreamTest, ReadsStopAtTheEntryEnd) {
  Bytes data = RandomData(100, 6);
  PackedStream s;
  s.Clear();
  s.AttachMemorySource(data.data(), 100);
  Bytes got(256);
  EXPECT_EQ(s.ReadPacked(got.data(), 256), 100);
  EXPECT_EQ(s.ReadPacked(got.data(), 256), 0);
  s.Clear();
  EXPECT_EQ(s.ReadPacked(got.data(), 16), -1);  // no archive, no memory source
}

}  // namespace
