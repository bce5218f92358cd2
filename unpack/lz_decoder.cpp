// LzDecoder: block headers, the main decoding loop, match copies and the
// window flush of method 2.9. See lz_decoder.h for the state.
//
// The main loop runs one symbol per turn. Before each symbol it makes sure
// that at least 30 input bytes are buffered (refillMark) and that at least
// kLzFlushRoom free window positions lie ahead of outPos, so a symbol's
// work needs no input or window-boundary checks of its own. Match copies
// that wrap neither source nor destination take a fast path; the result is
// the byte-by-byte ring copy. PPM blocks (ppm_decoder) and filter records
// with their pending blocks (filter_machine) plug into the same loop and
// flush.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "support/dyn_array.h"
#include "support/memory.h"
#include "unpack/filter_machine.h"
#include "unpack/ppm_decoder.h"

// ---------------------------------------------------------------------------
// Creation and set-up
// ---------------------------------------------------------------------------

LzDecoder::LzDecoder(DecoderIo io)
    : io(io),
      status(DecodeOk),
      inputEnd(0),
      refillMark(0),
      filters(nullptr),
      ppm(nullptr),
      ppmEscape(2),
      haveTables(false),
      blockKind(BlockLz),
      repeatDist(0),
      repeatLength(0),
      lastLowBits(0),
      lowBitsRepeat(0),
      outPos(0),
      flushPos(0),
      window(nullptr),
      externalWindow(false),
      expectedSize(0),
      producedSize(0) {
  MemFill(distHistory, 0, sizeof(distHistory));
  MemFill(prevLengths, 0, sizeof(prevLengths));
  MemFill(&mainTable, 0, sizeof(mainTable));
  MemFill(&distTable, 0, sizeof(distTable));
  MemFill(&lowBitsTable, 0, sizeof(lowBitsTable));
  MemFill(&repLenTable, 0, sizeof(repLenTable));
  MemFill(&levelTable, 0, sizeof(levelTable));
  BuildDistSlotTable(&distSlots);
}

LzDecoder::~LzDecoder() {
  ReleasePpmDecoder();
  DestroyFilterMachine(filters);
  filters = nullptr;
  if (!externalWindow) MemFree(window);
}

DecodeStatus LzDecoder::Setup(uint8_t* callerWindow) {
  if (!externalWindow) MemFree(window);
  if (callerWindow) {
    window = callerWindow;
    externalWindow = true;
  } else {
    // A distance reaching before the first byte of the data copies what
    // the window holds there: zeros rather than old heap bytes. Zeroed
    // memory from the system costs no clearing pass over the whole window.
    window = (uint8_t*)MemAllocZeroed(kLzWindowSize);
    externalWindow = false;
  }
  if (!buffer) buffer = (uint8_t*)MemAllocZeroed(kBitBufferSize + kBitBufferSlack);
  if (!ppm) CreatePpmDecoder();
  if (!filters) filters = CreateFilterMachine();
  if (!window || !buffer || !ppm || !filters) return DecodeNoMemory;
  InitEntry(false);
  return DecodeOk;
}

bool LzDecoder::Stop(DecodeStatus why) {
  if (status == DecodeOk) status = why;
  return false;
}

void LzDecoder::InitEntry(bool solid) {
  if (!solid) {
    haveTables = false;
    MemFill(distHistory, 0, sizeof(distHistory));
    repeatDist = 0;
    repeatLength = 0;
    MemFill(prevLengths, 0, sizeof(prevLengths));
    outPos = 0;
    flushPos = 0;
    ppmEscape = 2;
    if (filters) filters->ResetFilters();
  }
  ResetBits();
  producedSize = 0;
  inputEnd = 0;
  refillMark = 0;
}

// ---------------------------------------------------------------------------
// Input buffer
// ---------------------------------------------------------------------------
// The buffer holds kBitBufferSize bytes; bytes [bytePos, inputEnd) are
// unread. Refill moves the unread tail to the front once more than half the
// buffer has been consumed, then tops the buffer up in multiples of 16 bytes
// (encrypted data is decrypted in whole blocks).

bool LzDecoder::Refill() {
  int32_t unread = inputEnd - bytePos;
  if (unread < 0) return false;
  if (bytePos > kBitBufferSize / 2) {
    if (unread > 0) MemMove(buffer, buffer + bytePos, (size_t)unread);
    bytePos = 0;
    inputEnd = unread;
  } else {
    unread = inputEnd;
  }
  int32_t result = io.readPacked(io.owner, buffer + unread, (kBitBufferSize - unread) & ~15);
  if (result > 0) inputEnd += result;
  refillMark = inputEnd - 30;
  return result != -1;
}

uint8_t LzDecoder::TakeByte() {
  if (bytePos > 0x7FE2) Refill();
  // Past the filler behind the buffer only exhausted input is read: give
  // zeros and stay put rather than walk off the buffer.
  if (bytePos >= kBitBufferSize + kBitBufferSlack - 4) return 0;
  return buffer[bytePos++];
}

// ---------------------------------------------------------------------------
// Block header: code lengths of the four LZ tables
// ---------------------------------------------------------------------------

bool LzDecoder::ReadBlockHeader() {
  if (bytePos > inputEnd - 25 && !Refill()) return Stop(DecodeBadData);
  AlignToByte();
  uint32_t h = PeekBits();
  if (h & 0x8000) {
    blockKind = BlockPpm;
    return StartPpmBlock();
  }
  blockKind = BlockLz;
  lastLowBits = 0;
  lowBitsRepeat = 0;
  if (!(h & 0x4000)) MemFill(prevLengths, 0, sizeof(prevLengths));
  SkipBits(2);

  // Level code lengths: 4 bits each; 15 is an escape whose next 4 bits are
  // either 0 (length 15) or a run of z + 2 zero lengths.
  uint8_t levelLengths[kLevelSymbols];
  for (int32_t i = 0; i < kLevelSymbols;) {
    uint32_t v = PeekBits() >> 12;
    SkipBits(4);
    if (v == 15) {
      uint32_t z = PeekBits() >> 12;
      SkipBits(4);
      if (z == 0) {
        levelLengths[i++] = 15;
      } else {
        for (uint32_t run = z + 2; run > 0 && i < kLevelSymbols; run--) levelLengths[i++] = 0;
      }
    } else {
      levelLengths[i++] = (uint8_t)v;
    }
  }
  BuildCodeTable(levelLengths, &levelTable, kLevelSymbols);

  // The 404 lengths, delta-coded against prevLengths, with runs. A repeat
  // at the very first position repeats a length of 0.
  uint8_t lengths[kAllLengths];
  for (int32_t i = 0; i < kAllLengths;) {
    if (bytePos > inputEnd - 5 && !Refill()) return Stop(DecodeBadData);
    uint32_t n = DecodeSymbol(this, &levelTable);
    if (n < 16) {
      lengths[i] = (uint8_t)((n + prevLengths[i]) & 15);
      i++;
    } else if (n == kLevelRepeat3 || n == kLevelRepeat11) {
      uint32_t count;
      if (n == kLevelRepeat3) {
        count = (PeekBits() >> 13) + 3;
        SkipBits(3);
      } else {
        count = (PeekBits() >> 9) + 11;
        SkipBits(7);
      }
      uint8_t previous = i > 0 ? lengths[i - 1] : 0;
      for (; count > 0 && i < kAllLengths; count--) lengths[i++] = previous;
    } else {
      uint32_t count;
      if (n == kLevelZero3) {
        count = (PeekBits() >> 13) + 3;
        SkipBits(3);
      } else {
        count = (PeekBits() >> 9) + 11;
        SkipBits(7);
      }
      for (; count > 0 && i < kAllLengths; count--) lengths[i++] = 0;
    }
  }
  haveTables = true;
  if (bytePos > inputEnd) return Stop(DecodeBadData);
  BuildCodeTable(lengths, &mainTable, kMainSymbols);
  BuildCodeTable(lengths + kMainSymbols, &distTable, kDistSymbols);
  BuildCodeTable(lengths + kMainSymbols + kDistSymbols, &lowBitsTable, kLowBitsSymbols);
  BuildCodeTable(lengths + kMainSymbols + kDistSymbols + kLowBitsSymbols, &repLenTable,
                 kRepLenSymbols);
  MemCopy(prevLengths, lengths, sizeof(prevLengths));
  return true;
}

// After symbol 256: bit 1 = new tables follow; else 2 bits end the entry,
// the second saying whether the next solid entry starts with new tables.
bool LzDecoder::HandleBlockEnd() {
  uint32_t h = PeekBits();
  bool newTables;
  bool entryEnds;
  if (h & 0x8000) {
    newTables = true;
    entryEnds = false;
    SkipBits(1);
  } else {
    entryEnds = true;
    newTables = (h & 0x4000) != 0;
    SkipBits(2);
  }
  haveTables = !newTables;
  if (entryEnds) return false;
  return ReadBlockHeader();
}

// ---------------------------------------------------------------------------
// Filter records
// ---------------------------------------------------------------------------

bool LzDecoder::ReadFilterRecordLz() {
  uint32_t first = PeekBits() >> 8;
  SkipBits(8);
  int32_t size = (int32_t)(first & 7) + 1;
  if (size == 7) {
    size = (int32_t)(PeekBits() >> 8) + 7;
    SkipBits(8);
  } else if (size == 8) {
    size = (int32_t)PeekBits();
    SkipBits(16);
  }
  recordBytes.used = 0;
  if (!recordBytes.TryGrow(size)) return Stop(DecodeNoMemory);
  for (int32_t i = 0; i < size; i++) {
    if (bytePos >= inputEnd - 1 && !Refill() && i < size - 1) return Stop(DecodeBadData);
    recordBytes[i] = (uint8_t)(PeekBits() >> 8);
    SkipBits(8);
  }
  return AddFilterRecord(first, recordBytes.data, size);
}

// The filter machine takes the record; a record it refuses ends the entry.
bool LzDecoder::AddFilterRecord(uint32_t first, const uint8_t* bytes, int32_t size) {
  if (filters->AddFilter(first, bytes, size, outPos, flushPos)) return true;
  return Stop(filters->outOfMemory ? DecodeNoMemory : DecodeBadData);
}

// ---------------------------------------------------------------------------
// PPM blocks
// ---------------------------------------------------------------------------

// The PPM decoder reads its bytes straight from the input buffer; the main
// loop's refill check (30 bytes ahead) runs between its symbols as between
// LZ symbols.

static uint8_t TakePpmInput(void* owner) { return ((LzDecoder*)owner)->TakeByte(); }

bool LzDecoder::CreatePpmDecoder() {
  ppm = (PpmDecoder*)MemAlloc(sizeof(PpmDecoder));
  if (!ppm) return false;
  ppm->Init(TakePpmInput, this);
  return true;
}

void LzDecoder::ReleasePpmDecoder() {
  if (!ppm) return;
  ppm->Release();
  MemFree(ppm);
  ppm = nullptr;
}

// The block start reads the flags byte at the byte position and sets up
// (or continues) the model; it may change the escape symbol.
bool LzDecoder::StartPpmBlock() {
  if (ppm->StartPpmBlock(&ppmEscape)) return true;
  return Stop(ppm->outOfMemory ? DecodeNoMemory : DecodeBadData);
}

// One step of a PPM block: a literal, or the escape symbol and its command
// (0 new block header, 2 end of data, 3 filter record, 4 match, 5 run of the
// last byte; any other value stands for the escape byte itself). Returns
// false to end the entry.
bool LzDecoder::DecodePpmStep() {
  int32_t x = ppm->NextPpmByte();
  if (x < 0) return Stop(DecodeBadData);
  if (x != ppmEscape) {
    window[outPos++] = (uint8_t)x;
    return true;
  }
  int32_t command = ppm->NextPpmByte();
  switch (command) {
    case -1:
      return Stop(DecodeBadData);
    case 2:
      return false;
    case 0:
      return ReadBlockHeader();
    case 3:
      return ReadFilterRecordPpm();
    case 4: {
      int32_t b[4];
      for (int32_t i = 0; i < 4; i++)
        if ((b[i] = ppm->NextPpmByte()) < 0) return false;
      uint32_t distance = ((uint32_t)b[0] << 16) + ((uint32_t)b[1] << 8) + (uint32_t)b[2] + 2;
      CopyMatch((uint32_t)b[3] + 32, distance);
      return true;
    }
    case 5: {
      int32_t b = ppm->NextPpmByte();
      if (b < 0) return false;
      CopyMatch((uint32_t)b + 4, 1);
      return true;
    }
    default:
      window[outPos++] = (uint8_t)ppmEscape;
      return true;
  }
}

// A filter record in PPM symbols: flags, size (in the flags, or in one or
// two more symbols), then the record bytes.
bool LzDecoder::ReadFilterRecordPpm() {
  int32_t first = ppm->NextPpmByte();
  if (first < 0) return false;
  int32_t size = (first & 7) + 1;
  if (size == 7) {
    int32_t b = ppm->NextPpmByte();
    if (b < 0) return false;
    size = b + 7;
  } else if (size == 8) {
    int32_t hi = ppm->NextPpmByte();
    if (hi < 0) return false;
    int32_t lo = ppm->NextPpmByte();
    if (lo < 0) return false;
    size = hi * 256 + lo;
  }
  recordBytes.used = 0;
  if (!recordBytes.TryGrow(size)) return Stop(DecodeNoMemory);
  for (int32_t i = 0; i < size; i++) {
    int32_t b = ppm->NextPpmByte();
    if (b < 0) return false;
    recordBytes[i] = (uint8_t)b;
  }
  return AddFilterRecord((uint32_t)first, recordBytes.data, size);
}

// ---------------------------------------------------------------------------
// Match copy
// ---------------------------------------------------------------------------
// The rule is a byte-by-byte copy around the ring: each destination byte
// takes the byte `distance` positions behind it, so a distance below the
// length repeats the last `distance` bytes. When neither the source nor the
// destination run crosses the ring's end (both below the window size minus
// the longest copy) the copy is done with whole-word moves where that gives
// the same bytes, see CopyInWindow.
static inline void Move8(uint8_t* d, const uint8_t* s) {
  uint64_t word;
  memcpy(&word, s, 8);
  memcpy(d, &word, 8);
}

// Both halves are loaded before either is stored.
static inline void Move16(uint8_t* d, const uint8_t* s) {
  uint64_t low, high;
  memcpy(&low, s, 8);
  memcpy(&high, s + 8, 8);
  memcpy(d, &low, 8);
  memcpy(d + 8, &high, 8);
}

// When every byte the copy reads is final before it is read (the source
// lies at least 16, or 8, bytes behind, or ahead of the destination) the
// copy may move 16, or 8, bytes at a time; short copies whose source does
// not overlap their destination (or lies ahead of it) use two overlapping
// 4- or 2-byte moves, both loaded before either is stored.
static inline __attribute__((always_inline)) uint32_t CopyInWindow(uint8_t* window, uint32_t dst,
                                                                   uint32_t length,
                                                                   uint32_t distance) {
  uint32_t src = (dst - distance) & kLzWindowMask;
  if (dst < kLzWindowSize - kLzMaxCopy && src < kLzWindowSize - kLzMaxCopy) {
    uint8_t* d = window + dst;
    const uint8_t* s = window + src;
    uint32_t end = dst + length;
    // The overlapping last move of a run rereads bytes this copy may have
    // written: fine when the source is at least one move away on either
    // side (ahead, the bytes reread lie past the end of the copy).
    uint32_t away = src < dst ? distance : src - dst;
    if (length >= 16 && away >= 16) {
      uint32_t i = 0;
      for (; i + 16 <= length; i += 16) Move16(d + i, s + i);
      if (i < length) Move16(d + length - 16, s + length - 16);
      return end;
    }
    bool apart = src > dst || distance >= 8;
    if (apart && length >= 8) {
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) Move8(d + i, s + i);
      // The overlapping last move rereads up to 7 bytes this copy may
      // have written: fine when they are final, i.e. when the source is at
      // least 8 bytes away on either side.
      if (i < length) {
        if (src < dst || src - dst >= 8) {
          Move8(d + length - 8, s + length - 8);
        } else {
          for (; i < length; i++) d[i] = s[i];
        }
      }
      return end;
    }
    if (apart || distance >= length) {
      if (length >= 4) {
        uint32_t a, b;
        memcpy(&a, s, 4);
        memcpy(&b, s + length - 4, 4);
        memcpy(d, &a, 4);
        memcpy(d + length - 4, &b, 4);
      } else if (length >= 2) {
        uint16_t a, b;
        memcpy(&a, s, 2);
        memcpy(&b, s + length - 2, 2);
        memcpy(d, &a, 2);
        memcpy(d + length - 2, &b, 2);
      } else if (length == 1) {
        *d = *s;
      }
      return end;
    }
    if (distance == 1) {
      memset(d, *s, length);
      return end;
    }
    while (length > 0) {
      *d++ = *s++;
      length--;
    }
    return end;
  }
  while (length > 0) {
    window[dst] = window[src];
    dst = (dst + 1) & kLzWindowMask;
    src = (src + 1) & kLzWindowMask;
    length--;
  }
  return dst;
}

// The copy for the paths outside the symbol loop, kept out of line so the
// forced inlining above is expanded only where it pays.
static __attribute__((noinline)) uint32_t CopyInWindowOutOfLine(uint8_t* window, uint32_t dst,
                                                               uint32_t length, uint32_t distance) {
  return CopyInWindow(window, dst, length, distance);
}

// Free window positions ahead of outPos; flushPos == outPos is an empty
// window.
static inline uint32_t WindowRoom(uint32_t flushPos, uint32_t outPos) {
  return flushPos == outPos ? kLzWindowSize : (flushPos - outPos) & kLzWindowMask;
}

void LzDecoder::CopyMatch(uint32_t length, uint32_t distance) {
  if (length >= WindowRoom(flushPos, outPos)) {
    CopyMatchAcrossFlush(length, distance);
    return;
  }
  outPos = CopyInWindowOutOfLine(window, outPos, length, distance);
}

// The loop flushes when fewer than kLzFlushRoom positions are free, but a
// copy may be longer than what is left (an LZ match of 260 bytes with
// exactly 260 free, a PPM copy of up to 287): it would reach the output not
// yet written, and a window filled exactly looks empty (flushPos ==
// outPos), so the whole window would be lost. Such a copy stops one short
// of the unwritten output, the window is flushed, and the copy goes on;
// piecewise it is the same byte-by-byte copy.
void LzDecoder::CopyMatchAcrossFlush(uint32_t length, uint32_t distance) {
  while (length > 0) {
    uint32_t room = WindowRoom(flushPos, outPos);
    if (length < room || room <= 1) {
      // Fits, or no room can be made (output held back by a pending filter
      // block): copy as the plain rule does.
      outPos = CopyInWindowOutOfLine(window, outPos, length, distance) & kLzWindowMask;
      return;
    }
    outPos = CopyInWindowOutOfLine(window, outPos, room - 1, distance) & kLzWindowMask;
    length -= room - 1;
    FlushWindow();
  }
}

// ---------------------------------------------------------------------------
// Output: window flush
// ---------------------------------------------------------------------------

// Pending filters whose block starts in [border, outPos) run in list
// order: the plain bytes before a block are written first, a complete
// block goes through its filter (and through every following filter on the
// same block that takes its output, an empty slot ending the chain), and
// the filter output is written in full, not cut at expectedSize. A block
// not yet complete stops the flush at its start. An entry marked skipOnce
// was recorded while its window position still held the previous lap's
// data: it is passed by once.
void LzDecoder::FlushWindow() {
  uint32_t border = flushPos;
  uint32_t room = (outPos - border) & kLzWindowMask;
  FilterMachine* fm = filters;
  int32_t count = fm ? fm->pending.used : 0;
  for (int32_t i = 0; i < count; i++) {
    PendingFilter* f = fm->pending[i];
    if (!f) continue;
    if (f->skipOnce) {
      f->skipOnce = false;
      continue;
    }
    uint32_t blockPos = f->blockPos;
    uint32_t blockSize = f->blockSize;
    if (((blockPos - border) & kLzWindowMask) >= room) continue;
    if (border != blockPos) {
      WriteWindowRange(border, blockPos);
      border = blockPos;
      room = (outPos - border) & kLzWindowMask;
    }
    if (blockSize > room) {
      for (int32_t j = i; j < count; j++)
        if (fm->pending[j]) fm->pending[j]->skipOnce = false;
      flushPos = border;
      return;
    }
    uint32_t blockEnd = (blockPos + blockSize) & kLzWindowMask;
    if (blockPos < blockEnd || blockEnd == 0) {
      fm->LoadMemory(0, window + blockPos, blockSize);
    } else {
      uint32_t firstPart = kLzWindowSize - blockPos;
      fm->LoadMemory(0, window + blockPos, firstPart);
      fm->LoadMemory(firstPart, window, blockEnd);
    }
    uint32_t outSize = 0;
    const uint8_t* out = fm->RunFilter(f, producedSize, &outSize);
    fm->RemovePending(i);
    while (i + 1 < count) {
      PendingFilter* next = fm->pending[i + 1];
      if (!next || next->blockPos != blockPos || next->blockSize != outSize || next->skipOnce) break;
      fm->LoadMemory(0, out, outSize);
      out = fm->RunFilter(next, producedSize, &outSize);
      i++;
      fm->RemovePending(i);
    }
    io.writeUnpacked(io.owner, out, (int32_t)outSize);
    producedSize += outSize;
    border = blockEnd;
    room = (outPos - border) & kLzWindowMask;
  }
  WriteWindowRange(border, outPos);
  flushPos = outPos;
}

void LzDecoder::WriteWindowRange(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteLimited(window + start, kLzWindowSize - start);
    WriteLimited(window, end);
  } else {
    WriteLimited(window + start, end - start);
  }
}

void LzDecoder::WriteLimited(const uint8_t* bytes, uint32_t count) {
  if (producedSize >= expectedSize) return;
  int64_t room = expectedSize - producedSize;
  int64_t n = (int64_t)count < room ? (int64_t)count : room;
  io.writeUnpacked(io.owner, bytes, (int32_t)n);
  producedSize += count;
}

// ---------------------------------------------------------------------------
// Main loop
// ---------------------------------------------------------------------------
// DecodeEntry runs the per-symbol checks of both block kinds; an LZ block
// is decoded by DecodeLzSymbols, which keeps the bit position, the output
// position and the window in locals. Window stores are byte stores that
// may alias any member, so working on members would reload them after
// every byte; the locals are written back before any call that uses them.

// Length slots as a table: base and extra bits of the 28 slots.
struct LengthSlotTable {
  uint8_t base[kRepLenSymbols];
  uint8_t bits[kRepLenSymbols];
};

static constexpr LengthSlotTable MakeLengthSlotTable() {
  LengthSlotTable t{};
  for (int32_t slot = 0; slot < kRepLenSymbols; slot++) {
    t.base[slot] = (uint8_t)LengthSlotBase(slot);
    t.bits[slot] = (uint8_t)LengthSlotBits(slot);
  }
  return t;
}

static constexpr LengthSlotTable kLengthSlots = MakeLengthSlotTable();
static_assert(kMainSymbols - kSymLongMatch0 == kRepLenSymbols, "one length table for both kinds");

// Decodes LZ symbols until the block kind changes (Continue), the entry's
// data ends (Stop) or a flush has passed expectedSize (Return).
//
// Bit input here runs on a 64-bit buffer: `bits` holds the next `count`
// input bits at its top, `next` is the first byte not yet in it. A refill
// loads eight bytes at once and takes as many whole bytes as fit, so
// peeking is a shift and consuming is a shift. `used` counts the bits
// consumed from the start of the input buffer: the reader's byte and bit
// position are derived from it for the refill check of every symbol and
// before any call that reads input itself. The buffer is topped up when it
// holds fewer than 40 bits, enough for the main symbol and whatever
// follows it up to the next top-up (at most 15 + 15 + 5 bits for a
// repeated distance).
LzDecoder::LzRunResult LzDecoder::DecodeLzSymbols() {
  uint8_t* const win = window;
  const uint8_t* const in = buffer;
  uint32_t op = outPos;
  int32_t mark = refillMark;
  uint32_t flushAt = flushPos;
  int32_t markBits = mark * 8 + 7;  // byte position > mark <=> used > markBits
  const uint8_t* next = in;
  uint64_t bits = 0;
  int32_t count = 0;
  int32_t used = 0;

  auto refill = [&]() {
    uint64_t word;
    memcpy(&word, next, 8);
    bits |= __builtin_bswap64(word) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  };
  auto consume = [&](int32_t n) {
    bits <<= n;
    count -= n;
    used += n;
  };
  // The next n bits (0..16) as a number. The buffer shifted right by one
  // first has a clear top bit, so n = 0 gives 0: slots without extra bits
  // need no branch of their own.
  auto take = [&](uint32_t n) -> uint32_t {
    uint32_t v = (uint32_t)((bits >> 1) >> (63 - n));
    consume((int32_t)n);
    return v;
  };
  auto decode = [&](const CodeTable* table) -> uint32_t {
    uint32_t v = (uint32_t)(bits >> 48);
    uint32_t entry = table->quick[v >> (16 - kQuickBits)];
    if (entry != 0) {
      consume((int32_t)(entry & 15));
      return entry >> 4;
    }
    int32_t length;
    uint32_t symbol = DecodeSymbolSlow(table, v, &length);
    consume(length);
    return symbol;
  };
  // Below `limit` the output position needs no masking and the window has
  // more than kLzFlushRoom free positions, so the per-symbol wrap and flush
  // checks are skipped; at or above it they run as written. Zero forces them.
  uint32_t limit = 0;
  auto load = [&]() {
    limit = 0;
    op = outPos;
    mark = refillMark;
    markBits = mark * 8 + 7;
    flushAt = flushPos;
    next = in + bytePos;
    bits = 0;
    count = 0;
    used = bytePos * 8;
    refill();
    consume(bitPos);
  };
  auto save = [&]() {
    bytePos = used >> 3;
    bitPos = used & 7;
    outPos = op;
  };

  // A copy that would reach the unwritten output goes through
  // CopyMatchAcrossFlush (rare: the loop keeps kLzFlushRoom positions free).
#define COPY(length, distance)                                             \
  do {                                                                     \
    if (flushAt != op && (length) >= ((flushAt - op) & kLzWindowMask)) {   \
      save();                                                              \
      CopyMatchAcrossFlush((length), (distance));                          \
      load();                                                              \
    } else {                                                               \
      op = CopyInWindow(win, op, (length), (distance));                    \
    }                                                                      \
  } while (0)

  uint32_t copyLength, copyDistance;
  load();
  for (;;) {
    if (used > markBits) {
      save();
      if (!Refill()) {
        Stop(DecodeBadData);
        return LzStop;
      }
      load();
    }
    if (op >= limit) {
      op &= kLzWindowMask;
      if (flushAt != op && ((flushAt - op) & kLzWindowMask) < kLzFlushRoom) {
        save();
        FlushWindow();
        if (producedSize > expectedSize) return LzReturn;
        load();
        op &= kLzWindowMask;
      }
      // Each symbol writes at most kLzMaxCopy bytes, so from below the
      // limit the next check is reached before the window end or the
      // flush room is passed.
      uint32_t room = flushAt == op ? (uint32_t)kLzWindowSize : (flushAt - op) & kLzWindowMask;
      uint32_t avail = room > (uint32_t)kLzFlushRoom ? room - kLzFlushRoom : 0;
      uint32_t end = kLzWindowSize - kLzMaxCopy;
      limit = op < end ? (avail < end - op ? op + avail : end) : 0;
    }
    if (count < 40) refill();

    uint32_t s = decode(&mainTable);
    if (s < 256) {
      win[op++] = (uint8_t)s;
      continue;
    }
    if (s >= (uint32_t)kSymLongMatch0) {
      int32_t slot = (int32_t)s - kSymLongMatch0;
      uint32_t length = kLengthSlots.base[slot] + 3 + take(kLengthSlots.bits[slot]);
      refill();
      uint32_t d = decode(&distTable);
      uint32_t distance = distSlots.base[d] + 1;
      uint32_t extra = distSlots.bits[d];
      if (d <= 9) {
        distance += take(extra);
      } else {
        // Slots above 9 have at least 4 extra bits; the low 4 come from
        // their own table.
        distance += take(extra - 4) << 4;
        if (lowBitsRepeat > 0) {
          lowBitsRepeat--;
          distance += lastLowBits;
        } else {
          refill();
          uint32_t low = decode(&lowBitsTable);
          if (low == (uint32_t)kLowBitsRepeat) {
            lowBitsRepeat = kLowBitsRepeatCount;
            distance += lastLowBits;
          } else {
            distance += low;
            lastLowBits = low;
          }
        }
      }
      if (distance >= kLongDist1) {
        length++;
        if (distance >= kLongDist2) length++;
      }
      distHistory[3] = distHistory[2];
      distHistory[2] = distHistory[1];
      distHistory[1] = distHistory[0];
      distHistory[0] = distance;
      repeatDist = distance;
      repeatLength = length;
      copyLength = length;
      copyDistance = distance;
      goto copy;
    }
    if (s == (uint32_t)kSymEndOfBlock) {
      save();
      if (!HandleBlockEnd()) return LzStop;
      if (blockKind != BlockLz) return LzContinue;
      load();
      continue;
    }
    if (s == (uint32_t)kSymFilter) {
      save();
      if (!ReadFilterRecordLz()) return LzStop;
      load();
      continue;
    }
    if (s == (uint32_t)kSymRepeatLast) {
      if (repeatLength == 0) continue;
      copyLength = repeatLength;
      copyDistance = repeatDist;
      goto copy;
    }
    if (s < (uint32_t)kSymShortMatch0) {
      int32_t i = (int32_t)s - kSymRepeatDist0;
      uint32_t distance = distHistory[i];
      for (int32_t j = i; j > 0; j--) distHistory[j] = distHistory[j - 1];
      distHistory[0] = distance;
      uint32_t r = decode(&repLenTable);
      uint32_t length = kLengthSlots.base[r] + 2 + take(kLengthSlots.bits[r]);
      repeatDist = distance;
      repeatLength = length;
      copyLength = length;
      copyDistance = distance;
      goto copy;
    }
    {
      // Short match: length 2 at one of eight distance ranges.
      int32_t k = (int32_t)s - kSymShortMatch0;
      uint32_t distance = kShortDistBase[k] + 1 + take(kShortDistBits[k]);
      distHistory[3] = distHistory[2];
      distHistory[2] = distHistory[1];
      distHistory[1] = distHistory[0];
      distHistory[0] = distance;
      repeatDist = distance;
      repeatLength = 2;
      copyLength = 2;
      copyDistance = distance;
    }
  copy:
    // The one place the loop copies a match, so the inlined copy is
    // expanded once.
    COPY(copyLength, copyDistance);
  }
#undef COPY
}

DecodeStatus LzDecoder::DecodeEntry(int32_t method, bool solid) {
  if (!window || !buffer || !ppm || !filters) return DecodeNoMemory;
  if (method != 29 && method != 36) return DecodeBadData;
  status = DecodeOk;
  InitEntry(solid);
  if (!Refill()) return DecodeBadData;
  if ((!solid || !haveTables) && !ReadBlockHeader()) {
    Stop(DecodeBadData);
    return status;
  }

  for (;;) {
    if (blockKind == BlockLz) {
      LzRunResult result = DecodeLzSymbols();
      if (result == LzReturn) return status;
      if (result == LzStop) break;
      continue;
    }
    outPos &= kLzWindowMask;
    if (bytePos > refillMark && !Refill()) {
      Stop(DecodeBadData);
      break;
    }
    if (flushPos != outPos && ((flushPos - outPos) & kLzWindowMask) < kLzFlushRoom) {
      FlushWindow();
      if (producedSize > expectedSize) return status;
    }
    if (!DecodePpmStep()) break;
  }
  FlushWindow();
  return status;
}
