// Images for the resource editor's fuzz target and its seeds, made by our
// own code: a minimal module image (the real module is a MinGW build,
// which the fuzz build does not have), icon images and files, BMP files
// and PNG files. Small and valid, so that the fuzzer's mutations start
// from inputs that go the whole way through the editor.
#pragma once
#include <stdint.h>

#include <vector>

namespace fuzzimage {

using Bytes = std::vector<uint8_t>;

// A PE32 (or PE32+) image: headers (0x400 bytes), .text (0x200 bytes of
// 0xCC), .rsrc with the module's kinds of resources (the start dialog, a
// string table block, the icon group 100 and its image, the logo 101, the
// manifest) and, with `relocations`, a .reloc section after it; file
// alignment 0x200, section alignment 0x1000, a checksum.
Bytes MinimalModule(bool plus, bool relocations);

// A whole DIB icon image: header (twice the height), palette up to 8
// bits, colour rows, mask rows.
Bytes IconDib(int32_t width, int32_t height, uint16_t bits);

// An .ico file of the images; its directory gives only their sizes and
// offsets (the editor takes sizes and depths from the images).
Bytes IconFile(const std::vector<Bytes>& images);

// A .bmp file: the 14-byte file header in front of a DIB whose colour bits
// follow its header, masks and palette.
Bytes BmpFile(const Bytes& dib, uint32_t bitsOffset);

// A PNG file of one IDAT holding `rows` (each with its filter byte) in a
// zlib stream of stored blocks.
Bytes PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& rows,
              const Bytes& palette = {});

}  // namespace fuzzimage
