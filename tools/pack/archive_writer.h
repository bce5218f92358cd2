// ArchiveWriter: writes archives in the Vak block format, for the vak tool,
// the tests, the benchmarks and the fuzzers' seed corpora.
//
// The writer builds the whole archive in memory: an optional executable
// image in front, the marker, the main header, then the blocks in the order
// they are added, each with a correct header check value. It can produce
// every header form the reader understands (64-bit sizes, both Unicode name
// encodings, salts, extended times with sub-second parts, folder entries,
// version-numbered names, service blocks, other block types with data
// areas, the end block) and, for tests, deliberately wrong ones: every
// add-function returns the block's offset and size, and the Patch helpers
// change bytes and recompute or keep the check value.
//
// Data is stored as given unless a compressor is installed and the entry's
// method asks for compression; encryption of headers goes through an
// installed header encryptor. Both hooks are filled by the layers that own
// the algorithms.
#pragma once
#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vakpack {

// How a Unicode name is written into the name field.
enum class NameEncoding {
  Narrow,         // only the narrow (OEM) name; no Unicode flag
  Utf8,           // the field is UTF-8 with no zero byte
  NarrowEncoded,  // narrow name, a zero, then the compact encoding
};

// One of the four extended times (modification, creation, access, archive).
struct ExtTime {
  bool present = false;
  uint32_t dosTime = 0;    // ignored for the modification time (DosTime is used)
  bool plusOneSecond = false;
  uint32_t remainder = 0;  // below one second, 100-ns units (< 2^24)
  int remainderBytes = 3;  // 0..3: how many top bytes of the 24-bit value are stored
};

// A file header (type 0x74) or a named service block (type 0x7A).
struct EntryDesc {
  uint8_t type = 0x74;
  uint16_t flags = 0;  // added to the flags the writer derives itself
  std::string name;    // narrow name bytes as stored (OEM)
  std::u16string nameW;  // Unicode name; written when encoding is not Narrow
  NameEncoding encoding = NameEncoding::Narrow;
  std::optional<std::string> rawNameField;  // the exact name field, for tests
  std::vector<uint8_t> data;  // unpacked contents
  uint8_t hostSys = 2;
  uint32_t attrib = 0x20;
  uint32_t dosTime = 0x5A2E6C00;  // some day in 2025
  uint8_t unpackVersion = 29;
  uint8_t method = '0';
  bool largeSizes = false;   // write PackedHigh/SizeHigh (flag 0x0100)
  bool unknownSize = false;  // SizeLow 0xFFFFFFFF without 64-bit sizes
  std::optional<std::array<uint8_t, 8>> salt;
  ExtTime times[4];
  std::vector<uint8_t> serviceData;  // type 0x7A only: after the name
  // Bytes appended after the parsed fields; with crcFieldsOnly the check
  // value leaves them out (flag 0x0008).
  std::vector<uint8_t> tail;
  bool crcFieldsOnly = false;
  // Overrides for building damaged or unusual headers.
  std::optional<uint64_t> packSizeOverride;
  std::optional<uint64_t> unpSizeOverride;
  std::optional<uint32_t> dataCrcOverride;
  std::optional<uint16_t> nameLenOverride;
  bool writeData = true;  // false: the data area is left out (a cut archive)
  // The data area exactly as given (already packed and/or encrypted, or one
  // volume's part of it): no compressor is called, method and unpackVersion
  // are written as they are; size and CRC fields come from `data` unless
  // overridden.
  std::optional<std::vector<uint8_t>> packedData;
};

// Where a block landed in the output.
struct BlockPos {
  size_t offset = 0;      // first byte of the header (of the salt when encrypted)
  size_t headerSize = 0;  // HdrSize
  size_t dataSize = 0;    // bytes of the data area
};

// Compresses `data` with method `method` ('1' to '5'); returns false to
// have the entry stored instead. `solid` continues the previous state.
using Compressor = std::function<bool(const std::vector<uint8_t>& data, uint8_t method, bool solid,
                                      std::vector<uint8_t>* packed, uint8_t* unpackVersion)>;
// Encrypts a header (HdrSize bytes padded with zeros to a multiple of 16)
// in place with the key of the password and the given salt.
using HeaderEncryptor = std::function<void(std::vector<uint8_t>* header, const uint8_t salt[8])>;

class ArchiveWriter {
 public:
  // An executable image (or any bytes) in front of the marker.
  void Prefix(const std::vector<uint8_t>& image);
  void Marker();
  // The main header. MainEncryptedHeaders in flags makes every later block
  // encrypted (a header encryptor must be installed). `embedded` follows
  // the 13 bytes (the old comment block announced by flag 0x0002).
  BlockPos MainHeader(uint16_t flags = 0, uint8_t cryptVersion = 0, uint16_t extra1 = 0,
                      uint32_t extra2 = 0, const std::vector<uint8_t>& embedded = {});
  BlockPos Entry(const EntryDesc& entry);
  // Convenience: a stored file / a folder / a service block.
  BlockPos File(const std::string& name, const std::vector<uint8_t>& data, uint16_t flags = 0);
  BlockPos Folder(const std::string& name);
  BlockPos Service(const std::string& name, const std::vector<uint8_t>& data,
                   const std::vector<uint8_t>& serviceData = {}, uint32_t attrib = 0);
  // Any other block type: `body` follows the prefix; with BlockHasArea in
  // flags the writer puts AreaSize (area.size()) in front of the body and
  // the area after the header.
  BlockPos Other(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body = {},
                 const std::vector<uint8_t>& area = {});
  BlockPos End(uint16_t flags = 0, uint32_t field4 = 0, uint16_t field2 = 0);
  void Raw(const std::vector<uint8_t>& bytes);

  // Changes one header byte; with `fixCheck` the check value is recomputed
  // over the header's bytes (all of HdrSize).
  void PatchByte(const BlockPos& block, size_t at, uint8_t value, bool fixCheck);
  void Patch16(const BlockPos& block, size_t at, uint16_t value, bool fixCheck);
  void Patch32(const BlockPos& block, size_t at, uint32_t value, bool fixCheck);

  const std::vector<uint8_t>& Bytes() const { return out_; }
  bool Save(const std::string& path) const;
  // Hands the bytes written so far to a caller that streams them to a
  // file, and starts over empty; offsets of later blocks count from there.
  std::vector<uint8_t> TakeBytes();

  Compressor compressor;
  HeaderEncryptor headerEncryptor;
  // The salt each encrypted header gets; counted up per header unless
  // oneHeaderSalt keeps it for every header (see ArchiveStream).
  std::array<uint8_t, 8> nextHeaderSalt = {1, 2, 3, 4, 5, 6, 7, 8};
  bool oneHeaderSalt = false;

 private:
  BlockPos Emit(std::vector<uint8_t> header, size_t checkedSize,
                const std::vector<uint8_t>& area);
  std::vector<uint8_t> out_;
  bool encryptHeaders_ = false;
};

// The compact Unicode name encoding (the part after the zero byte) of
// `wide` against `narrow`; uses all four modes where they fit.
std::vector<uint8_t> EncodeUnicodeName(const std::string& narrow, const std::u16string& wide);
std::string ToUtf8(const std::u16string& wide);
std::u16string FromUtf8(const std::string& utf8);

}  // namespace vakpack
