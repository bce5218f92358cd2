// The installer's look written into the module image (see resource_look.h).
#include "tools/pack/resource_look.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "resources/resource_ids.h"
#include "tools/pack/resource_manifest.h"
#include "tools/pack/resource_section.h"

namespace vakpack {

namespace {

// Name ids of the manifest and the version resource: ApplyLook edits only manifests named 1 and
// puts the version resource under 1.
const uint16_t kManifestId = 1, kVersionId = 1;

// An icon or logo file. Even a 4096 x 4096 logo of 32-bit pixels takes
// 64 MiB; a longer file is not read on (a device named by mistake, such as
// /dev/zero, would never end).
const size_t kMaxLookFile = (size_t)64 << 20;

// Reads in 64 KiB chunks. The read stops once the total would pass kMaxLookFile, so a file of
// exactly 64 MiB is read whole, and one byte more fails on its last chunk.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = "Cannot open " + path + ": " + strerror(errno);
    return false;
  }
  bytes->clear();
  std::vector<uint8_t> buffer(65536);
  size_t n;
  bool tooLarge = false;
  while (!tooLarge && (n = fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    // bytes->size() never exceeds kMaxLookFile, so this subtraction cannot wrap, where size() + n
    // could.
    tooLarge = n > kMaxLookFile - bytes->size();
    if (!tooLarge) bytes->insert(bytes->end(), buffer.begin(), buffer.begin() + n);
  }
  // A stop for size is not a read error, so ferror is asked only otherwise.
  bool failed = !tooLarge && ferror(f);
  // errno is taken before fclose, which may change it.
  int reason = errno;
  fclose(f);
  if (tooLarge)
    *error = path + " is larger than an icon or logo can be (" + std::to_string(kMaxLookFile) + " bytes)";
  if (failed) *error = "Read error in the file " + path + ": " + strerror(reason);
  return !tooLarge && !failed;
}

// `scale` is 1 for the logo and 2 for its twin. A size other than the logo place only adds a
// warning; with scale 2 the place is 184x604.
bool LoadLogo(const std::string& path, int scale, LogoImage* logo, std::vector<std::string>* warnings,
              std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  if (!ReadLogoFile(bytes, logo, error)) {
    *error = path + ": " + *error;
    return false;
  }
  if (logo->width != kLogoWidth * scale || logo->height != kLogoHeight * scale)
    warnings->push_back(path + " is " + std::to_string(logo->width) + "x" + std::to_string(logo->height) +
                        " pixels; the logo's place is " + std::to_string(kLogoWidth * scale) + "x" +
                        std::to_string(kLogoHeight * scale));
  return true;
}

void Put(ResourceList* list, uint16_t type, uint16_t name, const std::vector<uint8_t>& data) {
  PutResourceEntry(list, ResourceKey::Id(type), ResourceKey::Id(name), data);
}

// Erases every entry of that type and name, in any language; none present is no error.
void Remove(ResourceList* list, uint16_t type, uint16_t name) {
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const Resource& r) {
                               return r.type == ResourceKey::Id(type) && r.name == ResourceKey::Id(name);
                             }),
              list->end());
}

}  // namespace

// Every file is read and checked here before ApplyLook changes anything, so a bad file leaves the
// module untouched. A read error already names the path, while a parse error gets the path in
// front.
bool LoadLook(const LookOptions& options, LookData* data, std::vector<std::string>* warnings,
              std::string* error) {
  if (!options.icon.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(options.icon, &bytes, error)) return false;
    if (!ReadIconFile(bytes, &data->icon, error)) {
      *error = options.icon + ": " + *error;
      return false;
    }
  }
  if (!options.logo.empty()) {
    if (!LoadLogo(options.logo, 1, &data->logo, warnings, error)) return false;
    data->hasLogo = true;
  }
  if (!options.logo2x.empty()) {
    if (!LoadLogo(options.logo2x, 2, &data->logo2x, warnings, error)) return false;
    data->hasLogo2x = true;
  }
  data->executionLevel = options.executionLevel;
  data->version = options.version;
  return true;
}

// Steps run in order and a failure returns at once. The list may then hold earlier changes, but
// ApplyLookToImage writes nothing back in that case.
bool ApplyLook(ResourceList* list, const LookData& data, std::string* error) {
  if (!data.icon.empty() && !ReplaceIconGroup(list, IDI_APP, data.icon, error)) return false;
  if (data.hasLogo) Put(list, kResBitmap, IDB_LOGO, data.logo.dib);
  if (data.hasLogo2x)
    Put(list, kResBitmap, IDB_LOGO_2X, data.logo2x.dib);
  else if (data.hasLogo)
    Remove(list, kResBitmap, IDB_LOGO_2X);
  if (!data.executionLevel.empty()) {
    // Every language of the manifest: the level asked for is the level of
    // the installer whichever one the system picks.
    int manifests = 0;
    for (Resource& m : *list) {
      if (m.type != ResourceKey::Id(kResManifest) || m.name != ResourceKey::Id(kManifestId)) continue;
      std::string text(m.data.begin(), m.data.end());
      // An unknown level or a manifest without </assembly> stops the whole step.
      if (!SetExecutionLevel(&text, data.executionLevel, error)) return false;
      m.data.assign(text.begin(), text.end());
      manifests++;
    }
    // No manifest named kManifestId means there is nowhere to set the level, which is an error
    // rather than a silent skip.
    if (manifests == 0) {
      *error = "the module has no manifest";
      return false;
    }
  }
  // A version without texts leaves the module's own version resource as it is.
  if (!data.version.strings.empty()) Put(list, kResVersion, kVersionId, VersionResourceBytes(data.version));
  return true;
}

// WriteImageResources swaps the new bytes in only at its end, so `image` changes only when every
// step succeeds.
bool ApplyLookToImage(std::vector<uint8_t>* image, const LookOptions& options,
                      std::vector<std::string>* warnings, std::string* error) {
  LookData data;
  ResourceList list;
  if (!LoadLook(options, &data, warnings, error)) return false;
  if (!ReadImageResources(*image, &list, error) || !ApplyLook(&list, data, error)) return false;
  return WriteImageResources(image, list, error);
}

}  // namespace vakpack
