// PPM model, heap, decoder and encoder.
//
// Round trips go through our encoder and the decoder over memory, with a
// small driver that plays the LZ decoder's part for PPM-only streams
// (escape commands 0..5). Streams mixing LZ and PPM blocks are tested
// through the real LzDecoder further down.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "helpers/test_bytes.h"
#include "tools/pack/bit_writer.h"
#include "tools/pack/coder_choice.h"
#include "tools/pack/huffman_builder.h"
#include "tools/pack/ppm_encoder.h"
#include "unpack/lz_constants.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"
#include "unpack/model_heap.h"
#include "unpack/ppm_decoder.h"
#include "unpack/ppm_model.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using testbytes::RandomBytes;

// ---------------------------------------------------------------------------
// Inputs

Bytes TextSample(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {
      "the", "model", "of", "a", "context", "and", "its", "symbols", "with", "frequencies",
      "escape", "to", "shorter", "contexts", "when", "unknown", "archive", "entry", "window",
      "memory", "restart", "data", "block", "header", "is", "in", "for", "that", "on", "by"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
    uint32_t r = rng() % 16;
    text += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Table-like binary data: records of counters, small fields and padding.
Bytes BinarySample(size_t size) {
  Bytes b;
  for (uint32_t i = 0; b.size() < size; i++) {
    uint32_t v = i * 37 + (i >> 3);
    for (int k = 0; k < 4; k++) b.push_back((uint8_t)(v >> (8 * k)));
    b.push_back((uint8_t)(i % 7));
    b.push_back(0);
    b.push_back(0xFF);
    b.push_back((uint8_t)(i * i));
  }
  b.resize(size);
  return b;
}

// ---------------------------------------------------------------------------
// Decoding driver

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

uint8_t TakeFromMemory(void* owner) {
  MemoryInput* in = (MemoryInput*)owner;
  uint8_t b = in->pos < in->size ? in->data[in->pos] : 0;
  in->pos++;
  return b;
}

enum class End { EntryEnd, Failed, HeaderFailed, TooLong };

// Decodes PPM blocks from `in` as the LZ decoder would, appending to *out.
// A new block header (command 0) must again be a PPM header.
struct PpmDriver {
  PpmDecoder* decoder;
  MemoryInput input{};
  int32_t escape = 2;

  explicit PpmDriver(PpmDecoder* d) : decoder(d) {}

  void Attach(const Bytes& stream) {
    input = MemoryInput{stream.data(), stream.size(), 0};
    decoder->coder.takeByte = TakeFromMemory;
    decoder->coder.owner = &input;
  }

  End Run(Bytes* out, size_t limit = 1 << 26) {
    if (!decoder->StartPpmBlock(&escape)) return End::HeaderFailed;
    while (out->size() < limit) {
      int32_t x = decoder->NextPpmByte();
      if (x < 0) return End::Failed;
      if (x != escape) {
        out->push_back((uint8_t)x);
        continue;
      }
      int32_t n = decoder->NextPpmByte();
      if (n < 0 || n == 2) return n < 0 ? End::Failed : End::EntryEnd;
      if (n == 0) {
        if (!decoder->StartPpmBlock(&escape)) return End::HeaderFailed;
      } else if (n == 4 || n == 5) {
        uint32_t distance = 1, length;
        if (n == 4) {
          int32_t b[4];
          for (auto& v : b)
            if ((v = decoder->NextPpmByte()) < 0) return End::Failed;
          distance = ((uint32_t)b[0] << 16) + ((uint32_t)b[1] << 8) + (uint32_t)b[2] + 2;
          length = (uint32_t)b[3] + 32;
        } else {
          int32_t b = decoder->NextPpmByte();
          if (b < 0) return End::Failed;
          length = (uint32_t)b + 4;
        }
        for (uint32_t i = 0; i < length; i++)
          out->push_back(distance <= out->size() ? (*out)[out->size() - distance] : 0);
      } else if (n == 3) {
        int32_t f = decoder->NextPpmByte();
        if (f < 0) return End::Failed;
        int32_t size = (f & 7) + 1;
        if (size == 7) size = decoder->NextPpmByte() + 7;
        else if (size == 8) size = decoder->NextPpmByte() * 256 + decoder->NextPpmByte();
        for (int32_t i = 0; i < size; i++)
          if (decoder->NextPpmByte() < 0) return End::Failed;
      } else {
        out->push_back((uint8_t)escape);
      }
    }
    return End::TooLong;
  }
};

struct Decoded {
  End end;
  Bytes data;
  size_t consumed;
};

Decoded DecodeAll(const Bytes& stream) {
  std::unique_ptr<PpmDecoder> decoder(new PpmDecoder);
  decoder->Init(TakeFromMemory, nullptr);
  PpmDriver driver(decoder.get());
  driver.Attach(stream);
  Decoded d;
  d.end = driver.Run(&d.data);
  d.consumed = driver.input.pos;
  decoder->Release();
  return d;
}

void ExpectRoundTrip(const Bytes& data, const PpmEncoderOptions& options) {
  Bytes packed = PpmCompress(data.data(), data.size(), options);
  ASSERT_FALSE(packed.empty());
  Decoded d = DecodeAll(packed);
  ASSERT_EQ(d.end, End::EntryEnd);
  ASSERT_EQ(d.data.size(), data.size());
  EXPECT_TRUE(d.data == data);
  // The decoder reads exactly the bytes the encoder wrote, so a following
  // block header would be found where the encoder put it.
  EXPECT_EQ(d.consumed, packed.size());
}

// ---------------------------------------------------------------------------
// ModelHeap

struct HeapFixture : testing::Test {
  ModelHeap heap;
  void SetUp() override { heap.Init(); }
  void TearDown() override { heap.Release(); }
  uint32_t ListLength(uint32_t cls) {
    uint32_t n = 0;
    for (uint32_t r = heap.freeLists[cls]; r; r = *(uint32_t*)(heap.base + r)) n++;
    return n;
  }
};

TEST_F(HeapFixture, ClassTables) {
  const uint8_t expect[12] = {1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24};
  for (int i = 0; i < 12; i++) EXPECT_EQ(heap.unitsOfClass[i], expect[i]);
  for (int i = 12; i < kUnitClasses; i++) EXPECT_EQ(heap.unitsOfClass[i], 28 + 4 * (i - 12));
  for (uint32_t n = 1; n <= 128; n++) {
    uint32_t c = heap.classOfUnits[n - 1];
    EXPECT_GE(heap.unitsOfClass[c], n);
    if (c > 0) EXPECT_LT(heap.unitsOfClass[c - 1], n);
  }
}

TEST_F(HeapFixture, RegionsOfOneMegabyte) {
  ASSERT_TRUE(heap.Obtain(1 << 20));
  EXPECT_EQ(heap.heapLimit, 1048572u);
  uint32_t units = 12 * ((1u << 20) / 8 / 12 * 7);
  EXPECT_EQ(heap.lowFree, (1u << 20) - units);
  EXPECT_EQ(heap.textLimit, heap.lowFree);
  EXPECT_EQ(heap.highFree, 1u << 20);
  EXPECT_EQ(heap.textTop, 0u);
  // Contexts come from the top, arrays from the bottom of the middle.
  EXPECT_EQ(heap.AllocContext(), (1u << 20) - 12);
  uint32_t low = heap.lowFree;
  EXPECT_EQ(heap.AllocUnits(5), low);  // class of 6 units
  EXPECT_EQ(heap.lowFree, low + 6 * 12);
  // The same size keeps the block and its contents.
  uint8_t* before = heap.base;
  heap.base[100] = 0x5A;
  ASSERT_TRUE(heap.Obtain(1 << 20));
  EXPECT_EQ(heap.base, before);
  EXPECT_EQ(heap.base[100], 0x5A);
}

TEST_F(HeapFixture, SplitFreeAndReuse) {
  ASSERT_TRUE(heap.Obtain(1 << 20));
  // A freed 128-unit block is split for a 3-unit request once the middle
  // region is used up: 125 units remain, as 124 (list 36) + 1 (list 0).
  uint32_t big = heap.AllocUnits(128);
  heap.FreeUnits(big, 128);
  heap.lowFree = heap.highFree;
  heap.mergeCountdown = 1;  // no merge pass this time
  EXPECT_EQ(heap.AllocUnits(3), big);
  EXPECT_EQ(heap.freeLists[36], big + 3 * 12);
  EXPECT_EQ(heap.freeLists[0], big + 127 * 12);
  // Freed blocks come back last in, first out.
  uint32_t a = heap.RemoveFree(36);
  heap.InsertFree(a, 36);
  EXPECT_EQ(heap.AllocUnits(124), a);
}

TEST_F(HeapFixture, ExpandAndShrinkFollowClasses) {
  ASSERT_TRUE(heap.Obtain(1 << 20));
  uint32_t a = heap.AllocUnits(5);
  EXPECT_EQ(heap.ExpandUnits(a, 5), a);  // 6 units: still class 4
  uint32_t b = heap.ExpandUnits(a, 6);   // 7 units: class 5 (8 units)
  EXPECT_NE(b, a);
  EXPECT_EQ(heap.freeLists[4], a);
  // Shrinking 7 -> 2 units with list 1 empty splits in place: 6 units go
  // to list 4 (rest of an 8-unit block after 2 units).
  EXPECT_EQ(heap.ShrinkUnits(b, 7, 2), b);
  EXPECT_EQ(heap.freeLists[4], b + 2 * 12);
  // With a block on the smaller list the array moves there, and its old
  // block goes to its own list.
  uint32_t c = heap.AllocUnits(1);
  heap.FreeUnits(c, 1);
  memset(heap.base + b, 0x77, 12);
  EXPECT_EQ(heap.ShrinkUnits(b, 2, 1), c);
  EXPECT_EQ(heap.base[c + 11], 0x77);
  EXPECT_EQ(heap.freeLists[1], b);
  EXPECT_EQ(heap.freeLists[0], 0u);
}

TEST_F(HeapFixture, MergeGluesNeighbours) {
  ASSERT_TRUE(heap.Obtain(1 << 20));
  // Three neighbouring blocks of 1, 2 and 4 units on different lists merge
  // into one of 7 units, dealt back as 6 (list 4) + 1 (list 0).
  uint32_t a = heap.AllocUnits(1), b = heap.AllocUnits(2), c = heap.AllocUnits(4);
  uint32_t guard = heap.AllocUnits(1);
  ASSERT_EQ(b, a + 12);
  ASSERT_EQ(c, b + 24);
  heap.base[guard] = 0;
  heap.FreeUnits(c, 4);
  heap.FreeUnits(a, 1);
  heap.FreeUnits(b, 2);
  heap.MergeFreeBlocks();
  EXPECT_EQ(ListLength(0), 1u);
  EXPECT_EQ(ListLength(1), 0u);
  EXPECT_EQ(ListLength(3), 0u);
  EXPECT_EQ(ListLength(4), 1u);
  EXPECT_EQ(heap.freeLists[4], a);
  EXPECT_EQ(heap.freeLists[0], a + 6 * 12);
}

TEST_F(HeapFixture, SlowPathBorrowsFromTextArea) {
  ASSERT_TRUE(heap.Obtain(1 << 20));
  heap.lowFree = heap.highFree;  // middle region used up, lists empty
  uint32_t base = heap.unitsBase;
  uint32_t got = heap.AllocUnits(2);
  EXPECT_EQ(got, base - 24);
  EXPECT_EQ(heap.unitsBase, got);
  EXPECT_EQ(heap.textLimit, got);
  EXPECT_EQ(heap.mergeCountdown, 254);  // merged once, then counted down
  // When the text area has no room left, allocation fails.
  heap.textTop = heap.textLimit - 24;
  EXPECT_EQ(heap.AllocUnits(2), 0u);
}

// ---------------------------------------------------------------------------
// Block headers

TEST(PpmHeader, OrderField) {
  const struct { uint32_t field; int32_t order; } cases[] = {
      {0, 1}, {1, 2}, {5, 6}, {15, 16}, {16, 19}, {17, 22}, {31, 64}};
  for (auto c : cases) EXPECT_EQ(PpmOrderFromFlags(0xA0 | c.field), c.order) << c.field;
  for (int32_t order = 2; order <= 64; order++)
    EXPECT_EQ(PpmOrderValid(order), order <= 16 || (order - 16) % 3 == 0) << order;
}

TEST(PpmHeader, NewModelContinueAndRelease) {
  std::unique_ptr<PpmDecoder> d(new PpmDecoder);
  d->Init(TakeFromMemory, nullptr);
  PpmDriver driver(d.get());
  int32_t escape = 2;

  // Continuing without a model fails.
  Bytes cont = {0x80, 0, 0, 0, 0};
  driver.Attach(cont);
  EXPECT_FALSE(d->StartPpmBlock(&escape));

  // Order 6 with 3 MiB; the first symbol is decoded in the 256-state root.
  Bytes fresh = {0xA5, 2, 0, 0, 0, 0};
  driver.Attach(fresh);
  ASSERT_TRUE(d->StartPpmBlock(&escape));
  EXPECT_EQ(d->model.heap.size, 3u << 20);
  EXPECT_EQ(d->model.modelOrder, 6);
  ModelContext* root = d->model.Ctx(d->model.curContext);
  EXPECT_EQ(root->stateCount, 256);
  EXPECT_EQ(root->totalFreq, 257);
  EXPECT_EQ(root->parent, 0u);
  EXPECT_EQ(driver.input.pos, 6u);

  // 0xC0 changes the escape and keeps the model.
  Bytes esc = {0xC0, 0x7E, 0, 0, 0, 0};
  driver.Attach(esc);
  ASSERT_TRUE(d->StartPpmBlock(&escape));
  EXPECT_EQ(escape, 0x7E);
  EXPECT_EQ(d->model.heap.size, 3u << 20);

  // Order 1 releases the memory; continuing then fails.
  Bytes one = {0xA0, 0, 0, 0, 0, 0};
  driver.Attach(one);
  EXPECT_FALSE(d->StartPpmBlock(&escape));
  EXPECT_EQ(d->model.heap.size, 0u);
  driver.Attach(cont);
  EXPECT_FALSE(d->StartPpmBlock(&escape));
  EXPECT_EQ(d->NextPpmByte(), -1);
}

// The model after "aba" and "abab" at order 2, worked out by hand from the
// update rules: a later state that overtakes its neighbour moves one place
// up; a symbol seen for the first time is written to the text area and its
// state points there; seen again, its text position is turned into a new
// order-1 context whose state's freq comes from the parent's statistics.
TEST(PpmModelSteps, FirstSymbolsAtOrderTwo) {
  PpmEncoderOptions options;
  options.order = 2;
  options.memoryMiB = 1;
  PpmEncoder encoder(options);
  Bytes out;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&out, true));
  PpmModel& m = const_cast<PpmModel&>(encoder.model());
  uint32_t root = m.curContext;
  auto rootState = [&](int i) { return m.State(m.Ctx(root)->states + 6 * i); };
  ASSERT_TRUE(encoder.PutByte('a'));
  ASSERT_TRUE(encoder.PutByte('b'));
  ASSERT_TRUE(encoder.PutByte('a'));
  // Root: 'a' (freq 9) at index 95, 'b' (freq 5) at 97; total 257 + 12.
  EXPECT_EQ(+(m.Ctx(root)->totalFreq), 269);
  EXPECT_EQ(rootState(95)->symbol, 'a');
  EXPECT_EQ(rootState(95)->freq, 9);
  EXPECT_EQ(rootState(97)->symbol, 'b');
  EXPECT_EQ(rootState(97)->freq, 5);
  EXPECT_EQ(+(rootState(97)->child), 2u);  // text position after "ab"
  EXPECT_EQ(m.heap.textTop, 3u);
  EXPECT_EQ(memcmp(m.heap.base, "aba", 3), 0);
  // Context "a": one state 'b', freq 1 + (5 * 4 > 9) = 2, pointing at text 2.
  uint32_t ctxA = m.curContext;
  EXPECT_EQ(+(rootState(95)->child), ctxA);
  EXPECT_EQ(+(m.Ctx(ctxA)->stateCount), 1);
  EXPECT_EQ(+(m.Ctx(ctxA)->parent), root);
  SymbolState* sole = m.State(PpmModel::SoleState(ctxA));
  EXPECT_EQ(sole->symbol, 'b');
  EXPECT_EQ(sole->freq, 2);
  EXPECT_EQ(+(sole->child), 2u);
  EXPECT_EQ(m.orderDrop, 1);

  // 'b' in context "a": the one-state cell soleProb[1][62] starts at
  // 0x4000 - 0x6632 / 3 and moves up by 128 - (b + 32) / 128.
  ASSERT_TRUE(encoder.PutByte('b'));
  EXPECT_EQ(m.soleProb[1][62], 7664 + 128 - 60);
  EXPECT_EQ(sole->freq, 3);
  EXPECT_EQ(m.hitRun, -2);
  // The parent's 'b' gained 2 and moved before symbol 95; contexts "b" and
  // "ab" were created, both predicting 'a' with freq 1 + (16 + 21 - 1) / 14.
  EXPECT_EQ(+(m.Ctx(root)->totalFreq), 271);
  EXPECT_EQ(rootState(96)->symbol, 'b');
  EXPECT_EQ(rootState(96)->freq, 7);
  uint32_t ctxAB = m.curContext, ctxB = m.Ctx(ctxAB)->parent;
  EXPECT_EQ(+(sole->child), ctxAB);
  EXPECT_EQ(+(rootState(96)->child), ctxB);
  EXPECT_EQ(+(m.Ctx(ctxB)->parent), root);
  for (uint32_t c : {ctxAB, ctxB}) {
    EXPECT_EQ(+(m.Ctx(c)->stateCount), 1);
    SymbolState* s = m.State(PpmModel::SoleState(c));
    EXPECT_EQ(s->symbol, 'a');
    EXPECT_EQ(s->freq, 3);
    EXPECT_EQ(+(s->child), 3u);
  }
  // Contexts came from the top of the heap, one unit each, below the root.
  EXPECT_EQ(root, m.heap.size - 12);
  EXPECT_EQ(ctxA, root - 12);
  EXPECT_EQ(ctxB, root - 24);
  EXPECT_EQ(ctxAB, root - 36);
  EXPECT_EQ(m.orderDrop, 0);
  EXPECT_EQ(m.heap.textTop, 4u);
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  Decoded d = DecodeAll(out);
  EXPECT_TRUE(d.data == (Bytes{'a', 'b', 'a', 'b'}));
}

// ---------------------------------------------------------------------------
// Model steps worked out by hand
// ---------------------------------------------------------------------------
// The encoder reuses the decoder's model, so a wrong rule would pass every
// round trip. These fixtures build contexts by hand in a 1 MiB model and
// compare each step with numbers worked out from the rules on paper.

struct HandModel : testing::Test {
  PpmModel m;
  void SetUp() override {
    m.Init();
    ASSERT_TRUE(m.heap.Obtain(1 << 20));
    m.Start(4);
  }
  void TearDown() override { m.heap.Release(); }

  uint32_t root() { return m.topContext; }
  // A context of several states (symbol, freq), parent and totalFreq given.
  uint32_t Context(const std::vector<std::pair<uint8_t, uint8_t>>& states, uint32_t parent,
                   uint16_t total) {
    uint32_t ctx = m.heap.AllocContext();
    uint32_t array = m.heap.AllocUnits(((uint32_t)states.size() + 1) / 2);
    ModelContext* c = m.Ctx(ctx);
    c->stateCount = (uint16_t)states.size();
    c->totalFreq = total;
    c->states = array;
    c->parent = parent;
    for (size_t i = 0; i < states.size(); i++) {
      SymbolState* s = m.State(array + 6 * (uint32_t)i);
      s->symbol = states[i].first;
      s->freq = states[i].second;
      s->child = 0;
    }
    return ctx;
  }
  // A context holding one state.
  uint32_t Sole(uint8_t symbol, uint8_t freq, uint32_t parent, uint32_t child = 0) {
    uint32_t ctx = m.heap.AllocContext();
    m.Ctx(ctx)->stateCount = 1;
    m.Ctx(ctx)->parent = parent;
    SymbolState* s = m.State(PpmModel::SoleState(ctx));
    s->symbol = symbol;
    s->freq = freq;
    s->child = child;
    return ctx;
  }
  std::string States(uint32_t ctx) {
    std::string out;
    ModelContext* c = m.Ctx(ctx);
    for (uint32_t i = 0; i < c->stateCount; i++) {
      SymbolState* s = c->stateCount == 1 ? m.State(PpmModel::SoleState(ctx)) : m.State(c->states + 6 * i);
      out += std::string(1, (char)s->symbol) + std::to_string(s->freq) + " ";
    }
    return out;
  }
};

// Rescaling, by the rule: the state just coded moves to the front and
// gains 4; every freq is halved (plus 1 below the model order); states
// keep their order by freq; trailing zeros leave, and their share goes to
// the escape part; the total is the new freqs plus half the escape part
// (rounded up). A context left with one state becomes a one-state context.
TEST_F(HandModel, RescalingByHand) {
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> states;
    uint16_t total;
    int coded;  // index of lastState
    int orderDrop;
    const char* after;
    uint16_t afterTotal;  // 0 for a one-state result
  } cases[] = {
      // c moves to the front (14), halved with +1: c 7, a 60, b 15, d 1,
      // e 1, resorted; escape part 174 - 14 - 120 - 30 - 1 - 1 = 8 -> 4:
      // total 84 + 4.
      {{{'a', 120}, {'b', 30}, {'c', 10}, {'d', 1}, {'e', 1}}, 170, 2, 1, "a60 b15 c7 d1 e1 ", 88},
      // Below order 0 nothing is added: a 128 -> 64, b 2 -> 1, three zeros
      // leave (escape 16 - 2 - 3 + 3 = 14 -> 7): total 65 + 7.
      {{{'a', 124}, {'b', 2}, {'c', 1}, {'d', 1}, {'e', 1}}, 140, 0, 0, "a64 b1 ", 72},
      // p 125 -> 62, q 1 -> 0 leaves: one state, halved while the escape
      // part (9 - 1 + 1 = 9) is above 1: 62 -> 31 (4) -> 16 (2) -> 8 (1).
      {{{'p', 121}, {'q', 1}}, 130, 0, 0, "p8 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    uint32_t ctx = Context(c.states, root(), c.total);
    m.curContext = ctx;
    m.orderDrop = c.orderDrop;
    m.lastState = m.Ctx(ctx)->states + 6 * (uint32_t)c.coded;
    m.Rescale(ctx);
    EXPECT_EQ(States(ctx), c.after);
    if (c.afterTotal) {
      EXPECT_EQ(+m.Ctx(ctx)->totalFreq, c.afterTotal);
      EXPECT_EQ(m.lastState, m.Ctx(ctx)->states);
    } else {
      EXPECT_EQ(+m.Ctx(ctx)->stateCount, 1);
      EXPECT_EQ(m.lastState, PpmModel::SoleState(ctx));
    }
  }
}

// The escape estimate of a context entered after an escape: the row from
// the number of unmasked states (0, 1, 2, then rows of 1, 2, 3, ...
// counts), the column from four conditions; the cell gives summ >> shift
// and keeps the rest. A context of 256 states uses its own cell, scale 1.
TEST_F(HandModel, EscapeEstimateRowAndColumn) {
  struct Case {
    uint16_t count, parentCount, total;
    int masked;
    uint8_t highByte;
    int row, column;
  } cases[] = {
      // 3 unmasked < 256 - 5: +1; 20 < 55: +2; 2 > 3: no; high byte 8.
      {5, 256, 20, 2, 8, 2, 11},
      // 1 unmasked, not < 6 - 5; 60 not < 55; 4 > 1: +4.
      {5, 6, 60, 4, 0, 0, 4},
      // 10 unmasked: row 6 (counts 9..12); 100 < 220: +2; high byte 8.
      {20, 30, 100, 10, 8, 6, 10},
      // 40 unmasked: row 11 (counts 39..47); 40 < 50: +1.
      {50, 100, 600, 10, 0, 11, 1},
      // 254 unmasked: the last row, 24 (counts 234..255).
      {255, 256, 300, 1, 8, 24, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::pair<uint8_t, uint8_t>> states;
    for (int i = 0; i < c.count; i++) states.push_back({(uint8_t)i, 1});
    uint32_t parent = c.parentCount == 256 ? root() : Context(std::vector<std::pair<uint8_t, uint8_t>>(
                                                                  c.parentCount, {'z', 1}),
                                                              root(), 300);
    m.curContext = Context(states, parent, c.total);
    m.maskedCount = c.masked;
    m.highByteFlag = c.highByte;
    uint32_t scale = 0;
    EscapeStat* q = m.EscapeEstimate(c.count - c.masked, &scale);
    EXPECT_EQ(q, &m.escapeStats[c.row][c.column]);
    // A fresh cell: summ (5 * row + 10) * 8, shift 3.
    uint32_t summ = (5 * c.row + 10) * 8;
    EXPECT_EQ(scale, summ >> 3);
    EXPECT_EQ(+q->summ, summ - (summ >> 3));
  }
  m.curContext = root();
  uint32_t scale = 0;
  EXPECT_EQ(m.EscapeEstimate(200, &scale), &m.fullEscapeStat);
  EXPECT_EQ(scale, 1u);
}

// One cell through four hits and an escape. Each estimate takes summ >>
// shift out of summ: 160 -> 140 (20), 123 (17), 108 (15), 95 (13). A hit
// counts down from 4; at 0 summ doubles (190), count becomes 3 << 3 = 24
// and shift 4. An escape adds the whole scale (estimate plus the unmasked
// freqs) back: 190 - 11 + (11 + 7) = 197.
TEST_F(HandModel, EscapeStatisticsAfterHitsAndAnEscape) {
  uint32_t parent = Context(std::vector<std::pair<uint8_t, uint8_t>>(10, {'z', 1}), root(), 20);
  uint32_t ctx = Context({{'a', 4}, {'b', 2}, {'c', 1}, {'x', 1}, {'y', 1}}, parent, 20);
  m.curContext = ctx;
  m.highByteFlag = 8;
  const uint32_t expectedScale[4] = {20, 17, 15, 13};
  const uint16_t expectedSumm[4] = {140, 123, 108, 95};
  const uint8_t expectedCount[4] = {3, 2, 1, 24};
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    m.maskedCount = 2;
    m.symbolMask['x'] = m.symbolMask['y'] = m.maskStamp;
    m.Ctx(ctx)->totalFreq = 20;  // the column stays 1 + 2 + 8
    uint32_t scale = 0;
    EscapeStat* q = m.EscapeEstimate(3, &scale);
    ASSERT_EQ(q, &m.escapeStats[2][11]);
    EXPECT_EQ(scale, expectedScale[round]);
    EXPECT_EQ(+q->summ, expectedSumm[round]);
    m.MaskedHit(q, m.Ctx(ctx)->states + 6 * 2);  // 'c'
    EXPECT_EQ(+q->count, expectedCount[round]);
    EXPECT_EQ(+q->shift, round < 3 ? 3 : 4);
    m.State(m.Ctx(ctx)->states + 12)->freq = 1;
  }
  EXPECT_EQ(+m.escapeStats[2][11].summ, 190);
  // The escape: 190 >> 4 = 11 out, then 11 + (4 + 2 + 1) back.
  m.maskedCount = 2;
  m.symbolMask['x'] = m.symbolMask['y'] = m.maskStamp;
  m.Ctx(ctx)->totalFreq = 20;
  uint32_t scale = 0, list[256], freqSum = 0;
  EscapeStat* q = m.EscapeEstimate(3, &scale);
  EXPECT_EQ(scale, 11u);
  ASSERT_TRUE(m.CollectUnmasked(3, list, &freqSum));
  EXPECT_EQ(freqSum, 7u);
  m.MaskedEscape(q, list, 3, scale + freqSum);
  EXPECT_EQ(+q->summ, 197);
  EXPECT_EQ(+q->shift, 4);
  EXPECT_EQ(+q->count, 24);
  EXPECT_EQ(m.maskedCount, 5);
  for (uint8_t symbol : {'a', 'b', 'c'}) EXPECT_EQ(m.symbolMask[symbol], m.maskStamp);
}

// The freq of the state a new context gets when the text position after a
// symbol becomes a context (ExtendContexts): from the state of the next
// symbol in the context it hangs on, with fa = its freq - 1 and fr = the
// context's total - its state count - fa: 1 + (5fa > fr) while 2fa <= fr,
// else 1 + (2fa + 3fr - 1) / 2fr; under a one-state context, its freq.
TEST_F(HandModel, FreqOfAStateInANewContext) {
  struct Case {
    uint8_t freq;
    uint16_t total;
    uint8_t expected;
  } cases[] = {
      {1, 257, 1},    // fa 0, fr 1
      {5, 300, 1},    // fa 4, fr 40: 20 > 40 no
      {5, 280, 1},    // fa 4, fr 20: 5fa = fr, not above
      {11, 286, 2},   // fa 10, fr 20: 2fa = fr, still the first rule; 50 > 20
      {10, 300, 2},   // fa 9, fr 35: 45 > 35
      {30, 300, 4},   // fa 29, fr 15: (58 + 45 - 1) / 30 = 3
      {120, 380, 26}, // fa 119, fr 5: (238 + 15 - 1) / 10 = 25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    TearDown();  // a fresh model per case
    SetUp();
    // The root as the context the new one hangs on: 'x' with the freq of
    // the case, the text "qx" (position 0 is no reference), and the state
    // of 'w' pointing at the 'x'.
    ModelContext* r = m.Ctx(root());
    r->totalFreq = c.total;
    m.State(r->states + 6 * 'x')->freq = c.freq;
    m.heap.base[m.heap.textTop++] = 'q';
    m.heap.base[m.heap.textTop++] = 'x';
    uint32_t w = r->states + 6 * 'w';
    m.State(w)->child = 1;
    m.curContext = root();
    m.lastState = w;
    uint32_t made = m.ExtendContexts(false, 0);
    ASSERT_NE(made, 0u);
    SymbolState* s = m.State(PpmModel::SoleState(made));
    EXPECT_EQ(s->symbol, 'x');
    EXPECT_EQ(s->freq, c.expected);
    EXPECT_EQ(+s->child, 2u);
    EXPECT_EQ(+m.State(w)->child, made);
  }
  // Under a one-state context: the new state takes that state's freq. The
  // current context's parent has one state 'w' leading elsewhere (to a
  // one-state context holding 'x' with freq 7), which is where the new
  // context hangs.
  TearDown();
  SetUp();
  m.heap.base[m.heap.textTop++] = 'q';
  m.heap.base[m.heap.textTop++] = 'x';
  uint32_t target = Sole('x', 7, root());
  uint32_t middle = Sole('w', 3, root(), target);
  uint32_t current = Context({{'w', 2}, {'v', 1}}, middle, 10);
  m.State(m.Ctx(current)->states)->child = 1;
  m.curContext = current;
  m.lastState = m.Ctx(current)->states;
  uint32_t made = m.ExtendContexts(false, 0);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(+m.Ctx(made)->parent, target);
  EXPECT_EQ(m.State(PpmModel::SoleState(made))->freq, 7);
}

// The text area of a 1 MiB model ends at 1048576 - 12 * (1048576 / 8 / 12
// * 7) = 131128. A symbol whose byte fills the text area up to its limit
// restarts the model at that very symbol: the one before does not.
TEST_F(HandModel, RestartExactlyAtTheTextLimit) {
  EXPECT_EQ(m.heap.textLimit, 131128u);
  m.heap.textLimit = m.heap.textTop + 3;
  ModelContext* r = m.Ctx(root());
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    uint32_t state = m.Ctx(root())->states + 6 * (uint32_t)('a' + i);
    m.curContext = root();
    m.LaterHit(state);
    m.AfterSymbol();
    if (i < 2) {
      EXPECT_EQ(m.textFullRestarts, 0u);
      EXPECT_EQ(m.heap.textTop, (uint32_t)i + 1);
      EXPECT_EQ(m.heap.base[i], 'a' + i);
    } else {
      EXPECT_EQ(m.textFullRestarts, 1u);
      EXPECT_EQ(m.heap.textTop, 0u);
      r = m.Ctx(m.curContext);
      EXPECT_EQ(+r->stateCount, 256);
      EXPECT_EQ(+r->totalFreq, 257);
      EXPECT_EQ(m.maskStamp, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Round trips

TEST(PpmRoundTrip, OrdersAndInputs) {
  const Bytes inputs[] = {TextSample(60000), BinarySample(40000), RandomBytes(20000, 2),
                          Bytes{}, Bytes{'x'}, Bytes{2}, Bytes(3000, 'a')};
  for (int32_t order : {2, 4, 6, 16, 19, 64}) {
    for (size_t i = 0; i < sizeof(inputs) / sizeof(inputs[0]); i++) {
      SCOPED_TRACE("order " + std::to_string(order) + " input " + std::to_string(i));
      PpmEncoderOptions options;
      options.order = order;
      options.memoryMiB = 2;
      ExpectRoundTrip(inputs[i], options);
    }
  }
}

TEST(PpmRoundTrip, TextCompresses) {
  Bytes text = TextSample(200000);
  Bytes packed = PpmCompress(text.data(), text.size());
  EXPECT_LT(packed.size(), text.size() / 3);
}

TEST(PpmRoundTrip, MemorySizes) {
  Bytes text = TextSample(150000, 7);
  for (uint32_t mib : {1u, 2u, 7u, 64u}) {
    SCOPED_TRACE(mib);
    PpmEncoderOptions options;
    options.memoryMiB = mib;
    ExpectRoundTrip(text, options);
  }
}

// The model restarts when the text area is full and when its units run
// out; both sides must restart at the same symbol. Sixteen letters in a
// random order at order 16 fill the text area of 1 MiB after about 72,000
// bytes and exhaust the units after about 145,000. A decoder whose last
// model was larger keeps that block for the 1 MiB model, and must still
// restart exactly where a fresh one does.
TEST(PpmRoundTrip, RestartsWhenMemoryRunsOut) {
  std::mt19937 rng(3);
  Bytes data(170000);
  for (auto& x : data) x = (uint8_t)('a' + rng() % 16);
  PpmEncoderOptions options;
  options.order = 16;
  options.memoryMiB = 1;
  PpmEncoder encoder(options);
  Bytes packed;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed, true));
  ASSERT_TRUE(encoder.PutBytes(data.data(), data.size()));
  const PpmModel& m = encoder.model();
  EXPECT_GT(m.textFullRestarts, 0u);
  EXPECT_GT(m.memoryRestarts, 0u);
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));

  PpmEncoderOptions large;
  large.memoryMiB = 4;
  Bytes text = TextSample(200000, 9);
  Bytes packedLarge = PpmCompress(text.data(), text.size(), large);

  for (bool afterLarger : {false, true}) {
    SCOPED_TRACE(afterLarger ? "after a 4 MiB model" : "fresh decoder");
    std::unique_ptr<PpmDecoder> d(new PpmDecoder);
    d->Init(TakeFromMemory, nullptr);
    PpmDriver driver(d.get());
    Bytes out;
    const uint8_t* block = nullptr;
    if (afterLarger) {
      driver.Attach(packedLarge);
      ASSERT_EQ(driver.Run(&out), End::EntryEnd);
      ASSERT_TRUE(out == text);
      block = d->model.heap.base;
      out.clear();
    }
    driver.Attach(packed);
    ASSERT_EQ(driver.Run(&out), End::EntryEnd);
    EXPECT_TRUE(out == data);
    EXPECT_EQ(d->model.heap.size, 1u << 20);
    if (afterLarger) EXPECT_EQ(d->model.heap.base, block);
    EXPECT_EQ(d->model.textFullRestarts, m.textFullRestarts);
    EXPECT_EQ(d->model.memoryRestarts, m.memoryRestarts);
    d->Release();
  }
}

// Every masked hit bumps the byte-wide mask stamp; when it wraps to 0 the
// mask is cleared and the stamp restarts at 1.
TEST(PpmRoundTrip, MaskStampWraps) {
  Bytes data = RandomBytes(30000, 11);
  PpmEncoder encoder;
  Bytes packed;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed, true));
  int wraps = 0;
  for (uint8_t b : data) {
    uint8_t before = encoder.model().maskStamp;
    uint32_t restarts = encoder.model().memoryRestarts + encoder.model().textFullRestarts;
    ASSERT_TRUE(encoder.PutByte(b));
    if (before == 255 && encoder.model().maskStamp == 1 &&
        restarts == encoder.model().memoryRestarts + encoder.model().textFullRestarts)
      wraps++;
  }
  EXPECT_GT(wraps, 2);
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  Decoded d = DecodeAll(packed);
  ASSERT_EQ(d.end, End::EntryEnd);
  EXPECT_TRUE(d.data == data);
}

// Commands: literal escape bytes, a changed escape byte, matches, runs,
// filter records and a new PPM block inside one entry.
TEST(PpmRoundTrip, EscapeCommands) {
  Bytes text = TextSample(5000, 3);
  Bytes packed, expect;
  PpmEncoder encoder;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed, true));
  const uint8_t withEscape[] = {'a', 2, 2, 'b', 2};
  ASSERT_TRUE(encoder.PutBytes(withEscape, sizeof(withEscape)));
  expect.insert(expect.end(), withEscape, withEscape + sizeof(withEscape));
  ASSERT_TRUE(encoder.PutBytes(text.data(), text.size()));
  expect.insert(expect.end(), text.begin(), text.end());
  ASSERT_TRUE(encoder.PutMatch(1000, 287));
  for (int i = 0; i < 287; i++) expect.push_back(expect[expect.size() - 1000]);
  ASSERT_TRUE(encoder.PutRun(259));
  expect.insert(expect.end(), 259, expect.back());
  const uint8_t record[] = {0x03, 1, 2, 3, 4};  // flags, then 4 bytes
  ASSERT_TRUE(encoder.PutFilterRecord(record, sizeof(record)));
  // A new block header continuing the model with another escape byte.
  ASSERT_TRUE(encoder.EndBlock(PpmNewBlock));
  ASSERT_TRUE(encoder.StartBlock(&packed, false, 'e'));
  ASSERT_TRUE(encoder.PutBytes(text.data(), 2000));
  expect.insert(expect.end(), text.begin(), text.begin() + 2000);
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));

  Decoded d = DecodeAll(packed);
  ASSERT_EQ(d.end, End::EntryEnd);
  EXPECT_TRUE(d.data == expect);
  EXPECT_EQ(d.consumed, packed.size());
}

// Entries of a solid group continue one model: the second entry's block
// header has no new-model flag and still decodes.
TEST(PpmRoundTrip, SolidEntriesShareTheModel) {
  Bytes first = TextSample(30000, 4), second = TextSample(30000, 5);
  PpmEncoder encoder;
  Bytes packed1, packed2;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed1, true));
  ASSERT_TRUE(encoder.PutBytes(first.data(), first.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  encoder.StartEntry(true);
  ASSERT_TRUE(encoder.StartBlock(&packed2, false));
  ASSERT_TRUE(encoder.PutBytes(second.data(), second.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  EXPECT_EQ(packed2[0], 0x80);
  // Continuing a trained model codes the second text better than alone.
  EXPECT_LT(packed2.size(), PpmCompress(second.data(), second.size()).size());

  std::unique_ptr<PpmDecoder> d(new PpmDecoder);
  d->Init(TakeFromMemory, nullptr);
  PpmDriver driver(d.get());
  Bytes out1, out2;
  driver.Attach(packed1);
  ASSERT_EQ(driver.Run(&out1), End::EntryEnd);
  driver.Attach(packed2);
  ASSERT_EQ(driver.Run(&out2), End::EntryEnd);
  EXPECT_TRUE(out1 == first);
  EXPECT_TRUE(out2 == second);
  d->Release();
}

// ---------------------------------------------------------------------------
// Corrupt input: decoding stops or yields garbage, never reads outside the
// model memory (run under the sanitizers).

TEST(PpmCorrupt, GarbageAndDamagedStreamsStopSafely) {
  Bytes text = TextSample(20000, 8);
  PpmEncoderOptions options;
  options.memoryMiB = 1;
  options.order = 8;
  Bytes packed = PpmCompress(text.data(), text.size(), options);
  ASSERT_FALSE(packed.empty());
  std::mt19937 rng(99);
  int failures = 0;
  for (int round = 0; round < 60; round++) {
    Bytes damaged;
    if (round < 20) {
      damaged = RandomBytes(4000, 1000 + round);
      damaged[0] = 0xA0 | (uint8_t)(1 + round % 31);  // a valid new-model header
      damaged[1] = 0;
    } else {
      damaged = packed;
      for (int k = 0; k <= round % 4; k++) damaged[3 + rng() % (damaged.size() - 3)] ^= (uint8_t)(1 + rng() % 255);
    }
    std::unique_ptr<PpmDecoder> d(new PpmDecoder);
    d->Init(TakeFromMemory, nullptr);
    PpmDriver driver(d.get());
    driver.Attach(damaged);
    Bytes out;
    End end = driver.Run(&out, 200000);
    if (end == End::Failed) failures++;
    // A failed decoder keeps failing or decoding without harm.
    for (int k = 0; k < 100; k++) d->NextPpmByte();
    d->Release();
  }
  EXPECT_GT(failures, 0);
}

// ---------------------------------------------------------------------------
// Through the LZ decoder: PPM blocks inside method 2.9 entries.

// A decoder fed from memory and writing to memory, reused across entries.
struct LzHarness {
  MemoryIo stream;
  LzDecoder decoder{stream.Io()};
  Bytes output;

  LzHarness() {
    BuildCrcTable();
    decoder.Setup(nullptr);
  }

  Bytes Decode(const Bytes& packed, int64_t expected, bool solid = false) {
    stream.Clear();
    stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
    output.assign((size_t)expected + 1, 0xEE);
    stream.DirectToMemory(output.data(), (uint32_t)expected);
    decoder.expectedSize = expected;
    decoder.DecodeEntry(29, solid);
    return Bytes(output.begin(), output.begin() + (int64_t)(expected - stream.memoryLeft));
  }
};

// Writes LZ blocks holding literals only, with fixed 9-bit codes for the
// main table, around PPM blocks of our encoder.
struct MixedStream {
  Bytes bytes;
  BitWriter bits{&bytes};
  uint32_t mainCodes[kMainSymbols];

  MixedStream() {
    uint8_t lengths[kMainSymbols];
    memset(lengths, 9, sizeof(lengths));
    AssignCanonicalCodes(lengths, kMainSymbols, mainCodes);
  }

  // An LZ block header with absolute lengths: level symbols 0..15 have
  // 5-bit codes; main symbols get length 9, the other tables 5.
  void LzHeader() {
    bits.AlignToByte();
    bits.Put(0, 2);
    uint8_t level[kLevelSymbols];
    uint32_t levelCodes[kLevelSymbols];
    for (int i = 0; i < kLevelSymbols; i++) {
      level[i] = i < 16 ? 5 : 0;
      bits.Put(level[i], 4);
    }
    AssignCanonicalCodes(level, kLevelSymbols, levelCodes);
    for (int i = 0; i < kAllLengths; i++) bits.Put(levelCodes[i < kMainSymbols ? 9 : 5], 5);
  }
  void Literals(const Bytes& data) {
    for (uint8_t c : data) bits.Put(mainCodes[c], 9);
  }
  // End of block with new tables following (the next header may be PPM).
  void NextBlock() {
    bits.Put(mainCodes[kSymEndOfBlock], 9);
    bits.Put(1, 1);
    bits.AlignToByte();
  }
  void EndEntry() {
    bits.Put(mainCodes[kSymEndOfBlock], 9);
    bits.Put(0, 2);
  }
  Bytes Finish() {
    bits.AlignToByte();
    bits.Put(0, 32);
    return bytes;
  }
};

Bytes Concat(std::initializer_list<const Bytes*> parts) {
  Bytes all;
  for (const Bytes* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

TEST(PpmInLzStream, PpmEntryWithRestartsMatchesAndRuns) {
  std::mt19937 rng(3);
  Bytes letters(170000);
  for (auto& x : letters) x = (uint8_t)('a' + rng() % 16);
  Bytes text = TextSample(100000, 12);
  PpmEncoderOptions options;
  options.order = 16;
  options.memoryMiB = 1;
  PpmEncoder encoder(options);
  Bytes packed, expect;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&packed, true));
  ASSERT_TRUE(encoder.PutBytes(letters.data(), letters.size()));
  ASSERT_TRUE(encoder.PutBytes(text.data(), text.size()));
  expect = Concat({&letters, &text});
  ASSERT_TRUE(encoder.PutMatch(200000, 287));
  for (int i = 0; i < 287; i++) expect.push_back(expect[expect.size() - 200000]);
  ASSERT_TRUE(encoder.PutRun(100));
  expect.insert(expect.end(), 100, expect.back());
  ASSERT_TRUE(encoder.PutByte(2));
  expect.push_back(2);
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  EXPECT_GT(encoder.model().textFullRestarts + encoder.model().memoryRestarts, 1u);

  LzHarness h;
  Bytes out = h.Decode(packed, (int64_t)expect.size());
  EXPECT_EQ(out.size(), expect.size());
  EXPECT_TRUE(out == expect);
  EXPECT_EQ(h.decoder.blockKind, BlockPpm);
}

// LZ -> PPM -> LZ -> PPM inside one entry: the PPM escape 0 leads to an LZ
// block header, the LZ end-of-block code with new tables to a PPM header
// (the second one continuing the model with another escape byte).
TEST(PpmInLzStream, SwitchesBetweenLzAndPpmBlocks) {
  Bytes lz1 = TextSample(3000, 20), ppm1 = TextSample(20000, 21), lz2 = BinarySample(2000),
        ppm2 = TextSample(5000, 22);
  ppm2.push_back(2);
  ppm2.push_back('#');
  MixedStream s;
  s.LzHeader();
  s.Literals(lz1);
  s.NextBlock();
  PpmEncoder encoder;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&s.bytes, true));
  ASSERT_TRUE(encoder.PutBytes(ppm1.data(), ppm1.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmNewBlock));
  s.LzHeader();
  s.Literals(lz2);
  s.NextBlock();
  ASSERT_TRUE(encoder.StartBlock(&s.bytes, false, '#'));
  ASSERT_TRUE(encoder.PutBytes(ppm2.data(), ppm2.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmNewBlock));
  s.LzHeader();
  s.Literals(lz1);
  s.EndEntry();
  Bytes stream = s.Finish();
  Bytes expect = Concat({&lz1, &ppm1, &lz2, &ppm2, &lz1});

  LzHarness h;
  Bytes out = h.Decode(stream, (int64_t)expect.size());
  EXPECT_EQ(out.size(), expect.size());
  EXPECT_TRUE(out == expect);
  EXPECT_EQ(h.decoder.ppmEscape, '#');
}

// A solid group: the first entry starts a model, the next continues it
// (header 0x80), the third (not solid) starts another of a new size.
TEST(PpmInLzStream, SolidGroupContinuesOneModel) {
  Bytes a = TextSample(40000, 30), b = TextSample(40000, 31), c = BinarySample(30000);
  PpmEncoder encoder;
  Bytes pa, pb;
  encoder.StartEntry(false);
  ASSERT_TRUE(encoder.StartBlock(&pa, true, 'q'));
  ASSERT_TRUE(encoder.PutBytes(a.data(), a.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  encoder.StartEntry(true);
  ASSERT_TRUE(encoder.StartBlock(&pb, false));
  ASSERT_TRUE(encoder.PutBytes(b.data(), b.size()));
  ASSERT_TRUE(encoder.EndBlock(PpmEndOfData));
  PpmEncoderOptions other;
  other.order = 4;
  other.memoryMiB = 5;
  Bytes pc = PpmCompress(c.data(), c.size(), other);

  LzHarness h;
  EXPECT_TRUE(h.Decode(pa, (int64_t)a.size()) == a);
  EXPECT_TRUE(h.Decode(pb, (int64_t)b.size(), true) == b);
  EXPECT_EQ(h.decoder.ppmEscape, 'q');  // kept across the solid entry
  EXPECT_TRUE(h.Decode(pc, (int64_t)c.size()) == c);
  EXPECT_EQ(h.decoder.ppm->model.heap.size, 5u << 20);
  EXPECT_EQ(h.decoder.ppm->model.modelOrder, 4);
  EXPECT_EQ(h.decoder.ppmEscape, 2);
}

// The writer's packer: the first entry starts a model, solid entries go
// on with it, a non-solid one starts afresh.
TEST(PpmInLzStream, EntryPackerForSolidAndPlainEntries) {
  Bytes a = TextSample(20000, 50), b = TextSample(20000, 51), c = Bytes(5000, 2);
  PpmEntryPacker packer;
  Bytes pa, pb, pc;
  ASSERT_TRUE(packer.Pack(a.data(), a.size(), true, &pa));  // no model yet: a new one
  ASSERT_TRUE(packer.Pack(b.data(), b.size(), true, &pb));
  ASSERT_TRUE(packer.Pack(c.data(), c.size(), false, &pc));
  EXPECT_EQ(pa[0] & 0xE0, 0xA0);
  EXPECT_EQ(pb[0], 0x80);
  EXPECT_EQ(pc[0] & 0xE0, 0xA0);
  LzHarness h;
  EXPECT_TRUE(h.Decode(pa, (int64_t)a.size()) == a);
  EXPECT_TRUE(h.Decode(pb, (int64_t)b.size(), true) == b);
  EXPECT_TRUE(h.Decode(pc, (int64_t)c.size()) == c);
}

// -mc auto: the coder, order and memory that packed the data smallest.
TEST(PpmInLzStream, AutoChoiceFollowsTheEvidence) {
  // Text goes to PPM at the order whose trial was smallest, with model
  // memory for its size rather than the most there is.
  Bytes text = TextSample(300000, 60);
  CoderChoice c = ChooseCoder(text.data(), text.size(), 3, true);
  ASSERT_TRUE(c.ppm);
  EXPECT_EQ(c.sampleBytes, text.size());
  size_t best = SIZE_MAX;
  int32_t bestOrder = 0;
  for (const auto& trial : c.ppmBytes)
    if (trial.second < best) best = trial.second, bestOrder = trial.first;
  EXPECT_LT(best, c.lzBytes);
  EXPECT_EQ(c.ppmOptions.order, bestOrder);
  EXPECT_LE(c.ppmOptions.memoryMiB, 16u);
  // Repeats of random blocks go to LZ.
  Bytes block = RandomBytes(100000, 61), repeats;
  for (int i = 0; i < 20; i++) repeats.insert(repeats.end(), block.begin(), block.end());
  c = ChooseCoder(repeats.data(), repeats.size(), 3, true);
  EXPECT_FALSE(c.ppm);
  // Large inputs: four stretches of 1 MiB from the start to the end.
  std::vector<std::pair<size_t, size_t>> stretches = ChoiceStretches(64u << 20);
  ASSERT_EQ(stretches.size(), 4u);
  EXPECT_EQ(stretches[0].first, 0u);
  EXPECT_EQ(stretches[3].first + stretches[3].second, 64u << 20);
  for (const auto& s : stretches) EXPECT_EQ(s.second, 1u << 20);
}

// The choice's cancel question (Ctrl-C in vak): asked within the trials,
// so a yes stops them there (the 1st and 3rd questions fall inside the LZ
// trial of these 300,000 bytes, the 10th inside a PPM one), never asked
// again after a yes, and no trial's result is kept; a question always
// answered no changes nothing of the choice.
TEST(PpmInLzStream, AutoChoiceStopsWhereItIsCancelled) {
  Bytes text = TextSample(300000, 60);
  CoderChoice plain = ChooseCoder(text.data(), text.size(), 3, true);
  int asked = 0;
  CoderChoice never = ChooseCoder(text.data(), text.size(), 3, true, [&] { return ++asked < 0; });
  EXPECT_GT(asked, 10);
  EXPECT_FALSE(never.cancelled);
  EXPECT_EQ(never.ppm, plain.ppm);
  EXPECT_EQ(never.ppmOptions.order, plain.ppmOptions.order);
  EXPECT_EQ(never.ppmOptions.memoryMiB, plain.ppmOptions.memoryMiB);
  EXPECT_EQ(never.lzBytes, plain.lzBytes);
  EXPECT_EQ(never.ppmBytes, plain.ppmBytes);
  for (int stopAt : {1, 3, 10}) {
    SCOPED_TRACE(stopAt);
    asked = 0;
    CoderChoice c = ChooseCoder(text.data(), text.size(), 3, true, [&] { return ++asked >= stopAt; });
    EXPECT_TRUE(c.cancelled);
    EXPECT_FALSE(c.ppm);
    EXPECT_TRUE(c.ppmBytes.empty());
    EXPECT_EQ(asked, stopAt);
  }
}

// Bad PPM input inside an entry ends the entry quietly: order 1 releases
// the model, a continuation without a model fails, and damaged range-coder
// bytes stop decoding without reading outside the model or the input.
TEST(PpmInLzStream, BadPpmInputEndsTheEntry) {
  Bytes text = TextSample(30000, 40);
  Bytes good = PpmCompress(text.data(), text.size());
  LzHarness h;
  EXPECT_TRUE(h.Decode(good, (int64_t)text.size()) == text);
  ASSERT_NE(h.decoder.ppm->model.heap.size, 0u);

  Bytes orderOne = {0xA0, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(h.Decode(orderOne, 100).empty());
  EXPECT_EQ(h.decoder.ppm->model.heap.size, 0u);
  Bytes cont = {0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(h.Decode(cont, 100).empty());

  std::mt19937 rng(41);
  for (int round = 0; round < 30; round++) {
    Bytes bad = good;
    if (round % 3 == 0) bad.resize(bad.size() / 2);  // truncated
    for (int k = 0; k < 1 + round % 3; k++) bad[2 + rng() % (bad.size() - 2)] = (uint8_t)rng();
    Bytes out = h.Decode(bad, (int64_t)text.size());
    EXPECT_LE(out.size(), text.size());
  }
  // A solid entry after a failure goes on without harm.
  h.Decode(good, (int64_t)text.size(), true);
}

// A solid entry continues the model of one that stopped inside a symbol,
// after an escape had masked symbols: those masks are still in force, so
// a context shows fewer unmasked states than its count says. The input
// (an entry the LZ decoder's fuzz target mutated from one of ours, in that
// target's form: a mode byte, then two halves decoded as an entry and its
// solid continuation) reaches that case; its outcome is pinned as the
// decoder has always given it: both entries stop as damaged, after 2533
// and 17 bytes.
TEST(PpmInLzStream, MasksLeftByAFailedSymbolStopTheNextEntry) {
  FILE* f = fopen(VAK_TEST_DATA "/fuzz/lz_decoder_fuzz/ppm_masks_left_by_a_failed_symbol", "rb");
  ASSERT_NE(f, nullptr);
  Bytes input(8192);
  input.resize(fread(input.data(), 1, input.size(), f));
  fclose(f);
  ASSERT_EQ(input[0], 0xBE);  // method 29, two entries, expected size 70000, PPM first allowed
  size_t half = (input.size() - 1) / 2;
  Bytes parts[2] = {Bytes(input.begin() + 1, input.begin() + 1 + (ptrdiff_t)half),
                    Bytes(input.begin() + 1 + (ptrdiff_t)half, input.end())};
  const int64_t sizes[2] = {2533, 17};
  const uint32_t crcs[2] = {0xF668C161u, 0x64125D68u};
  LzHarness h;
  for (int entry = 0; entry < 2; entry++) {
    Bytes out = h.Decode(parts[entry], 70000, entry > 0);
    EXPECT_EQ(h.decoder.status, DecodeBadData) << entry;
    EXPECT_EQ((int64_t)out.size(), sizes[entry]) << entry;
    EXPECT_EQ(Crc32(out.data(), out.size()), crcs[entry]) << entry;
  }
}

}  // namespace
