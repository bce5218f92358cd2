// memfs: see memory_files.h. Files are a map from name to bytes; a handle
// is an index into a table of (name, position) pairs, so a file deleted
// while open simply stops existing for its handle (reads then fail, as a
// vanished volume would).
#include "memory_files.h"

#include <string.h>

#include <map>

#include "archive/block_headers.h"
#include "platform/files.h"

namespace memfs {
namespace {

// A slot in g_handles. Close only clears open, and the next Open reuses the first closed slot, so
// a handle number can come back for another file.
struct Handle {
  bool open = false;
  std::string name;
  int64_t position = 0;
};

// Contents by name. Handle n lives at g_handles[n - 1], and a handle reaches its file only through
// the name it holds.
std::map<std::string, std::vector<uint8_t>> g_files;
std::vector<Handle> g_handles;

// A non-empty narrow name wins. Otherwise each wide unit below 0x80 becomes that byte and any
// other becomes '?', for at most 4096 units, so two wide names that differ only outside ASCII open
// the same file. With neither name this gives "", which Open rejects.
std::string NameOf(const char* name, const wchar16* nameW) {
  std::string s;
  if (name && name[0]) {
    s = name;
  } else if (nameW) {
    for (int i = 0; nameW[i] && i < 4096; i++) s += (char)(nameW[i] < 0x80 ? nameW[i] : '?');
  }
  return s;
}

Handle* Find(PlatformFile file) {
  // Handles start at 1, so 0 is never valid; handle 3 is slot 2.
  if (file < 1 || (size_t)file > g_handles.size()) return nullptr;
  Handle* h = &g_handles[(size_t)file - 1];
  return h->open ? h : nullptr;
}

// Null also for an open handle whose file was erased by DeletePath, so every operation on such a
// handle fails.
std::vector<uint8_t>* FileOf(PlatformFile file) {
  Handle* h = Find(file);
  if (!h) return nullptr;
  auto it = g_files.find(h->name);
  return it == g_files.end() ? nullptr : &it->second;
}

PlatformFile Open(const char* name, const wchar16* nameW, int mode, bool, bool, int* error) {
  std::string n = NameOf(name, nameW);
  bool exists = g_files.count(n) != 0;
  // Checked before the not-found test, so CreateNew on an existing name reports OpenExists and
  // leaves the bytes alone.
  if (mode == OpenCreateNew && exists) {
    *error = OpenExists;
    return kInvalidFile;
  }
  if (n.empty() || (!IsCreateMode(mode) && !exists)) {
    *error = OpenNotFound;
    return kInvalidFile;
  }
  // Every create mode starts from an empty file; other modes keep the bytes.
  if (IsCreateMode(mode)) g_files[n].clear();
  size_t slot = 0;
  while (slot < g_handles.size() && g_handles[slot].open) slot++;
  if (slot == g_handles.size()) g_handles.emplace_back();
  g_handles[slot] = Handle{true, n, 0};
  *error = OpenOk;
  return (PlatformFile)(slot + 1);
}

bool Close(PlatformFile file) {
  Handle* h = Find(file);
  if (!h) return false;
  h->open = false;
  return true;
}

int32_t Read(PlatformFile file, void* buffer, int32_t count) {
  std::vector<uint8_t>* f = FileOf(file);
  if (!f || count < 0) return -1;
  Handle* h = Find(file);
  // A position at or past the end, which Seek allows, reads as end of file. For example, size 10
  // at position 12 gives 0, and size 10 at position 8 with count 5 copies 2.
  int64_t left = (int64_t)f->size() - h->position;
  if (left <= 0) return 0;
  int32_t n = left < count ? (int32_t)left : count;
  memcpy(buffer, f->data() + h->position, (size_t)n);
  h->position += n;
  return n;
}

bool Write(PlatformFile file, const void* buffer, int32_t count, int32_t* written) {
  *written = 0;
  std::vector<uint8_t>* f = FileOf(file);
  Handle* h = Find(file);
  // Files stay small: a write that would make one larger than 64 MiB is a
  // full disk.
  if (!f || count < 0 || h->position + count > (64 << 20)) return false;
  // A write starting past the end grows the file first, and resize fills the gap with zeros.
  if ((int64_t)f->size() < h->position + count) f->resize((size_t)(h->position + count));
  memcpy(f->data() + h->position, buffer, (size_t)count);
  h->position += count;
  *written = count;
  return true;
}

bool Seek(PlatformFile file, int64_t offset, int method, int64_t* position) {
  std::vector<uint8_t>* f = FileOf(file);
  if (!f) return false;
  Handle* h = Find(file);
  // Any method but SeekBegin or SeekCurrent counts from the end. For example, size 100 with offset
  // -30 gives 70, while offset -101 fails and leaves the position unchanged.
  int64_t base = method == SeekBegin ? 0 : method == SeekCurrent ? h->position : (int64_t)f->size();
  if (offset > INT64_MAX / 4 || offset < -INT64_MAX / 4 || base + offset < 0) return false;
  h->position = base + offset;
  *position = h->position;
  return true;
}

bool Truncate(PlatformFile file) {
  std::vector<uint8_t>* f = FileOf(file);
  if (!f) return false;
  Handle* h = Find(file);
  // Cuts or zero-extends the file to the current position, under the same 64 MiB limit as Write.
  if (h->position > (64 << 20)) return false;
  f->resize((size_t)h->position);
  return true;
}

int FileType(PlatformFile) { return FileTypeDisk; }

bool SetTimes(PlatformFile file, const PlatformFileTime*, const PlatformFileTime*,
              const PlatformFileTime*) {
  return FileOf(file) != nullptr;
}

bool DeletePath(const char* name, const wchar16* nameW) {
  // Handles on the erased name stay open and count in OpenHandles, but every call on them fails.
  return g_files.erase(NameOf(name, nameW)) != 0;
}

bool SetAttributes(const char* name, const wchar16* nameW, uint32_t) {
  return g_files.count(NameOf(name, nameW)) != 0;
}

uint32_t GetAttributes(const char* name, const wchar16* nameW) {
  return g_files.count(NameOf(name, nameW)) ? 0x20u : 0xFFFFFFFFu;
}

}  // namespace

void Install() {
  // Positional: the functions must stay in the order of PlatformFileApi's members.
  g_fileApi = PlatformFileApi{Open,     Close,    Read,       Write,         Seek,         Truncate,
                              FileType, SetTimes, DeletePath, SetAttributes, GetAttributes};
}

void Clear() {
  g_files.clear();
  // Dropping the handles as well means any earlier handle number is out of range afterwards.
  g_handles.clear();
}

void Put(const std::string& name, const uint8_t* data, size_t size) {
  g_files[name].assign(data, data + size);
}

const std::vector<uint8_t>* Get(const std::string& name) {
  auto it = g_files.find(name);
  return it == g_files.end() ? nullptr : &it->second;
}

int OpenHandles() {
  int n = 0;
  // Closed slots stay in the table, so only the open flags are counted.
  for (const Handle& h : g_handles) n += h.open;
  return n;
}

bool PutFuzzArchive(const std::string& name, const uint8_t* data, size_t size, uint8_t flagMask) {
  // data[0] picks the layout and data[1] the flags, so both bytes are needed even when the input
  // is the raw file.
  if (size < 2) return false;
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 2, data + size);
  } else {
    uint8_t head[20] = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00, 0, 0, 0x73,
                        (uint8_t)(data[1] & flagMask), 0, 13, 0, 0, 0, 0, 0, 0, 0};
    // The check runs over the 13 bytes from index 7 while its own two bytes are still zero, then
    // is stored low byte first.
    uint16_t check = HeaderCheck(head + 7, 13);
    head[7] = (uint8_t)check;
    head[8] = (uint8_t)(check >> 8);
    file.assign(head, head + sizeof(head));
    file.insert(file.end(), data + 2, data + size);
  }
  // Clear comes first, so the archive is the only file and no handle survives from the last input.
  Clear();
  Put(name, file.data(), file.size());
  return true;
}

}  // namespace memfs
