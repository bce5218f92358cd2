// libFuzzer target for the name guard: an archived name (narrow bytes, and
// the same bytes read as UTF-16 units for the wide form) goes through
// MakeRelativePath, and the result must stay inside the destination: no
// leading separator, no drive prefix, no ".." component that climbs above
// the start when the path is walked, and unless it is empty it must end
// below the start (never name the destination itself) and not in a
// component of dots and blanks, which Windows drops. Around it the other routines an
// extraction applies to names run over the same bytes in buffers of their
// exact size: validity, repair, the version suffix, masks, the path
// splitters.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "extract/masks.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/text_types.h"

namespace {

// Walks the components of a relative path; false when it begins at a root
// or a drive, when a ".." leads above its start, or when a name that is not
// empty ends at its start or in a component of dots and blanks.
template <typename Char>
bool StaysInside(const Char* p) {
  if (*p == 0) return true;
  if (p[0] == '\\' || p[0] == '/') return false;
  if (p[0] && p[1] == ':') return false;
  int depth = 0;
  bool lastIsDots = false;
  while (*p) {
    const Char* start = p;
    bool dots = true;
    for (; *p && *p != '\\' && *p != '/'; p++)
      if (*p != '.' && *p != ' ') dots = false;
    size_t n = (size_t)(p - start);
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      if (--depth < 0) return false;
    } else if (!(n == 1 && start[0] == '.') && n != 0) {
      depth++;
    }
    // A final component of dots and blanks is dropped by Windows; one
    // followed by a separator ("...\\") is an ordinary folder name.
    lastIsDots = n != 0 && dots && *p == 0;
    if (*p) p++;
  }
  return depth > 0 && !lastIsDots;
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

  // Masks: the first part of the input against the rest, any number of
  // '*' (matching costs mask length times name length steps; a seed holds
  // thirty of them against a long name).
  const char* split = (const char*)memchr(name.data(), '|', n);
  if (split) {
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
