// PNG images for the installer's look: icon images kept as PNG inside the
// icon resources, and logos decoded into bitmaps.
//
// Windows decodes an icon's PNG image only when it draws the icon, so a
// broken one is not noticed when the installer is built but when Explorer
// shows it. The images are therefore checked here in full: the chunk
// structure (signature, every chunk's length and CRC, a valid header
// first, image data, the end chunk last) always, and the pixels decoded
// with libpng where the tool is built with it (VAK_HAVE_PNG; this is the
// one file that uses it).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace vakpack {

// The 8-byte signature every PNG file begins with.
bool IsPng(const std::vector<uint8_t>& file);

// The chunks of a whole PNG file checked; its size from the header chunk.
bool CheckPngChunks(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height, std::string* error);

// Whether this build decodes PNG pixels (DecodePng).
bool CanDecodePng();

// The pixels, 32-bit blue, green, red, alpha, top row first; sides of 1 to
// `maxSide` pixels. False with the reason in `error` (in a build without
// libpng, always).
bool DecodePng(const std::vector<uint8_t>& file, uint32_t maxSide, std::vector<uint8_t>* bgra, uint32_t* width,
               uint32_t* height, std::string* error);

}  // namespace vakpack
