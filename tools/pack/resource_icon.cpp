// Icons from an .ico file into icon and group resources (see
// resource_icon.h).
#include "tools/pack/resource_icon.h"
#include "tools/pack/resource_bytes.h"
#include "tools/pack/resource_png.h"

#include <string.h>

#include <algorithm>
#include <set>

namespace vakpack {

using namespace le;

namespace {

const size_t kIconHeader = 6, kIconEntry = 16, kGroupEntry = 14;
const uint32_t kMaxIconImages = 64;

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

// A DIB image of an icon: a 40-byte header whose height counts the colour
// bits and the mask together (twice the icon's height), one plane, 1 to 32
// bits a pixel uncompressed, the palette (bit counts up to 8: the colours
// used, or all 2^bits), the colour rows, then the 1-bit mask rows; rows
// are padded to 4 bytes. All of it must be there: Windows reads it only
// when it draws the icon.
bool CheckDib(IconImage* image, std::string* error) {
  const std::vector<uint8_t>& d = image->data;
  if (d.size() < 40 || Get32(d.data()) != 40) return Fail(error, "an image that is neither PNG nor a bitmap");
  int32_t width = (int32_t)Get32(d.data() + 4), height = (int32_t)Get32(d.data() + 8);
  if (width < 1 || width > 256 || height < 2 || height > 512 || height % 2)
    return Fail(error, "a bitmap of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (icons hold 1 to 256, the height counted twice)");
  uint16_t planes = Get16(d.data() + 12), bits = Get16(d.data() + 14);
  uint32_t compression = Get32(d.data() + 16), colours = Get32(d.data() + 32);
  bool depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (planes != 1 || !depthOk || compression != 0)
    return Fail(error, "an unsupported bitmap (" + std::to_string(planes) + " planes, " + std::to_string(bits) +
                           " bits, compression " + std::to_string(compression) + ")");
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  if (colours > (bits <= 8 ? 1u << bits : 256u)) return Fail(error, "a bitmap palette too large");
  uint64_t rows = (uint64_t)height / 2;
  uint64_t need = 40 + 4 * (uint64_t)colours + ((uint64_t)width * bits + 31) / 32 * 4 * rows +
                  ((uint64_t)width + 31) / 32 * 4 * rows;
  if (d.size() < need)
    return Fail(error, "a bitmap of " + std::to_string(d.size()) +
                           " bytes; its palette, pixels and mask take " + std::to_string(need));
  image->width = (uint32_t)width;
  image->height = (uint32_t)rows;
  image->bitCount = bits;
  return true;
}

// A PNG image: its chunks, and its pixels where this build decodes PNG; a
// 32-bit image for the system.
bool CheckPng(IconImage* image, std::string* error) {
  uint32_t width = 0, height = 0;
  if (!CheckPngChunks(image->data, &width, &height, error)) return false;
  if (width > 256 || height > 256)
    return Fail(error, "an image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (icons hold 1 to 256)");
  std::vector<uint8_t> pixels;
  if (CanDecodePng() && !DecodePng(image->data, 256, &pixels, &width, &height, error)) return false;
  image->png = true;
  image->width = width;
  image->height = height;
  image->bitCount = 32;
  return true;
}

// Size and depth from the image itself, checked whole.
bool DescribeImage(IconImage* image, std::string* error) {
  return IsPng(image->data) ? CheckPng(image, error) : CheckDib(image, error);
}

}  // namespace

bool ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error) {
  images->clear();
  if (file.size() < kIconHeader || Get16(&file[0]) != 0 || Get16(&file[2]) != 1)
    return Fail(error, "not an icon file");
  uint32_t count = Get16(&file[4]);
  if (count == 0 || count > kMaxIconImages) return Fail(error, "an icon file with " + std::to_string(count) + " images");
  if (file.size() < kIconHeader + count * kIconEntry) return Fail(error, "icon directory cut short");
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = &file[kIconHeader + i * kIconEntry];
    uint32_t size = Get32(e + 8), offset = Get32(e + 12);
    if (offset > file.size() || size > file.size() - offset || size == 0)
      return Fail(error, "icon image " + std::to_string(i + 1) + " lies outside the file");
    IconImage image;
    image.data.assign(file.begin() + offset, file.begin() + offset + size);
    if (!DescribeImage(&image, error)) {
      *error = "icon image " + std::to_string(i + 1) + ": " + *error;
      return false;
    }
    images->push_back(std::move(image));
  }
  return true;
}

std::vector<uint8_t> IconGroupBytes(const std::vector<IconImage>& images, uint16_t firstId) {
  std::vector<uint8_t> g;
  Add16(&g, 0);
  Add16(&g, 1);
  Add16(&g, (uint32_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& im = images[i];
    g.push_back((uint8_t)(im.width & 0xFF));  // 256 is written as 0
    g.push_back((uint8_t)(im.height & 0xFF));
    g.push_back(im.bitCount < 8 ? (uint8_t)(1u << im.bitCount) : 0);
    g.push_back(0);
    Add16(&g, 1);
    Add16(&g, im.bitCount);
    Add32(&g, (uint32_t)im.data.size());
    Add16(&g, (uint32_t)(firstId + i));
  }
  return g;
}

bool ReplaceIconGroup(ResourceList* list, uint16_t group, const std::vector<IconImage>& images,
                      std::string* error) {
  const ResourceKey groupType = ResourceKey::Id(kResGroupIcon), iconType = ResourceKey::Id(kResIcon);
  uint16_t language = 0;
  // The images the old group listed go with it.
  std::set<uint16_t> old;
  if (Resource* g = FindResourceEntry(list, groupType, ResourceKey::Id(group))) {
    language = g->language;
    const std::vector<uint8_t>& d = g->data;
    size_t n = d.size() >= kIconHeader ? Get16(&d[4]) : 0;
    for (size_t i = 0; i < n && kIconHeader + (i + 1) * kGroupEntry <= d.size(); i++)
      old.insert(Get16(&d[kIconHeader + i * kGroupEntry + 12]));
  }
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const Resource& r) {
                               return r.type == iconType && r.name.name.empty() && old.count(r.name.id);
                             }),
              list->end());
  // The new images take one run of ids above every id still in use.
  uint32_t firstId = 1;
  for (const Resource& r : *list)
    if (r.type == iconType && r.name.name.empty()) firstId = std::max<uint32_t>(firstId, r.name.id + 1u);
  if (firstId + images.size() > 0x10000) return Fail(error, "no icon ids left in the module");
  for (size_t i = 0; i < images.size(); i++) {
    Resource r;
    r.type = iconType;
    r.name = ResourceKey::Id((uint16_t)(firstId + i));
    r.language = language;
    r.data = images[i].data;
    list->push_back(std::move(r));
  }
  PutResourceEntry(list, groupType, ResourceKey::Id(group), IconGroupBytes(images, (uint16_t)firstId), language);
  return true;
}

}  // namespace vakpack
