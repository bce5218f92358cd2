// PNG images checked and decoded (see resource_png.h).
//
// The file: the signature, then chunks of a 4-byte big-endian data length
// (at most 2^31 - 1), a 4-letter type, the data and the CRC-32 of type and
// data. IHDR comes first with 13 bytes: width, height (big-endian 32-bit,
// not 0), bit depth, colour type (0 grey, 2 RGB, 3 palette, 4 grey and
// alpha, 6 RGB and alpha, each with its own depths), compression 0, filter
// 0, interlace 0 or 1. A palette image needs PLTE before the image data;
// the IDAT chunks follow one another; IEND, empty, ends the file.
#include "tools/pack/resource_png.h"

#include <string.h>

#include "crypt/crc32.h"

#ifdef VAK_HAVE_PNG
#include <png.h>
#endif

namespace vakpack {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Big32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

bool Fail(std::string* error, const std::string& what) {
  *error = "PNG: " + what;
  return false;
}

// The bit depths each colour type allows, as a mask of 1 << depth.
bool DepthFits(uint8_t colourType, uint8_t depth) {
  struct Row {
    uint8_t type;
    uint32_t depths;
  };
  static const Row kRows[] = {{0, 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8 | 1u << 16},
                              {2, 1u << 8 | 1u << 16},
                              {3, 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8},
                              {4, 1u << 8 | 1u << 16},
                              {6, 1u << 8 | 1u << 16}};
  for (const Row& r : kRows)
    if (r.type == colourType) return depth < 32 && (r.depths >> depth & 1);
  return false;
}

}  // namespace

bool IsPng(const std::vector<uint8_t>& file) {
  return file.size() >= sizeof(kSignature) && memcmp(file.data(), kSignature, sizeof(kSignature)) == 0;
}

bool CheckPngChunks(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height, std::string* error) {
  if (!IsPng(file)) return Fail(error, "no signature");
  if (g_crcTable[1] == 0) BuildCrcTable();
  size_t at = sizeof(kSignature);
  uint8_t colourType = 0;
  bool header = false, palette = false, data = false, dataEnded = false;
  for (;;) {
    if (file.size() - at < 12) return Fail(error, "cut short (no end chunk)");
    uint32_t length = Big32(&file[at]);
    const uint8_t* type = &file[at + 4];
    if (length > 0x7FFFFFFFu || file.size() - at - 12 < length) return Fail(error, "a chunk beyond the end");
    for (int i = 0; i < 4; i++)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
        return Fail(error, "a chunk without a name");
    if (Crc32(type, 4 + (size_t)length) != Big32(type + 4 + length))
      return Fail(error, "a chunk with a bad CRC");
    const uint8_t* d = type + 4;
    std::string name((const char*)type, 4);
    at += 12 + (size_t)length;
    if (!header) {
      if (name != "IHDR" || length != 13) return Fail(error, "the header chunk is not first");
      *width = Big32(d);
      *height = Big32(d + 4);
      colourType = d[9];
      if (*width == 0 || *height == 0 || *width > 0x7FFFFFFFu || *height > 0x7FFFFFFFu)
        return Fail(error, "a bad image size");
      if (!DepthFits(colourType, d[8]) || d[10] != 0 || d[11] != 0 || d[12] > 1)
        return Fail(error, "an unknown image format");
      header = true;
    } else if (name == "IHDR") {
      return Fail(error, "two header chunks");
    } else if (name == "PLTE") {
      if (data || length == 0 || length % 3 || length > 3 * 256) return Fail(error, "a bad palette");
      palette = true;
    } else if (name == "IDAT") {
      if (dataEnded) return Fail(error, "image data split by other chunks");
      if (colourType == 3 && !palette) return Fail(error, "a palette image without its palette");
      data = true;
    } else if (name == "IEND") {
      if (!data) return Fail(error, "no image data");
      if (length != 0 || at != file.size()) return Fail(error, "bytes after the end chunk");
      return true;
    } else if (!(type[0] & 0x20)) {
      return Fail(error, "an unknown critical chunk " + name);
    }
    if (data && name != "IDAT") dataEnded = true;
  }
}

#ifdef VAK_HAVE_PNG
bool CanDecodePng() { return true; }

bool DecodePng(const std::vector<uint8_t>& file, uint32_t maxSide, std::vector<uint8_t>* bgra, uint32_t* width,
               uint32_t* height, std::string* error) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    return Fail(error, image.message);
  if (image.width < 1 || image.width > maxSide || image.height < 1 || image.height > maxSide) {
    png_image_free(&image);
    *error = "an image of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " pixels (1 to " + std::to_string(maxSide) + " a side)";
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  bgra->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, bgra->data(), 0, nullptr)) return Fail(error, image.message);
  *width = image.width;
  *height = image.height;
  return true;
}
#else
bool CanDecodePng() { return false; }

bool DecodePng(const std::vector<uint8_t>&, uint32_t, std::vector<uint8_t>*, uint32_t*, uint32_t*,
               std::string* error) {
  *error = "this build of vak decodes no PNG";
  return false;
}
#endif

}  // namespace vakpack
