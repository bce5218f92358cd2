// The installer's own look: icon, version information, logo and execution
// level written into a copy of the module image before the archive is
// appended (`vak sfx --icon --version-info --logo --logo-2x
// --execution-level`).
//
// The files are read and checked first (LoadLook), then the changes are
// made on the module's resource list (ApplyLook) and the image is written
// back with its new resource section (resource_section.h). The resource
// ids are the module's own (resources/resource_ids.h): the icon group, the
// logo and its double-size twin, the manifest and the version resource.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_icon.h"
#include "tools/pack/resource_tree.h"
#include "tools/pack/resource_version.h"

namespace vakpack {

// The logo's place in the start dialog at 96 DPI, in pixels; the image for
// 144 DPI and above has twice these sides.
enum { kLogoWidth = 92, kLogoHeight = 302 };

struct LookOptions {
  std::string icon, logo, logo2x;  // files; empty: unchanged
  std::string executionLevel;      // empty: unchanged
  VersionInfo version;             // no texts: no version resource
  bool Empty() const {
    return icon.empty() && logo.empty() && logo2x.empty() && executionLevel.empty() &&
           version.strings.empty();
  }
};

struct LookData {
  std::vector<IconImage> icon;
  bool hasLogo = false, hasLogo2x = false;
  LogoImage logo, logo2x;
  std::string executionLevel;
  VersionInfo version;
};

// Reads and checks the files. `warnings` gets one line per logo whose size
// is not the logo place's (the image is used as it is).
bool LoadLook(const LookOptions& options, LookData* data, std::vector<std::string>* warnings,
              std::string* error);

// Makes the changes on the module's resources. A new logo without a double-
// size twin removes the module's twin, so the old logo never shows at high
// DPI in place of the new one.
bool ApplyLook(ResourceList* list, const LookData& data, std::string* error);

// Both steps and the image rewrite.
bool ApplyLookToImage(std::vector<uint8_t>* image, const LookOptions& options,
                      std::vector<std::string>* warnings, std::string* error);

}  // namespace vakpack
