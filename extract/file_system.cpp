// File-system routines: see file_system.h. Attribute, existence and delete
// calls go through the file layer's table (platform/files.h), so the test
// double of that layer sees them too; folders, full paths and times of a
// path go through platform/file_meta.h.
#include "extract/file_system.h"

#include "io/time_record.h"
#include "platform/file_meta.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/strings.h"

uint32_t GetPathAttributes(const char* name, const wchar16* wideName) {
  return g_fileApi.getAttributes(name, wideName);
}

bool PathExists(const char* name, const wchar16* wideName) {
  return GetPathAttributes(name, wideName) != kNoAttributes;
}

bool SetPathAttributes(const char* name, const wchar16* wideName, uint32_t attributes) {
  return g_fileApi.setAttributes(name, wideName, attributes);
}

bool DeletePath(const char* name, const wchar16* wideName) {
  return g_fileApi.deletePath(name, wideName);
}

int CreateDir(const char* name, const wchar16* wideName, uint32_t attributes) {
  int result = PlatformCreateDir(name, wideName);
  if (result == CreateDirDone) SetPathAttributes(name, wideName, attributes);
  return result;
}

// ---------------------------------------------------------------------------
// Folder chains
// ---------------------------------------------------------------------------
// The walk goes over the wide name when there is one, with a narrow cursor
// stepping alongside one character per unit, so that each prefix exists in
// both forms; once the narrow name is used up the narrow prefix is the
// conversion of the wide one.

static inline const char* NextNarrow(const char* p) {
  return g_leadBytes.multiByte ? CharNextDbcs(p) : p + 1;
}

void CreateParentDirs(const char* name, const wchar16* wideName, bool parentsOnly) {
  bool wide = wideName && wideName[0];
  char prefix[kPathSize];
  wchar16 prefixW[kPathSize];
  if (wide) {
    const char* narrow = name;
    for (int i = 0; i < kPathSize && wideName[i]; i++) {
      if (wideName[i] == '\\') {
        WStrCopyN(prefixW, wideName, i + 1);
        prefixW[i] = 0;
        int n = (int)(narrow - name);
        if (*narrow) {
          StrCopyN(prefix, name, n + 1);
          prefix[n] = 0;
        } else if (!WideToAnsi(prefixW, prefix, kPathSize)) {
          prefix[0] = 0;
        }
        CreateDir(prefix, prefixW, 0);
      }
      if (*narrow && narrow - name < kPathSize) narrow = NextNarrow(narrow);
    }
  } else {
    for (const char* p = name; *p && p - name < kPathSize; p = NextNarrow(p)) {
      if (*p == '\\') {
        int n = (int)(p - name);
        StrCopyN(prefix, name, n + 1);
        prefix[n] = 0;
        CreateDir(prefix, nullptr, 0);
      }
    }
  }
  if (!parentsOnly && !IsPathSeparator(*LastCharPos(name))) CreateDir(name, wideName, 0);
}

// ---------------------------------------------------------------------------
// Times, full paths, links
// ---------------------------------------------------------------------------

void SetDirTimes(const char* name, const TimeRecord* mtime, const TimeRecord* ctime,
                 const TimeRecord* atime, const wchar16* wideName) {
  if (NtMajorVersion() == 0) return;
  uint32_t saved = GetPathAttributes(name, wideName);
  bool cleared = saved != kNoAttributes && (saved & kAttrReadOnly) != 0;
  if (cleared) SetPathAttributes(name, wideName, 0);
  PlatformFileTime m = 0, c = 0, a = 0;
  bool hasM = mtime && IsTimeSet(mtime), hasC = ctime && IsTimeSet(ctime);
  bool hasA = atime && IsTimeSet(atime);
  if (hasM) m = ToFileTime(mtime);
  if (hasC) c = ToFileTime(ctime);
  if (hasA) a = ToFileTime(atime);
  PlatformSetPathTimes(name, wideName, hasC ? &c : nullptr, hasA ? &a : nullptr,
                       hasM ? &m : nullptr);
  if (cleared) SetPathAttributes(name, wideName, saved);
}

void FullPathName(const char* name, char* out) {
  char full[kPathSize];
  if (PlatformFullPathName(name, full, kPathSize)) {
    StrCopy(out, full);
  } else if (out != name) {
    StrCopyN(out, name, kPathSize);
    out[kPathSize - 1] = 0;
  }
}

// The folder part of the last name whose every component was found free
// of links, narrow and wide apart. The run makes no links itself, so a
// folder found free stays free while it goes on: the next file in the
// same folder needs only its own name tested, one lookup instead of one
// per component (each a search of a folder on some systems).
// ForgetCheckedFolders starts afresh with each archive.
template <typename C>
struct CheckedFolder {
  C name[kPathSize];
  int length = 0;  // 0: none
};
static CheckedFolder<char> g_checkedNarrow;
static CheckedFolder<wchar16> g_checkedWide;

void ForgetCheckedFolders() {
  g_checkedNarrow.length = 0;
  g_checkedWide.length = 0;
}

static bool IsLink(const char* name) { return PlatformIsSymbolicLink(name, nullptr); }
static bool IsLink(const wchar16* name) { return PlatformIsSymbolicLink(nullptr, name); }

// A narrow name is walked byte by byte: a trail byte equal to a separator
// only adds a needless test, and the folder part it marks is compared
// byte for byte, so the cache stays sound.
template <typename C>
static bool CrossesLink(const C* name, CheckedFolder<C>* checked) {
  int length = 0, folder = 0;
  for (; length < kPathSize - 1 && name[length]; length++)
    if (IsPathSeparator(name[length]) && length > 0) folder = length;
  bool known = folder > 0 && folder == checked->length;
  for (int i = 0; known && i < folder; i++) known = name[i] == checked->name[i];
  C prefix[kPathSize];
  for (int i = 0; i < length; i++) {
    prefix[i] = name[i];
    if (!known && IsPathSeparator(name[i]) && i > 0) {
      prefix[i] = 0;
      if (IsLink(prefix)) return true;
      prefix[i] = name[i];
    }
  }
  prefix[length] = 0;
  if (length > 0 && IsLink(prefix)) return true;
  for (int i = 0; i < folder; i++) checked->name[i] = name[i];
  checked->length = folder;
  return false;
}

bool PathCrossesLink(const char* name, const wchar16* wideName) {
  if (wideName && wideName[0]) return CrossesLink(wideName, &g_checkedWide);
  return CrossesLink(name, &g_checkedNarrow);
}
