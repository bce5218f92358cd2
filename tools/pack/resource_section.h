// The resource section of a module image (PE32 or PE32+): read it, and
// write the image back with a new one.
//
// The new resources may be larger or smaller than the old, so the section
// changes size. That is only safe where nothing refers to what follows it:
// the resource section must be the image's last section (in the section
// table, in the file and in memory), or be followed only by the base
// relocation section, which nothing in the image points into (the
// relocations are RVAs of places in other sections) and which therefore
// moves as a block with its directory entry adjusted. The headers are
// patched where they are, so they must lie inside SizeOfHeaders and every
// section's data after them, inside the file, apart from the others'. Any
// other layout, and an image that is already signed, is refused rather
// than rewritten on a guess. The header fields that describe the sizes (the
// section entries, the data directories, the size of the image and of the
// initialised data, the checksum when the image has one) are rewritten;
// all other bytes stay as they were, so the result is reproducible.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/resource_tree.h"

namespace vakpack {

bool ReadImageResources(const std::vector<uint8_t>& image, ResourceList* out, std::string* error);

// Replaces the resources of `image` with `list`. Bytes after the last
// section (data appended to the image) are kept after the new end.
bool WriteImageResources(std::vector<uint8_t>* image, const ResourceList& list, std::string* error);

// Where the image's own bytes end: after the headers and every section's
// data. What follows was appended to it (a catalog, an archive). False,
// with `error`, for an image whose layout is refused.
bool ImageEnd(const std::vector<uint8_t>& image, size_t* end, std::string* error);

// The offset of the image's checksum field when the image carries a
// checksum (the field is not 0), else 0.
size_t ImageChecksumField(const std::vector<uint8_t>& image);

// The image checksum: 16-bit one's-complement sum of the file's 16-bit
// words with the checksum field counted as zero, plus the file length.
// It covers the whole file, appended bytes too.
uint32_t ImageChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

// The same sum over a file that arrives in pieces of any size: bytes at
// even offsets are the low halves of the words, at odd offsets the high.
// The sum of words is kept unfolded (a 64-bit sum of 16-bit words cannot
// overflow before 2^48 bytes) and folded once at the end, which gives the
// one's-complement sum that folding after every word gives.
struct ChecksumSum {
  size_t field;  // offset of the 4-byte checksum field, counted as zero
  uint64_t sum = 0, length = 0;
  explicit ChecksumSum(size_t checksumOffset) : field(checksumOffset) {}
  void Add(const uint8_t* data, size_t size);
  uint32_t Value() const;
};

// Writes the checksum of the whole file at `path` into its field; false
// with `error` when the file cannot be read or written.
bool WriteFileChecksum(const std::string& path, size_t checksumOffset, std::string* error);

}  // namespace vakpack
