// Shared rules of the block format. See block_headers.h.
#include "archive/block_headers.h"

#include "crypt/crc32.h"
#include "support/memory.h"

// The marker must never lie whole in the module's own image: the image is
// searched for it, and a copy among the constants would be found before the
// archive appended to the image. Its first byte is therefore read from a
// separate variable when the program starts, so only the other six bytes
// appear together in the image.
static volatile uint8_t s_markerLead = 'V';
const uint8_t kArchiveMarker[kMarkerSize] = {s_markerLead, 'a', 'k', '!', 0x1A, 0x07, 0x00};

const char kSubBlockComment[] = "CMT";
const char kSubBlockAcl[] = "ACL";
const char kSubBlockStream[] = "STM";
const char kSubBlockAuth[] = "AV";
const char kSubBlockRecovery[] = "RR";

uint16_t HeaderCheck(const uint8_t* header, int32_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  if (size > 2) crc = CrcUpdate(crc, header + 2, (size_t)(size - 2));
  return (uint16_t)~crc;
}

bool IsMarker(const uint8_t* bytes) { return MemCompare(bytes, kArchiveMarker, kMarkerSize) == 0; }

// ---------------------------------------------------------------------------
// Encoded Unicode names
//
// The encoded bytes begin with a high byte used by mode 1 and 3; then come
// flag bytes, each holding four 2-bit modes (top bits first), interleaved
// with the data of those modes:
//   0  one byte, a character below 256
//   1  one byte, the low byte under the high byte
//   2  two bytes, a whole character, low byte first
//   3  a run length L: with bit 7, one correction byte C follows and
//      (L & 0x7F) + 2 characters are the narrow name's bytes plus C under
//      the high byte; without it, L + 2 characters copy the narrow name.
// Characters of a run take the narrow byte at their own output position,
// which is why the narrow name must be readable up to `limit`.
// ---------------------------------------------------------------------------

void DecodeUnicodeName(const char* narrow, const uint8_t* encoded, int32_t encodedSize,
                       wchar16* out, int32_t limit) {
  int32_t in = 0, pos = 0;
  if (limit <= 0) return;
  if (encodedSize <= 0) {
    out[0] = 0;
    return;
  }
  uint32_t highByte = encoded[in++];
  uint32_t flags = 0;
  int flagBits = 0;
  while (in < encodedSize && pos < limit) {
    if (flagBits == 0) {
      flags = encoded[in++];
      flagBits = 8;
    }
    switch (flags >> 6) {
      case 0:
        if (in >= encodedSize) break;
        out[pos++] = encoded[in++];
        break;
      case 1:
        if (in >= encodedSize) break;
        out[pos++] = (wchar16)(encoded[in++] + (highByte << 8));
        break;
      case 2:
        if (in + 1 >= encodedSize) {
          in = encodedSize;
          break;
        }
        out[pos++] = (wchar16)(encoded[in] + (encoded[in + 1] << 8));
        in += 2;
        break;
      default: {
        if (in >= encodedSize) break;
        uint32_t length = encoded[in++];
        if (length & 0x80) {
          if (in >= encodedSize) break;
          uint32_t correction = encoded[in++];
          for (length = (length & 0x7F) + 2; length > 0 && pos < limit; length--, pos++)
            out[pos] = (wchar16)((((uint8_t)narrow[pos] + correction) & 0xFF) + (highByte << 8));
        } else {
          for (length += 2; length > 0 && pos < limit; length--, pos++)
            out[pos] = (uint8_t)narrow[pos];
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  out[pos >= limit ? limit - 1 : pos] = 0;
}
