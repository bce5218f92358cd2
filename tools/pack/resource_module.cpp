// The self-extractor module recognised (see resource_module.h).
#include "tools/pack/resource_module.h"

#include "archive/block_headers.h"
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_tree.h"

namespace vakpack {

namespace {

// Resource type ids of a dialog and a string table.
const uint16_t kResDialog = 5, kResString = 6;

bool HasType(const ResourceList& list, uint16_t type) {
  for (const Resource& r : list)
    if (r.type == ResourceKey::Id(type)) return true;
  return false;
}

}  // namespace

bool CheckModuleImage(const std::vector<uint8_t>& image, std::string* error) {
  size_t end = 0;
  ResourceList list;
  std::string why;
  // Both calls parse the PE layout, and the first failure's reason goes inside the parentheses.
  if (!ImageEnd(image, &end, &why) || !ReadImageResources(image, &list, &why)) {
    *error = "not a self-extractor module (" + why + ")";
    return false;
  }
  bool startDialog = false;
  for (const Resource& r : list)
    if (r.type == ResourceKey::Id(kResDialog) && r.name.name == u"STARTDLG") startDialog = true;
  if (!startDialog || !HasType(list, kResString)) {
    *error = "not a self-extractor module (no start dialog or string table among its resources)";
    return false;
  }
  // Every byte offset from the end of the headers and section data to the file's end is tested.
  // Bytes inside the sections are never scanned, so a marker constant in the module's own code is
  // not mistaken for an archive.
  for (size_t at = end; at + kMarkerSize <= image.size(); at++)
    if (IsMarker(&image[at])) {
      *error = "an installer already (an archive begins at offset " + std::to_string(at) +
               "); name the module itself";
      return false;
    }
  return true;
}

}  // namespace vakpack
