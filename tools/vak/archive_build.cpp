// BuildArchive. See archive_build.h.
//
// Exit codes: a skipped input or a file that changed while it was read
// leaves a complete archive and the warning code 1; --strict turns a
// skipped input into the open error 6 before anything is kept. Names that
// collide are refused (2) before the output is touched. A write failure
// (5), an output that cannot be created or may not be replaced (9) and
// Ctrl-C (255) discard everything written.
#include "tools/vak/archive_build.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "extract/masks.h"
#include "io/error_reporter.h"
#include "io/time_record.h"
#include "tools/pack/archive_stream.h"
#include "tools/pack/coder_choice.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/resource_section.h"
#include "tools/vak/archive_verify.h"
#include "tools/vak/console.h"
#include "tools/vak/exit_codes.h"
#include "tools/vak/input_walk.h"
#include "tools/vak/solid_order.h"

using namespace vakpack;

bool AskYes(const std::string& question) {
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
  ProgressEnd();
  fprintf(stderr, "%s [y/N] ", question.c_str());
  char line[64];
  if (!fgets(line, sizeof(line), stdin)) return false;
  return line[0] == 'y' || line[0] == 'Y';
}

namespace {

// A file read for an entry: at most the size it had when the inputs were
// walked (a file that grows meanwhile is cut there, one that shrinks
// ends early; either is reported as changed).
class FileSource : public EntrySource {
 public:
  FileSource(const std::string& path, int64_t expected) : path_(path), expected_(expected) {}
  ~FileSource() override {
    if (file_) fclose(file_);
  }
  bool Open() {
#ifdef _WIN32
    file_ = _wfopen(std::filesystem::u8path(path_).c_str(), L"rb");
#else
    file_ = fopen(path_.c_str(), "rb");
#endif
    error_ = file_ ? 0 : errno;
    return file_ != nullptr;
  }
  int64_t Read(uint8_t* buffer, size_t size) override {
    if (got_ >= expected_) {
      uint8_t extra;
      if (got_ == expected_ && fread(&extra, 1, 1, file_) == 1) changed_ = true;
      return 0;
    }
    size_t want = (uint64_t)(expected_ - got_) < size ? (size_t)(expected_ - got_) : size;
    size_t n = fread(buffer, 1, want, file_);
    if (n < want && ferror(file_)) {
      error_ = errno;
      return -1;
    }
    if (n == 0) changed_ = true;  // shorter than it was
    got_ += (int64_t)n;
    return (int64_t)n;
  }
  bool Restart() override {
    got_ = 0;
    changed_ = false;
    if (fseek(file_, 0, SEEK_SET) == 0) return true;
    error_ = errno;
    return false;
  }
  std::string Reason() const override { return strerror(error_); }
  bool Changed() const { return changed_; }

 private:
  std::string path_;
  int64_t expected_;
  FILE* file_ = nullptr;
  int64_t got_ = 0;
  int error_ = 0;
  bool changed_ = false;
};

bool IsAscii(const std::u16string& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// The header of an entry: names, attributes and times.
EntryDesc HeaderOf(const InputEntry& e, const ArchiveOptions& o) {
  EntryDesc s;
  s.name = e.storedNarrow;
  s.nameW = e.storedWide;
  bool unicode = o.names == ArchiveOptions::NamesUtf8 || o.names == ArchiveOptions::NamesEncoded ||
                 (o.names == ArchiveOptions::NamesAuto && !IsAscii(e.storedWide));
  if (unicode)
    s.encoding = o.names == ArchiveOptions::NamesUtf8 ? NameEncoding::Utf8 : NameEncoding::NarrowEncoded;
  s.attrib = e.attrib;
  s.largeSizes = o.largeSizes;
  TimeRecord t;
  FromFileTime(&t, (PlatformFileTime)e.mtime);
  s.dosTime = PackDosTime(&t);
  if (o.extTimes) {
    s.times[0].present = true;
    s.times[0].plusOneSecond = (t.second & 1) != 0;
    s.times[0].remainder = (uint32_t)t.remainder;
    s.times[0].remainderBytes = t.remainder ? 3 : 0;
  }
  s.unpSizeOverride = (uint64_t)e.size;
  if (e.folder) {
    s.flags |= EntryFolderMask;
    s.unpackVersion = 20;
  }
  return s;
}

int StreamCode(const ArchiveStream& out) {
  switch (out.error()) {
    case StreamError::Write: return ExitWrite;
    case StreamError::Create:
    case StreamError::Exists: return ExitCreate;
    default: return ExitFatal;
  }
}

int Failed(const ArchiveStream& out, const std::string& message) {
  ProgressEnd();
  Error("%s", (message.empty() ? out.message() : message).c_str());
  return out.error() == StreamError::None ? ExitFatal : StreamCode(out);
}

// The comment block: compressed on its own (never part of the solid stream,
// the installer reads it first) when that makes it smaller, never encrypted.
bool WriteComment(ArchiveStream* out, const BuildRequest& r) {
  const std::vector<uint8_t>& data = r.comment;
  EntryDesc c;
  c.type = BlockService;
  c.name = kSubBlockComment;
  c.attrib = r.unicodeComment ? 0x01 : 0;
  c.unpackVersion = 29;
  c.unpSizeOverride = data.size();
  uint8_t method = MethodStored;
  std::vector<uint8_t> packed = data;
  if (r.options.pack.method != MethodStored) {
    std::vector<uint8_t> lz;
    LzEncoderState standalone(r.options.pack.method - '0');
    LzCompress(data.data(), data.size(), &standalone, lz);
    if (lz.size() < data.size()) {
      packed.swap(lz);
      method = r.options.pack.method;
    }
  }
  return out->BeginEntry(c, false) && out->WriteData(packed.data(), packed.size()) &&
         out->EndEntry(method, 29, false, data.size(), Crc32(data.data(), data.size()));
}

// -mc auto: the coder chosen on stretches of the files' data, the files
// taken as one piece in the order they are packed (what cannot be read now
// is left out; packing reports it). At most a few MiB are read, but the
// trials on them take seconds at -m5: Ctrl-C stops the reading and the
// trials (the result then has `cancelled` set).
CoderChoice ChooseForFiles(const InputEntry* files, size_t count, const PackSettings& s) {
  uint64_t total = 0;
  for (size_t i = 0; i < count; i++) total += (uint64_t)files[i].size;
  std::vector<std::vector<uint8_t>> stretches;
  for (const auto& want : ChoiceStretches((size_t)total)) {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
    for (size_t i = 0; i < count && bytes.size() < want.second; at += (uint64_t)files[i].size, i++) {
      if (Interrupted()) {
        CoderChoice stopped;
        stopped.cancelled = true;
        return stopped;
      }
      uint64_t size = (uint64_t)files[i].size;
      uint64_t from = std::max<uint64_t>(at, want.first + bytes.size());
      if (from >= at + size) continue;
      uint64_t n = std::min<uint64_t>(at + size - from, want.second - bytes.size());
      std::ifstream in(std::filesystem::u8path(files[i].path), std::ios::binary);
      in.seekg((std::streamoff)(from - at));
      size_t old = bytes.size();
      bytes.resize(old + (size_t)n);
      in.read((char*)bytes.data() + old, (std::streamsize)n);
      bytes.resize(old + (size_t)std::max<std::streamsize>(0, in.gcount()));
    }
    stretches.push_back(std::move(bytes));
  }
  return ChooseCoder(stretches, (size_t)total, s.method - '0', s.filterAuto, Interrupted);
}

// Ctrl-C seen between the phases of a build: whatever was written goes.
int Stopped(ArchiveStream* out) {
  if (out) out->Discard();
  ProgressEnd();
  Error("interrupted; nothing was written");
  return ExitUserBreak;
}

}  // namespace

int BuildArchive(const BuildRequest& r) {
  double started = NowSeconds();
  const ArchiveOptions& o = r.options;
  std::vector<InputEntry> entries;
  WalkSettings walk;
  walk.excludes = o.excludes;
  walk.allowCaseClash = o.allowCaseClash;
  walk.strictNames = o.strict;
  WalkCounts counts;
  bool named = WalkInputs(r.inputs, walk, &entries, &counts);
  if (Interrupted()) return Stopped(nullptr);
  if (!named) return ExitFatal;
  int skipped = counts.skipped;
  if (skipped && o.strict) {
    Error("stopped (--strict): an input cannot be stored; nothing was written");
    return ExitOpen;
  }
  if (entries.empty() && skipped) {
    Error("nothing to store: every input was skipped");
    return ExitOpen;
  }
  int64_t total = 0;
  for (const InputEntry& e : entries) total += e.size;
  // A solid stream finds only what lies in its window: alike files go
  // together, identical ones next to each other (solid_order.h).
  std::vector<bool> copyFollows(entries.size(), false);
  if (o.IsSolid() && o.pack.method != MethodStored) {
    SolidOrder order = OrderForSolidStream(entries);
    std::vector<InputEntry> ordered;
    ordered.reserve(entries.size());
    for (size_t k = 0; k < order.order.size(); k++) {
      ordered.push_back(std::move(entries[order.order[k]]));
      copyFollows[k] = order.copyFollows[order.order[k]];
    }
    entries.swap(ordered);
    // Finding identical files reads those of a shared size.
    if (Interrupted()) return Stopped(nullptr);
  }

  ArchiveStreamOptions so;
  so.path = r.output;
  so.prefix = r.prefix;
  so.solid = o.IsSolid();
  so.password = o.password;
  so.encryptHeaders = o.encryptHeaders;
  so.keepInput = !o.crypt29;
  so.volumeSize = o.volumeSize;
  so.oldNumbering = o.oldNumbering;
  so.executable = r.executable;
  so.mayReplace = [&](const std::string& name) {
    return o.replace || AskYes(name + " exists; replace it?");
  };
  ArchiveStream out;
  if (!out.Open(so)) return Failed(out, "");
  if (r.hasComment && !WriteComment(&out, r)) return Failed(out, "");

  PackSettings settings = o.pack;
  settings.solid = o.IsSolid();
  auto packerStore = std::make_unique<EntryPacker>(settings);
  EntryPacker& packer = *packerStore;
  // Auto: one choice for a solid archive on all its files, else one per file.
  bool chooseEach = false;
  if (settings.coder == PackSettings::Auto && settings.method != MethodStored) {
    // Folders have size 0: they add nothing to the stretches read.
    bool anyFile = std::any_of(entries.begin(), entries.end(), [](const InputEntry& e) { return !e.folder; });
    if (settings.solid && anyFile) {
      CoderChoice choice = ChooseForFiles(entries.data(), entries.size(), settings);
      if (choice.cancelled) return Stopped(&out);
      packer.TakeChoice(choice);
    }
    chooseEach = !settings.solid;
  }
  int files = 0, folders = 0, kept = 0, changed = 0;
  int workingFiles = 0, workingFolders = 0;  // names no extraction selects
  int64_t done = 0, bytesIn = 0;
  ProgressStart(total);
  for (size_t index = 0; index < entries.size(); index++) {
    const InputEntry& e = entries[index];
    if (Interrupted()) return Stopped(&out);
    EntryDesc header = HeaderOf(e, o);
    bool working = IsWorkingName(header.name.c_str());
    if (working)
      Warn("%s is stored, but no extraction takes it: names that begin with __vak_ are the "
           "installer's own", e.display.c_str());
    if (e.folder) {
      if (!out.BeginEntry(header, false) || !out.EndEntry(MethodStored, 20, false, 0, 0))
        return Failed(out, "");
      folders++;
      workingFolders += working;
      Verbose("%s\\", e.display.c_str());
      continue;
    }
    FileSource source(e.path, e.size);
    if (!source.Open()) {
      if (o.strict) {
        out.Discard();
        return Failed(out, "Cannot open " + e.path + ": " + source.Reason() + " (--strict)");
      }
      Warn("skipping %s: %s", e.path.c_str(), source.Reason().c_str());
      skipped++;
      done += e.size;
      continue;
    }
    if (chooseEach) {
      CoderChoice choice = ChooseForFiles(&e, 1, settings);
      if (choice.cancelled) return Stopped(&out);
      packer.TakeChoice(choice);
    }
    int64_t entryDone = 0;
    PackOutcome p = packer.Pack(
        &source, &out, header, !o.password.empty(),
        [&](uint64_t n) {
          entryDone = std::max(entryDone, std::min((int64_t)n, e.size));
          ProgressUpdate(done + entryDone);
        },
        Interrupted, copyFollows[index]);
    if (p.cancelled) return Stopped(&out);
    if (p.readFailed) {
      std::string why = "Read error in the file " + e.path + ": " + p.message;
      if (o.strict) {
        out.Discard();
        return Failed(out, why + " (--strict)");
      }
      Warn("skipping %s: %s", e.path.c_str(), p.message.c_str());
      skipped++;
      done += e.size;
      continue;
    }
    if (!p.ok) {
      // A read error in the middle of an entry, a coder that cannot go on,
      // or the output failing: the archive cannot be completed.
      std::string why = p.readError ? "Read error in the file " + e.path + ": " + p.message : p.message;
      out.Discard();
      return Failed(out, why);
    }
    if (source.Changed()) {
      Warn("%s changed while it was read; it is stored as read", e.path.c_str());
      changed++;
    }
    files++;
    workingFiles += working;
    bytesIn += (int64_t)p.size;
    if (p.stored && o.pack.method != MethodStored) kept++;
    done += e.size;
    Verbose("%s%s", e.display.c_str(), p.stored && o.pack.method != MethodStored ? " (stored: it does not shrink)" : "");
  }
  if (!out.Close()) return Failed(out, "");
  ProgressEnd();
  if (Interrupted()) return Stopped(&out);
  std::string checksumError;
  if (r.checksumField && !WriteFileChecksum(out.TempNames()[0], r.checksumField, &checksumError)) {
    out.Discard();
    Error("%s", checksumError.c_str());
    return ExitWrite;
  }
  // The coder's memory goes before the check's decoder takes its own.
  packerStore.reset();
  if (o.verify) {
    VerifyOutcome v = VerifyArchive(out.TempNames(), o.password, files - workingFiles,
                                    folders - workingFolders, [&] { out.Discard(); });
    if (!v.ok) {
      if (v.interrupted) return Stopped(&out);
      out.Discard();
      Error("internal error: the archive written cannot be read back (%s); nothing was kept. "
            "Please report this as a bug in vak.",
            v.problem.c_str());
      return ExitInternal;
    }
  }
  if (!out.Commit()) return Failed(out, "");

  std::vector<std::string> names = out.Names();
  // The first file written: a set of volumes is named by its first one
  // (NAME.part1.exe for an installer), not by the name given.
  // The packed size is the archive's; a module (and catalog) in front is
  // told apart, as it is no part of what the files packed into.
  std::string line = names[0] + ": " + std::to_string(files) +
                     (files == 1 ? " file, " : " files, ") + std::to_string(folders) +
                     (folders == 1 ? " folder, " : " folders, ") + SizeText(bytesIn) + " -> " +
                     SizeText((int64_t)(out.TotalBytes() - r.prefix.size()));
  if (!r.prefix.empty()) line += " + " + SizeText((int64_t)r.prefix.size()) + " module";
  if (names.size() > 1) line += " in " + std::to_string(names.size()) + " volumes";
  line += " in " + SecondsText(NowSeconds() - started);
  if (kept) line += "; " + std::to_string(kept) + (kept == 1 ? " file stored: packing does not shrink it" : " files stored: packing does not shrink them");
  if (skipped) line += "; " + std::to_string(skipped) + " skipped";
  if (counts.windowsNames)
    line += "; " + std::to_string(counts.windowsNames) +
            (counts.windowsNames == 1 ? " name Windows cannot hold" : " names Windows cannot hold");
  Say("%s", line.c_str());
  return skipped || changed || counts.windowsNames ? ExitWarning : ExitSuccess;
}
