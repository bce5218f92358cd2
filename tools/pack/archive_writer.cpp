// ArchiveWriter. See archive_writer.h.
#include "tools/pack/archive_writer.h"

#include <fstream>

#include "archive/block_headers.h"
#include "crypt/crc32.h"

namespace vakpack {

namespace {

// Writes the value's low byte; Put16 and Put32 build on it low byte first, so Put32 of 0x12345678
// appends 78 56 34 12.
void Put8(std::vector<uint8_t>* v, uint32_t x) { v->push_back((uint8_t)x); }
void Put16(std::vector<uint8_t>* v, uint32_t x) {
  Put8(v, x);
  Put8(v, x >> 8);
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x);
  Put16(v, x >> 16);
}
void Append(std::vector<uint8_t>* v, const void* p, size_t n) {
  const uint8_t* b = (const uint8_t*)p;
  v->insert(v->end(), b, b + n);
}

// The 7-byte prefix with check value and size left for Emit.
std::vector<uint8_t> Prefix7(uint8_t type, uint16_t flags) {
  // Bytes 0-1 hold the check value and bytes 5-6 the header size; Emit fills both once the header
  // is complete. Type is byte 2 and flags bytes 3-4.
  std::vector<uint8_t> h;
  Put16(&h, 0);
  Put8(&h, type);
  Put16(&h, flags);
  Put16(&h, 0);
  return h;
}

// The check value is computed over `checked` bytes from `offset` and stored low byte first in the
// block's first two bytes, overwriting what was there.
void SetCheck(std::vector<uint8_t>& bytes, size_t offset, size_t checked) {
  uint16_t check = HeaderCheck(bytes.data() + offset, (int32_t)checked);
  bytes[offset] = (uint8_t)check;
  bytes[offset + 1] = (uint8_t)(check >> 8);
}

}  // namespace

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

std::string ToUtf8(const std::u16string& w) {
  std::string s;
  // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A surrogate without its partner is written
  // on its own as three bytes.
  for (size_t i = 0; i < w.size(); i++) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      s += (char)c;
    } else if (c < 0x800) {
      s += (char)(0xC0 | (c >> 6));
      s += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += (char)(0xE0 | (c >> 12));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    } else {
      s += (char)(0xF0 | (c >> 18));
      s += (char)(0x80 | ((c >> 12) & 0x3F));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    }
  }
  return s;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string w;
  for (size_t i = 0; i < s.size();) {
    // The lead byte alone fixes how many bytes follow; a byte that cannot lead becomes '?'.
    // Continuation bytes are taken by their low six bits, and a sequence cut short by the string's
    // end keeps only the bits read.
    uint8_t b = (uint8_t)s[i];
    uint32_t c;
    int extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { c = '?'; extra = 0; }
    i++;
    for (int k = 0; k < extra && i < s.size(); k++, i++) c = (c << 6) | ((uint8_t)s[i] & 0x3F);
    // Code points above 0xFFFF are split back into a surrogate pair.
    if (c >= 0x10000) {
      w += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
      w += (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
      w += (char16_t)c;
    }
  }
  return w;
}

// The compact encoding: a high byte, then flag bytes of four 2-bit modes
// interleaved with their data. Runs (mode 3) are used where the wide name
// follows the narrow one for three or more characters, directly or with a
// constant correction under the high byte; otherwise single characters
// take the shortest of modes 0, 1 and 2.
std::vector<uint8_t> EncodeUnicodeName(const std::string& narrow, const std::u16string& wide) {
  // The high byte is the most frequent nonzero upper byte among the wide characters; on a tie the
  // lower one stays, because the comparison is strict. If no character has a nonzero upper byte,
  // high stays 0.
  int counts[256] = {0};
  for (char16_t c : wide) counts[c >> 8]++;
  int high = 0;
  for (int h = 1; h < 256; h++) {
    if (counts[h] > (high ? counts[high] : 0)) high = h;
  }
  std::vector<uint8_t> out;
  out.push_back((uint8_t)high);
  size_t flagPos = 0;
  int flagBits = 0;
  // Each flag byte carries the modes of the next four emits, filled from its top two bits down. A
  // fresh flag byte is pushed in front of the data whenever the current one is full.
  auto emit = [&](int mode, std::initializer_list<uint8_t> bytes) {
    if (flagBits == 0) {
      flagPos = out.size();
      out.push_back(0);
      flagBits = 8;
    }
    out[flagPos] |= (uint8_t)(mode << (flagBits - 2));
    flagBits -= 2;
    out.insert(out.end(), bytes);
  };
  size_t n = wide.size(), i = 0;
  while (i < n) {
    size_t plain = 0, corrected = 0;
    // Run lengths are stored as length minus 2 in one byte, so a plain run stops at 257 (byte
    // 255). A corrected run stops at 129, because 0x80 | 127 gives 0xFF.
    while (i + plain < n && i + plain < narrow.size() && plain < 257 &&
           wide[i + plain] == (uint8_t)narrow[i + plain])
      plain++;
    uint8_t correction = 0;
    // A corrected run only starts at a character under the chosen high byte. With narrow 0xC0,
    // wide 0x0410 and high 0x04, correction = 0x10 - 0xC0 = 0x50 mod 256. Each later narrow byte
    // plus 0x50, masked to 8 bits and put under 0x04, must match the wide character.
    if (i < narrow.size() && (wide[i] >> 8) == high && high != 0) {
      correction = (uint8_t)((wide[i] & 0xFF) - (uint8_t)narrow[i]);
      while (i + corrected < n && i + corrected < narrow.size() && corrected < 129 &&
             wide[i + corrected] ==
                 (char16_t)((((uint8_t)narrow[i + corrected] + correction) & 0xFF) | (high << 8)))
        corrected++;
    }
    // A plain run wins ties with a corrected one. Runs shorter than 3 are not worth the run's
    // bytes, so single characters follow.
    if (plain >= 3 && plain >= corrected) {
      emit(3, {(uint8_t)(plain - 2)});
      i += plain;
    } else if (corrected >= 3) {
      emit(3, {(uint8_t)(0x80 | (corrected - 2)), correction});
      i += corrected;
    } else {
      char16_t c = wide[i++];
      // Mode 0 means an upper byte of zero, mode 1 the chosen high byte, and mode 2 spells out
      // both bytes, low first.
      if ((c >> 8) == 0) emit(0, {(uint8_t)c});
      else if ((c >> 8) == high) emit(1, {(uint8_t)c});
      else emit(2, {(uint8_t)c, (uint8_t)(c >> 8)});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

void ArchiveWriter::Prefix(const std::vector<uint8_t>& image) { Raw(image); }

void ArchiveWriter::Marker() { Append(&out_, kArchiveMarker, kMarkerSize); }

void ArchiveWriter::Raw(const std::vector<uint8_t>& bytes) { Append(&out_, bytes.data(), bytes.size()); }

BlockPos ArchiveWriter::Emit(std::vector<uint8_t> header, size_t checkedSize,
                             const std::vector<uint8_t>& area) {
  // The offset is taken before anything is appended, so with encrypted headers it points at the
  // salt. headerSize is the length before padding, which is what the Patch methods recompute
  // checks over.
  BlockPos pos;
  pos.offset = out_.size();
  pos.headerSize = header.size();
  pos.dataSize = area.size();
  // The 16-bit size field saturates at 0xFFFF for longer headers.
  size_t size = header.size() > 0xFFFF ? 0xFFFF : header.size();
  header[5] = (uint8_t)size;
  header[6] = (uint8_t)(size >> 8);
  // The check value is set on the plain bytes, before any padding or encryption.
  SetCheck(header, 0, checkedSize);
  if (encryptHeaders_) {
    // Encrypted headers are padded with zeros to whole 16-byte blocks. Their salt goes in front of
    // them unencrypted.
    header.resize((header.size() + 15) / 16 * 16, 0);
    uint8_t salt[8];
    for (int i = 0; i < 8; i++) salt[i] = nextHeaderSalt[i];
    if (headerEncryptor) headerEncryptor(&header, salt);
    Append(&out_, salt, 8);
    // The salt counts up as an 8-byte little-endian number, carrying into the next byte only when
    // one wraps to 0. With oneHeaderSalt it stays put.
    for (int i = 0; !oneHeaderSalt && i < 8 && ++nextHeaderSalt[i] == 0; i++) {
    }
  }
  Append(&out_, header.data(), header.size());
  Append(&out_, area.data(), area.size());
  return pos;
}

BlockPos ArchiveWriter::MainHeader(uint16_t flags, uint8_t cryptVersion, uint16_t extra1,
                                   uint32_t extra2, const std::vector<uint8_t>& embedded) {
  // The 7-byte prefix, a 2-byte and a 4-byte field make the 13-byte main header proper. The crypt
  // version byte follows only when its flag is set.
  std::vector<uint8_t> h = Prefix7(BlockMain, flags);
  Put16(&h, extra1);
  Put32(&h, extra2);
  size_t checked = h.size();
  if (flags & MainHasCryptVersion) {
    Put8(&h, cryptVersion);
    checked = h.size();
  }
  // The reader takes only the 13 bytes of the main header proper when an
  // embedded block follows; the check value covers those.
  if (flags & MainHasComment) checked = kMainHeaderSize;
  Append(&h, embedded.data(), embedded.size());
  if (!(flags & MainHasComment)) checked = h.size();
  BlockPos pos = Emit(h, checked, {});
  // This is set only after the main header is emitted. The main header therefore always goes out
  // plain, and only the blocks after it are encrypted.
  encryptHeaders_ = (flags & MainEncryptedHeaders) != 0;
  return pos;
}

BlockPos ArchiveWriter::Entry(const EntryDesc& s) {
  uint16_t flags = s.flags;
  std::vector<uint8_t> packed = s.data;
  uint8_t method = s.method, unpackVersion = s.unpackVersion;
  // Given packed bytes win. Otherwise a non-stored method is tried through the compressor, falling
  // back to stored when there is none or it fails. A stored entry packs its data as is.
  if (s.packedData) {
    packed = *s.packedData;
  } else if (method != MethodStored) {
    std::vector<uint8_t> compressed;
    uint8_t version = unpackVersion;
    if (compressor && compressor(s.data, method, (flags & EntrySolid) != 0, &compressed, &version)) {
      packed.swap(compressed);
      unpackVersion = version;
    } else {
      method = MethodStored;
    }
  }
  uint64_t packSize = s.packSizeOverride.value_or(packed.size());
  uint64_t unpSize = s.unpSizeOverride.value_or(s.data.size());
  // The 64-bit form is used when asked for or when either size exceeds 32 bits. The high halves
  // then follow the attributes.
  bool large = s.largeSizes || packSize > 0xFFFFFFFFu || unpSize > 0xFFFFFFFFu;
  if (large) flags |= EntryLargeSizes;

  std::string field;
  if (s.rawNameField) {
    field = *s.rawNameField;
  } else if (s.encoding == NameEncoding::Utf8) {
    field = ToUtf8(s.nameW);
    flags |= EntryUnicodeName;
  } else if (s.encoding == NameEncoding::NarrowEncoded) {
    std::vector<uint8_t> enc = EncodeUnicodeName(s.name, s.nameW);
    field = s.name + '\0' + std::string(enc.begin(), enc.end());
    flags |= EntryUnicodeName;
  } else {
    field = s.name;
  }
  if (s.salt) flags |= EntryHasSalt;
  bool anyTime = false;
  for (const ExtTime& t : s.times) anyTime |= t.present;
  if (anyTime) flags |= EntryHasExtTime;
  if (s.crcFieldsOnly) flags |= EntryCrcFieldsOnly;

  std::vector<uint8_t> h = Prefix7(s.type, flags);
  Put32(&h, (uint32_t)packSize);
  // An unknown size is written as all ones only in the 32-bit form.
  Put32(&h, s.unknownSize && !large ? 0xFFFFFFFFu : (uint32_t)unpSize);
  Put8(&h, s.hostSys);
  Put32(&h, s.dataCrcOverride.value_or(Crc32(s.data.data(), s.data.size())));
  Put32(&h, s.dosTime);
  Put8(&h, unpackVersion);
  Put8(&h, method);
  Put16(&h, s.nameLenOverride.value_or((uint16_t)field.size()));
  Put32(&h, s.attrib);
  if (large) {
    Put32(&h, (uint32_t)(packSize >> 32));
    Put32(&h, (uint32_t)(unpSize >> 32));
  }
  Append(&h, field.data(), field.size());
  if (s.type == BlockService) Append(&h, s.serviceData.data(), s.serviceData.size());
  if (s.salt) Append(&h, s.salt->data(), 8);
  // The 16-bit word holds one nibble per time, the first in the top nibble: 8 marks it present, 4
  // the extra second, and the low two bits its count of remainder bytes.
  if (anyTime) {
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
      const ExtTime& t = s.times[i];
      if (t.present)
        word |= (uint32_t)(8 | (t.plusOneSecond ? 4 : 0) | (t.remainderBytes & 3)) << ((3 - i) * 4);
    }
    Put16(&h, word);
    for (int i = 0; i < 4; i++) {
      const ExtTime& t = s.times[i];
      if (!t.present) continue;
      // The first time has no DOS time of its own here; each later one does.
      if (i > 0) Put32(&h, t.dosTime);
      int n = t.remainderBytes & 3;
      // With n remainder bytes, the top n bytes of a 24-bit remainder are written low first. For n
      // = 1 only bits 16-23 are written; for n = 2 bits 8-15, then 16-23.
      for (int j = 0; j < n; j++) Put8(&h, (t.remainder >> (8 * (3 - n + j))) & 0xFF);
    }
  }
  size_t checked = h.size();
  Append(&h, s.tail.data(), s.tail.size());
  // With crcFieldsOnly the check value leaves out the tail.
  if (!s.crcFieldsOnly) checked = h.size();
  // The data area is appended only when writeData is set. The packed size field is written either
  // way.
  return Emit(h, checked, s.writeData ? packed : std::vector<uint8_t>());
}

BlockPos ArchiveWriter::File(const std::string& name, const std::vector<uint8_t>& data,
                             uint16_t flags) {
  EntryDesc s;
  s.name = name;
  s.data = data;
  s.flags = flags;
  return Entry(s);
}

BlockPos ArchiveWriter::Folder(const std::string& name) {
  EntryDesc s;
  s.name = name;
  s.flags = EntryFolderMask;
  s.attrib = 0x10;
  s.unpackVersion = 20;
  return Entry(s);
}

BlockPos ArchiveWriter::Service(const std::string& name, const std::vector<uint8_t>& data,
                                const std::vector<uint8_t>& serviceData, uint32_t attrib) {
  EntryDesc s;
  s.type = BlockService;
  s.name = name;
  s.data = data;
  s.serviceData = serviceData;
  s.attrib = attrib;
  return Entry(s);
}

BlockPos ArchiveWriter::Other(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body,
                              const std::vector<uint8_t>& area) {
  std::vector<uint8_t> h = Prefix7(type, flags);
  // The 4-byte area size comes right after the prefix, and the whole header is checked.
  if (flags & BlockHasArea) Put32(&h, (uint32_t)area.size());
  Append(&h, body.data(), body.size());
  return Emit(h, h.size(), area);
}

BlockPos ArchiveWriter::End(uint16_t flags, uint32_t field4, uint16_t field2) {
  std::vector<uint8_t> h = Prefix7(BlockEnd, flags);
  if (flags & EndHasField4) Put32(&h, field4);
  if (flags & EndHasField2) Put16(&h, field2);
  return Emit(h, h.size(), {});
}

// ---------------------------------------------------------------------------
// Patching
// ---------------------------------------------------------------------------

void ArchiveWriter::PatchByte(const BlockPos& b, size_t at, uint8_t value, bool fixCheck) {
  // Patches edit bytes still held in out_, so they must come before TakeBytes empties it.
  out_[b.offset + at] = value;
  if (fixCheck) SetCheck(out_, b.offset, b.headerSize);
}

void ArchiveWriter::Patch16(const BlockPos& b, size_t at, uint16_t value, bool fixCheck) {
  out_[b.offset + at] = (uint8_t)value;
  out_[b.offset + at + 1] = (uint8_t)(value >> 8);
  if (fixCheck) SetCheck(out_, b.offset, b.headerSize);
}

void ArchiveWriter::Patch32(const BlockPos& b, size_t at, uint32_t value, bool fixCheck) {
  // The low half is written without a check, so the check value is computed once, after both
  // halves.
  Patch16(b, at, (uint16_t)value, false);
  Patch16(b, at + 2, (uint16_t)(value >> 16), fixCheck);
}

// The buffer is handed over and the writer left empty. Offsets of later blocks count from this
// new, empty start.
std::vector<uint8_t> ArchiveWriter::TakeBytes() {
  std::vector<uint8_t> bytes;
  bytes.swap(out_);
  return bytes;
}

bool ArchiveWriter::Save(const std::string& path) const {
  // The file is truncated and the current buffer written whole. False when opening or writing
  // fails.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write((const char*)out_.data(), (std::streamsize)out_.size());
  return (bool)f;
}

}  // namespace vakpack
