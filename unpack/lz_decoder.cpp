// LzDecoder: set-up, input, block headers, filter records, the PPM block
// steps, match copies outside the symbol loop and the window flush of
// method 2.9. See lz_decoder.h for the state and the output ring; the LZ
// symbol loop itself is in lz_symbol_loop.cpp.
//
// Before each symbol the decoder makes sure that at least 30 input bytes
// are buffered (refillMark) and that at least kLzFlushRoom window
// positions are free ahead of the output (otherwise it flushes), so a
// symbol's work needs no input or flush checks of its own; a copy longer
// than the room left is split around a flush. PPM blocks (ppm_decoder)
// and filter records with their pending blocks (filter_machine) plug into
// the same loop and flush.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "support/dyn_array.h"
#include "support/memory.h"
#include "unpack/match_copy.h"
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
      outOff(0),
      flushOff(0),
      windowBase(0),
      ring(nullptr),
      externalRing(false),
      expectedSize(0),
      producedSize(0) {
  MemFill(distHistory, 0, sizeof(distHistory));
  MemFill(prevLengths, 0, sizeof(prevLengths));
  MemFill(&tables, 0, sizeof(tables));
  MemFill(&levelTable, 0, sizeof(levelTable));
  BuildDistSlotTable(&distSlots);
}

LzDecoder::~LzDecoder() {
  ReleasePpmDecoder();
  DestroyFilterMachine(filters);
  filters = nullptr;
  if (!externalRing) MemFree(ring);
}

DecodeStatus LzDecoder::Setup(uint8_t* callerRing) {
  if (!externalRing) MemFree(ring);
  if (callerRing) {
    ring = callerRing;
    externalRing = true;
  } else {
    // A distance reaching before the first byte of the data copies what
    // the window holds there: zeros rather than old heap bytes. Zeroed
    // memory from the system costs no clearing pass over the whole ring.
    ring = (uint8_t*)MemAllocZeroed(kLzRingBytes);
    externalRing = false;
  }
  if (!buffer) buffer = (uint8_t*)MemAllocZeroed(kBitBufferSize + kBitBufferSlack);
  if (!ppm) CreatePpmDecoder();
  if (!filters) filters = CreateFilterMachine();
  if (!ring || !buffer || !ppm || !filters) return DecodeNoMemory;
  outOff = flushOff = windowBase = 0;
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
    // Window position 0 moves to the output position; output still
    // pending from the last entry is dropped, as a fresh window would.
    flushOff = outOff;
    windowBase = outOff;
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
  BuildLzTables(lengths, &distSlots, &tables);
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
  if (filters->AddFilter(first, bytes, size, OutPos(), FlushPos())) return true;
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
    ring[outOff] = (uint8_t)x;
    outOff = (outOff + 1) & kLzRingMask;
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
      return CopyMatch((uint32_t)b[3] + 32, distance);
    }
    case 5: {
      int32_t b = ppm->NextPpmByte();
      if (b < 0) return false;
      return CopyMatch((uint32_t)b + 4, 1);
    }
    default:
      ring[outOff] = (uint8_t)ppmEscape;
      outOff = (outOff + 1) & kLzRingMask;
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
// A copy that writes up to the ring's end at most goes in words
// (match_copy.h): from a source behind it, or from a source wrapped to the
// ring's end that does not reach past that end (it cannot overlap the
// destination then). Any other copy goes byte by byte around the ring.

void LzDecoder::CopyInRing(uint32_t length, uint32_t distance) {
  uint32_t dst = outOff;
  uint32_t src = (dst - distance) & kLzRingMask;
  if (dst + length <= kLzRingSize) {
    if (src < dst) {
      CopyMatchWords(ring + dst, ring + src, distance, length);
      outOff = (dst + length) & kLzRingMask;
      return;
    }
    if (src + length <= kLzRingSize) {
      CopyMatchWords(ring + dst, ring + src, kLzWindowSize, length);
      outOff = (dst + length) & kLzRingMask;
      return;
    }
  }
  for (uint32_t i = 0; i < length; i++) {
    ring[dst] = ring[src];
    dst = (dst + 1) & kLzRingMask;
    src = (src + 1) & kLzRingMask;
  }
  outOff = dst;
}

// A distance is a distance in the window: one beyond the window size (a
// PPM match reaches 0x1000001) wraps around it, as the window positions
// do, and a multiple of the window size reads the byte a whole window
// behind. The pending output must never fill the window (a full window
// would look empty): a copy longer than the room left stops one short of
// it, the window is flushed, and the copy goes on -- piecewise the same
// byte-by-byte copy. When the flush can make no room (a filter block that
// never completes holds the output back), the entry stops.
bool LzDecoder::CopyMatch(uint32_t length, uint32_t distance) {
  distance = ((distance - 1) & kLzWindowMask) + 1;
  while (length >= Room()) {
    uint32_t room = Room();
    if (room <= 1) return Stop(DecodeBadData);
    CopyInRing(room - 1, distance);
    length -= room - 1;
    FlushWindow();
  }
  if (length > 0) CopyInRing(length, distance);
  return true;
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
// data: it is passed by once. Window positions map to the ring from the
// flush position, which the pending output starts at.
void LzDecoder::FlushWindow() {
  const uint32_t start = flushOff;
  const uint32_t flushPos = FlushPos();
  auto offsetOf = [&](uint32_t position) {
    return (start + ((position - flushPos) & kLzWindowMask)) & kLzRingMask;
  };
  const uint32_t outPos = OutPos();
  uint32_t border = flushPos;
  uint32_t room = Pending();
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
      WriteRing(offsetOf(border), (blockPos - border) & kLzWindowMask);
      border = blockPos;
      room = (outPos - border) & kLzWindowMask;
    }
    if (blockSize > room) {
      for (int32_t j = i; j < count; j++)
        if (fm->pending[j]) fm->pending[j]->skipOnce = false;
      flushOff = offsetOf(border);
      return;
    }
    uint32_t blockOff = offsetOf(blockPos);
    uint32_t firstPart = kLzRingSize - blockOff;
    if (blockSize <= firstPart) {
      fm->LoadMemory(0, ring + blockOff, blockSize);
    } else {
      fm->LoadMemory(0, ring + blockOff, firstPart);
      fm->LoadMemory(firstPart, ring, blockSize - firstPart);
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
    border = (blockPos + blockSize) & kLzWindowMask;
    room = (outPos - border) & kLzWindowMask;
  }
  WriteRing(offsetOf(border), (outPos - border) & kLzWindowMask);
  flushOff = outOff;
}

// Plain output from the ring, in two pieces where it wraps.
void LzDecoder::WriteRing(uint32_t offset, uint32_t count) {
  uint32_t firstPart = kLzRingSize - offset;
  if (count <= firstPart) {
    WriteLimited(ring + offset, count);
  } else {
    WriteLimited(ring + offset, firstPart);
    WriteLimited(ring, count - firstPart);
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
// Entry
// ---------------------------------------------------------------------------
// An LZ block runs in DecodeLzSymbols (lz_symbol_loop.cpp); a PPM block
// one symbol per turn here, with the refill and flush checks before each.

LzDecoder::LzRunResult LzDecoder::BeforeSymbol() {
  if (bytePos > refillMark && !Refill()) {
    Stop(DecodeBadData);
    return LzStop;
  }
  if (Room() < kLzFlushRoom) {
    FlushWindow();
    if (producedSize > expectedSize) return LzReturn;
    // A filter block that never completes holds the output back; the
    // window must not fill up with output not yet written.
    if (Room() <= 1) {
      Stop(DecodeBadData);
      return LzStop;
    }
  }
  return LzContinue;
}

DecodeStatus LzDecoder::DecodeEntry(int32_t method, bool solid) {
  if (!ring || !buffer || !ppm || !filters) return DecodeNoMemory;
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
    LzRunResult due = BeforeSymbol();
    if (due == LzReturn) return status;
    if (due == LzStop || !DecodePpmStep()) break;
  }
  FlushWindow();
  return status;
}
