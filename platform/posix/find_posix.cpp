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

#include "platform/posix/posix_paths.h"
#include "support/codepage.h"

namespace {

struct Search {
  DIR* dir;           // null for a single-path answer
  bool wide;
  char folder[kNativePathBytes];   // with its final '/', or empty
  char pattern[kNativePathBytes];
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
  out->modified = PosixFileTime(st.st_mtim);
  out->accessed = PosixFileTime(st.st_atim);
  out->created = PosixFileTime(st.st_ctim);  // no birth time: the change time stands in
  return true;
}

bool NextMatch(Search* s, PlatformFoundEntry* out) {
  if (!s->dir) return false;
  for (;;) {
    struct dirent* d = readdir(s->dir);
    if (!d) return false;
    bool all = strcmp(s->pattern, "*.*") == 0 || strcmp(s->pattern, "*") == 0;
    if (!all && !PosixMaskMatches(s->pattern, d->d_name)) continue;
    char path[2 * kNativePathBytes];
    strcpy(path, s->folder);
    strcat(path, d->d_name);
    if (Describe(path, d->d_name, s->wide, out)) return true;
  }
}

}  // namespace

bool PlatformFindFirst(const char* mask, const wchar16* maskW, PlatformSearch* search,
                       PlatformFoundEntry* out) {
  *search = nullptr;
  char native[kNativePathBytes];
  if (maskW && !maskW[0]) return false;  // an empty wide mask names nothing
  if (!PosixNativeName(mask, maskW, native)) return false;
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
