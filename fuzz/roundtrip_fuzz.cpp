// libFuzzer target for the encoders, differential: the input is data and
// a few option bits; the data is packed into an archive by the same code
// path as `vak create` (EntryPacker into ArchiveStream), the archive is
// extracted by the installer's extraction run, and every file must come
// back byte for byte. The decoder targets cannot find an encoder fault:
// there the encoder writes nothing.
//
// Input layout:
//   [0]  options: bits 0-2 level (1..5), bit 3 solid, bits 4-5 coder
//        (LZ, PPM, auto, LZ), bit 6 a filler entry first, bit 7 filter
//        from [1]
//   [1]  when bit 7 of [0] is set: bits 0-1 the filter (none, x86, delta,
//        auto), bit 2 on every block, bits 3-7 the delta channels - 1;
//        bits 5-7 also choose the PPM order (4..11)
//   then entries, each a 2-byte little-endian length (cut to what is
//        left) and its data; a length whose top bit is set repeats the
//        previous entry's data instead (identical files)
// The filler is an entry a little over the window's size (see Filler), so
// that a stream wraps its 4 MiB window.
//
// The archive is written to a real file (the writer uses stdio) in a
// private temporary folder and read back through the in-memory file layer
// into which the run extracts.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "crypt/crc32.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "memory_files.h"
#include "support/codepage.h"
#include "tools/pack/archive_stream.h"
#include "tools/pack/entry_packer.h"
#include "unpack/lz_constants.h"
#include "unpack/standard_filters.h"

namespace {

class BytesSource : public vakpack::EntrySource {
 public:
  explicit BytesSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int64_t Read(uint8_t* buffer, size_t size) override {
    size_t n = std::min(size, bytes_.size() - at_);
    if (n == 0) return 0;
    memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return (int64_t)n;
  }
  bool Restart() override {
    at_ = 0;
    return true;
  }
  std::string Reason() const override { return ""; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

std::string g_firstError;
void KeepError(bool error, const char* text) {
  if (error && g_firstError.empty()) g_firstError = text;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "roundtrip_fuzz: %s: %s\n", what, detail.c_str());
  abort();
}

// A little more than the window: the input's first 64 KiB, then zeros.
// The entries after it reach back to the input's bytes across the whole
// window, where the match finders' structures wrap; the run of zeros
// keeps the filler quick to pack at every level.
std::vector<uint8_t> Filler(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(kLzWindowSize + 0x10000, 0);
  memcpy(out.data(), data, std::min<size_t>(size, 0x10000));
  return out;
}

vakpack::PackSettings SettingsFrom(uint8_t options, uint8_t filter) {
  vakpack::PackSettings s;
  s.method = (uint8_t)('1' + (options & 7) % 5);
  s.solid = (options & 8) != 0;
  static const vakpack::PackSettings::Coder kCoders[4] = {
      vakpack::PackSettings::Lz, vakpack::PackSettings::Ppm, vakpack::PackSettings::Auto,
      vakpack::PackSettings::Lz};
  s.coder = kCoders[(options >> 4) & 3];
  // A small model keeps PPM runs quick; auto keeps what is given.
  s.ppm.memoryMiB = 2;
  s.ppm.order = 4 + (filter >> 5);
  s.ppmOrderGiven = s.ppmMemoryGiven = true;
  if (options & 0x80) {
    s.filterAuto = (filter & 3) == 3;
    s.filterPlan.kind = (filter & 3) == 1 ? X86CallJump : (filter & 3) == 2 ? ByteDelta : 0;
    s.filterPlan.everyBlock = (filter & 4) != 0;
    s.filterPlan.channels = 1 + (filter >> 3);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/roundtrip_fuzz.XXXXXX";
    if (!mkdtemp(pattern)) Fail("mkdtemp", "no temporary folder");
    folder = pattern;
    BuildCrcTable();
    InitLeadByteTable();
    memfs::Install();
  }
  if (size < 2) return 0;
  const uint8_t options = data[0], filter = data[1];
  data += 2;
  size -= 2;

  // The entries the input describes.
  std::vector<std::vector<uint8_t>> entries;
  if (options & 0x40) entries.push_back(Filler(data, size));
  for (size_t at = 0; at + 2 <= size && entries.size() < 64;) {
    uint32_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if ((length & 0x8000) && !entries.empty()) {
      entries.push_back(entries.back());
      continue;
    }
    length &= 0x7FFF;
    size_t n = std::min<size_t>(length, size - at);
    entries.emplace_back(data + at, data + at + n);
    at += n;
  }
  if (entries.empty()) return 0;

  // Packed as vak create packs.
  const std::string archive = folder + "/rt.vak";
  vakpack::ArchiveStreamOptions so;
  so.path = archive;
  so.solid = (options & 8) != 0;
  so.mayReplace = [](const std::string&) { return true; };
  vakpack::PackSettings settings = SettingsFrom(options, filter);
  {
    vakpack::ArchiveStream out;
    if (!out.Open(so)) Fail("open", out.message());
    vakpack::EntryPacker packer(settings);
    for (size_t i = 0; i < entries.size(); i++) {
      vakpack::EntryDesc header;
      header.name = "f" + std::to_string(i);
      header.unpSizeOverride = entries[i].size();
      BytesSource source(entries[i]);
      // As vak create does: an entry with an identical one next stays in
      // the solid stream even when it does not shrink.
      bool copyFollows = i + 1 < entries.size() && entries[i + 1] == entries[i];
      vakpack::PackOutcome p =
          packer.Pack(&source, &out, header, false, nullptr, nullptr, copyFollows);
      if (!p.ok) Fail("pack", p.message);
    }
    if (!out.Finish()) Fail("finish", out.message());
  }

  // Extracted as the installer extracts, into memory.
  std::ifstream in(archive, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  memfs::Clear();
  memfs::Put("rt.vak", bytes.data(), bytes.size());
  g_ui = UiHooks{};
  g_ui.writeLine = KeepError;
  g_firstError.clear();
  g_runState = Running;
  g_answersToAll = AnswersToAll{};
  RunExtraction("rt.vak", 'X');
  if (g_errorReporter.code != ExitSuccess) Fail("extraction", g_firstError);
  for (size_t i = 0; i < entries.size(); i++) {
    const std::vector<uint8_t>* got = memfs::Get("f" + std::to_string(i));
    if (!got) Fail("missing", "f" + std::to_string(i));
    if (*got != entries[i]) Fail("differs", "f" + std::to_string(i));
  }
  if (memfs::OpenHandles() != 0) Fail("handles", "a file is left open");
  return 0;
}
