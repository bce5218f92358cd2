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

bool PathCrossesLink(const char* name, const wchar16* wideName) {
  if (wideName && wideName[0]) {
    wchar16 prefix[kPathSize];
    int i = 0;
    for (; i < kPathSize - 1 && wideName[i]; i++) {
      prefix[i] = wideName[i];
      if (IsPathSeparator(wideName[i]) && i > 0) {
        prefix[i] = 0;
        if (PlatformIsSymbolicLink(nullptr, prefix)) return true;
        prefix[i] = wideName[i];
      }
    }
    prefix[i] = 0;
    return i > 0 && PlatformIsSymbolicLink(nullptr, prefix);
  }
  char prefix[kPathSize];
  int i = 0;
  for (; i < kPathSize - 1 && name[i]; i++) {
    // Byte walk: a trail byte equal to a separator only adds a needless test.
    prefix[i] = name[i];
    if (IsPathSeparator(name[i]) && i > 0) {
      prefix[i] = 0;
      if (PlatformIsSymbolicLink(prefix, nullptr)) return true;
      prefix[i] = name[i];
    }
  }
  prefix[i] = 0;
  return i > 0 && PlatformIsSymbolicLink(prefix, nullptr);
}
