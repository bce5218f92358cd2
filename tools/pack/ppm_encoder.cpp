// PpmEncoder: the coding side of the PPM model. For each symbol it walks
// the same contexts as the decoder, codes the symbol's sub-range (or an
// escape) with a carry-less range encoder, and calls the same PpmModel
// steps, so the two models never diverge.
#include "tools/pack/ppm_encoder.h"
#include "unpack/ppm_decoder.h"
#include "unpack/ppm_model.h"

// Orders 2..16 are all valid; above 16 only every third one from 19 up to kPpmMaxOrder, so 19 and
// 22 pass while 20 fails because (20 - 16) % 3 is 1.
bool PpmOrderValid(int32_t order) {
  if (order >= 2 && order <= 16) return true;
  return order > 16 && order <= kPpmMaxOrder && (order - 16) % 3 == 0;
}

// Maps a valid order to the header's order field: orders 2..16 become 1..15, 19 becomes 16 and 22
// becomes 17. StartBlock only calls it after PpmOrderValid has passed.
static uint8_t OrderField(int32_t order) {
  return (uint8_t)(order <= 16 ? order - 1 : (order - 16) / 3 + 15);
}

PpmEncoder::PpmEncoder(const PpmEncoderOptions& options)
    : options_(options), model_(new PpmModel) {
  model_->Init();
}

PpmEncoder::~PpmEncoder() { model_->heap.Release(); }

bool PpmEncoder::StartBlock(std::vector<uint8_t>* out, bool newModel, int32_t escape) {
  // Options are checked before any byte reaches `out`, so a refused block leaves the output
  // untouched.
  if (newModel && (!PpmOrderValid(options_.order) || options_.memoryMiB < 1 ||
                   options_.memoryMiB > 256))
    return false;
  if (!newModel && !haveModel_) return false;
  out_ = out;
  uint8_t flags = kPpmFlagBlock;
  if (newModel) flags |= kPpmFlagNewModel | OrderField(options_.order);
  if (escape >= 0) flags |= kPpmFlagEscape;
  out->push_back(flags);
  // The memory size is stored minus one so that 256 MiB fits in the byte as 255.
  if (newModel) out->push_back((uint8_t)(options_.memoryMiB - 1));
  if (escape >= 0) {
    out->push_back((uint8_t)escape);
    escape_ = escape & 0xFF;
  }
  // The coder restarts in every block because EndBlock flushed the one before.
  low_ = 0;
  range_ = 0xFFFFFFFFu;
  if (newModel) {
    // The heap takes memoryMiB << 20 bytes, so 16 MiB is 0x1000000. A model only counts as present
    // when Start has left a current context.
    if (!model_->heap.Obtain(options_.memoryMiB << 20)) return ok_ = false;
    model_->Start(options_.order);
    haveModel_ = model_->curContext != 0;
  }
  ok_ = haveModel_;
  return ok_;
}

// ---------------------------------------------------------------------------
// Range encoder: the decoder's register updates, writing what it reads.

void PpmEncoder::Code(uint32_t subLow, uint32_t subHigh, uint32_t total) {
  // The symbol takes steps [subLow, subHigh) of range_ / total. With range 0xFFFFFFFF, total 100
  // and [10, 30), step is 42949672, low grows by 429496720 and range becomes 858993440. When total
  // exceeds range_, step is 0 and the block is marked failed.
  uint32_t step = range_ / total;
  if (step == 0) ok_ = false;  // the decoder could not take this count
  range_ = step;
  low_ += range_ * subLow;
  range_ *= subHigh - subLow;
}

// Same as Code for a total of 2^bits, with a shift in place of the division.
void PpmEncoder::CodeShift(uint32_t subLow, uint32_t subHigh, uint32_t bits) {
  range_ >>= bits;
  if (range_ == 0) ok_ = false;
  low_ += range_ * subLow;
  range_ *= subHigh - subLow;
}

void PpmEncoder::Normalise() {
  // Emits low's top byte while low and low + range share it. If range falls below kRangeBottom
  // first, the comma expression cuts range to the distance to the next kRangeBottom boundary,
  // which settles the top byte without a carry.
  while (range_ != 0 &&
         ((low_ ^ (low_ + range_)) < kRangeTop ||
          (range_ < kRangeBottom && ((range_ = (0u - low_) & (kRangeBottom - 1)), true)))) {
    out_->push_back((uint8_t)(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

void PpmEncoder::Flush() {
  // Writes all four bytes of low_, most significant first.
  for (int i = 0; i < 4; i++) {
    out_->push_back((uint8_t)(low_ >> 24));
    low_ <<= 8;
  }
}

// ---------------------------------------------------------------------------
// One symbol through the model.

bool PpmEncoder::EncodeInContext(uint8_t symbol) {
  PpmModel& m = *model_;
  if (!m.ContextUsable(m.curContext)) return false;
  ModelContext* c = m.Ctx(m.curContext);
  if (c->stateCount != 1) {
    uint32_t total = c->totalFreq;
    SymbolState* p = m.State(c->states);
    if (p->symbol == symbol) {
      Code(0, p->freq, total);
      m.FirstHit(c->states, total);
    } else {
      // The decoder refuses to go past the first state without a previous
      // symbol; so must we.
      if (!m.lastState) return false;
      // h sums the frequencies before the match; an escape codes the rest, [h, total).
      uint32_t h = p->freq;
      uint32_t i = 1;
      for (; i < c->stateCount; i++) {
        if (p[i].symbol == symbol) break;
        h += p[i].freq;
      }
      if (i < c->stateCount) {
        Code(h, h + p[i].freq, total);
        m.LaterHit(c->states + i * (uint32_t)sizeof(SymbolState));
      } else {
        Code(h, total, total);
        m.MultiEscape();
      }
    }
  } else {
    // A context with one state codes a binary choice: hit [0, b) or escape [b, kSoleScale), scaled
    // by a shift.
    uint16_t* cell = m.SoleCell();
    uint32_t b = *cell;
    if (m.State(PpmModel::SoleState(m.curContext))->symbol == symbol) {
      CodeShift(0, b, kSoleScaleBits);
      m.SoleHit(cell);
    } else {
      CodeShift(b, kSoleScale, kSoleScaleBits);
      m.SoleEscape(cell);
    }
  }
  // A null lastState means the symbol escaped, so coding moves to the parent, leaving out symbols
  // already seen in child contexts.
  while (!m.lastState) {
    Normalise();
    if (!m.EscapeToParent()) return false;
    int32_t unmasked = (int32_t)m.Ctx(m.curContext)->stateCount - m.maskedCount;
    uint32_t list[256];
    uint32_t scale, h;
    EscapeStat* see = m.EscapeEstimate(unmasked, &scale);
    if (!m.CollectUnmasked(unmasked, list, &h)) return false;
    // The escape estimate plus h, the sum of the unmasked frequencies, gives the total. The escape
    // takes [h, scale).
    scale += h;
    uint32_t sum = 0;
    int32_t i = 0;
    for (; i < unmasked; i++) {
      SymbolState* s = m.State(list[i]);
      sum += s->freq;
      if (s->symbol == symbol) break;
    }
    if (i < unmasked) {
      // sum already holds the hit's own frequency, so its range is [sum - freq, sum).
      Code(sum - m.State(list[i])->freq, sum, scale);
      m.MaskedHit(see, list[i]);
    } else {
      Code(h, scale, scale);
      m.MaskedEscape(see, list, unmasked, scale);
    }
  }
  m.AfterSymbol();
  Normalise();
  return true;
}

bool PpmEncoder::PutSymbol(uint8_t symbol) {
  if (!ok_ || !out_) return false;
  if (!EncodeInContext(symbol)) ok_ = false;
  return ok_;
}

bool PpmEncoder::PutByte(uint8_t value) {
  // A literal equal to the escape byte is sent as escape followed by 1: with escape 2, byte 2
  // becomes the symbols 2, 1.
  if (value == escape_) return PutSymbol(value) && PutSymbol(PpmLiteralEscape);
  return PutSymbol(value);
}

bool PpmEncoder::PutBytes(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (!PutByte(data[i])) return false;
  return true;
}

bool PpmEncoder::PutMatch(uint32_t distance, uint32_t length) {
  // The distance minus 2 takes three bytes, at most 0xFFFFFF, and the length minus 32 takes one,
  // at most 255.
  if (distance < 2 || distance > 0x1000001 || length < 32 || length > 287) return false;
  uint32_t d = distance - 2;
  return PutSymbol((uint8_t)escape_) && PutSymbol(PpmMatch) && PutSymbol((uint8_t)(d >> 16)) &&
         PutSymbol((uint8_t)(d >> 8)) && PutSymbol((uint8_t)d) &&
         PutSymbol((uint8_t)(length - 32));
}

bool PpmEncoder::PutRun(uint32_t length) {
  // The length minus 4 takes one byte, so 259 becomes 255.
  if (length < 4 || length > 259) return false;
  return PutSymbol((uint8_t)escape_) && PutSymbol(PpmRun) && PutSymbol((uint8_t)(length - 4));
}

bool PpmEncoder::PutFilterRecord(const uint8_t* record, size_t size) {
  if (!PutSymbol((uint8_t)escape_) || !PutSymbol(PpmFilterRecord)) return false;
  for (size_t i = 0; i < size; i++)
    if (!PutSymbol(record[i])) return false;
  return true;
}

bool PpmEncoder::EndBlock(PpmCommand how) {
  // The coder is flushed even when a command failed. Clearing out_ makes later PutSymbol calls
  // fail until the next StartBlock.
  bool done = PutSymbol((uint8_t)escape_) && PutSymbol(how);
  if (out_) Flush();
  out_ = nullptr;
  return done;
}

bool PpmEntryPacker::Pack(const uint8_t* data, size_t size, bool solid,
                          std::vector<uint8_t>* out) {
  std::vector<uint8_t> packed;
  // An entry continues the model only if the entry before it packed. Coding into `packed` keeps a
  // failed entry out of *out, and the false haveModel_ then forces a new model.
  bool continueModel = solid && haveModel_;
  encoder_.StartEntry(solid);
  haveModel_ = encoder_.StartBlock(&packed, !continueModel) && encoder_.PutBytes(data, size) &&
               encoder_.EndBlock(PpmEndOfData);
  if (!haveModel_) return false;
  out->insert(out->end(), packed.begin(), packed.end());
  return true;
}

std::vector<uint8_t> PpmCompress(const uint8_t* data, size_t size,
                                 const PpmEncoderOptions& options) {
  std::vector<uint8_t> out;
  PpmEncoder encoder(options);
  // The escape symbol is reset to 2, as for any non-solid entry.
  encoder.StartEntry(false);
  if (!encoder.StartBlock(&out, true) || !encoder.PutBytes(data, size) ||
      !encoder.EndBlock(PpmEndOfData))
    return {};
  return out;
}
