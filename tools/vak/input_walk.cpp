// The walk over the inputs. See input_walk.h.
//
// Links are followed with stat; lstat tells a dangling link from a missing
// file. A loop (a link to a folder above it) is found by the folder's
// identity (device and inode) being on the path walked down already.
#include "tools/vak/input_walk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "extract/masks.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"
#include "tools/vak/console.h"
#include "tools/vak/selection.h"
#include "tools/vak/windows_names.h"

namespace fs = std::filesystem;

namespace {

const int64_t kUnixEpochFileTime = 116444736000000000LL;

// SOURCE_DATE_EPOCH (seconds since 1970) caps the stored times, so a tree
// checked out or generated later still gives the same archive.
int64_t CapTime(int64_t mtime) {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return mtime;
  char* end = nullptr;
  long long seconds = strtoll(epoch, &end, 10);
  if (*end != 0 || seconds < 0) return mtime;
  int64_t cap = kUnixEpochFileTime + seconds * 10000000LL;
  return mtime > cap ? cap : mtime;
}

// The stored form of a name typed on the command line: relative, '\'
// separated; leading "../" parts dropped (they would point outside the
// destination, and the installer drops them anyway).
std::u16string StoredName(const std::string& input, bool* droppedParent) {
  std::u16string rel = vakpack::FromUtf8(fs::path(input).lexically_normal().generic_string());
  if (rel.size() > 1 && rel[1] == u':') rel.erase(0, 2);  // drive letter
  for (;;) {
    if (rel.rfind(u"./", 0) == 0) rel.erase(0, 2);
    else if (rel.rfind(u"../", 0) == 0 || rel == u"..") rel.erase(0, 3), *droppedParent = true;
    else if (!rel.empty() && rel[0] == u'/') rel.erase(0, 1);
    else break;
  }
  while (!rel.empty() && rel.back() == u'/') rel.pop_back();
  if (rel == u".") rel.clear();
  std::replace(rel.begin(), rel.end(), u'/', u'\\');
  return rel;
}

// What the walk knows about one path on disk, following links.
struct Node {
  bool ok = false, folder = false, regular = false;
  int64_t size = 0, mtime = 0;
  uint32_t attrib = 0;
  uint64_t device = 0, inode = 0;
  std::string why;  // when not ok: the reason, ready for a message
};

Node Look(const std::string& path) {
  Node n;
#ifdef _WIN32
  std::error_code ec;
  fs::path p = fs::u8path(path);
  fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) {
    n.why = ec ? ec.message() : "no such file or folder";
    return n;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) {
    n.why = "cannot read its attributes";
    return n;
  }
  n.ok = true;
  n.folder = fs::is_directory(st);
  n.regular = fs::is_regular_file(st);
  n.mtime = ((int64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
  n.attrib = data.dwFileAttributes & 0x37;
  n.size = ((int64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
  std::error_code ec2;
  std::string canonical = fs::canonical(p, ec2).u8string();
  n.inode = std::hash<std::string>()(canonical);
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int error = errno;
    struct stat link;
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char target[4096];
      ssize_t len = readlink(path.c_str(), target, sizeof(target) - 1);
      target[len > 0 ? len : 0] = 0;
      n.why = std::string("dangling symbolic link (to ") + target + ")";
    } else if (error == ELOOP) {
      n.why = "symbolic link loop";
    } else {
      n.why = strerror(error);
    }
    return n;
  }
  n.ok = true;
  n.folder = S_ISDIR(st.st_mode);
  n.regular = S_ISREG(st.st_mode);
  n.size = (int64_t)st.st_size;
  n.mtime = kUnixEpochFileTime + (int64_t)st.st_mtim.tv_sec * 10000000 + st.st_mtim.tv_nsec / 100;
  n.attrib = n.folder ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) n.attrib |= 0x01;
  n.device = (uint64_t)st.st_dev;
  n.inode = (uint64_t)st.st_ino;
#endif
  n.mtime = CapTime(n.mtime);
  return n;
}

struct Walker {
  const WalkSettings& settings;
  std::vector<InputEntry>* entries;
  int skipped = 0;
  int windowsNames = 0;
  bool refusedName = false;
  std::vector<std::string> masks;                     // the excludes as the archive matches them
  std::vector<std::pair<uint64_t, uint64_t>> above;   // folders on the path walked down

  void Skip(const std::string& path, const std::string& why) {
    Warn("skipping %s: %s", path.c_str(), why.c_str());
    skipped++;
  }

  // One part of a stored name, as it is on disk (so that a '\' in it is
  // still told from a separator).
  void CheckPart(const std::string& part, const std::string& path) {
    std::string problem = WindowsNameProblem(part);
    if (problem.empty()) return;
    windowsNames++;
    if (settings.strictNames) {
      Error("%s: %s (--strict)", PrintableName(path).c_str(), problem.c_str());
      refusedName = true;
    } else {
      Warn("%s: %s", PrintableName(path).c_str(), problem.c_str());
    }
  }

  bool Excluded(const std::u16string& stored) const {
    if (masks.empty() || stored.empty()) return false;
    std::string name = Utf8ToAnsi(vakpack::ToUtf8(stored));
    for (const std::string& m : masks)
      if (MaskMatchesName(m.c_str(), name.c_str())) return true;
    return false;
  }

  void Add(const std::string& path, const std::u16string& stored, const Node& n) {
    CheckPart(fs::path(path).filename().string(), path);
    InputEntry e;
    e.path = path;
    e.storedWide = stored;
    e.display = vakpack::ToUtf8(stored);
    char oem[4096];
    snprintf(oem, sizeof(oem), "%s", Utf8ToAnsi(e.display).c_str());
    AnsiTextToOem(oem, oem);
    e.storedNarrow = oem;
    e.folder = n.folder;
    e.size = n.folder ? 0 : n.size;
    e.mtime = n.mtime;
    e.attrib = n.attrib;
    entries->push_back(e);
  }

  // `stored` empty: the folder's contents go in without the folder. A
  // large tree takes a while: after Ctrl-C the walk ends where it is (the
  // caller stops).
  void Walk(const std::string& path, const std::u16string& stored) {
    if (Interrupted()) return;
    Node n = Look(path);
    if (!n.ok) return Skip(path, n.why);
    if (Excluded(stored)) return;
    if (!n.folder && !n.regular) return Skip(path, "not a file or folder (a device, pipe or socket)");
    if (!n.folder) return Add(path, stored, n);
    std::pair<uint64_t, uint64_t> id(n.device, n.inode);
    if (std::find(above.begin(), above.end(), id) != above.end())
      return Skip(path, "symbolic link loop (a folder inside itself)");
    if (!stored.empty()) Add(path, stored, n);
    std::vector<std::string> children;
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(path), ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path().filename().u8string());
    if (ec) {
      Warn("cannot read the folder %s: %s; its contents are skipped", path.c_str(), ec.message().c_str());
      skipped++;
      return;
    }
    std::sort(children.begin(), children.end());
    above.push_back(id);
    for (const std::string& child : children) {
      std::string childPath = path.empty() || path.back() == '/' ? path + child : path + "/" + child;
      std::u16string childName = vakpack::FromUtf8(child);
      Walk(childPath, stored.empty() ? childName : stored + u"\\" + childName);
    }
    above.pop_back();
  }
};

// Case folding of the letters of the common alphabets (Latin, Greek,
// Cyrillic), as Windows folds names.
char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return (char16_t)(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return (char16_t)(c - 32);
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return oddUpper ? (char16_t)((c & 1) ? c : c - 1) : (char16_t)(c & ~1);
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return (char16_t)(c - 32);
  if (c >= 0x430 && c <= 0x44F) return (char16_t)(c - 32);
  if (c >= 0x450 && c <= 0x45F) return (char16_t)(c - 80);
  return c;
}

std::u16string FoldName(const std::u16string& s) {
  std::u16string f = s;
  for (char16_t& c : f) c = Fold(c);
  return f;
}

}  // namespace

bool StatInput(const std::string& path, int64_t* mtime, uint32_t* attrib, int64_t* size, bool* folder) {
  Node n = Look(path);
  if (!n.ok) return false;
  *mtime = n.mtime;
  *attrib = n.attrib;
  *size = n.size;
  *folder = n.folder;
  return true;
}

bool WalkInputs(const std::vector<std::string>& inputs, const WalkSettings& settings,
                std::vector<InputEntry>* entries, WalkCounts* counts) {
  Walker w{settings, entries};
  for (const std::string& m : settings.excludes)
    for (const std::string& mask : SelectionMasks(m)) w.masks.push_back(mask);
  bool droppedParent = false;
  for (const std::string& input : inputs) {
    bool contents = input.size() > 1 && (input.back() == '/' || input.back() == '\\');
    std::string path = input;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (contents) {
      Node n = Look(path);
      if (n.ok && !n.folder) {
        w.Skip(input, "not a folder (a trailing '/' stands for a folder's contents)");
        continue;
      }
      w.Walk(path, u"");
      continue;
    }
    std::u16string stored = StoredName(input, &droppedParent);
    if (stored.empty()) {
      w.Skip(input, "no name to store it under (name a folder with a trailing '/' to store its contents)");
      continue;
    }
    // The folders typed in front of the name are stored in it too.
    std::string folders;
    for (size_t at = 0, end; (end = stored.find(u'\\', at)) != std::u16string::npos; at = end + 1) {
      std::string part = vakpack::ToUtf8(stored.substr(at, end - at));
      folders += (folders.empty() ? "" : "/") + part;
      w.CheckPart(part, folders);
    }
    w.Walk(path, stored);
  }
  if (Interrupted()) return true;  // a part of the tree: the caller stops
  if (droppedParent) Note("leading \"../\" parts are not stored (names stay inside the destination)");
  counts->skipped = w.skipped;
  counts->windowsNames = w.windowsNames;
  bool ok = !w.refusedName;
  if (!ok) Error("stopped (--strict): names Windows cannot hold; nothing was written");

  // Names the archive cannot hold apart.
  std::map<std::u16string, size_t> exact, folded;
  for (size_t i = 0; i < entries->size(); i++) {
    const InputEntry& e = (*entries)[i];
    if (!exact.emplace(e.storedWide, i).second) {
      Error("%s is stored twice (two inputs give the same name)", e.display.c_str());
      ok = false;
      continue;
    }
    auto f = folded.emplace(FoldName(e.storedWide), i);
    if (!f.second && !settings.allowCaseClash) {
      Error("%s and %s differ only in case: on Windows one would replace the other "
            "(--allow-case-clash stores both)",
            (*entries)[f.first->second].display.c_str(), e.display.c_str());
      ok = false;
    }
  }
  return ok;
}
