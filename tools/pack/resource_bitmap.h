// Logo images: a .bmp or .png file into the bitmap resource the module
// loads (LoadBitmap), which is a BMP file without its 14-byte file header.
//
// A BMP is checked and repacked so that the colour bits follow the header,
// the colour masks and the palette directly (where the loader expects
// them), whatever gap the file had. A PNG (where the tool is built with
// libpng) is decoded, its transparency blended onto the dialog's default
// face colour (240, 240, 240), since a bitmap control draws no alpha, and
// stored with a palette when it has at most 256 colours (4 or 8 bits per
// pixel: a quarter of the size or less), else with 24 bits per pixel.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace vakpack {

struct LogoImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> dib;  // header, masks, palette, bits
};

// From the bytes of a .bmp or .png file. Sides of 1 to 4096 pixels.
bool ReadLogoFile(const std::vector<uint8_t>& file, LogoImage* logo, std::string* error);

// A DIB from 32-bit pixels (blue, green, red, alpha; top row first), as
// the PNG path makes it; exposed for tests.
std::vector<uint8_t> DibFromPixels(const std::vector<uint8_t>& bgra, int32_t width, int32_t height);

}  // namespace vakpack
