// Reading and replacing the resource section of a module image (see
// resource_section.h).
//
// The parts of the image used, all little-endian:
//   0x3C                  offset of the "PE\0\0" signature
//   signature + 4         file header: section count (+2), optional header
//                         size (+16)
//   signature + 24        optional header: magic 0x10B (PE32) or 0x20B
//                         (PE32+) (+0), initialised data size (+8), section
//                         and file alignment (+32, +36), image size (+56),
//                         header size (+60), checksum (+64), then the number
//                         of data directories and the directories (8 bytes
//                         each: RVA, size) at +92/+96 (PE32) or +108/+112
//   after the optional header: 40-byte section entries: virtual size (+8),
//                         RVA (+12), raw size (+16), raw offset (+20),
//                         characteristics (+36)
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_bytes.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace vakpack {

using namespace le;

namespace {

enum { kDirCertificate = 4, kDirResource = 2, kDirRelocation = 5 };
const uint32_t kInitialisedData = 0x40;

uint64_t Align(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

struct Section {
  size_t entry;  // offset of the 40-byte section entry
  uint32_t virtualSize, rva, rawSize, rawOffset, flags;
  uint32_t Extent() const { return std::max(virtualSize, rawSize); }
  uint64_t RawEnd() const { return (uint64_t)rawOffset + rawSize; }
};

struct Layout {
  size_t optional = 0;  // offset of the optional header
  size_t dirs = 0;      // offset of the data directories
  uint32_t dirCount = 0;
  uint32_t fileAlign = 0, sectionAlign = 0;
  uint32_t headers = 0;  // SizeOfHeaders: the headers and the section table lie before it
  std::vector<Section> sections;
  int resource = -1;  // index of the resource section
};

bool Fail(std::string* error, const std::string& what) {
  *error = "module image: " + what;
  return false;
}

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The rewrite copies the image up to the resource section's data and then
// patches the headers in that copy, so the headers must lie where the copy
// has them: the PE header and the section table inside SizeOfHeaders,
// which lies inside the file, and every section's data after the headers,
// inside the file and apart from every other section's. An image that
// breaks this is refused here, before anything is read or written.
bool ParseLayout(const std::vector<uint8_t>& b, Layout* l, std::string* error) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return Fail(error, "not an executable (no MZ header)");
  size_t pe = Get32(b, 0x3C);
  if (pe > b.size() || b.size() - pe < 24 || Get32(b, pe) != 0x00004550)
    return Fail(error, "not a PE executable");
  size_t sectionCount = Get16(b, pe + 6), optionalSize = Get16(b, pe + 20);
  l->optional = pe + 24;
  if (b.size() - l->optional < optionalSize || optionalSize < 96) return Fail(error, "optional header cut short");
  uint16_t magic = Get16(b, l->optional);
  if (magic != 0x10B && magic != 0x20B) return Fail(error, "unknown optional header");
  size_t countAt = l->optional + (magic == 0x10B ? 92 : 108);
  l->dirs = countAt + 4;
  if (countAt + 4 > l->optional + optionalSize) return Fail(error, "optional header cut short");
  l->dirCount = std::min<uint32_t>(Get32(b, countAt), (uint32_t)(l->optional + optionalSize - l->dirs) / 8);
  l->sectionAlign = Get32(b, l->optional + 32);
  l->fileAlign = Get32(b, l->optional + 36);
  if (!PowerOfTwo(l->fileAlign) || !PowerOfTwo(l->sectionAlign) || l->fileAlign > 0x10000)
    return Fail(error, "bad alignment");
  size_t table = l->optional + optionalSize;
  if (sectionCount == 0 || sectionCount > 96 || b.size() - table < sectionCount * 40)
    return Fail(error, "section table cut short");
  l->headers = Get32(b, l->optional + 60);
  if (l->headers > b.size()) return Fail(error, "headers larger than the file");
  if (table + sectionCount * 40 > l->headers) return Fail(error, "section table outside the headers");
  uint32_t resourceRva = l->dirCount > kDirResource ? Get32(b, l->dirs + 8 * kDirResource) : 0;
  for (size_t i = 0; i < sectionCount; i++) {
    size_t e = table + 40 * i;
    Section s = {e, Get32(b, e + 8), Get32(b, e + 12), Get32(b, e + 16), Get32(b, e + 20), Get32(b, e + 36)};
    if (s.rawSize && (s.rawOffset > b.size() || b.size() - s.rawOffset < s.rawSize))
      return Fail(error, "section data beyond the end of the file");
    if (s.rawSize && s.rawOffset < l->headers) return Fail(error, "section data inside the headers");
    for (const Section& o : l->sections)
      if (s.rawSize && o.rawSize && s.rawOffset < o.RawEnd() && o.rawOffset < s.RawEnd())
        return Fail(error, "two sections share bytes of the file");
    if (resourceRva != 0 && s.rva == resourceRva) l->resource = (int)i;
    l->sections.push_back(s);
  }
  if (l->resource < 0 || l->sections[l->resource].rawSize == 0)
    return Fail(error, "no resource section");
  return true;
}

uint32_t Dir(const std::vector<uint8_t>& b, const Layout& l, int d, int field) {
  return (uint32_t)d < l.dirCount ? Get32(b, l.dirs + 8 * d + 4 * field) : 0;
}

}  // namespace

bool ReadImageResources(const std::vector<uint8_t>& image, ResourceList* out, std::string* error) {
  Layout l;
  if (!ParseLayout(image, &l, error)) return false;
  const Section& s = l.sections[l.resource];
  std::vector<uint8_t> bytes(image.begin() + s.rawOffset, image.begin() + s.rawOffset + s.rawSize);
  return ReadResourceTree(bytes, s.rva, out, error);
}

bool WriteImageResources(std::vector<uint8_t>* image, const ResourceList& list, std::string* error) {
  std::vector<uint8_t>& b = *image;
  Layout l;
  if (!ParseLayout(b, &l, error)) return false;
  if (Dir(b, l, kDirCertificate, 0) != 0)
    return Fail(error, "already signed (change the resources first, then sign)");
  // What the reader would refuse is not written.
  if (list.size() > kMaxResources)
    return Fail(error, "more than " + std::to_string(kMaxResources) + " resources");
  // Only the relocation section may follow the resources, in the table, in
  // the file and in memory; it moves. Every other section lies before them
  // in the file and in memory, so that the resources may change size.
  const uint32_t relocRva = Dir(b, l, kDirRelocation, 0);
  const uint32_t relocSize = Dir(b, l, kDirRelocation, 1);
  Section& res = l.sections[l.resource];
  for (size_t i = 0; i < l.sections.size(); i++) {
    const Section& s = l.sections[i];
    if (i == (size_t)l.resource) continue;
    bool isRelocation = i == (size_t)l.resource + 1 && i + 1 == l.sections.size() && relocRva != 0 &&
                        relocRva == s.rva && relocSize <= s.Extent() && s.rva > res.rva &&
                        s.rawOffset >= res.RawEnd();
    bool before = (uint64_t)s.rva + s.Extent() <= res.rva && (s.rawSize == 0 || s.RawEnd() <= res.rawOffset);
    if (i < (size_t)l.resource ? !before : !isRelocation)
      return Fail(error, "the resource section is not the last section");
  }
  size_t oldEnd = l.headers;
  for (const Section& s : l.sections)
    if (s.rawSize) oldEnd = std::max<size_t>(oldEnd, s.RawEnd());

  std::vector<uint8_t> tree = WriteResourceTree(list, res.rva);
  std::vector<uint8_t> out(b.begin(), b.begin() + res.rawOffset);
  out.insert(out.end(), tree.begin(), tree.end());
  out.resize(Align(out.size(), l.fileAlign));
  int64_t rawGrowth = (int64_t)(out.size() - res.rawOffset) - res.rawSize;
  res.virtualSize = (uint32_t)tree.size();
  res.rawSize = (uint32_t)(out.size() - res.rawOffset);

  uint64_t nextRva = Align((uint64_t)res.rva + res.virtualSize, l.sectionAlign);
  for (size_t i = l.resource + 1; i < l.sections.size(); i++) {
    Section& s = l.sections[i];
    size_t from = s.rawOffset;
    s.rawOffset = (uint32_t)out.size();
    out.insert(out.end(), b.begin() + from, b.begin() + from + s.rawSize);
    Put32(&out, l.dirs + 8 * kDirRelocation, (uint32_t)nextRva);
    s.rva = (uint32_t)nextRva;
    nextRva = Align(nextRva + (s.virtualSize ? s.virtualSize : s.rawSize), l.sectionAlign);
  }
  if (nextRva > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu) return Fail(error, "image too large");
  for (const Section& s : l.sections) {
    Put32(&out, s.entry + 8, s.virtualSize);
    Put32(&out, s.entry + 12, s.rva);
    Put32(&out, s.entry + 16, s.rawSize);
    Put32(&out, s.entry + 20, s.rawOffset);
  }
  Put32(&out, l.dirs + 8 * kDirResource + 4, (uint32_t)tree.size());
  Put32(&out, l.optional + 56, (uint32_t)nextRva);
  if (res.flags & kInitialisedData)
    Put32(&out, l.optional + 8, (uint32_t)std::max<int64_t>(0, (int64_t)Get32(b, l.optional + 8) + rawGrowth));
  out.insert(out.end(), b.begin() + oldEnd, b.end());
  if (Get32(b, l.optional + 64) != 0) Put32(&out, l.optional + 64, ImageChecksum(out, l.optional + 64));
  b.swap(out);
  return true;
}

bool ImageEnd(const std::vector<uint8_t>& image, size_t* end, std::string* error) {
  Layout l;
  if (!ParseLayout(image, &l, error)) return false;
  *end = l.headers;
  for (const Section& s : l.sections)
    if (s.rawSize) *end = std::max<size_t>(*end, s.RawEnd());
  return true;
}

size_t ImageChecksumField(const std::vector<uint8_t>& image) {
  Layout l;
  std::string error;
  if (!ParseLayout(image, &l, &error) || Get32(image, l.optional + 64) == 0) return 0;
  return l.optional + 64;
}

void ChecksumSum::Add(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++, length++)
    if (length - field >= 4) sum += (uint64_t)data[i] << (8 * (length & 1));
}

uint32_t ChecksumSum::Value() const {
  uint64_t folded = sum;
  while (folded >> 16) folded = (folded & 0xFFFF) + (folded >> 16);
  return (uint32_t)folded + (uint32_t)length;
}

uint32_t ImageChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
  ChecksumSum sum(checksumOffset);
  sum.Add(image.data(), image.size());
  return sum.Value();
}

bool WriteFileChecksum(const std::string& path, size_t checksumOffset, std::string* error) {
  FILE* f = fopen(path.c_str(), "r+b");
  if (!f) {
    *error = "Cannot open " + path + ": " + strerror(errno);
    return false;
  }
  ChecksumSum sum(checksumOffset);
  std::vector<uint8_t> buffer(1 << 20);
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0) sum.Add(buffer.data(), n);
  uint8_t field[4];
  Put32(field, sum.Value());
  bool ok = !ferror(f) && sum.length >= checksumOffset + 4 && fseek(f, (long)checksumOffset, SEEK_SET) == 0 &&
            fwrite(field, 1, 4, f) == 4;
  int reason = errno;
  if (fclose(f) != 0) ok = false;
  if (!ok) *error = "Write error in the file " + path + ": " + strerror(reason);
  return ok;
}

}  // namespace vakpack
