// FileFinder and LookUp over the platform search (platform/find.h). The
// platform hands back only the found name part; here it is put behind the
// mask's folder part in the form the search ran in, and the other form is
// derived by conversion.
#include "extract/file_finder.h"

#include "extract/file_system.h"
#include "platform/find.h"
#include "platform/runtime.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"

FileFinder::FileFinder() : firstCall(true), search(nullptr) {
  mask[0] = 0;
  maskW[0] = 0;
}

FileFinder::~FileFinder() { Close(); }

void FileFinder::SetMask(const char* narrowMask, const wchar16* wideMask) {
  Close();
  StrCopyN(mask, narrowMask ? narrowMask : "", kPathSize);
  mask[kPathSize - 1] = 0;
  if (wideMask && wideMask[0]) {
    WStrCopyN(maskW, wideMask, kPathSize);
    maskW[kPathSize - 1] = 0;
  } else {
    maskW[0] = 0;
  }
  firstCall = true;
}

void FileFinder::Close() {
  if (search) PlatformFindClose(search);
  search = nullptr;
}

// Replaces the name part of `path` (a copy of the mask) by `leaf`, within
// kPathSize; false when it does not fit.
static bool JoinNarrow(const char* maskText, const char* leaf, char* out) {
  int dir = (int)(NamePart(maskText) - maskText);
  if (dir + StrLen(leaf) >= kPathSize) return false;
  MemCopy(out, maskText, (size_t)dir);
  StrCopy(out + dir, leaf);
  return true;
}

static bool JoinWide(const wchar16* maskText, const wchar16* leaf, wchar16* out) {
  int dir = (int)(NamePart(maskText) - maskText);
  if (dir + WStrLen(leaf) >= kPathSize) return false;
  MemCopy(out, maskText, (size_t)dir * sizeof(wchar16));
  WStrCopy(out + dir, leaf);
  return true;
}

// One step of a search: the first call or the next one. The form (wide or
// narrow) follows the system; the masks are converted as needed.
static bool SearchStep(const char* maskA, const wchar16* maskW, bool first, void** search,
                       FoundFile* out) {
  PlatformFoundEntry* e = (PlatformFoundEntry*)MemAlloc(sizeof(PlatformFoundEntry));
  if (!e) return false;
  bool wide = NtMajorVersion() != 0;
  bool ok = false;
  if (wide) {
    wchar16 m[kPathSize];
    if (maskW && maskW[0]) WStrCopy(m, maskW);
    else if (!AnsiToWide(maskA, m, kPathSize)) m[0] = 0;
    if (m[0]) {
      ok = first ? PlatformFindFirst(nullptr, m, search, e) : PlatformFindNext(*search, e);
      ok = ok && JoinWide(m, e->nameW, out->nameW);
      if (ok) {
        if (!WideToAnsi(out->nameW, out->name, kPathSize)) out->name[0] = 0;
        if (!WideToAnsi(e->shortNameW, out->shortName, kPathSize)) out->shortName[0] = 0;
      }
    }
  } else {
    char m[kPathSize];
    if (maskA && maskA[0]) StrCopy(m, maskA);
    else if (!WideToAnsi(maskW, m, kPathSize)) m[0] = 0;
    if (m[0]) {
      ok = first ? PlatformFindFirst(m, nullptr, search, e) : PlatformFindNext(*search, e);
      ok = ok && JoinNarrow(m, e->name, out->name);
      if (ok) {
        if (!AnsiToWide(out->name, out->nameW, kPathSize)) out->nameW[0] = 0;
        StrCopyN(out->shortName, e->shortName, kPathSize);
        out->shortName[kPathSize - 1] = 0;
      }
    }
  }
  if (ok) {
    out->size = e->size;
    out->attributes = e->attributes;
    out->isDir = IsDirAttr(e->attributes);
    out->rawCreated = e->created;
    out->rawAccessed = e->accessed;
    out->rawModified = e->modified;
    FromFileTime(&out->modTime, e->modified);
    FromFileTime(&out->createTime, e->created);
    FromFileTime(&out->accessTime, e->accessed);
    out->dosTime = PackDosTime(&out->modTime);
    bool printable = wide ? IsPrintableAscii(out->nameW) : IsPrintableAscii(out->name);
    if (printable) out->nameW[0] = 0;
  }
  MemFree(e);
  return ok;
}

bool ScanNext(FileFinder* finder, FoundFile* out) {
  if (finder->mask[0] == 0) return false;
  for (;;) {
    if (!SearchStep(finder->mask, finder->maskW, finder->firstCall, &finder->search, out)) {
      finder->Close();
      return false;
    }
    finder->firstCall = false;
    const char* leaf = NamePart(out->name);
    if (StrCmp(leaf, ".") != 0 && StrCmp(leaf, "..") != 0) return true;
  }
}

bool LookUp(const char* name, const wchar16* wideName, FoundFile* out) {
  if (HasWildcards(name, wideName)) return false;
  void* search = nullptr;
  bool ok = SearchStep(name, wideName, true, &search, out);
  if (search) PlatformFindClose(search);
  return ok;
}
