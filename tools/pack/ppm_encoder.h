// PpmEncoder: writes PPM blocks of compression method 2.9.
//
// It drives the same PpmModel as the decoder and mirrors the decoder's
// range-coder normalisation byte for byte, so whatever it writes decodes to
// the same symbols. A block is: the flags byte (0x80, plus 0x20 and the
// order field for a new model, plus 0x40 when an escape byte follows), the
// memory byte (MiB - 1) for a new model, the escape byte, then the coded
// symbols. The escape symbol (2 unless changed) introduces the commands
// the LZ decoder handles: 0 a new block header follows, 1 a literal escape
// byte, 2 end of the entry's data, 3 a filter record, 4 a match, 5 a run.
// After EndBlock the coder is flushed, so a following block header or
// entry starts at the next byte.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <vector>

struct PpmModel;

struct PpmEncoderOptions {
  int32_t order = 6;        // 2..16, or 19, 22, ..., 64
  uint32_t memoryMiB = 16;  // 1..256
};

enum PpmCommand : uint8_t {
  PpmNewBlock = 0,
  PpmLiteralEscape = 1,
  PpmEndOfData = 2,
  PpmFilterRecord = 3,
  PpmMatch = 4,
  PpmRun = 5,
};

// True for the orders a block header can express.
bool PpmOrderValid(int32_t order);

class PpmEncoder {
 public:
  explicit PpmEncoder(const PpmEncoderOptions& options = PpmEncoderOptions());
  ~PpmEncoder();
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // Order and memory of the next new model.
  void SetOptions(const PpmEncoderOptions& options) { options_ = options; }
  // Call at the start of every entry: a non-solid entry starts with the
  // escape symbol 2, as the decoder does.
  void StartEntry(bool solid) {
    if (!solid) escape_ = 2;
  }
  // Writes a block header to `out` and starts coding into it. With
  // newModel false the current model (and its memory) continues, as in
  // the next entry of a solid group; there must be one. escape >= 0 writes
  // an escape byte that replaces the escape symbol.
  bool StartBlock(std::vector<uint8_t>* out, bool newModel, int32_t escape = -1);
  // A literal byte (the escape byte itself is sent as escape, 1).
  bool PutByte(uint8_t value);
  bool PutBytes(const uint8_t* data, size_t size);
  // Copy `length` (32..287) bytes from `distance` (2..0x1000001) back.
  bool PutMatch(uint32_t distance, uint32_t length);
  // Repeat the last byte `length` (4..259) times.
  bool PutRun(uint32_t length);
  // A filter record in its byte form (flags byte, size bytes, body).
  bool PutFilterRecord(const uint8_t* record, size_t size);
  // Codes a raw model symbol (no escaping); the commands above use it.
  bool PutSymbol(uint8_t symbol);
  // Ends the block with escape 0 (another block header follows) or 2 (the
  // entry's data ends) and flushes the coder.
  bool EndBlock(PpmCommand how);

  int32_t escape() const { return escape_; }
  const PpmModel& model() const { return *model_; }
  // False once a symbol could not be coded (a model state no stream can
  // express); the output is then unusable.
  bool ok() const { return ok_; }

 private:
  bool EncodeInContext(uint8_t symbol);
  void Code(uint32_t subLow, uint32_t subHigh, uint32_t total);
  void CodeShift(uint32_t subLow, uint32_t subHigh, uint32_t bits);
  void Normalise();
  void Flush();

  PpmEncoderOptions options_;
  std::unique_ptr<PpmModel> model_;
  std::vector<uint8_t>* out_ = nullptr;
  uint32_t low_ = 0, range_ = 0;
  int32_t escape_ = 2;
  bool haveModel_ = false;
  bool ok_ = true;
};

// Packs archive entries with PPM (the writer's `-mc`): each entry becomes
// one PPM block ended by the end-of-data command. A solid entry continues
// the model of the entry before it (a block header without the new-model
// flag), which the decoder reads because PPM entries never leave LZ tables
// in force. Do not mix it with LZ entries in one solid group.
class PpmEntryPacker {
 public:
  explicit PpmEntryPacker(const PpmEncoderOptions& options = PpmEncoderOptions())
      : encoder_(options) {}
  // Appends the entry's packed data to *out; false when it cannot be
  // coded (store the entry instead; the next entry then starts a new
  // model).
  bool Pack(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out);

 private:
  PpmEncoder encoder_;
  bool haveModel_ = false;
};

// One complete non-solid entry: a new-model block with all bytes, ended by
// the end-of-data command. Empty on failure.
std::vector<uint8_t> PpmCompress(const uint8_t* data, size_t size,
                                 const PpmEncoderOptions& options = PpmEncoderOptions());
