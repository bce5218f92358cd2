// Logo images into bitmap resources (see resource_bitmap.h).
//
// BMP layout: the 14-byte file header ("BM", file size, two reserved
// words, offset of the colour bits), then the DIB header (40 bytes, or the
// 52, 56, 108 and 124-byte versions that carry colour masks and colour
// space), three 32-bit colour masks after a 40-byte header when the
// compression is BI_BITFIELDS, the palette (4 bytes an entry) and the bits:
// rows of ((width x bits + 31) / 32) x 4 bytes, bottom row first unless
// the height is negative.
#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_bytes.h"
#include "tools/pack/resource_png.h"

#include <string.h>

#include <algorithm>
#include <map>


namespace vakpack {

using namespace le;

namespace {

enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };
const int32_t kMaxSide = 4096;
const uint32_t kProfileEmbedded = 0x4D424544, kProfileLinked = 0x4C494E4B, kSrgb = 0x73524742;
// The default face colour of dialogs, under transparent pixels.
const uint32_t kFace = 240;


bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

bool ReadBmp(const std::vector<uint8_t>& f, LogoImage* logo, std::string* error) {
  if (f.size() < 14 + 40) return Fail(error, "bitmap file cut short");
  const uint8_t* d = f.data();
  uint32_t bitsAt = Get32(d + 10), headerSize = Get32(d + 14);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return Fail(error, "unsupported bitmap header (" + std::to_string(headerSize) + " bytes)");
  if (f.size() < 14 + headerSize) return Fail(error, "bitmap header cut short");
  const uint8_t* h = d + 14;
  int32_t width = (int32_t)Get32(h + 4), height = (int32_t)Get32(h + 8);
  uint16_t planes = Get16(h + 12), bits = Get16(h + 14);
  uint32_t compression = Get32(h + 16), sizeImage = Get32(h + 20), colours = Get32(h + 32);
  // 64 bits: the lowest height has no 32-bit negation.
  int64_t rows = height < 0 ? -(int64_t)height : height;
  if (width < 1 || width > kMaxSide || rows < 1 || rows > kMaxSide)
    return Fail(error, "a logo of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (1 to 4096 a side)");
  bool depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  bool compressionOk = compression == kRgb || (compression == kRle8 && bits == 8 && height > 0) ||
                       (compression == kRle4 && bits == 4 && height > 0) ||
                       (compression == kBitfields && (bits == 16 || bits == 32));
  if (planes != 1 || !depthOk || !compressionOk) return Fail(error, "unsupported bitmap format");
  uint32_t maxColours = bits <= 8 ? 1u << bits : 256;
  if (colours == 0 && bits <= 8) colours = maxColours;
  if (colours > maxColours) return Fail(error, "bitmap palette too large");
  size_t masks = compression == kBitfields && headerSize == 40 ? 12 : 0;
  size_t prefix = headerSize + masks + 4 * (size_t)colours;
  uint64_t stride = ((uint64_t)width * bits + 31) / 32 * 4;
  uint64_t bitsSize = compression == kRle8 || compression == kRle4 ? sizeImage : stride * rows;
  if (14 + prefix > f.size() || bitsSize == 0 || bitsAt < 14 + prefix || bitsAt > f.size() ||
      f.size() - bitsAt < bitsSize)
    return Fail(error, "bitmap data cut short");
  logo->width = width;
  logo->height = (int32_t)rows;
  logo->dib.assign(f.begin() + 14, f.begin() + 14 + prefix);
  logo->dib.insert(logo->dib.end(), f.begin() + bitsAt, f.begin() + bitsAt + bitsSize);
  // A colour profile lies after the bits in the file and is not carried
  // over: the image is then plain sRGB.
  if (headerSize == 124) {
    uint32_t space = Get32(logo->dib.data() + 56);
    if (space == kProfileEmbedded || space == kProfileLinked) {
      Put32(logo->dib.data() + 56, kSrgb);
      Put32(logo->dib.data() + 112, 0);
      Put32(logo->dib.data() + 116, 0);
    }
  }
  return true;
}

bool ReadPng(const std::vector<uint8_t>& f, LogoImage* logo, std::string* error) {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  if (!DecodePng(f, (uint32_t)kMaxSide, &pixels, &width, &height, error)) return false;
  logo->width = (int32_t)width;
  logo->height = (int32_t)height;
  logo->dib = DibFromPixels(pixels, logo->width, logo->height);
  return true;
}

}  // namespace

std::vector<uint8_t> DibFromPixels(const std::vector<uint8_t>& bgra, int32_t width, int32_t height) {
  // Opaque colours, 0x00RRGGBB, top row first.
  std::vector<uint32_t> px((size_t)width * height);
  for (size_t i = 0; i < px.size(); i++) {
    const uint8_t* p = &bgra[4 * i];
    uint32_t a = p[3], c = 0;
    for (int k = 0; k < 3; k++) c |= ((p[k] * a + kFace * (255 - a) + 127) / 255) << (8 * k);
    px[i] = c;
  }
  std::map<uint32_t, uint8_t> palette;
  for (uint32_t c : px) {
    if (palette.size() > 256) break;
    palette.emplace(c, 0);
  }
  uint16_t bits = palette.size() <= 16 ? 4 : palette.size() <= 256 ? 8 : 24;
  uint32_t colours = bits == 24 ? 0 : (uint32_t)palette.size();
  uint8_t index = 0;
  for (auto& kv : palette) kv.second = index++;  // ascending colour order

  size_t stride = ((size_t)width * bits + 31) / 32 * 4;
  std::vector<uint8_t> dib;
  for (uint32_t v : {40u, (uint32_t)width, (uint32_t)height}) Add32(&dib, v);
  Add32(&dib, 1u | (uint32_t)bits << 16);  // planes, bit count
  for (uint32_t v : {0u, (uint32_t)(stride * height), 0u, 0u, colours, 0u}) Add32(&dib, v);
  if (bits != 24)
    for (const auto& kv : palette) Add32(&dib, kv.first);
  size_t start = dib.size();
  dib.resize(start + stride * height);
  for (int32_t y = 0; y < height; y++) {
    uint8_t* row = &dib[start + stride * (height - 1 - y)];
    for (int32_t x = 0; x < width; x++) {
      uint32_t c = px[(size_t)y * width + x];
      if (bits == 24) {
        row[3 * x] = (uint8_t)c;
        row[3 * x + 1] = (uint8_t)(c >> 8);
        row[3 * x + 2] = (uint8_t)(c >> 16);
      } else if (bits == 8) {
        row[x] = palette[c];
      } else {
        row[x / 2] |= (uint8_t)(palette[c] << (x % 2 ? 0 : 4));
      }
    }
  }
  return dib;
}

bool ReadLogoFile(const std::vector<uint8_t>& file, LogoImage* logo, std::string* error) {
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return ReadBmp(file, logo, error);
  if (file.size() >= 8 && file[0] == 0x89 && memcmp(&file[1], "PNG", 3) == 0) {
    if (!CanDecodePng()) return Fail(error, "this build of vak reads no PNG; give the logo as a .bmp");
    return ReadPng(file, logo, error);
  }
  return Fail(error, "a logo must be a .bmp or .png file");
}

}  // namespace vakpack
