// ArchiveStream: writes an archive straight to its file, or to a set of
// volume files, entry by entry, with each entry's data arriving in pieces.
// It is how `vak create` and `vak sfx` write: memory stays bounded whatever
// the size of the archive or of one entry.
//
// Headers come first in the format but hold the sizes and the CRC of the
// data after them. So an entry's header is written with its fields left to
// fill (fixed-size fields: the header's length never changes), the data
// follows, and the header is written again in place when the entry ends.
// With encrypted headers the second writing uses the same salt.
//
// The data passes three stations: AES-128 CBC when the entry is encrypted
// (whole 16-byte blocks, the tail padded with zeros at the entry's end),
// the volume cutter (a part ends where the volume is full: its header is
// finished with the split flag, the packed-part CRC and the part's size,
// and the entry goes on under a copy of its header in the next volume),
// and the file.
//
// Nothing half-written is ever left under an output's name: every volume is
// written to a temporary file beside it and renamed when the whole archive
// is complete. A failure or Discard removes the temporary files; existing
// files of the same names are replaced only when the caller agrees.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/pack/aes_encryptor.h"
#include "tools/pack/archive_writer.h"

namespace vakpack {

struct ArchiveStreamOptions {
  std::string path;                // the archive; the first volume's name when split
  std::vector<uint8_t> prefix;     // bytes in front of the first volume's marker (module image)
  bool solid = false;              // the main header's solid flag
  std::string password;            // entries that ask for it are encrypted under it
  bool encryptHeaders = false;     // every header after the main header, too
  bool keepInput = true;           // key derivation of version 36 (false: 29)
  uint64_t volumeSize = 0;         // 0: one file
  bool oldNumbering = false;       // name.vak, name.v00, ... instead of name.partN.vak
  bool executable = false;         // the first volume is a program (POSIX mode 0755)
  // Asked for each output name that exists already; true replaces it.
  std::function<bool(const std::string& name)> mayReplace;
};

enum class StreamError {
  None,
  Exists,         // an output exists and may not be replaced
  Create,         // a file cannot be created
  Write,          // a write failed (the disk is full)
  VolumeTooSmall  // not even a header fits into a volume
};

class ArchiveStream {
 public:
  ArchiveStream();
  ~ArchiveStream();  // an archive not finished is discarded
  ArchiveStream(const ArchiveStream&) = delete;
  ArchiveStream& operator=(const ArchiveStream&) = delete;

  // Creates the first volume and writes prefix, marker and main header.
  bool Open(const ArchiveStreamOptions& options);

  // An entry whose data follows through WriteData. `header` gives name,
  // attributes, times and flags; sizes, CRC, method and version are filled
  // by EndEntry. `largeSizes` fixes the form of the size fields (64-bit
  // when the entry may reach 4 GiB). With `encrypt` the data is encrypted
  // under the archive's password and salt.
  bool BeginEntry(const EntryDesc& header, bool encrypt);
  bool WriteData(const uint8_t* data, size_t size);
  // Goes back to the first byte of the entry's data, to write it anew (as
  // stored). False when a part of it has gone into an earlier volume.
  bool RestartData();
  // Finishes the entry: the data's method and unpack version, whether it
  // continues a solid stream, its unpacked size and CRC32.
  bool EndEntry(uint8_t method, uint8_t unpackVersion, bool solid, uint64_t unpackedSize,
                uint32_t crc);

  // The end block, then every volume under its name: Close, then Commit.
  bool Finish();
  // The end block; every volume is complete but still under its temporary
  // name (TempNames), so that it can be read back before it is kept.
  bool Close();
  std::vector<std::string> TempNames() const;
  // Every closed volume under its name.
  bool Commit();
  // Removes everything written.
  void Discard();

  StreamError error() const { return error_; }
  const std::string& message() const { return message_; }
  // The volumes written (final names) and their bytes in all.
  std::vector<std::string> Names() const;
  uint64_t TotalBytes() const { return totalBytes_; }
  uint8_t CryptVersion() const { return options_.keepInput ? 36 : 29; }

 private:
  struct Volume;
  struct Part {
    size_t volume;          // index into volumes_
    int64_t headerOffset;   // where its header starts in that volume
    std::array<uint8_t, 8> headerSalt;  // the salt its header was written with (-hp)
    uint64_t bytes = 0;     // packed bytes of the entry in this part
    uint32_t crc = 0xFFFFFFFFu;  // running CRC of those bytes (as stored)
  };

  bool Fail(StreamError error, const std::string& message);
  bool StartVolume();
  bool FinishVolume(bool last);
  bool WriteFile(const void* data, size_t size);
  bool WriteHeaderAt(const Part& part, const EntryDesc& desc);
  bool StartPart(bool continued);
  bool EndPart(bool last);
  bool PutPacked(const uint8_t* data, size_t size);
  EntryDesc PartHeader(const Part& part, bool last) const;
  uint64_t HeaderBytes(const EntryDesc& desc) const;
  uint64_t EndBytes() const;
  uint64_t Room() const;
  std::string VolumeName(size_t index) const;

  ArchiveStreamOptions options_;
  std::vector<std::unique_ptr<Volume>> volumes_;
  std::unique_ptr<ArchiveWriter> headers_;  // formats headers (and encrypts them)
  AesEncryptor cipher_;
  std::array<uint8_t, 8> salt_;  // the entries' salt
  bool open_ = false;
  bool closed_ = false;  // the end block is written (Close)
  size_t entriesInVolume_ = 0;
  // The entry being written.
  bool inEntry_ = false;
  bool encrypt_ = false;
  EntryDesc entry_;
  std::vector<Part> parts_;
  std::vector<uint8_t> pending_;  // plain bytes short of a whole cipher block
  uint64_t totalBytes_ = 0;
  StreamError error_ = StreamError::None;
  std::string message_;
};

}  // namespace vakpack
