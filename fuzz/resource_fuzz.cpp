// libFuzzer target for the resource editor: the files `vak sfx` reads for
// the installer's look and the module image it edits. The first byte picks
// what the rest is:
//   0  an .ico file (--icon)
//   1  a logo, .bmp or .png (--logo; --logo-2x when the second byte is odd)
//   2  one icon image, PNG or DIB, in an .ico file of its own
//   3  a module image (--module); the second byte picks the look changes
//      (icon, logo, its twin, execution level, version texts)
// Each input goes the whole way a file goes in vak sfx, from its bytes to
// the rewritten image: an icon or logo into a minimal module image
// (module_image.h), a module checked (CheckModuleImage) and given the look
// whether or not it passes, since the editor must stand on its own.
// Checked beyond the sanitizers: a rewritten image reads back with exactly
// the resources written, keeps the bytes that followed the image, and is
// still a module when the input was one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "crypt/crc32.h"
#include "module_image.h"
#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_icon.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_module.h"
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_tree.h"

using namespace vakpack;
using Bytes = std::vector<uint8_t>;

namespace {

// The resources in one order, for comparing what was written with what is
// read back.
ResourceList Sorted(ResourceList list) {
  auto key = [](const Resource& r) {
    return std::make_tuple(r.type.name, r.type.id, r.name.name, r.name.id, r.language);
  };
  std::sort(list.begin(), list.end(), [&](const Resource& a, const Resource& b) { return key(a) < key(b); });
  return list;
}

bool Same(const ResourceList& a, const ResourceList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].language != b[i].language ||
        a[i].codePage != b[i].codePage || a[i].data != b[i].data)
      return false;
  return true;
}

// The look on `image`, then the checks on the result.
void Rewrite(const Bytes& image, const LookData& look, bool wasModule) {
  ResourceList list;
  std::string error;
  if (!ReadImageResources(image, &list, &error) || !ApplyLook(&list, look, &error)) return;
  size_t oldEnd = 0;
  if (!ImageEnd(image, &oldEnd, &error)) abort();  // read, so its layout was taken
  Bytes out = image;
  if (!WriteImageResources(&out, list, &error)) {
    if (out != image) abort();  // a refusal leaves the image as it was
    return;
  }
  ResourceList back;
  size_t newEnd = 0;
  if (!ReadImageResources(out, &back, &error) || !Same(Sorted(back), Sorted(list))) abort();
  if (!ImageEnd(out, &newEnd, &error) || out.size() - newEnd != image.size() - oldEnd ||
      !std::equal(out.begin() + newEnd, out.end(), image.begin() + oldEnd))
    abort();
  if (wasModule && !CheckModuleImage(out, &error)) abort();
}

const Bytes& BaseModule() {
  static const Bytes module = fuzzimage::MinimalModule(false, true);
  return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (g_crcTable[1] == 0) BuildCrcTable();
  const uint8_t mode = data[0] % 4, choice = data[1];
  Bytes file(data + 2, data + size);
  LookData look;
  std::string error;
  switch (mode) {
    case 0:
    case 2:
      if (mode == 2) file = fuzzimage::IconFile({file});
      if (!ReadIconFile(file, &look.icon, &error)) return 0;
      Rewrite(BaseModule(), look, true);
      break;
    case 1: {
      LogoImage logo;
      if (!ReadLogoFile(file, &logo, &error)) return 0;
      if (logo.width < 1 || logo.height < 1 || logo.dib.size() < 40) abort();
      look.hasLogo = true;
      look.logo = logo;
      if (choice & 1) {
        look.hasLogo2x = true;
        look.logo2x = logo;
      }
      Rewrite(BaseModule(), look, true);
      break;
    }
    default: {
      bool module = CheckModuleImage(file, &error);
      if (choice & 1) ReadIconFile(fuzzimage::IconFile({fuzzimage::IconDib(16, 16, 4)}), &look.icon, &error);
      if (choice & 2) {
        look.hasLogo = true;
        look.logo.dib = fuzzimage::IconDib(2, 1, 8);
        look.hasLogo2x = (choice & 4) != 0;
        look.logo2x = look.logo;
      }
      if (choice & 8) look.executionLevel = choice & 16 ? "requireAdministrator" : "asInvoker";
      if (choice & 32) SetVersionText(&look.version, "ProductName=Fuzz", &error);
      Rewrite(file, look, module);
      break;
    }
  }
  return 0;
}
