// Script file-system calls on POSIX. Every path is first copied with '\'
// turned into '/', so the script's Windows-style paths work unchanged. The
// listing rebuilds the search of FindFirstFileA: a case-insensitive match
// of '*' and '?' against each name of the folder, "*.*" meaning every name.
#include "platform/script_fs.h"

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_paths.h"

namespace {

// A path with POSIX separators; an empty or over-long path becomes empty,
// which every call below then fails on.
struct NativePath {
  char text[kNativePathBytes];
  explicit NativePath(const char* path) {
    if (!PosixNativeName(path, nullptr, text)) text[0] = 0;
  }
};

// nftw callback: FTW_DEPTH visits a folder (FTW_DP) after its contents, so rmdir finds it empty;
// anything else, links included under FTW_PHYS, is unlinked, and a nonzero result stops the walk.
int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

}  // namespace

bool ScriptFsCurrentFolder(char* dst, int32_t dstSize) {
  // getcwd fails when the path and its terminator exceed dstSize; dst is then emptied if it has
  // any room.
  if (dstSize < 1 || !getcwd(dst, (size_t)dstSize)) {
    if (dstSize > 0) dst[0] = 0;
    return false;
  }
  return true;
}

uint32_t ScriptFsAttributes(const char* path) {
  NativePath native(path);
  struct stat info;
  if (native.text[0] == 0 || lstat(native.text, &info) != 0) return kScriptFsMissing;
  if (S_ISDIR(info.st_mode)) return kScriptFsFolder;
  // Anything that is not a folder, a link included, reports 0x20, plus the read-only bit 0x01 when
  // the owner may not write.
  return (info.st_mode & S_IWUSR) ? 0x20u : 0x21u;
}

bool ScriptFsSetAttributes(const char* path, uint32_t attributes) {
  NativePath native(path);
  struct stat info;
  // An empty text makes lstat fail, so no separate emptiness check is needed.
  if (lstat(native.text, &info) != 0) return false;
  // chmod would act on the link's target, so a link is left alone and reported as done.
  if (S_ISLNK(info.st_mode)) return true;
  mode_t mode = info.st_mode & 07777;
  // Read-only clears every write bit (0644 becomes 0444); clearing it gives back only the owner's
  // write bit (0444 becomes 0644).
  mode = (attributes & 1) ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
  return chmod(native.text, mode) == 0;
}

bool ScriptFsDeleteAtRestart(const char*) { return false; }

bool ScriptFsRemoveTree(const char* path) {
  NativePath native(path);
  if (native.text[0] == 0) return false;
  // FTW_DEPTH removes children before their folder, FTW_PHYS keeps links from being followed, and
  // 16 caps the descriptors nftw holds open.
  return nftw(native.text, RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool ScriptFsRemoveEmptyFolder(const char* path) {
  NativePath native(path);
  return native.text[0] != 0 && rmdir(native.text) == 0;
}

void ScriptFsOpenListing(ScriptFsListing* listing, const char* mask) {
  listing->handle = nullptr;
  listing->started = false;
  NativePath native(mask);
  size_t length = strlen(native.text);
  // A mask too long for the listing's buffer becomes empty, and such a listing yields no entries.
  if (length >= sizeof(listing->mask)) length = 0;
  memcpy(listing->mask, native.text, length);
  listing->mask[length] = 0;
}

bool ScriptFsNextEntry(ScriptFsListing* listing, char* name, int32_t nameSize, bool* isFolder) {
  char* slash = strrchr(listing->mask, '/');
  const char* pattern = slash ? slash + 1 : listing->mask;
  if (!listing->started) {
    listing->started = true;
    // An empty pattern, as from a mask ending in '/', lists nothing; handle stays null, so later
    // calls fail too.
    if (pattern[0] == 0) return false;
    char folder[1024];
    if (slash) {
      size_t length = (size_t)(slash - listing->mask);
      memcpy(folder, listing->mask, length);
      folder[length] = 0;
      // A mask like "/tmp*" has its slash first, so the root folder is listed.
      if (length == 0) strcpy(folder, "/");
    } else {
      strcpy(folder, ".");
    }
    listing->handle = opendir(folder);
  }
  if (!listing->handle) return false;
  // "*.*" is widened to "*" so that names without a dot match too.
  if (strcmp(pattern, "*.*") == 0) pattern = "*";
  while (struct dirent* entry = readdir((DIR*)listing->handle)) {
    const char* found = entry->d_name;
    if (strcmp(found, ".") == 0 || strcmp(found, "..") == 0) continue;
    if (!PosixMaskMatches(pattern, found)) continue;
    size_t length = strlen(found);
    // A name too long for the caller's buffer is skipped, never cut.
    if ((int64_t)length + 1 > nameSize) continue;
    memcpy(name, found, length + 1);
    // The full path is rebuilt from the mask's folder part, so the test does not depend on the
    // current folder; when lstat fails the entry counts as no folder.
    char full[2048];
    if (slash)
      snprintf(full, sizeof(full), "%.*s/%s", (int)(slash - listing->mask), listing->mask, found);
    else
      snprintf(full, sizeof(full), "%s", found);
    struct stat info;
    *isFolder = lstat(full, &info) == 0 && S_ISDIR(info.st_mode);
    return true;
  }
  // After the last entry the folder is closed here, so a later ScriptFsCloseListing finds handle
  // null and does nothing.
  ScriptFsCloseListing(listing);
  return false;
}

void ScriptFsCloseListing(ScriptFsListing* listing) {
  // A null handle makes a repeated close do nothing and makes ScriptFsNextEntry return false
  // afterwards.
  if (listing->handle) closedir((DIR*)listing->handle);
  listing->handle = nullptr;
}
