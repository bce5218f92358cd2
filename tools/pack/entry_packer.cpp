// EntryPacker. See entry_packer.h.
//
// Pack runs in two stages. The trial: pieces are coded into memory until
// the entry ends, or 2 MiB have been fed and some of them are covered by
// coded bytes; the entry is then stored if its coded bytes are not fewer
// than the plain ones they cover. The stream: the header
// goes out with the coded bytes so far, and every further piece's coded
// bytes follow at once. Storing after the stream began rewinds the
// archive to the entry's first data byte, which the archive allows while
// the entry has not crossed into another volume.
//
// A source that fails before anything of the entry is in the archive is
// the caller's to skip; one that fails later leaves an entry that cannot
// be completed, which ends the archive (the caller discards it).
#include "tools/pack/entry_packer.h"

#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "tools/pack/coder_choice.h"
#include "tools/pack/lz_encoder.h"

namespace vakpack {

namespace {
const size_t kPiece = 1 << 20;
const uint64_t kTrialBytes = 2 << 20;
}  // namespace

EntryPacker::EntryPacker(const PackSettings& settings) : settings_(settings) {}
EntryPacker::~EntryPacker() = default;

// ---------------------------------------------------------------------------
// The coders
// ---------------------------------------------------------------------------

void EntryPacker::TakeChoice(const CoderChoice& choice) {
  if (choice.ppm) {
    PpmEncoderOptions options = choice.ppmOptions;
    if (settings_.ppmOrderGiven) options.order = settings_.ppm.order;
    if (settings_.ppmMemoryGiven) options.memoryMiB = settings_.ppm.memoryMiB;
    settings_.ppm = options;
    if (ppm_) ppm_->SetOptions(options);
    ppmModel_ = false;  // the next entry starts a model with these options
  }
  choice_ = choice.ppm ? 1 : 0;
}

// PPM or LZ. Auto takes the caller's choice, or chooses on the first
// piece; in a solid archive it chooses once, since one solid stream
// cannot mix the two.
EntryPacker::Coder EntryPacker::ChooseCoder(const uint8_t* sample, size_t size) {
  if (settings_.method == MethodStored) return Coder::None;
  if (settings_.coder == PackSettings::Lz) return Coder::Lz;
  if (settings_.coder == PackSettings::Ppm) return Coder::Ppm;
  if (choice_ < 0) TakeChoice(::ChooseCoder(sample, size, settings_.method - '0', settings_.filterAuto));
  Coder coder = choice_ ? Coder::Ppm : Coder::Lz;
  if (!settings_.solid) choice_ = -1;
  return coder;
}

// Readies the coder for an entry: a solid entry continues the stream (the
// LZ coder keeps a mark to come back to), any other starts afresh.
bool EntryPacker::StartCoding(Coder coder, bool* solidContinued) {
  coder_ = coder;
  fed_ = 0;
  filterChain_ = FilterChain();
  if (coder == Coder::Lz) {
    if (!lz_) lz_ = std::make_unique<LzEncoderState>(settings_.method - '0');
    *solidContinued = settings_.solid && lzStarted_;
    if (*solidContinued) lz_->Mark();
    else lz_->Reset();
    LzBeginEntry(lz_.get());
    return true;
  }
  if (!ppm_) ppm_ = std::make_unique<PpmEncoder>(settings_.ppm);
  *solidContinued = settings_.solid && ppmModel_;
  ppm_->StartEntry(*solidContinued);
  ppmOut_.clear();
  return ppm_->StartBlock(&ppmOut_, !*solidContinued);
}

// Codes one piece (none with `last`, which ends the entry); the coded
// bytes that are final go to *out. False when the PPM model cannot code
// the data (the entry is then stored).
bool EntryPacker::Code(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>* out) {
  if (coder_ == Coder::Ppm) {
    bool ok = (size == 0 || ppm_->PutBytes(data, size)) && (!last || ppm_->EndBlock(PpmEndOfData));
    out->insert(out->end(), ppmOut_.begin(), ppmOut_.end());
    ppmOut_.clear();
    fed_ += size;
    return ok && ppm_->ok();
  }
  // The filter plan transforms the piece; the records that undo it go into
  // the stream where each filtered block starts. Filters stop where the
  // entry passes 4 GiB, as far as a filter's position reaches.
  FilterPlan plan = settings_.filterAuto ? AutoFilterPlan(data, size) : settings_.filterPlan;
  if (size == 0 || fed_ + size > 0xFFFFFFFFull) plan = FilterPlan();
  if (plan.kind != 0) {
    std::vector<uint8_t> input = ApplyFilterPlan(data, (uint32_t)size, fed_, plan, &blocks_, &filterChain_);
    LzFeed(lz_.get(), input.data(), size, last, *out, &blocks_);
  } else {
    LzFeed(lz_.get(), data, size, last, *out);
  }
  fed_ += size;
  return true;
}

// The entry is stored after all: the solid stream forgets it.
void EntryPacker::TakeBack(Coder coder, bool continued) {
  if (coder == Coder::Lz) {
    if (!continued || !lz_->Rewind()) {
      lz_->Reset();
      lzStarted_ = false;
    }
  } else if (coder == Coder::Ppm) {
    ppmModel_ = false;
  }
}

// ---------------------------------------------------------------------------
// One entry
// ---------------------------------------------------------------------------

// The read buffer, made once: an archive of many small files would
// otherwise clear a fresh megabyte for each of them.
std::vector<uint8_t>& EntryPacker::Piece() {
  if (piece_.size() != kPiece) piece_.resize(kPiece);
  return piece_;
}

PackOutcome EntryPacker::Store(EntrySource* source, ArchiveStream* out, const EntryDesc& header,
                               bool begun, bool encrypt, const std::function<void(uint64_t)>& progress,
                               const std::function<bool()>& cancelled) {
  PackOutcome r;
  r.stored = true;
  if (!source->Restart()) {
    r.readFailed = !begun;
    r.readError = begun;
    r.message = source->Reason();
    return r;
  }
  if (!begun && !out->BeginEntry(header, encrypt)) {
    r.message = out->message();
    return r;
  }
  std::vector<uint8_t> piece(kPiece);
  uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    if (cancelled && cancelled()) {
      r.cancelled = true;
      return r;
    }
    int64_t n = source->Read(piece.data(), piece.size());
    if (n < 0) {
      r.readError = true;
      r.message = source->Reason();
      return r;
    }
    if (n == 0) break;
    crc = CrcUpdate(crc, piece.data(), (size_t)n);
    r.size += (uint64_t)n;
    if (progress) progress(r.size);
    if (!out->WriteData(piece.data(), (size_t)n)) {
      r.message = out->message();
      return r;
    }
  }
  r.packed = r.size;
  if (!out->EndEntry(MethodStored, 29, false, r.size, ~crc)) {
    r.message = out->message();
    return r;
  }
  r.ok = true;
  return r;
}

PackOutcome EntryPacker::Pack(EntrySource* source, ArchiveStream* out, const EntryDesc& header,
                              bool encrypt, const std::function<void(uint64_t)>& progress,
                              const std::function<bool()>& cancelled, bool keepInStream) {
  EntryDesc stored = header;
  stored.method = MethodStored;
  if (settings_.method == MethodStored) return Store(source, out, stored, false, encrypt, progress, cancelled);

  PackOutcome r;
  std::vector<uint8_t>& piece = Piece();
  int64_t n = source->Read(piece.data(), piece.size());
  if (n < 0) {
    r.readFailed = true;
    r.message = source->Reason();
    return r;
  }
  Coder coder = ChooseCoder(piece.data(), (size_t)n);
  bool continued = false;
  if (!StartCoding(coder, &continued)) {
    TakeBack(coder, continued);
    return Store(source, out, stored, false, encrypt, progress, cancelled);
  }
  EntryDesc packed = header;
  packed.method = settings_.method;
  if (continued) packed.flags |= EntrySolid;
  // Kept in the stream whatever its size (see Pack's declaration).
  const bool keep = keepInStream && settings_.solid && coder == Coder::Lz;

  uint32_t crc = 0xFFFFFFFFu;
  std::vector<uint8_t> coded;
  uint64_t written = 0;  // coded bytes in the archive already
  bool begun = false, codable = true;
  auto fail = [&](const std::string& message) {
    TakeBack(coder, continued);
    r.message = message;
    return r;
  };
  while (n > 0) {
    if (cancelled && cancelled()) {
      TakeBack(coder, continued);
      r.cancelled = true;
      return r;
    }
    crc = CrcUpdate(crc, piece.data(), (size_t)n);
    r.size += (uint64_t)n;
    if (progress) progress(r.size);
    codable = Code(piece.data(), (size_t)n, false, &coded);
    if (!codable) break;
    // The LZ coder holds back the input of its last blocks (on data that
    // packs well, often more than the trial); the bytes handed out cover
    // the rest. The trial goes on until some input is covered.
    if (!begun && fed_ >= kTrialBytes) {
      uint64_t covered = fed_ - (coder == Coder::Lz ? LzPendingInput(lz_.get()) : 0);
      if (covered > 0) {
        // The trial is over: a start that does not shrink is stored.
        if (coded.size() >= covered && !keep) break;
        if (!out->BeginEntry(packed, encrypt)) return fail(out->message());
        begun = true;
      }
    }
    if (begun && !coded.empty()) {
      if (!out->WriteData(coded.data(), coded.size())) return fail(out->message());
      written += coded.size();
      coded.clear();
    }
    n = source->Read(piece.data(), piece.size());
    if (n < 0) {
      TakeBack(coder, continued);
      r.readFailed = !begun;
      r.readError = begun;
      r.message = source->Reason();
      return r;
    }
  }
  bool complete = n == 0 && codable && Code(nullptr, 0, true, &coded);
  uint64_t total = written + coded.size();
  if (!complete || (total >= r.size && !keep)) {
    // Stored after all: as it was not coded, or as it did not shrink.
    if (!begun || out->RestartData()) {
      TakeBack(coder, continued);
      return Store(source, out, stored, begun, encrypt, progress, cancelled);
    }
    if (!complete) return fail(header.name + " cannot be coded and has crossed into another volume");
    // Larger by a little, and partly in an earlier volume: it stays packed.
  }
  if (!begun && !out->BeginEntry(packed, encrypt)) return fail(out->message());
  if (!coded.empty() && !out->WriteData(coded.data(), coded.size())) return fail(out->message());
  if (!out->EndEntry(settings_.method, 29, continued, r.size, ~crc)) return fail(out->message());
  if (coder == Coder::Lz) lzStarted_ = true;
  else ppmModel_ = true;
  r.packed = total;
  r.ok = true;
  return r;
}

}  // namespace vakpack
