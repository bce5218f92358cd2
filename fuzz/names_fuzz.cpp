// libFuzzer target for the name guard: an archived name (narrow bytes, and
// the same bytes read as UTF-16 units for the wide form) goes through
// MakeRelativePath, and the result must stay inside the destination: no
// leading separator, no drive prefix, and no ".." component that climbs
// above the start when the path is walked. Around it the other routines an
// extraction applies to names run over the same bytes in buffers of their
// exact size: validity, repair, the version suffix, masks, the path
// splitters.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "extract/masks.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/text_types.h"

namespace {

// Walks the components of a relative path; false when it begins at a root
// or a drive, or when a ".." leads above its start.
template <typename Char>
bool StaysInside(const Char* p) {
  if (p[0] == '\\' || p[0] == '/') return false;
  if (p[0] && p[1] == ':') return false;
  int depth = 0;
  while (*p) {
    const Char* start = p;
    while (*p && *p != '\\' && *p != '/') p++;
    size_t n = (size_t)(p - start);
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      if (--depth < 0) return false;
    } else if (!(n == 1 && start[0] == '.') && n != 0) {
      depth++;
    }
    if (*p) p++;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (InitLeadByteTable(), true);
  (void)ready;
  if (size > 3000) return 0;

  // The narrow name as the header reader leaves it: at most 1023 bytes.
  std::vector<char> name(kPathSize, 0);
  size_t n = size < kPathSize - 1 ? size : kPathSize - 1;
  memcpy(name.data(), data, n);
  name[n] = 0;
  std::vector<wchar16> wide(kPathSize, 0);
  size_t w = 0;
  for (; w + 1 < kPathSize && 2 * w + 1 < size; w++)
    wide[w] = (wchar16)(data[2 * w] | data[2 * w + 1] << 8);
  wide[w] = 0;

  std::vector<char> relative(kPathSize);
  MakeRelativePath(name.data(), relative.data());
  if (!StaysInside(relative.data())) abort();
  const char* found = MakeRelativePath(name.data(), nullptr);
  if (strcmp(found, relative.data()) != 0) abort();
  // In place, as the extraction does it with the entry's own name.
  std::vector<char> inPlace(name);
  MakeRelativePath(inPlace.data(), inPlace.data());
  if (strcmp(inPlace.data(), relative.data()) != 0) abort();
  std::vector<wchar16> relativeW(kPathSize);
  MakeRelativePath(wide.data(), relativeW.data());
  if (!StaysInside(relativeW.data())) abort();

  // What the extraction does with a name that cannot be created.
  std::vector<char> repaired(relative);
  IsValidFileName(repaired.data());
  SanitizeFileName(repaired.data(), true);
  if (!StaysInside(repaired.data())) abort();
  std::vector<char> versioned(name);
  std::vector<wchar16> versionedW(wide);
  SplitVersionSuffix(versioned.data(), versionedW.data(), true);

  // Masks: the first part of the input against the rest. The program's
  // only masks are its own ("*"), never from an archive, and matching is a
  // backtracking search whose cost grows as the name length to the power
  // of the '*' count; masks with more than two are left out.
  const char* split = (const char*)memchr(name.data(), '|', n);
  if (split && std::count((const char*)name.data(), split, '*') <= 2) {
    std::vector<char> mask((const char*)name.data(), split);
    mask.push_back(0);
    WildcardMatch(mask.data(), split + 1);
    MaskMatchesName(mask.data(), split + 1);
  }

  // Splitters.
  std::vector<char> dir(kPathSize), root(kPathSize), cut(name);
  CopyDirPart(name.data(), dir.data());
  RootOfPath(name.data(), root.data());
  CutNamePart(cut.data());
  FindExtension(name.data());
  LastCharPos(name.data());
  std::vector<char> slashes(n + 1);
  SlashesToBackslashes(name.data(), slashes.data(), (int)slashes.size());
  return 0;
}
