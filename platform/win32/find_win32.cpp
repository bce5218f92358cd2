// Directory search on Win32 (platform/find.h): FindFirstFileW/NextFileW for
// a wide mask, the A functions for a narrow one. The found name and the
// alternative (8.3) name are handed back as the system gives them.
#include "platform/find.h"

#include <windows.h>
#include <string.h>

namespace {

// The heap block behind the opaque PlatformSearch: the find handle and whether the W or A call
// opened it, so PlatformFindNext continues with the same family.
struct Search {
  HANDLE handle;
  bool wide;
};

PlatformFileTime Time(const FILETIME& ft) {
  return (PlatformFileTime)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

void FillCommon(PlatformFoundEntry* out, DWORD attributes, DWORD sizeHigh, DWORD sizeLow,
                const FILETIME& c, const FILETIME& a, const FILETIME& m) {
  out->attributes = attributes;
  out->size = ((uint64_t)sizeHigh << 32) | sizeLow;
  out->created = Time(c);
  out->accessed = Time(a);
  out->modified = Time(m);
}

// The entry is zeroed first, so after a wide search the narrow name fields stay empty. Names
// longer than kPathSize - 1 characters are cut and still terminated.
void FromWide(const WIN32_FIND_DATAW& d, PlatformFoundEntry* out) {
  memset(out, 0, sizeof(*out));
  lstrcpynW((wchar_t*)out->nameW, d.cFileName, kPathSize);
  lstrcpynW((wchar_t*)out->shortNameW, d.cAlternateFileName, kPathSize);
  FillCommon(out, d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, d.ftCreationTime,
             d.ftLastAccessTime, d.ftLastWriteTime);
}

void FromNarrow(const WIN32_FIND_DATAA& d, PlatformFoundEntry* out) {
  memset(out, 0, sizeof(*out));
  lstrcpynA(out->name, d.cFileName, kPathSize);
  lstrcpynA(out->shortName, d.cAlternateFileName, kPathSize);
  FillCommon(out, d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, d.ftCreationTime,
             d.ftLastAccessTime, d.ftLastWriteTime);
}

}  // namespace

// The W functions are used whenever maskW is non-null, without the NT check of the file layer. On
// failure *search stays null, the block is freed and out is not written.
bool PlatformFindFirst(const char* mask, const wchar16* maskW, PlatformSearch* search,
                       PlatformFoundEntry* out) {
  *search = nullptr;
  Search* s = (Search*)HeapAlloc(GetProcessHeap(), 0, sizeof(Search));
  if (!s) return false;
  s->wide = maskW != nullptr;
  if (s->wide) {
    WIN32_FIND_DATAW d;
    s->handle = FindFirstFileW((const wchar_t*)maskW, &d);
    if (s->handle != INVALID_HANDLE_VALUE) FromWide(d, out);
  } else {
    WIN32_FIND_DATAA d;
    s->handle = FindFirstFileA(mask, &d);
    if (s->handle != INVALID_HANDLE_VALUE) FromNarrow(d, out);
  }
  if (s->handle == INVALID_HANDLE_VALUE) {
    HeapFree(GetProcessHeap(), 0, s);
    return false;
  }
  *search = s;
  return true;
}

// The end of the listing returns false but keeps the handle open, so PlatformFindClose must still
// be called. A null search returns false.
bool PlatformFindNext(PlatformSearch search, PlatformFoundEntry* out) {
  Search* s = (Search*)search;
  if (!s) return false;
  if (s->wide) {
    WIN32_FIND_DATAW d;
    if (!FindNextFileW(s->handle, &d)) return false;
    FromWide(d, out);
  } else {
    WIN32_FIND_DATAA d;
    if (!FindNextFileA(s->handle, &d)) return false;
    FromNarrow(d, out);
  }
  return true;
}

// A null search is ignored, so the result of a failed PlatformFindFirst can be passed here.
void PlatformFindClose(PlatformSearch search) {
  Search* s = (Search*)search;
  if (!s) return;
  FindClose(s->handle);
  HeapFree(GetProcessHeap(), 0, s);
}
