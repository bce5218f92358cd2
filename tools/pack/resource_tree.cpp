// Reading and writing the resource directory (see resource_tree.h).
//
// On-disk records, all little-endian:
//   directory table  16 bytes: characteristics, time stamp, major, minor
//                    (4+4+2+2), count of named entries, count of id entries
//                    (2+2); then the entries, 8 bytes each
//   entry            name (id, or 0x80000000 | offset of a string) and
//                    target (0x80000000 | offset of a table, or the offset
//                    of a data entry); offsets are from the section start
//   string           16-bit length in code units, then UTF-16 code units
//   data entry       16 bytes: RVA of the data, size, code page, reserved
#include "tools/pack/resource_tree.h"
#include "tools/pack/resource_bytes.h"

#include <algorithm>
#include <map>
#include <set>

namespace vakpack {

using namespace le;

namespace {

const uint32_t kHighBit = 0x80000000u;
const size_t kTableHeader = 16, kEntrySize = 8, kDataEntrySize = 16;
// A tree with more entries in one table is not a module's resources.
const uint32_t kMaxEntriesPerTable = 4096;

size_t Align(size_t v, size_t to) { return (v + to - 1) / to * to; }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// The format lets any entry point at any table or data entry, so a few
// hundred bytes whose tables share subtables could stand for 4096^3
// resources. The reader therefore takes every table and data entry at
// most once, caps the resources, and copies no more data in all than the
// section holds: its work and memory follow the section's size. Keys
// repeated within a table are refused too: the writer would keep one of
// the resources they name and a change might edit the other.
struct Reader {
  const std::vector<uint8_t>& b;
  uint32_t rva;
  std::string* error;
  std::set<size_t> seen;  // offsets of the tables and data entries taken
  size_t resources = 0;
  uint64_t dataBytes = 0;

  bool Fail(const std::string& what) {
    *error = "resource directory: " + what;
    return false;
  }
  bool Fits(size_t at, size_t size) const { return at <= b.size() && size <= b.size() - at; }

  bool Key(uint32_t field, ResourceKey* key) {
    if (!(field & kHighBit)) {
      if (field > 0xFFFF) return Fail("id out of range");
      *key = ResourceKey::Id((uint16_t)field);
      return true;
    }
    size_t at = field & ~kHighBit;
    if (!Fits(at, 2)) return Fail("name outside the section");
    size_t units = Get16(b, at);
    if (units == 0 || !Fits(at + 2, units * 2)) return Fail("bad name string");
    key->id = 0;
    key->name.clear();
    for (size_t i = 0; i < units; i++) key->name += (char16_t)Get16(b, at + 2 + 2 * i);
    return true;
  }

  // Calls `each(key, target)` for every entry of the table at `at`.
  template <class F>
  bool Table(size_t at, F each) {
    if (!Fits(at, kTableHeader)) return Fail("table outside the section");
    if (!seen.insert(at).second) return Fail("a table reached twice");
    uint32_t count = (uint32_t)Get16(b, at + 12) + Get16(b, at + 14);
    if (count > kMaxEntriesPerTable || !Fits(at + kTableHeader, count * kEntrySize))
      return Fail("table entries outside the section");
    std::set<std::pair<int32_t, std::u16string>> keys;  // ids, or -1 and the name
    for (uint32_t i = 0; i < count; i++) {
      size_t e = at + kTableHeader + i * kEntrySize;
      ResourceKey key;
      if (!Key(Get32(b, e), &key)) return false;
      if (!keys.insert({key.name.empty() ? (int32_t)key.id : -1, key.name}).second)
        return Fail("the same key twice in a table");
      if (!each(key, Get32(b, e + 4))) return false;
    }
    return true;
  }

  bool Leaf(uint32_t target, Resource* r) {
    if (target & kHighBit) return Fail("more than three levels");
    if (!Fits(target, kDataEntrySize)) return Fail("data entry outside the section");
    if (!seen.insert(target).second) return Fail("a data entry reached twice");
    if (++resources > kMaxResources) return Fail("more than " + std::to_string(kMaxResources) + " resources");
    uint32_t dataRva = Get32(b, target), size = Get32(b, target + 4);
    r->codePage = Get32(b, target + 8);
    if (dataRva < rva || !Fits(dataRva - rva, size)) return Fail("data outside the section");
    dataBytes += size;
    if (dataBytes > b.size()) return Fail("more data than the section holds");
    r->data.assign(b.begin() + (dataRva - rva), b.begin() + (dataRva - rva + size));
    return true;
  }
};

}  // namespace

bool ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionRva, ResourceList* out,
                      std::string* error) {
  Reader rd{section, sectionRva, error, {}, 0, 0};
  out->clear();
  // Depth is fixed at three: a table pointing back up cannot loop, since
  // the third level must hold data entries.
  return rd.Table(0, [&](const ResourceKey& type, uint32_t t1) {
    if (!(t1 & kHighBit)) return rd.Fail("data at the type level");
    return rd.Table(t1 & ~kHighBit, [&](const ResourceKey& name, uint32_t t2) {
      if (!(t2 & kHighBit)) return rd.Fail("data at the name level");
      return rd.Table(t2 & ~kHighBit, [&](const ResourceKey& lang, uint32_t t3) {
        if (!lang.name.empty()) return rd.Fail("language given by name");
        Resource r;
        r.type = type;
        r.name = name;
        r.language = lang.id;
        if (!rd.Leaf(t3, &r)) return false;
        out->push_back(std::move(r));
        return true;
      });
    });
  });
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// Named entries first, in code-unit order; then ids in ascending order.
struct KeyOrder {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const {
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    if (!a.name.empty()) return a.name < b.name;
    return a.id < b.id;
  }
};

using LangMap = std::map<uint16_t, const Resource*>;
using NameMap = std::map<ResourceKey, LangMap, KeyOrder>;
using TypeMap = std::map<ResourceKey, NameMap, KeyOrder>;

size_t TableSize(size_t entries) { return kTableHeader + entries * kEntrySize; }

bool Named(const ResourceKey& k) { return !k.name.empty(); }
bool Named(uint16_t) { return false; }

template <class Map>
void TableHeader(std::vector<uint8_t>* out, size_t at, const Map& m) {
  size_t named = 0;
  for (const auto& kv : m) named += Named(kv.first);
  Put16(out, at + 12, (uint32_t)named);
  Put16(out, at + 14, (uint32_t)(m.size() - named));
}

}  // namespace

std::vector<uint8_t> WriteResourceTree(const ResourceList& list, uint32_t sectionRva) {
  TypeMap tree;
  for (const Resource& r : list) tree[r.type][r.name][r.language] = &r;

  // Offsets of every part, first the tables level by level.
  size_t size = TableSize(tree.size());
  std::map<const NameMap*, size_t> nameTables;
  for (const auto& t : tree) {
    nameTables[&t.second] = size;
    size += TableSize(t.second.size());
  }
  std::map<const LangMap*, size_t> langTables;
  size_t leaves = 0;
  for (const auto& t : tree)
    for (const auto& n : t.second) {
      langTables[&n.second] = size;
      size += TableSize(n.second.size());
      leaves += n.second.size();
    }
  // Name strings, each once.
  std::map<std::u16string, size_t> strings;
  auto addString = [&](const ResourceKey& k) {
    if (k.name.empty() || strings.count(k.name)) return;
    strings[k.name] = size;
    size += 2 + 2 * k.name.size();
  };
  for (const auto& t : tree) {
    addString(t.first);
    for (const auto& n : t.second) addString(n.first);
  }
  size = Align(size, 4);
  size_t dataEntries = size;
  size += leaves * kDataEntrySize;

  std::vector<uint8_t> out(size);
  auto nameField = [&](const ResourceKey& k) {
    return k.name.empty() ? (uint32_t)k.id : kHighBit | (uint32_t)strings[k.name];
  };
  for (const auto& s : strings) {
    Put16(&out, s.second, (uint32_t)s.first.size());
    for (size_t i = 0; i < s.first.size(); i++) Put16(&out, s.second + 2 + 2 * i, s.first[i]);
  }

  TableHeader(&out, 0, tree);
  size_t e = kTableHeader, leaf = 0;
  for (const auto& t : tree) {
    Put32(&out, e, nameField(t.first));
    Put32(&out, e + 4, kHighBit | (uint32_t)nameTables[&t.second]);
    e += kEntrySize;
    size_t nt = nameTables[&t.second], ne = nt + kTableHeader;
    TableHeader(&out, nt, t.second);
    for (const auto& n : t.second) {
      Put32(&out, ne, nameField(n.first));
      Put32(&out, ne + 4, kHighBit | (uint32_t)langTables[&n.second]);
      ne += kEntrySize;
      size_t lt = langTables[&n.second], le = lt + kTableHeader;
      TableHeader(&out, lt, n.second);
      for (const auto& l : n.second) {
        size_t entry = dataEntries + leaf++ * kDataEntrySize;
        Put32(&out, le, l.first);
        Put32(&out, le + 4, (uint32_t)entry);
        le += kEntrySize;
        // The data goes at the end, aligned to 8.
        out.resize(Align(out.size(), 8));
        Put32(&out, entry, sectionRva + (uint32_t)out.size());
        Put32(&out, entry + 4, (uint32_t)l.second->data.size());
        Put32(&out, entry + 8, l.second->codePage);
        out.insert(out.end(), l.second->data.begin(), l.second->data.end());
      }
    }
  }
  return out;
}

Resource* FindResourceEntry(ResourceList* list, const ResourceKey& type, const ResourceKey& name) {
  for (Resource& r : *list)
    if (r.type == type && r.name == name) return &r;
  return nullptr;
}

void PutResourceEntry(ResourceList* list, const ResourceKey& type, const ResourceKey& name,
                 std::vector<uint8_t> data, uint16_t language) {
  if (const Resource* old = FindResourceEntry(list, type, name)) language = old->language;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const Resource& r) { return r.type == type && r.name == name; }),
              list->end());
  Resource r;
  r.type = type;
  r.name = name;
  r.language = language;
  r.data = std::move(data);
  list->push_back(std::move(r));
}

}  // namespace vakpack
