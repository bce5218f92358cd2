// Path routines over narrow (ANSI) and wide (UTF-16) names.
//
// Narrow walks step one character at a time: two bytes for a lead byte of a
// double-byte code page, so a trail byte equal to '\' is never taken for a
// separator. MakeRelativePath deliberately works byte by byte: it only
// removes leading ASCII junk and "\..\" sequences, and it must treat every
// byte that looks like a separator as one, whatever the code page.
#include "support/path_names.h"
#include "support/codepage.h"
#include "support/strings.h"

static const char kReservedChars[] = "?*<>|\"";

static inline const char* NextChar(const char* p) {
  return g_leadBytes.multiByte ? CharNextDbcs(p) : p + 1;
}
static inline char* NextChar(char* p) { return g_leadBytes.multiByte ? CharNextDbcs(p) : p + 1; }

// Last separator of a narrow path, following the double-byte walk.
static const char* LastSeparator(const char* path) {
  const char* found = nullptr;
  for (const char* p = path; *p; p = NextChar(p))
    if (IsPathSeparator(*p)) found = p;
  return found;
}

static const char* LastOf(const char* s, int ch) {
  return g_leadBytes.multiByte ? StrRChrDbcs(s, ch) : StrRChr(s, ch);
}

const char* NamePart(const char* path) {
  const char* sep = LastSeparator(path);
  if (sep) return sep + 1;
  if (path[0] && path[1] == ':' && !IsLeadByte(path[0])) return path + 2;
  return path;
}

const wchar16* NamePart(const wchar16* path) {
  const wchar16* found = nullptr;
  for (const wchar16* p = path; *p; p++)
    if (IsPathSeparator(*p)) found = p;
  if (found) return found + 1;
  if (path[0] && path[1] == ':') return path + 2;
  return path;
}

const char* LastCharPos(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; p = NextChar(p)) last = p;
  return last;
}

void CopyDirPart(const char* path, char* out) {
  const char* name = NamePart(path);
  int n = (int)(name - path);
  for (int i = 0; i < n; i++) out[i] = path[i];
  out[n] = 0;
}

void CutNamePart(char* path) {
  char* name = NamePart(path);
  int index = (int)(name - path);
  bool dropSeparator = index >= 2 && !(path[1] == ':' && index < 4);
  if (dropSeparator && IsPathSeparator(name[-1]))
    name[-1] = 0;
  else
    *name = 0;
}

const char* FindExtension(const char* path) { return LastOf(NamePart(path), '.'); }

bool HasExtension(const char* path, const char* ext) {
  const char* dot = FindExtension(path);
  return dot && StrCmpI(dot + 1, ext) == 0;
}

bool HasWildcards(const char* name, const wchar16* wideName) {
  if (wideName && *wideName) return WStrChr(wideName, '*') || WStrChr(wideName, '?');
  return name && (StrChr(name, '*') || StrChr(name, '?'));
}

bool StartsWithDrive(const char* path) {
  char up = UpperOemChar(path[0]);
  return up >= 'A' && up <= 'Z' && path[1] == ':';
}

// Finds the next backslash at or after p, following the double-byte walk.
static const char* NextBackslash(const char* p) {
  for (; *p; p = NextChar(p))
    if (*p == '\\') return p;
  return nullptr;
}

void RootOfPath(const char* path, char* out) {
  out[0] = 0;
  if (StartsWithDrive(path)) {
    FormatStr(out, "%c:\\", path[0]);
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* afterServer = NextBackslash(path + 2);
  if (!afterServer) return;
  const char* afterShare = NextBackslash(afterServer + 1);
  int n = afterShare ? (int)(afterShare - path) + 1 : StrLen(path);
  if (n > kPathSize - 1) n = kPathSize - 1;
  for (int i = 0; i < n; i++) out[i] = path[i];
  out[n] = 0;
}

char* SlashesToBackslashes(char* src, char* dst, int dstSize) {
  char* target = src;
  if (dst && dst != src) {
    if (dstSize <= StrLen(src)) {
      dst[0] = 0;
      return dst;
    }
    StrCopy(dst, src);
    target = dst;
  }
  for (char* p = target; *p; p = NextChar(p))
    if (*p == '/') *p = '\\';
  return target;
}

// One body for both character widths: the rule is the same unit by unit.
template <typename C>
static const C* RelativeStart(const C* src) {
  const C* s = src;
  // Everything up to and including the last "\..\" goes.
  for (const C* p = src; *p; p++)
    if (IsPathSeparator(*p) && p[1] == '.' && p[2] == '.' && IsPathSeparator(p[3])) s = p + 4;

  for (;;) {
    const C* before = s;
    if (s[0] && s[1] == ':') s += 2;
    if (s[0] == '\\' && s[1] == '\\') {
      const C* third = s + 2;
      while (*third && *third != '\\') third++;
      if (*third) {
        const C* fourth = third + 1;
        while (*fourth && *fourth != '\\') fourth++;
        if (*fourth) s = fourth + 1;
      }
    }
    for (const C* p = s; *p && (IsPathSeparator(*p) || *p == '.'); p++)
      if (IsPathSeparator(*p)) s = p + 1;
    if (s == before || !*s) break;
  }
  return s;
}

template <typename C>
static const C* CopyRelative(const C* src, C* dst) {
  const C* s = RelativeStart(src);
  if (s[0] == '.' && s[1] == '.' && s[2] == 0) s = s + 2;  // exactly ".." leaves nothing
  if (dst) {
    // dst may be src itself: the copy runs forward and s >= src.
    int i = 0;
    for (; i < kPathSize - 1 && s[i]; i++) dst[i] = s[i];
    dst[i] = 0;
  }
  return s;
}

const char* MakeRelativePath(const char* src, char* dst) { return CopyRelative(src, dst); }
const wchar16* MakeRelativePath(const wchar16* src, wchar16* dst) { return CopyRelative(src, dst); }

bool IsValidFileName(const char* name) {
  if (name[0] == 0) return false;
  if (name[1] != 0 && StrChr(name + 2, ':')) return false;
  for (const char* p = name; *p; p = NextChar(p))
    if ((uint8_t)*p < 0x20) return false;
  return StrPBrk(name, kReservedChars) == nullptr;
}

void SanitizeFileName(char* name, bool full) {
  for (char* p = name; *p; p = NextChar(p)) {
    uint8_t c = (uint8_t)*p;
    bool bad = full ? (StrChr(kReservedChars, c) != nullptr || c < 0x20) : (c == '?' || c == '*');
    if (c == ':' && p - name >= 2) bad = true;
    if (bad) *p = '_';
  }
}

uint32_t SplitVersionSuffix(char* name, wchar16* wideName, bool cut) {
  char* semi = (char*)LastOf(name, ';');
  uint32_t version = semi ? ParseUInt(semi + 1) : 0;
  wchar16* wideSemi = wideName ? WStrRChr(wideName, ';') : nullptr;
  if (wideSemi && version == 0) version = ParseUIntW(wideSemi + 1);
  if (cut) {
    if (semi) *semi = 0;
    if (wideSemi) *wideSemi = 0;
  }
  return version;
}

bool IsPrintableAscii(const char* name) {
  for (; *name; name++)
    if ((uint8_t)*name < 0x20 || (uint8_t)*name > 0x7F) return false;
  return true;
}

bool IsPrintableAscii(const wchar16* name) {
  for (; *name; name++)
    if (*name < 0x20 || *name > 0x7F) return false;
  return true;
}
