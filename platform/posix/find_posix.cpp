// Directory search on POSIX (platform/find.h), rebuilt from a folder
// listing: every name of the folder is matched case-insensitively against
// the mask's last component with '*' and '?', "*.*" meaning every name,
// the way the Windows search treats those masks. A mask without wildcards
// is answered with one lstat of the path. Entries are examined with lstat,
// so a symbolic link is reported as a link (attribute 0x400), never as its
// target. Wide names are UTF-8 on the file system; there are no 8.3
// aliases.
#include "platform/find.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "support/codepage.h"

namespace {

const int kNativeBytes = 4 * 1024;
const int64_t kUnixEpoch = 116444736000000000LL;  // 1970-01-01 in file time

// UTF-16 (wide) or raw bytes (narrow) to a native path with '/'.
bool ToNative(const char* name, const wchar16* nameW, char* out) {
  int o = 0;
  if (nameW) {
    for (int i = 0; nameW[i]; i++) {
      uint32_t c = nameW[i];
      if (c >= 0xD800 && c < 0xDC00 && nameW[i + 1] >= 0xDC00 && nameW[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (nameW[i + 1] - 0xDC00);
        i++;
      }
      if (o + 5 >= kNativeBytes) return false;
      if (c == '\\') c = '/';
      if (c < 0x80) {
        out[o++] = (char)c;
      } else if (c < 0x800) {
        out[o++] = (char)(0xC0 | (c >> 6));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out[o++] = (char)(0xE0 | (c >> 12));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      } else {
        out[o++] = (char)(0xF0 | (c >> 18));
        out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
        out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[o++] = (char)(0x80 | (c & 0x3F));
      }
    }
  } else {
    for (int i = 0; name[i]; i++) {
      if (o + 1 >= kNativeBytes) return false;
      out[o++] = name[i] == '\\' ? '/' : name[i];
    }
  }
  out[o] = 0;
  return o > 0;
}

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 'a' + 'A') : ch; }

bool Matches(const char* mask, const char* name) {
  for (;;) {
    if (*mask == 0) return *name == 0;
    if (*mask == '*') {
      for (const char* p = name;; p++) {
        if (Matches(mask + 1, p)) return true;
        if (*p == 0) return false;
      }
    }
    if (*name == 0) return false;
    if (*mask != '?' && Upper(*mask) != Upper(*name)) return false;
    mask++;
    name++;
  }
}

PlatformFileTime FileTimeOf(const struct timespec& ts) {
  return kUnixEpoch + (int64_t)ts.tv_sec * 10000000 + ts.tv_nsec / 100;
}

struct Search {
  DIR* dir;           // null for a single-path answer
  bool wide;
  char folder[kNativeBytes];   // with its final '/', or empty
  char pattern[kNativeBytes];
};

// Fills out from lstat of `path`; `leaf` is the name part (native bytes).
bool Describe(const char* path, const char* leaf, bool wide, PlatformFoundEntry* out) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  memset(out, 0, sizeof(*out));
  if (wide) {
    DecodeUtf8(leaf, out->nameW, kPathSize);
  } else {
    strncpy(out->name, leaf, kPathSize - 1);
  }
  if (S_ISLNK(st.st_mode)) {
    out->attributes = 0x400;
  } else {
    out->attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR)) out->attributes |= 0x01;
  }
  out->size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
  out->modified = FileTimeOf(st.st_mtim);
  out->accessed = FileTimeOf(st.st_atim);
  out->created = FileTimeOf(st.st_ctim);  // no birth time: the change time stands in
  return true;
}

bool NextMatch(Search* s, PlatformFoundEntry* out) {
  if (!s->dir) return false;
  for (;;) {
    struct dirent* d = readdir(s->dir);
    if (!d) return false;
    bool all = strcmp(s->pattern, "*.*") == 0 || strcmp(s->pattern, "*") == 0;
    if (!all && !Matches(s->pattern, d->d_name)) continue;
    char path[2 * kNativeBytes];
    strcpy(path, s->folder);
    strcat(path, d->d_name);
    if (Describe(path, d->d_name, s->wide, out)) return true;
  }
}

}  // namespace

bool PlatformFindFirst(const char* mask, const wchar16* maskW, PlatformSearch* search,
                       PlatformFoundEntry* out) {
  *search = nullptr;
  char native[kNativeBytes];
  if (!ToNative(mask, maskW, native)) return false;
  char* slash = strrchr(native, '/');
  const char* leaf = slash ? slash + 1 : native;
  bool wide = maskW != nullptr;
  if (!strpbrk(leaf, "*?")) {
    // One path. A trailing '/' names nothing (no name part).
    if (*leaf == 0) return false;
    return Describe(native, leaf, wide, out);
  }
  Search* s = (Search*)calloc(1, sizeof(Search));
  if (!s) return false;
  s->wide = wide;
  strcpy(s->pattern, leaf);
  if (slash) {
    memcpy(s->folder, native, (size_t)(slash - native + 1));
    s->folder[slash - native + 1] = 0;
  }
  s->dir = opendir(s->folder[0] ? s->folder : ".");
  if (!s->dir || !NextMatch(s, out)) {
    if (s->dir) closedir(s->dir);
    free(s);
    return false;
  }
  *search = s;
  return true;
}

bool PlatformFindNext(PlatformSearch search, PlatformFoundEntry* out) {
  return search && NextMatch((Search*)search, out);
}

void PlatformFindClose(PlatformSearch search) {
  Search* s = (Search*)search;
  if (!s) return;
  if (s->dir) closedir(s->dir);
  free(s);
}
