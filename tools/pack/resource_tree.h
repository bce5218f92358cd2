// The resource directory of a Windows executable, read into a flat list
// and written back as a section of its own.
//
// The format is a three-level tree (type, name, language) of directory
// tables whose leaves are data entries pointing at the bytes by RVA. For
// editing, a flat list of resources is handier than the tree: adding,
// replacing and removing are list operations, and the writer rebuilds the
// tree from the list. The writer is deterministic (sorted entries, zero
// time stamps, fixed alignment), so the same list gives the same bytes.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace vakpack {

// A type or name: a 16-bit id, or a string when `name` is not empty.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t id) { return {id, {}}; }
  bool operator==(const ResourceKey& o) const { return id == o.id && name == o.name; }
  bool operator!=(const ResourceKey& o) const { return !(*this == o); }
};

// Standard resource types used by the tool.
enum : uint16_t {
  kResBitmap = 2,
  kResIcon = 3,
  kResGroupIcon = 14,
  kResVersion = 16,
  kResManifest = 24,
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

using ResourceList = std::vector<Resource>;

// More resources than a module has (a few dozen) by far: the most the
// reader takes, and so the most the image writer writes.
const size_t kMaxResources = 4096;

// Reads the tree from `section` (the bytes of the section that begins with
// the root directory, loaded at `sectionRva`). Every offset is checked;
// a tree that is not three levels deep, data outside the section, a table
// or data entry reached twice, a key repeated within a table, more than
// kMaxResources resources or more data than the section holds is refused
// with a message in `error`.
bool ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva, ResourceList* out,
                      std::string* error);

// The section bytes for `list` loaded at `sectionRva`: directory tables
// (breadth first), name strings, data entries, then the data, each blob
// aligned to 8 bytes. Within a table named entries come first in code-unit
// order, then ids in ascending order, as the loader's search expects.
std::vector<uint8_t> WriteResourceTree(const ResourceList& list, uint32_t sectionRva);

// The first resource of this type and name (any language), or null.
Resource* FindResourceEntry(ResourceList* list, const ResourceKey& type, const ResourceKey& name);
// Replaces every language of (type, name) with one resource holding
// `data`, in the language the first of them had (else `language`).
void PutResourceEntry(ResourceList* list, const ResourceKey& type, const ResourceKey& name,
                 std::vector<uint8_t> data, uint16_t language = 0);

}  // namespace vakpack
