// Icons: an .ico file split into the resources a module carries (one icon
// resource per image and a group resource that lists them).
//
// An .ico file is a 6-byte header (0, type 1, image count), 16-byte
// directory entries (width, height, colour count, reserved, planes, bit
// count, byte size, file offset) and the images: each either a PNG file or
// a DIB (a BITMAPINFOHEADER with twice the height, the colour bits, then
// the 1-bit mask). In a module the images become icon resources and the
// directory becomes a group resource whose 14-byte entries end in the
// image's resource id instead of the file offset. The group is what the
// system searches (LookupIconIdFromDirectoryEx) for the best size and
// depth, so its sizes and bit counts are taken from the images themselves,
// not from the file's directory, which some tools leave at zero.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/resource_tree.h"

namespace vakpack {

struct IconImage {
  uint32_t width = 0, height = 0;  // 1 to 256 pixels
  uint16_t bitCount = 0;
  bool png = false;
  std::vector<uint8_t> data;
};

// The images of an .ico file, checked: type 1, at least one image, every
// image inside the file and a PNG or DIB of 1 to 256 pixels a side, each
// whole (resource_icon.cpp, resource_png.h).
bool ReadIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error);

// The group resource's bytes for `images` given ids firstId, firstId+1, ...
std::vector<uint8_t> IconGroupBytes(const std::vector<IconImage>& images, uint16_t firstId);

// Replaces the icon group `group` of `list` (and the icon images it listed)
// with `images`; the new images take ids above those other icons use.
bool ReplaceIconGroup(ResourceList* list, uint16_t group, const std::vector<IconImage>& images,
                      std::string* error);

}  // namespace vakpack
