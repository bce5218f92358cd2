// Images for the resource editor's fuzz target (see module_image.h).
#include "module_image.h"

#include <string>

#include "crypt/crc32.h"
#include "tools/pack/resource_bytes.h"
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_tree.h"

using namespace vakpack;
using namespace vakpack::le;

namespace fuzzimage {

namespace {

// Rounds up to a multiple: Align(0x350, 0x200) is 0x400.
size_t Align(size_t v, size_t to) { return (v + to - 1) / to * to; }

Resource Res(uint16_t type, ResourceKey name, Bytes data) {
  Resource r;
  r.type = ResourceKey::Id(type);
  r.name = name;
  r.language = 0x409;
  r.data = std::move(data);
  return r;
}

// Most significant byte first, as PNG lengths, CRCs and IHDR fields need.
void Big32(Bytes* b, uint32_t v) {
  for (int i = 3; i >= 0; i--) b->push_back((uint8_t)(v >> (8 * i)));
}

}  // namespace

Bytes IconDib(int32_t width, int32_t height, uint16_t bits) {
  Bytes d;
  // The last word packs one plane in the low half and the bit count in the high half. The height
  // is doubled because the image holds colour and mask rows.
  for (uint32_t v : {40u, (uint32_t)width, (uint32_t)(2 * height), 1u | (uint32_t)bits << 16}) Add32(&d, v);
  d.resize(40, 0);
  size_t palette = bits <= 8 ? 4u << bits : 0;
  // Rows are padded to 4 bytes. For 16x16 at 4 bits: palette 64, colour 8 x 16 = 128, and mask 4 x
  // 16 = 64 bytes.
  size_t colour = ((size_t)width * bits + 31) / 32 * 4 * height, mask = ((size_t)width + 31) / 32 * 4 * height;
  for (size_t i = 0; i < palette + colour + mask; i++) d.push_back((uint8_t)(i * 7));
  return d;
}

Bytes IconFile(const std::vector<Bytes>& images) {
  // The image count is stored in one byte, so it is only right for up to 255 images.
  Bytes f = {0, 0, 1, 0, (uint8_t)images.size(), 0};
  // Data starts after the 6-byte header and 16 bytes per entry. Two images of 296 and 100 bytes
  // land at 38 and 334.
  uint32_t offset = 6 + 16 * (uint32_t)images.size();
  for (const Bytes& im : images) {
    f.insert(f.end(), {0, 0, 0, 0, 1, 0, 32, 0});
    Add32(&f, (uint32_t)im.size());
    Add32(&f, offset);
    offset += (uint32_t)im.size();
  }
  for (const Bytes& im : images) f.insert(f.end(), im.begin(), im.end());
  return f;
}

Bytes BmpFile(const Bytes& dib, uint32_t bitsOffset) {
  Bytes f = {'B', 'M'};
  Add32(&f, (uint32_t)(14 + dib.size()));
  Add32(&f, 0);
  // The offset is counted from the start of the file, so the 14 header bytes are added to the
  // offset inside the DIB.
  Add32(&f, 14 + bitsOffset);
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

Bytes PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& rows,
              const Bytes& palette) {
  Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    Big32(&f, (uint32_t)data.size());
    size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length in front of them.
    Big32(&f, Crc32(&f[start], f.size() - start));
  };
  Bytes header;
  Big32(&header, width);
  Big32(&header, height);
  header.insert(header.end(), {depth, colourType, 0, 0, 0});
  chunk("IHDR", header);
  if (!palette.empty()) chunk("PLTE", palette);
  // zlib: header, stored blocks of at most 65535 bytes, Adler-32.
  Bytes z = {0x78, 0x01};
  size_t at = 0;
  // A do-while, so empty rows still give one final stored block. 70000 bytes give blocks of 65535
  // and 4465, and only the last has its final bit set.
  do {
    size_t n = rows.size() - at < 65535 ? rows.size() - at : 65535;
    z.push_back(at + n == rows.size() ? 1 : 0);
    for (uint32_t v : {(uint32_t)n, (uint32_t)~n & 0xFFFF}) {
      z.push_back((uint8_t)v);
      z.push_back((uint8_t)(v >> 8));
    }
    z.insert(z.end(), rows.begin() + at, rows.begin() + at + n);
    at += n;
  } while (at < rows.size());
  // Adler-32 of the uncompressed rows: both sums modulo 65521, b in the high half.
  uint32_t a = 1, b = 0;
  for (uint8_t c : rows) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Big32(&z, b << 16 | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return f;
}

Bytes MinimalModule(bool plus, bool relocations) {
  Bytes icon = IconDib(16, 16, 4);
  Bytes group = {0, 0, 1, 0, 1, 0, 16, 16, 16, 0, 1, 0, 4, 0};
  Add32(&group, (uint32_t)icon.size());
  group.insert(group.end(), {1, 0});
  std::string manifest =
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n</assembly>\r\n";
  // A string table block holds 16 counted UTF-16 strings. Here the first has length 6, and the 30
  // zero bytes are the other 15 empty ones.
  Bytes strings = {6, 0, 'Q', 0, 'u', 0, 'o', 0, 'v', 0, 'e', 0, 'x', 0};
  strings.resize(strings.size() + 30, 0);
  ResourceList list = {Res(2, ResourceKey::Id(101), IconDib(4, 2, 8)), Res(3, ResourceKey::Id(1), icon),
                       Res(5, ResourceKey{0, u"STARTDLG"}, Bytes(24, 0)), Res(6, ResourceKey::Id(7), strings),
                       Res(14, ResourceKey::Id(100), group),
                       Res(24, ResourceKey::Id(1), Bytes(manifest.begin(), manifest.end()))};
  const uint32_t rsrcRva = 0x2000;
  Bytes tree = WriteResourceTree(list, rsrcRva);
  // Raw size is rounded to the file alignment and the next RVA to the section alignment: a
  // 0x350-byte tree gives 0x400 raw bytes and .reloc at 0x3000.
  size_t rsrcRaw = Align(tree.size(), 0x200);
  uint32_t relocRva = rsrcRva + (uint32_t)Align(tree.size(), 0x1000);
  Bytes b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The PE signature sits at 0x40, which puts the file header at 0x44 and the optional header at
  // 0x58.
  Put32(&b, 0x3C, 0x40);
  Put32(&b, 0x40, 0x00004550);
  Put16(&b, 0x44, plus ? 0x8664 : 0x14C);
  Put16(&b, 0x46, relocations ? 3 : 2);
  size_t optional = 0x58, optionalSize = plus ? 240 : 224;
  Put16(&b, 0x54, (uint32_t)optionalSize);
  Put16(&b, optional, plus ? 0x20B : 0x10B);
  Put32(&b, optional + 8, (uint32_t)rsrcRaw + (relocations ? 0x200 : 0));
  Put32(&b, optional + 32, 0x1000);
  Put32(&b, optional + 36, 0x200);
  // Size of image: the end of .rsrc, plus one 0x1000 page when .reloc follows.
  Put32(&b, optional + 56, relocations ? relocRva + 0x1000 : relocRva);
  Put32(&b, optional + 60, 0x400);
  size_t dirs = optional + (plus ? 108 : 92);
  Put32(&b, dirs, 16);
  dirs += 4;
  // Data directory entries 2 (resources) and 5 (base relocations), 8 bytes each.
  Put32(&b, dirs + 16, rsrcRva);
  Put32(&b, dirs + 20, (uint32_t)tree.size());
  if (relocations) {
    Put32(&b, dirs + 40, relocRva);
    Put32(&b, dirs + 44, 8);
  }
  struct {
    const char* name;
    uint32_t vsize, rva, raw, offset, flags;
  } sections[] = {{".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020},
                  {".rsrc", (uint32_t)tree.size(), rsrcRva, (uint32_t)rsrcRaw, 0x600, 0x40000040},
                  {".reloc", 8, relocRva, 0x200, (uint32_t)(0x600 + rsrcRaw), 0x42000040}};
  size_t entry = optional + optionalSize;
  for (size_t i = 0; i < (relocations ? 3u : 2u); i++, entry += 40) {
    for (size_t k = 0; sections[i].name[k]; k++) b[entry + k] = (uint8_t)sections[i].name[k];
    Put32(&b, entry + 8, sections[i].vsize);
    Put32(&b, entry + 12, sections[i].rva);
    Put32(&b, entry + 16, sections[i].raw);
    Put32(&b, entry + 20, sections[i].offset);
    Put32(&b, entry + 36, sections[i].flags);
  }
  // Pads the headers to 0x400, then fills .text, from 0x400 to 0x600, with 0xCC.
  b.resize(0x600, 0xCC);
  b.insert(b.end(), tree.begin(), tree.end());
  b.resize(0x600 + rsrcRaw, 0);
  if (relocations) {
    // One relocation block for page 0x1000, 8 bytes long with no entries.
    Bytes reloc = {0, 0x10, 0, 0, 8, 0, 0, 0};
    b.insert(b.end(), reloc.begin(), reloc.end());
    b.resize(0x800 + rsrcRaw, 0);
  }
  // Written last, once every byte of the image is in place.
  Put32(&b, optional + 64, ImageChecksum(b, optional + 64));
  return b;
}

}  // namespace fuzzimage
