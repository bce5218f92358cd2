// EntryPacker: packs one file's data into an ArchiveStream, piece by
// piece, with the archive's method, and stores the entry instead when
// packing does not make it smaller (unless an identical entry follows in
// the solid stream, see Pack).
//
// An entry is read in pieces of 1 MiB and fed to the coder (LZ with the
// data filters, or PPM); the coded bytes of the first 2 MiB are kept in
// memory (with LZ until its first blocks are written, which on data that
// packs well may come later). An entry that ends by then is decided
// exactly: stored when its packed form is not smaller. A longer entry is
// decided on that start, then streamed to the archive; should it still
// end up larger, it is written again as stored (unless part of it has
// gone into an earlier volume). A stored entry of a solid group is taken
// back out of the coder's stream (the installer never sees stored data in
// its window): the LZ coder goes back to its mark, the PPM model starts
// afresh.
//
// Memory: the coder's own state, one piece, and the coded bytes of the
// start (a few MiB at most), whatever the entry's size.
#pragma once
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/pack/archive_stream.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/ppm_encoder.h"

struct LzEncoderState;
struct CoderChoice;

namespace vakpack {

struct PackSettings {
  uint8_t method = '3';  // '0' stores; '1'..'5' compress (LZ level)
  enum Coder { Lz, Ppm, Auto } coder = Lz;
  PpmEncoderOptions ppm;
  bool ppmOrderGiven = false, ppmMemoryGiven = false;  // kept as they are by Auto
  bool filterAuto = true;  // data filter chosen per piece; else filterPlan
  FilterPlan filterPlan;
  bool solid = false;      // entries continue the coder's stream
};

// Where an entry's data comes from: a file read once, and again from its
// start when the entry is stored after packing was tried.
class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // Up to `size` bytes; 0 at the end, -1 on a read error.
  virtual int64_t Read(uint8_t* buffer, size_t size) = 0;
  virtual bool Restart() = 0;
  // Why the last Read or Restart failed.
  virtual std::string Reason() const = 0;
};

struct PackOutcome {
  bool ok = false;
  bool stored = false;    // written stored, by choice or because it did not shrink
  bool readFailed = false;   // the source failed before any of the entry was written (skip it)
  bool readError = false;    // the source failed after the entry began (the archive is lost)
  bool cancelled = false;
  uint64_t size = 0;      // unpacked bytes
  uint64_t packed = 0;    // bytes of data in the archive (before encryption)
  std::string message;
};

class EntryPacker {
 public:
  explicit EntryPacker(const PackSettings& settings);
  ~EntryPacker();

  // Packs the source into `out` under `header` (name, times, attributes;
  // unpSizeOverride the expected size). `progress` hears the bytes read of
  // this entry so far; `cancelled` is asked between pieces. With
  // `keepInStream` a solid LZ entry that does not shrink stays coded in the
  // stream instead of being stored: an identical entry follows, which then
  // costs a few bytes (a stored entry leaves the decoder's window).
  PackOutcome Pack(EntrySource* source, ArchiveStream* out, const EntryDesc& header, bool encrypt,
                   const std::function<void(uint64_t)>& progress,
                   const std::function<bool()>& cancelled, bool keepInStream = false);

  // Auto: the coder (for PPM also the order and memory, where not given)
  // chosen by the caller on evidence from the data (coder_choice.h), for
  // the next entry, or for all of a solid archive. Without it, Auto
  // chooses on the entry's first piece.
  void TakeChoice(const CoderChoice& choice);

 private:
  enum class Coder { None, Lz, Ppm };
  Coder ChooseCoder(const uint8_t* sample, size_t size);
  bool StartCoding(Coder coder, bool* solidContinued);
  bool Code(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>* out);
  void TakeBack(Coder coder, bool continued);
  std::vector<uint8_t>& Piece();
  PackOutcome Store(EntrySource* source, ArchiveStream* out, const EntryDesc& header, bool begun,
                    bool encrypt, const std::function<void(uint64_t)>& progress,
                    const std::function<bool()>& cancelled);

  PackSettings settings_;
  std::unique_ptr<LzEncoderState> lz_;
  std::unique_ptr<PpmEncoder> ppm_;
  bool lzStarted_ = false;   // the LZ stream has an entry since its reset
  bool ppmModel_ = false;    // the PPM model has an entry since it started
  int choice_ = -1;          // Auto: 1 PPM, 0 LZ, -1 not chosen (kept when solid)
  // The entry being coded.
  Coder coder_ = Coder::None;
  uint64_t fed_ = 0;
  FilterChain filterChain_;
  std::vector<FilteredBlock> blocks_;
  std::vector<uint8_t> ppmOut_;  // the PPM coder writes here
  std::vector<uint8_t> piece_;   // what is read of the source (Piece)
};

}  // namespace vakpack
