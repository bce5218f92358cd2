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

// The image checksum: 16-bit one's-complement sum of the file's 16-bit
// words with the checksum field counted as zero, plus the file length.
uint32_t ImageChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

}  // namespace vakpack
