// ArchiveStream. See archive_stream.h.
//
// State:
//   volumes_   one record per volume file: final and temporary name, the
//              open file (only the last volume is open) and its size
//   headers_   the ArchiveWriter that formats and encrypts headers; its
//              salt counter moves on per header, and a header written
//              again in place is given back the salt it had
//   parts_     the parts of the entry being written, one per volume it
//              has reached: where the part's header is, its packed bytes
//              and their CRC
//   pending_   plain data short of a whole AES block, for encrypted entries
#include "tools/pack/archive_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "archive/block_headers.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "tools/pack/temp_files.h"

namespace fs = std::filesystem;

namespace vakpack {

namespace {

bool SeekTo(FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, offset, whence) == 0;
#else
  return fseeko(f, (off_t)offset, whence) == 0;
#endif
}

bool Truncate(FILE* f, int64_t size) {
  if (fflush(f) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(f), size) == 0;
#else
  return ftruncate(fileno(f), (off_t)size) == 0;
#endif
}

// A new file beside `name` that nobody else has: name.tmpPID-N, noted
// for a signal handler (temp_files.h) from before it exists.
FILE* CreateTemp(const std::string& name, std::string* temp, TempFileNote** note) {
  static unsigned counter = 0;
#ifdef _WIN32
  int pid = _getpid();
#else
  int pid = (int)getpid();
#endif
  for (int attempt = 0; attempt < 100; attempt++) {
    *temp = name + ".tmp" + std::to_string(pid) + "-" + std::to_string(counter++);
    *note = NoteTempFile(*temp);
#ifdef _WIN32
    int fd = _open(temp->c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    int fd = open(temp->c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
#endif
    if (fd >= 0) {
      FILE* f = fdopen(fd, "w+b");
      if (f) {
        setvbuf(f, nullptr, _IOFBF, 1 << 20);
        return f;
      }
      int error = errno;
#ifdef _WIN32
      _close(fd);
#else
      close(fd);
#endif
      remove(temp->c_str());
      errno = error;
    }
    int error = errno;
    ForgetTempFile(*note);
    *note = nullptr;
    if (fd >= 0 || error != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

struct ArchiveStream::Volume {
  std::string finalName, tempName;
  TempFileNote* note = nullptr;  // while the temporary file exists
  FILE* file = nullptr;
  uint64_t size = 0;
};

ArchiveStream::ArchiveStream() = default;

ArchiveStream::~ArchiveStream() {
  if (open_) Discard();
}

bool ArchiveStream::Fail(StreamError error, const std::string& message) {
  if (error_ == StreamError::None) {
    error_ = error;
    message_ = message;
  }
  Discard();
  return false;
}

std::vector<std::string> ArchiveStream::Names() const {
  std::vector<std::string> names;
  for (const auto& v : volumes_) names.push_back(v->finalName);
  return names;
}

// ---------------------------------------------------------------------------
// Volumes
// ---------------------------------------------------------------------------

// One file: the name as given. A set: name.part1.vak (name.vak with the old
// numbering; .exe for the first volume of a self-extractor), then each name
// from the one before by the installer's own rule.
std::string ArchiveStream::VolumeName(size_t index) const {
  if (options_.volumeSize == 0) return options_.path;
  if (index > 0) {
    char next[kPathSize];
    snprintf(next, sizeof(next), "%s", volumes_[index - 1]->finalName.c_str());
    StepVolumeName(next, options_.oldNumbering);
    return next;
  }
  fs::path p(options_.path);
  std::string ext = p.extension().string();
  for (char& c : ext) c = (char)tolower((unsigned char)c);
  std::string base = options_.path;
  if (ext == ".vak" || ext == ".exe" || ext == ".sfx") base = (p.parent_path() / p.stem()).string();
  return base + (options_.oldNumbering ? "" : ".part1") + (options_.prefix.empty() ? ".vak" : ".exe");
}

bool ArchiveStream::StartVolume() {
  auto volume = std::make_unique<Volume>();
  volume->finalName = VolumeName(volumes_.size());
  std::error_code ec;
  if (fs::is_directory(volume->finalName, ec))
    return Fail(StreamError::Create, "Cannot create " + volume->finalName + ": it is a folder");
  if (fs::exists(fs::symlink_status(volume->finalName, ec)) &&
      !(options_.mayReplace && options_.mayReplace(volume->finalName)))
    return Fail(StreamError::Exists, volume->finalName + " exists; -y replaces it");
  volume->file = CreateTemp(volume->finalName, &volume->tempName, &volume->note);
  if (!volume->file)
    return Fail(StreamError::Create, "Cannot create " + volume->finalName + ": " + strerror(errno));
  bool first = volumes_.empty();
  volumes_.push_back(std::move(volume));

  headers_ = std::make_unique<ArchiveWriter>();
  if (options_.encryptHeaders) {
    headers_->headerEncryptor = MakeHeaderEncryptor(options_.password, options_.keepInput);
    // Every header of a volume is encrypted under one salt, as the data of
    // all entries is under the archive's: a reader derives the header key
    // (262,144 rounds of SHA-1, some 5 ms) once per volume, not once per
    // header. Each header still begins with its own check value, so no
    // two of them begin alike.
    headers_->oneHeaderSalt = true;
    uint8_t salt[8];
    RandomSalt(salt);
    std::copy(salt, salt + 8, headers_->nextHeaderSalt.begin());
  }
  if (first && !options_.prefix.empty()) headers_->Raw(options_.prefix);
  headers_->Marker();
  bool split = options_.volumeSize != 0;
  uint16_t flags = 0;
  uint8_t cryptVersion = 0;
  if (!split || !options_.oldNumbering) flags |= MainNewNaming;
  if (split) flags |= MainVolume | (first ? MainFirstVolume : 0);
  if (options_.solid) flags |= MainSolid;
  if (options_.encryptHeaders) {
    flags |= MainEncryptedHeaders | MainHasCryptVersion;
    cryptVersion = CryptVersion();
  }
  headers_->MainHeader(flags, cryptVersion);
  std::vector<uint8_t> bytes = headers_->TakeBytes();
  entriesInVolume_ = 0;
  return WriteFile(bytes.data(), bytes.size());
}

bool ArchiveStream::FinishVolume(bool last) {
  Volume& v = *volumes_.back();
  headers_->End(last ? 0 : EndNextVolume);
  std::vector<uint8_t> bytes = headers_->TakeBytes();
  if (!WriteFile(bytes.data(), bytes.size())) return false;
  FILE* f = v.file;
  v.file = nullptr;
  bool ok = fflush(f) == 0 && !ferror(f);
  int saved = errno;
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    if (errno == 0) errno = saved;
    return Fail(StreamError::Write, "Write error in the file " + v.finalName + ": " + strerror(errno));
  }
  return last || StartVolume();
}

bool ArchiveStream::WriteFile(const void* data, size_t size) {
  Volume& v = *volumes_.back();
  if (size && fwrite(data, 1, size, v.file) != size)
    return Fail(StreamError::Write, "Write error in the file " + v.finalName + ": " + strerror(errno));
  v.size += size;
  totalBytes_ += size;
  return true;
}

bool ArchiveStream::Open(const ArchiveStreamOptions& options) {
  options_ = options;
  if (!options_.password.empty()) {
    uint8_t salt[8];
    RandomSalt(salt);
    std::copy(salt, salt + 8, salt_.begin());
    cipher_.SetPassword(options_.password.c_str(), salt, options_.keepInput);
  }
  open_ = true;
  closed_ = false;
  return StartVolume();
}

bool ArchiveStream::Finish() { return Close() && Commit(); }

bool ArchiveStream::Close() {
  if (error_ != StreamError::None || !open_ || inEntry_ || closed_) return false;
  closed_ = FinishVolume(true);
  return closed_;
}

std::vector<std::string> ArchiveStream::TempNames() const {
  std::vector<std::string> names;
  for (const auto& v : volumes_) names.push_back(v->tempName);
  return names;
}

// Signals wait meanwhile: a second Ctrl-C in the middle would leave some
// volumes renamed and the rest removed by the handler.
bool ArchiveStream::Commit() {
  if (error_ != StreamError::None || !open_ || !closed_) return false;
  HeldSignals held;
  for (size_t i = 0; i < volumes_.size(); i++) {
    Volume& v = *volumes_[i];
#ifndef _WIN32
    if (i == 0 && options_.executable) chmod(v.tempName.c_str(), 0755);
#endif
    std::error_code ec;
    fs::rename(v.tempName, v.finalName, ec);
    if (ec) return Fail(StreamError::Create, "Cannot create " + v.finalName + ": " + ec.message());
    v.tempName.clear();
    ForgetTempFile(v.note);
    v.note = nullptr;
  }
  open_ = false;
  return true;
}

// Also after Finish renamed some volumes and failed on a later one: what
// was renamed is complete, but the set is not, so it goes too.
void ArchiveStream::Discard() {
  for (auto& v : volumes_) {
    if (v->file) fclose(v->file);
    v->file = nullptr;
    std::error_code ec;
    if (!v->tempName.empty()) fs::remove(v->tempName, ec);
    else if (open_) fs::remove(v->finalName, ec);
    ForgetTempFile(v->note);
    v->note = nullptr;
  }
  open_ = false;
  inEntry_ = false;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

uint64_t ArchiveStream::HeaderBytes(const EntryDesc& desc) const {
  ArchiveWriter probe;
  uint64_t size = probe.Entry(desc).headerSize;
  return options_.encryptHeaders ? 8 + (size + 15) / 16 * 16 : size;
}

uint64_t ArchiveStream::EndBytes() const { return options_.encryptHeaders ? 8 + 16 : 7; }

uint64_t ArchiveStream::Room() const {
  if (options_.volumeSize == 0) return UINT64_MAX;
  uint64_t used = volumes_.back()->size + EndBytes();
  return used < options_.volumeSize ? options_.volumeSize - used : 0;
}

// The header of a part as it stands: split flags by its place, the part's
// own packed size, and as CRC the packed part's (all but the last part)
// or the whole file's.
EntryDesc ArchiveStream::PartHeader(const Part& part, bool last) const {
  EntryDesc desc = entry_;
  size_t index = (size_t)(&part - parts_.data());
  if (index > 0) desc.flags |= EntrySplitBefore;
  if (!last) desc.flags |= EntrySplitAfter;
  desc.packSizeOverride = part.bytes;
  if (!last) desc.dataCrcOverride = ~part.crc;
  return desc;
}

bool ArchiveStream::WriteHeaderAt(const Part& part, const EntryDesc& desc) {
  std::array<uint8_t, 8> next = headers_->nextHeaderSalt;
  headers_->nextHeaderSalt = part.headerSalt;
  headers_->Entry(desc);
  std::vector<uint8_t> bytes = headers_->TakeBytes();
  headers_->nextHeaderSalt = next;
  Volume& v = *volumes_[part.volume];
  FILE* f = v.file;
  bool reopened = false;
  if (!f) {
    f = fopen(v.tempName.c_str(), "r+b");
    reopened = true;
  }
  bool ok = f && fflush(f) == 0 && SeekTo(f, part.headerOffset, SEEK_SET) &&
            fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (reopened && f) ok = fclose(f) == 0 && ok;
  else if (f) ok = SeekTo(f, 0, SEEK_END) && ok;
  if (!ok) return Fail(StreamError::Write, "Write error in the file " + v.finalName + ": " + strerror(errno));
  return true;
}

bool ArchiveStream::StartPart(bool continued) {
  EntryDesc desc = entry_;
  if (continued) desc.flags |= EntrySplitBefore;
  uint64_t header = HeaderBytes(desc);
  if (options_.volumeSize) {
    // The header and at least one byte of data must fit beside the end block.
    for (int tries = 0; header + 1 > Room(); tries++) {
      if (entriesInVolume_ == 0 || tries > 0)
        return Fail(StreamError::VolumeTooSmall, "the volume size is too small for the header of " + entry_.name);
      if (!FinishVolume(false)) return false;
    }
  }
  Part part;
  part.volume = volumes_.size() - 1;
  part.headerOffset = (int64_t)volumes_.back()->size;
  part.headerSalt = headers_->nextHeaderSalt;
  parts_.push_back(part);
  headers_->Entry(PartHeader(parts_.back(), true));
  std::vector<uint8_t> bytes = headers_->TakeBytes();
  entriesInVolume_++;
  return WriteFile(bytes.data(), bytes.size());
}

bool ArchiveStream::EndPart(bool last) { return WriteHeaderAt(parts_.back(), PartHeader(parts_.back(), last)); }

bool ArchiveStream::BeginEntry(const EntryDesc& header, bool encrypt) {
  if (error_ != StreamError::None || !open_ || inEntry_) return false;
  entry_ = header;
  entry_.writeData = false;
  entry_.packedData = std::vector<uint8_t>();  // the writer must not pack anything itself
  entry_.data.clear();
  // The size fields keep their form from the first writing to the last.
  uint64_t size = entry_.unpSizeOverride.value_or(0);
  if (size > 0xFFFFFFFFull - (size >> 6) - 0x10000) entry_.largeSizes = true;
  encrypt_ = encrypt && !options_.password.empty();
  if (encrypt_) {
    entry_.flags |= EntryEncrypted;
    entry_.salt.emplace();
    std::copy(salt_.begin(), salt_.end(), entry_.salt->begin());
    entry_.unpackVersion = CryptVersion();
    cipher_.RestartChain();
  }
  pending_.clear();
  parts_.clear();
  inEntry_ = true;
  return StartPart(false);
}

bool ArchiveStream::PutPacked(const uint8_t* data, size_t size) {
  while (size > 0) {
    uint64_t room = Room();
    if (room == 0) {
      if (!EndPart(false) || !FinishVolume(false) || !StartPart(true)) return false;
      continue;
    }
    size_t n = room < size ? (size_t)room : size;
    if (!WriteFile(data, n)) return false;
    Part& part = parts_.back();
    part.crc = CrcUpdate(part.crc, data, n);
    part.bytes += n;
    data += n;
    size -= n;
  }
  return true;
}

bool ArchiveStream::WriteData(const uint8_t* data, size_t size) {
  if (error_ != StreamError::None || !inEntry_) return false;
  if (!encrypt_) return PutPacked(data, size);
  pending_.insert(pending_.end(), data, data + size);
  size_t whole = pending_.size() / 16 * 16;
  cipher_.EncryptBlocks(pending_.data(), whole);
  bool ok = PutPacked(pending_.data(), whole);
  pending_.erase(pending_.begin(), pending_.begin() + (ptrdiff_t)whole);
  return ok;
}

bool ArchiveStream::RestartData() {
  if (error_ != StreamError::None || !inEntry_ || parts_.size() != 1) return false;
  Part& part = parts_[0];
  Volume& v = *volumes_.back();
  uint64_t dataStart = v.size - part.bytes;
  if (!Truncate(v.file, (int64_t)dataStart) || !SeekTo(v.file, (int64_t)dataStart, SEEK_SET))
    return Fail(StreamError::Write, "Write error in the file " + v.finalName + ": " + strerror(errno));
  totalBytes_ -= part.bytes;
  v.size = dataStart;
  part.bytes = 0;
  part.crc = 0xFFFFFFFFu;
  pending_.clear();
  if (encrypt_) cipher_.RestartChain();
  return true;
}

bool ArchiveStream::EndEntry(uint8_t method, uint8_t unpackVersion, bool solid,
                             uint64_t unpackedSize, uint32_t crc) {
  if (error_ != StreamError::None || !inEntry_) return false;
  if (encrypt_ && !pending_.empty()) {
    pending_.resize(16, 0);  // encrypted data is whole blocks; the decoder stops at the size
    cipher_.EncryptBlocks(pending_.data(), 16);
    if (!PutPacked(pending_.data(), 16)) return false;
    pending_.clear();
  }
  entry_.method = method;
  if (!encrypt_) entry_.unpackVersion = unpackVersion;
  if (solid) entry_.flags |= EntrySolid;
  else entry_.flags &= (uint16_t)~EntrySolid;
  if (!entry_.largeSizes && unpackedSize > 0xFFFFFFFFull) {
    return Fail(StreamError::Write, entry_.name + " grew beyond 4 GiB while it was read");
  }
  entry_.unpSizeOverride = unpackedSize;
  entry_.dataCrcOverride = crc;
  // Every part takes the final fields; earlier parts lie in volumes that
  // are closed already and are written again there.
  for (size_t i = 0; i + 1 < parts_.size(); i++)
    if (!WriteHeaderAt(parts_[i], PartHeader(parts_[i], false))) return false;
  if (!EndPart(true)) return false;
  inEntry_ = false;
  return true;
}

}  // namespace vakpack
