// The installer's look in the module image (tools/pack/resource_*): the
// resource directory's bytes, the resource section rewritten inside a PE32
// and a PE32+ image (sizes, the moved relocation section, the checksum,
// refused layouts), icon files into icon and group resources, the version
// resource, the execution level in the manifest, logo bitmaps from BMP
// files and from pixels, and the changes on the module's resource list.
// The byte layouts are pinned with numbers worked out by hand from the
// formats; the Wine scenarios (resources.*) read the results back through
// the Windows API.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "resources/resource_ids.h"
#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_icon.h"
#include "tools/pack/resource_look.h"
#include "tools/pack/resource_manifest.h"
#include "tools/pack/resource_module.h"
#include "tools/pack/resource_png.h"
#include "tools/pack/resource_section.h"
#include "tools/pack/resource_tree.h"
#include "tools/pack/resource_version.h"

using namespace vakpack;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = (uint8_t)v;
  (*b)[at + 1] = (uint8_t)(v >> 8);
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Add32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back((uint8_t)(v >> (8 * i)));
}

Resource Res(uint16_t type, ResourceKey name, uint16_t language, Bytes data) {
  Resource r;
  r.type = ResourceKey::Id(type);
  r.name = name;
  r.language = language;
  r.data = std::move(data);
  return r;
}
ResourceKey Named(const std::u16string& s) { return {0, s}; }

// ---------------------------------------------------------------------------
// Resource directory
// ---------------------------------------------------------------------------

// One icon (type 3, id 1, English) of four bytes, loaded at RVA 0x1000:
// three tables of one entry (24 bytes each), one data entry at 72, the data
// at 88 (8-aligned), 92 bytes in all.
const Bytes kOneIconTree = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // root: 0 named, 1 id
    3, 0, 0, 0, 24, 0, 0, 0x80,                      // type 3 -> table at 24
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // names
    1, 0, 0, 0, 48, 0, 0, 0x80,                      // id 1 -> table at 48
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // languages
    0x09, 0x04, 0, 0, 72, 0, 0, 0,                   // 0x409 -> data entry at 72
    0x58, 0x10, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // RVA 0x1058, 4 bytes
    'A', 'B', 'C', 'D'};

TEST(ResourceTree, OneResourceHasTheLayoutWorkedOutByHand) {
  ResourceList list = {Res(kResIcon, ResourceKey::Id(1), 0x409, {'A', 'B', 'C', 'D'})};
  EXPECT_EQ(WriteResourceTree(list, 0x1000), kOneIconTree);
  ResourceList back;
  std::string error;
  ASSERT_TRUE(ReadResourceTree(kOneIconTree, 0x1000, &back, &error)) << error;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, ResourceKey::Id(3));
  EXPECT_EQ(back[0].name, ResourceKey::Id(1));
  EXPECT_EQ(back[0].language, 0x409);
  EXPECT_EQ(back[0].data, (Bytes{'A', 'B', 'C', 'D'}));
}

// Within a table named entries come first in code-unit order, then ids in
// ascending order, whatever the order of the list.
TEST(ResourceTree, EntriesAreSortedNamesFirstAndReadBack) {
  ResourceList list = {Res(5, ResourceKey::Id(7), 0, {1}), Res(5, Named(u"STARTDLG"), 0, {2}),
                       Res(3, ResourceKey::Id(2), 0, {3}), Res(5, Named(u"ASKNEXTVOL"), 0, {4}),
                       Res(2, ResourceKey::Id(101), 0, {5})};
  Bytes tree = WriteResourceTree(list, 0x3000);
  // Root: ids 2, 3, 5.
  EXPECT_EQ(Get16(tree, 14), 3u);
  EXPECT_EQ(Get32(tree, 16), 2u);
  EXPECT_EQ(Get32(tree, 24), 3u);
  EXPECT_EQ(Get32(tree, 32), 5u);
  // Type 5's table: two named entries then the id; the first name is ASKNEXTVOL.
  size_t t5 = Get32(tree, 36) & 0x7FFFFFFF;
  EXPECT_EQ(Get16(tree, t5 + 12), 2u);
  EXPECT_EQ(Get16(tree, t5 + 14), 1u);
  size_t name = Get32(tree, t5 + 16) & 0x7FFFFFFF;
  EXPECT_EQ(Get16(tree, name), 10u);
  EXPECT_EQ(Get16(tree, name + 2), (uint32_t)'A');
  EXPECT_EQ(Get32(tree, t5 + 32), 7u);
  ResourceList back;
  std::string error;
  ASSERT_TRUE(ReadResourceTree(tree, 0x3000, &back, &error)) << error;
  ASSERT_EQ(back.size(), list.size());
  for (const Resource& r : list) {
    Resource* found = FindResourceEntry(&back, r.type, r.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, r.data);
  }
}

TEST(ResourceTree, DamagedDirectoriesAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(Bytes*);
  } cases[] = {
      {"data at the type level", [](Bytes* b) { Put32(b, 20, 72); }},
      {"a fourth level", [](Bytes* b) { Put32(b, 68, 0x80000000u | 48); }},
      {"data before the section", [](Bytes* b) { Put32(b, 72, 0x0FFF); }},
      {"data beyond the section", [](Bytes* b) { Put32(b, 76, 5); }},
      {"a table cut short", [](Bytes* b) { b->resize(60); }},
      {"too many entries", [](Bytes* b) { Put16(b, 14, 0xFFFF); }},
      {"a name string outside", [](Bytes* b) { Put32(b, 40, 0x80000000u | 4000); }},
  };
  for (const Case& c : cases) {
    Bytes b = kOneIconTree;
    c.damage(&b);
    ResourceList list;
    std::string error;
    EXPECT_FALSE(ReadResourceTree(b, 0x1000, &list, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Entry `i` of the table at `table`, and the table or data entry it names.
size_t EntryAt(size_t table, size_t i) { return table + 16 + 8 * i; }
size_t TargetOf(const Bytes& b, size_t table, size_t i) { return Get32(b, EntryAt(table, i) + 4) & 0x7FFFFFFF; }

// Subtables may be reached from several entries in the format's bytes, so a
// few hundred bytes could stand for 4096 x 4096 x 4096 resources; a tree
// whose tables or data entries are reached twice, or whose keys repeat
// (which resource the writer keeps and which one a change edits would then
// differ), is refused. Built from a valid tree with one field changed:
// type 3 with languages 0x407 and 0x409 of name 1, type 4 with one.
TEST(ResourceTree, SharedOrRepeatedPartsAreRefused) {
  ResourceList list = {Res(3, ResourceKey::Id(1), 0x407, {'A'}), Res(3, ResourceKey::Id(1), 0x409, {'B'}),
                       Res(4, ResourceKey::Id(1), 0x409, {'C'})};
  const Bytes tree = WriteResourceTree(list, 0x1000);
  const size_t t3 = TargetOf(tree, 0, 0), t4 = TargetOf(tree, 0, 1);
  const size_t l3 = TargetOf(tree, t3, 0), l4 = TargetOf(tree, t4, 0);
  ResourceList back;
  std::string error;
  ASSERT_TRUE(ReadResourceTree(tree, 0x1000, &back, &error)) << error;
  ASSERT_EQ(back.size(), 3u);
  struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a name table reached twice", EntryAt(0, 1) + 4, Get32(tree, EntryAt(0, 0) + 4)},
      {"a language table reached twice", EntryAt(t4, 0) + 4, Get32(tree, EntryAt(t3, 0) + 4)},
      {"a data entry reached twice", EntryAt(l4, 0) + 4, Get32(tree, EntryAt(l3, 0) + 4)},
      {"the same type twice", EntryAt(0, 1), 3},
      {"the same language twice", EntryAt(l3, 1), 0x407},
  };
  for (const auto& c : cases) {
    Bytes b = tree;
    Put32(&b, c.at, c.value);
    std::string why;
    EXPECT_FALSE(ReadResourceTree(b, 0x1000, &back, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Data entries that each take the whole section: more data than the
  // section holds, whatever the number of leaves.
  Bytes b = tree;
  for (size_t l : {l3, l4})
    for (size_t i = 0; i < Get16(b, l + 14); i++) {
      size_t entry = TargetOf(b, l, i);
      Put32(&b, entry, 0x1000);
      Put32(&b, entry + 4, (uint32_t)b.size());
    }
  EXPECT_FALSE(ReadResourceTree(b, 0x1000, &back, &error));
}

// A module holds a few dozen resources; 4096 in all is the most read.
TEST(ResourceTree, MoreResourcesThanAModuleHoldsAreRefused) {
  ResourceList list;
  for (uint32_t i = 0; i < 4096; i++)
    list.push_back(Res(3, ResourceKey::Id((uint16_t)(i % 64 + 1)), (uint16_t)(i / 64), {1}));
  ResourceList back;
  std::string error;
  EXPECT_TRUE(ReadResourceTree(WriteResourceTree(list, 0), 0, &back, &error)) << error;
  list.push_back(Res(4, ResourceKey::Id(1), 0, {1}));
  EXPECT_FALSE(ReadResourceTree(WriteResourceTree(list, 0), 0, &back, &error));
  EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------------------
// The resource section inside an image
// ---------------------------------------------------------------------------

// A small image: headers (0x400), .text at RVA 0x1000 (0x200 bytes of 0xCC),
// .rsrc at 0x2000 (file 0x600), .reloc at 0x3000 (file 0x800, 0x20 bytes
// used), then four bytes appended after the image.
struct TestImage {
  bool plus = false;
  Bytes bytes;
  size_t optional = 0x58, dirs = 0;
};

TestImage MakeImage(bool plus, const ResourceList& resources) {
  TestImage im;
  im.plus = plus;
  Bytes& b = im.bytes;
  b.assign(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(&b, 0x3C, 0x40);
  Put32(&b, 0x40, 0x00004550);
  Put16(&b, 0x44, plus ? 0x8664 : 0x14C);
  Put16(&b, 0x46, 3);
  size_t optionalSize = plus ? 240 : 224;
  Put16(&b, 0x54, (uint32_t)optionalSize);
  Put16(&b, im.optional, plus ? 0x20B : 0x10B);
  Put32(&b, im.optional + 8, 0x400);  // initialised data: .rsrc + .reloc
  Put32(&b, im.optional + 32, 0x1000);
  Put32(&b, im.optional + 36, 0x200);
  Put32(&b, im.optional + 56, 0x4000);
  Put32(&b, im.optional + 60, 0x400);
  Put32(&b, im.optional + 64, 1);  // a checksum is present
  size_t count = im.optional + (plus ? 108 : 92);
  Put32(&b, count, 16);
  im.dirs = count + 4;
  Bytes tree = WriteResourceTree(resources, 0x2000);
  EXPECT_LE(tree.size(), 0x200u);
  Put32(&b, im.dirs + 16, 0x2000);
  Put32(&b, im.dirs + 20, (uint32_t)tree.size());
  Put32(&b, im.dirs + 40, 0x3000);
  Put32(&b, im.dirs + 44, 0x20);
  struct {
    const char* name;
    uint32_t vsize, rva, raw, offset, flags;
  } sections[] = {{".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020},
                  {".rsrc", (uint32_t)tree.size(), 0x2000, 0x200, 0x600, 0x40000040},
                  {".reloc", 0x20, 0x3000, 0x200, 0x800, 0x42000040}};
  size_t entry = im.optional + optionalSize;
  for (const auto& s : sections) {
    for (size_t i = 0; s.name[i]; i++) b[entry + i] = (uint8_t)s.name[i];
    Put32(&b, entry + 8, s.vsize);
    Put32(&b, entry + 12, s.rva);
    Put32(&b, entry + 16, s.raw);
    Put32(&b, entry + 20, s.offset);
    Put32(&b, entry + 36, s.flags);
    entry += 40;
  }
  b.resize(0xA00, 0);
  std::fill(b.begin() + 0x400, b.begin() + 0x600, 0xCC);
  std::copy(tree.begin(), tree.end(), b.begin() + 0x600);
  for (size_t i = 0; i < 0x20; i++) b[0x800 + i] = (uint8_t)(0x50 + i);
  for (char c : std::string("TAIL")) b.push_back((uint8_t)c);
  return im;
}

size_t SectionEntry(const TestImage& im, int i) { return im.optional + (im.plus ? 240 : 224) + 40 * i; }

TEST(ResourceSection, ChecksumIsTheFoldedWordSumPlusTheLength) {
  // Words 0x0001 and 0xFFFF (the checksum field, 4 bytes at 2, is left
  // out) fold to 0x0001; the odd last byte adds 3; the length adds 9.
  Bytes b = {0x01, 0x00, 0xAA, 0xAA, 0xBB, 0xBB, 0xFF, 0xFF, 0x03};
  EXPECT_EQ(ImageChecksum(b, 2), 13u);
}

// The installer's checksum covers the whole file, so it is summed as the
// file is read and written into the file at the end: the same 13 as above
// whatever the pieces, then 0D 00 00 00 in the field.
TEST(ResourceSection, AFilesChecksumIsSummedInPiecesAndWrittenIntoIt) {
  const Bytes b = {0x01, 0x00, 0xAA, 0xAA, 0xBB, 0xBB, 0xFF, 0xFF, 0x03};
  for (size_t cut : {1, 3, 4, 7}) {
    ChecksumSum sum(2);
    sum.Add(b.data(), cut);
    sum.Add(b.data() + cut, b.size() - cut);
    EXPECT_EQ(sum.Value(), 13u) << cut;
  }
  std::string path = testing::TempDir() + "checksum_" + std::to_string(getpid());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  std::string error;
  ASSERT_TRUE(WriteFileChecksum(path, 2, &error)) << error;
  Bytes back(16);
  f = fopen(path.c_str(), "rb");
  back.resize(fread(back.data(), 1, back.size(), f));
  fclose(f);
  remove(path.c_str());
  EXPECT_EQ(back, (Bytes{0x01, 0x00, 0x0D, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03}));
  EXPECT_FALSE(WriteFileChecksum(path, 2, &error));
  EXPECT_FALSE(error.empty());
}

// A larger resource list: the section grows to 0x1400 bytes of file, the
// relocation section moves to RVA 0x4000 and file offset 0x1A00 with its
// directory entry, the image size becomes 0x5000 and the initialised data
// grows by 0x1200; the code, the relocations and the appended bytes are
// kept, and the checksum is recomputed.
TEST(ResourceSection, AGrownSectionMovesTheRelocationsAndFixesTheHeaders) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    TestImage im = MakeImage(plus, {Res(kResIcon, ResourceKey::Id(1), 0, {'A', 'B', 'C', 'D'})});
    Bytes before = im.bytes;
    ResourceList list = {Res(kResIcon, ResourceKey::Id(1), 0, Bytes(5000, 0x77))};
    std::string error;
    ASSERT_TRUE(WriteImageResources(&im.bytes, list, &error)) << error;
    const Bytes& b = im.bytes;
    // 88 bytes of directory for one resource, then its 5000 bytes.
    const uint32_t treeSize = 88 + 5000;
    size_t rsrc = SectionEntry(im, 1), reloc = SectionEntry(im, 2);
    EXPECT_EQ(Get32(b, rsrc + 8), treeSize);
    EXPECT_EQ(Get32(b, rsrc + 16), 0x1400u);
    EXPECT_EQ(Get32(b, rsrc + 20), 0x600u);
    EXPECT_EQ(Get32(b, reloc + 12), 0x4000u);
    EXPECT_EQ(Get32(b, reloc + 20), 0x1A00u);
    EXPECT_EQ(Get32(b, im.dirs + 16), 0x2000u);
    EXPECT_EQ(Get32(b, im.dirs + 20), treeSize);
    EXPECT_EQ(Get32(b, im.dirs + 40), 0x4000u);
    EXPECT_EQ(Get32(b, im.dirs + 44), 0x20u);
    EXPECT_EQ(Get32(b, im.optional + 56), 0x5000u);
    EXPECT_EQ(Get32(b, im.optional + 8), 0x400u + 0x1200u);
    ASSERT_EQ(b.size(), 0x1C00u + 4);
    EXPECT_TRUE(std::equal(b.begin() + 0x400, b.begin() + 0x600, before.begin() + 0x400));
    EXPECT_TRUE(std::equal(b.begin() + 0x1A00, b.begin() + 0x1C00, before.begin() + 0x800));
    EXPECT_EQ(std::string(b.end() - 4, b.end()), "TAIL");
    EXPECT_EQ(Get32(b, im.optional + 64), ImageChecksum(b, im.optional + 64));
    ResourceList back;
    ASSERT_TRUE(ReadImageResources(b, &back, &error)) << error;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].data, list[0].data);
  }
}

// The same list written twice gives the same bytes, and a smaller list
// shrinks the grown section back (the relocations return to RVA 0x3000).
TEST(ResourceSection, RewritingIsReproducibleAndShrinks) {
  TestImage a = MakeImage(false, {Res(kResIcon, ResourceKey::Id(1), 0, {1})});
  std::string error;
  ASSERT_TRUE(WriteImageResources(&a.bytes, {Res(kResIcon, ResourceKey::Id(1), 0, Bytes(5000, 1))}, &error));
  TestImage b = a;
  ResourceList small = {Res(kResIcon, ResourceKey::Id(1), 0, {1, 2})};
  ASSERT_TRUE(WriteImageResources(&a.bytes, small, &error)) << error;
  ASSERT_TRUE(WriteImageResources(&b.bytes, small, &error)) << error;
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(Get32(a.bytes, SectionEntry(a, 2) + 12), 0x3000u);
  EXPECT_EQ(Get32(a.bytes, SectionEntry(a, 1) + 16), 0x200u);
}

// An image is never written with more resources than the reader takes
// (a module with 4096 resources and a new icon of several images).
TEST(ResourceSection, NoMoreResourcesAreWrittenThanAreRead) {
  TestImage im = MakeImage(false, {Res(kResIcon, ResourceKey::Id(1), 0, {1})});
  Bytes before = im.bytes;
  ResourceList list;
  for (uint32_t i = 0; i < 4097; i++)
    list.push_back(Res(3, ResourceKey::Id((uint16_t)(i % 64 + 1)), (uint16_t)(i / 64), {1}));
  std::string error;
  EXPECT_FALSE(WriteImageResources(&im.bytes, list, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(im.bytes, before);
}

TEST(ResourceSection, LayoutsThatCannotBeRewrittenSafelyAreRefused) {
  struct Case {
    const char* what;
    void (*change)(TestImage*);
  } cases[] = {
      {"signed", [](TestImage* im) { Put32(&im->bytes, im->dirs + 32, 0x2000); }},
      {"a section that is not the relocations after the resources",
       [](TestImage* im) { Put32(&im->bytes, im->dirs + 40, 0); }},
      {"no resource directory", [](TestImage* im) { Put32(&im->bytes, im->dirs + 16, 0); }},
      {"not an executable", [](TestImage* im) { im->bytes[0] = 'X'; }},
      {"section data beyond the file", [](TestImage* im) { Put32(&im->bytes, SectionEntry(*im, 2) + 16, 0x10000); }},
      // The headers are patched in place in the rebuilt image, which ends
      // after the new resources: they must lie before any section's data.
      {"the PE header after the sections",
       [](TestImage* im) {
         Bytes& b = im->bytes;
         Bytes head(b.begin() + 0x40, b.begin() + SectionEntry(*im, 3));
         Put32(&b, 0x3C, (uint32_t)b.size());
         b.insert(b.end(), head.begin(), head.end());
       }},
      {"headers larger than the file", [](TestImage* im) { Put32(&im->bytes, im->optional + 60, 0x10000); }},
      {"the section table beyond the headers", [](TestImage* im) { Put32(&im->bytes, im->optional + 60, 0x100); }},
      {"section data inside the headers", [](TestImage* im) { Put32(&im->bytes, SectionEntry(*im, 0) + 20, 0x200); }},
      {"two sections sharing bytes", [](TestImage* im) { Put32(&im->bytes, SectionEntry(*im, 0) + 20, 0x500); }},
      // First in the table but last in the file: the rewrite would drop it.
      {"code after the resources in the file",
       [](TestImage* im) {
         Bytes& b = im->bytes;
         b.resize(0xA00);
         b.insert(b.end(), 0x200, 0xCC);
         Put32(&b, SectionEntry(*im, 0) + 20, 0xA00);
       }},
      // Loaded after the resources: a larger section would run into it.
      {"code mapped after the resources", [](TestImage* im) { Put32(&im->bytes, SectionEntry(*im, 0) + 12, 0x5000); }},
  };
  for (const Case& c : cases) {
    TestImage im = MakeImage(false, {Res(kResIcon, ResourceKey::Id(1), 0, {1})});
    c.change(&im);
    Bytes before = im.bytes;
    std::string error;
    EXPECT_FALSE(WriteImageResources(&im.bytes, {}, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(im.bytes, before) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The module vak sfx takes
// ---------------------------------------------------------------------------

// The test image with the resources that make it one of our modules: the
// start dialog and a string table block.
TestImage ModuleImage() {
  return MakeImage(false, {Res(5, Named(u"STARTDLG"), 0, {1, 2}), Res(6, ResourceKey::Id(7), 0, {3, 4})});
}

const Bytes kMarker = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00};

TEST(Module, OursWithoutAnArchiveIsAccepted) {
  TestImage im = ModuleImage();
  std::string error;
  EXPECT_TRUE(CheckModuleImage(im.bytes, &error)) << error;
  // A marker inside a section is part of the program, not an archive.
  std::copy(kMarker.begin(), kMarker.end(), im.bytes.begin() + 0x410);
  EXPECT_TRUE(CheckModuleImage(im.bytes, &error)) << error;
}

TEST(Module, OtherFilesAndInstallersAreRefused) {
  struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"a text file", Bytes(200, 'x')},
      {"a program of another system", [] {
         Bytes b = {0x7F, 'E', 'L', 'F'};
         b.resize(4096, 0);
         return b;
       }()},
      {"a PE image without the start dialog",
       MakeImage(false, {Res(5, Named(u"OTHERDLG"), 0, {1}), Res(6, ResourceKey::Id(7), 0, {3})}).bytes},
      {"a PE image without a string table", MakeImage(false, {Res(5, Named(u"STARTDLG"), 0, {1})}).bytes},
      {"an installer (a marker after the sections)",
       [] {
         Bytes b = ModuleImage().bytes;
         b.insert(b.end(), kMarker.begin(), kMarker.end());
         return b;
       }()},
      {"an installer with a catalog before the archive",
       [] {
         Bytes b = ModuleImage().bytes;
         b.resize(b.size() + 100, 'c');
         b.insert(b.end(), kMarker.begin(), kMarker.end());
         b.resize(b.size() + 50, 0);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckModuleImage(c.image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------

// A whole DIB icon image: the 40-byte header (width, twice the height, 1
// plane, depth, the rest 0), the palette (all 2^bits colours up to 8
// bits), the colour rows and the 1-bit mask rows, rows padded to 4 bytes.
Bytes DibImage(int32_t width, int32_t height, uint16_t bits) {
  Bytes d;
  Add32(&d, 40);
  Add32(&d, (uint32_t)width);
  Add32(&d, (uint32_t)(2 * height));
  Add32(&d, 1u | (uint32_t)bits << 16);
  d.resize(40, 0);
  size_t palette = bits <= 8 ? 4u << bits : 0;
  size_t colourRows = ((size_t)width * bits + 31) / 32 * 4 * height,
         maskRows = ((size_t)width + 31) / 32 * 4 * height;
  d.resize(40 + palette + colourRows + maskRows, 0x5A);
  return d;
}

// A PNG file: signature, IHDR, one IDAT holding `zlib`, IEND; each chunk
// with its length and CRC.
Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& zlib) {
  BuildCrcTable();
  Bytes d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto big = [&](Bytes* b, uint32_t v) {
    for (int i = 3; i >= 0; i--) b->push_back((uint8_t)(v >> (8 * i)));
  };
  auto chunk = [&](const char* type, const Bytes& data) {
    big(&d, (uint32_t)data.size());
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    d.insert(d.end(), body.begin(), body.end());
    big(&d, Crc32(body.data(), body.size()));
  };
  Bytes header;
  big(&header, width);
  big(&header, height);
  header.insert(header.end(), {depth, colourType, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return d;
}

// A zlib stream of one stored block (at most 65535 bytes): header 78 01,
// the block (final, stored; length and its complement), the Adler-32.
Bytes StoredZlib(const Bytes& raw) {
  Bytes z = {0x78, 0x01, 0x01, (uint8_t)raw.size(), (uint8_t)(raw.size() >> 8), (uint8_t)~raw.size(),
             (uint8_t)(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (uint32_t v : {b >> 8, b, a >> 8, a}) z.push_back((uint8_t)v);
  return z;
}

// A 1-bit grey PNG of the size: rows of a filter byte and (width + 7) / 8
// bytes; 256 x 256 is 8,448 bytes of rows, 8,459 of IDAT data, 8,516 in all
// (8 signature, 25 IHDR, 12 + 8,459 IDAT, 12 IEND).
Bytes PngImage(uint32_t width, uint32_t height) {
  return Png(width, height, 1, 0, StoredZlib(Bytes((size_t)(1 + (width + 7) / 8) * height, 0)));
}

// An .ico file whose directory says nothing but the sizes and offsets.
Bytes IconFile(const std::vector<Bytes>& images) {
  Bytes f = {0, 0, 1, 0, (uint8_t)images.size(), 0};
  uint32_t offset = 6 + 16 * (uint32_t)images.size();
  for (const Bytes& im : images) {
    f.resize(f.size() + 8, 0);
    Add32(&f, (uint32_t)im.size());
    Add32(&f, offset);
    offset += (uint32_t)im.size();
  }
  for (const Bytes& im : images) f.insert(f.end(), im.begin(), im.end());
  return f;
}

TEST(Icons, SizesAndDepthsComeFromTheImagesIntoTheGroup) {
  Bytes dib = DibImage(16, 16, 32), png = PngImage(256, 256);
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ReadIconFile(IconFile({dib, png}), &images, &error)) << error;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].width, 16u);
  EXPECT_EQ(images[0].height, 16u);
  EXPECT_EQ(images[0].bitCount, 32);
  EXPECT_EQ(images[0].data, dib);
  EXPECT_TRUE(images[1].png);
  EXPECT_EQ(images[1].width, 256u);
  // Group: header (0, 1, count 2), then per image width, height (256 as 0),
  // colours 0, reserved, planes 1, bits 32, size, id. The bitmap takes
  // 40 + 16 x 64 + 16 x 4 = 1,128 bytes (0x468), the PNG 8,516 (0x2144).
  Bytes expected = {0, 0, 1, 0, 2, 0,
                    16, 16, 0, 0, 1, 0, 32, 0, 0x68, 0x04, 0, 0, 7, 0,
                    0, 0, 0, 0, 1, 0, 32, 0, 0x44, 0x21, 0, 0, 8, 0};
  EXPECT_EQ(dib.size(), 1128u);
  EXPECT_EQ(png.size(), 8516u);
  EXPECT_EQ(IconGroupBytes(images, 7), expected);
  // A 4-bit image counts 16 colours.
  ASSERT_TRUE(ReadIconFile(IconFile({DibImage(32, 32, 4)}), &images, &error)) << error;
  EXPECT_EQ(IconGroupBytes(images, 1)[8], 16);
}

TEST(Icons, BadIconFilesAreRefused) {
  Bytes good = IconFile({DibImage(16, 16, 32)});
  Bytes cursor = good;
  cursor[2] = 2;
  Bytes empty = good;
  empty[4] = 0;
  Bytes outside = good;
  Put32(&outside, 6 + 12, 4000);
  struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a cursor file", cursor},
      {"no images", empty},
      {"an image outside the file", outside},
      {"a PNG of 300 pixels", IconFile({PngImage(300, 300)})},
      {"a bitmap of width 0", IconFile({DibImage(0, 16, 32)})},
      {"neither PNG nor bitmap", IconFile({Bytes(48, 'x')})},
      {"cut short", Bytes(good.begin(), good.begin() + 10)},
  };
  for (const auto& c : cases) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_FALSE(ReadIconFile(c.file, &images, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Windows reads an icon image only when it draws it, so each is checked
// whole here: one field of a valid image changed, or bytes taken away.
TEST(Icons, ImagesThatAreNotWholeAreRefused) {
  const Bytes dib = DibImage(16, 16, 32), dib4 = DibImage(16, 16, 4), png = PngImage(16, 16);
  auto changed = [](Bytes b, size_t at, uint32_t v, int width) {
    if (width == 2) Put16(&b, at, v); else Put32(&b, at, v);
    return b;
  };
  auto cut = [](const Bytes& b, size_t less) { return Bytes(b.begin(), b.end() - less); };
  struct {
    const char* what;
    Bytes image;
  } cases[] = {
      // 62 bytes of file: the header alone, which claims 256 x 256 x 32.
      {"a bitmap header alone", [] { Bytes b = DibImage(256, 256, 32); b.resize(40); return b; }()},
      {"a bitmap without its mask", cut(dib, 64)},
      {"a bitmap's pixels cut short", cut(dib4, 64 + 100)},
      {"a bitmap of 0 planes", changed(dib, 12, 0, 2)},
      {"a bitmap of 7 bits", changed(dib, 14, 7, 2)},
      {"a compressed bitmap", changed(dib, 16, 1, 4)},
      {"an odd bitmap height", changed(dib, 8, 33, 4)},
      {"a palette of 17 colours at 4 bits", changed(dib4, 32, 17, 4)},
      {"a PNG without its end", cut(png, 12)},
      {"a PNG with a bad CRC", changed(png, png.size() - 20, 0xFFFFFFFF, 4)},
      {"a PNG with bytes after its end", [&] { Bytes b = png; b.push_back(0); return b; }()},
      {"a PNG of depth 3", Png(16, 16, 3, 0, StoredZlib(Bytes(3 * 16, 0)))},
  };
  for (const auto& c : cases) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_FALSE(ReadIconFile(IconFile({c.image}), &images, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Pixels that are not there are found by decoding (where vak decodes
  // PNG): a valid file whose compressed rows are one row short.
  if (CanDecodePng()) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_FALSE(ReadIconFile(IconFile({Png(16, 16, 1, 0, StoredZlib(Bytes(3 * 15, 0)))}), &images, &error));
    EXPECT_FALSE(error.empty());
  }
  std::vector<IconImage> images;
  std::string error;
  EXPECT_TRUE(ReadIconFile(IconFile({dib, dib4, png}), &images, &error)) << error;
}

// The old group's images go, another group's image stays, the new images
// take ids above it, in the old group's language.
TEST(Icons, ReplacingTheGroupDropsItsOldImages) {
  Bytes oldGroup = {0, 0, 1, 0, 2, 0, 32, 32, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 1, 0,
                    16, 16, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 2, 0};
  ResourceList list = {Res(kResGroupIcon, ResourceKey::Id(IDI_APP), 0x409, oldGroup),
                       Res(kResIcon, ResourceKey::Id(1), 0x409, {1}), Res(kResIcon, ResourceKey::Id(2), 0x409, {2}),
                       Res(kResIcon, ResourceKey::Id(5), 0, {5})};
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ReadIconFile(IconFile({DibImage(16, 16, 32), DibImage(48, 48, 32)}), &images, &error));
  ASSERT_TRUE(ReplaceIconGroup(&list, IDI_APP, images, &error)) << error;
  const ResourceKey icon = ResourceKey::Id(kResIcon);
  EXPECT_EQ(FindResourceEntry(&list, icon, ResourceKey::Id(1)), nullptr);
  EXPECT_EQ(FindResourceEntry(&list, icon, ResourceKey::Id(2)), nullptr);
  ASSERT_NE(FindResourceEntry(&list, icon, ResourceKey::Id(5)), nullptr);
  Resource* six = FindResourceEntry(&list, icon, ResourceKey::Id(6));
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->language, 0x409);
  EXPECT_EQ(six->data, images[0].data);
  ASSERT_NE(FindResourceEntry(&list, icon, ResourceKey::Id(7)), nullptr);
  Resource* group = FindResourceEntry(&list, ResourceKey::Id(kResGroupIcon), ResourceKey::Id(IDI_APP));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->language, 0x409);
  EXPECT_EQ(group->data, IconGroupBytes(images, 6));
  EXPECT_EQ(list.size(), 4u);
}

// ---------------------------------------------------------------------------
// Version resource
// ---------------------------------------------------------------------------

TEST(VersionInfo, NumbersAreParsedFromTheText) {
  struct {
    const char* text;
    bool ok;
    uint16_t parts[4];
  } cases[] = {
      {"1.2.3.4", true, {1, 2, 3, 4}},      {"1.2", true, {1, 2, 0, 0}},
      {"2.1 beta", true, {2, 1, 0, 0}},     {"1.2.3.4.5", true, {1, 2, 3, 4}},
      {"10.0.", true, {10, 0, 0, 0}},       {"65535.0.0.7", true, {65535, 0, 0, 7}},
      {"65536", false, {0, 0, 0, 0}},       {"v1.2", false, {0, 0, 0, 0}},
      {"", false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    uint16_t parts[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseVersionNumbers(c.text, parts), c.ok) << c.text;
    if (c.ok)
      for (int i = 0; i < 4; i++) EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
  }
}

TEST(VersionInfo, KeysAreCheckedAndSpelledTheStandardWay) {
  VersionInfo info;
  std::string error;
  EXPECT_TRUE(SetVersionText(&info, "productname=My App", &error));
  EXPECT_TRUE(SetVersionText(&info, "ProductName=Other=Name", &error));
  ASSERT_EQ(info.strings.size(), 1u);
  EXPECT_EQ(info.strings[0].first, "ProductName");
  EXPECT_EQ(info.strings[0].second, "Other=Name");
  for (const char* bad : {"Vendor=X", "ProductName", "=x", "FileVersion=beta", "ProductVersion=70000"}) {
    EXPECT_FALSE(SetVersionText(&info, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(SetVersionText(&info, "Comments=" + std::string(1025, 'x'), &error));
}

// CompanyName "Q" alone, worked out block by block: the String block is 36
// bytes (6 + 24 key + 2 padding + 4 value), its table 60 (6 + 18 key + 36),
// StringFileInfo 96 (6 + 30 key + 60), the Translation block 36, VarFileInfo
// 68 (6 + 24 key + 2 padding + 36), and the whole 256 (6 + 32 key + 2
// padding + 52 fixed + 96 + 68).
TEST(VersionInfo, TheBlocksHaveTheLengthsWorkedOutByHand) {
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(SetVersionText(&info, "CompanyName=Q", &error));
  Bytes v = VersionResourceBytes(info);
  ASSERT_EQ(v.size(), 256u);
  auto header = [&](size_t at) { return std::vector<uint32_t>{Get16(v, at), Get16(v, at + 2), Get16(v, at + 4)}; };
  EXPECT_EQ(header(0), (std::vector<uint32_t>{256, 52, 0}));
  EXPECT_EQ(Get16(v, 6), (uint32_t)'V');
  EXPECT_EQ(Get32(v, 40), 0xFEEF04BDu);
  EXPECT_EQ(Get32(v, 40 + 8), 0u);            // no FileVersion: 0.0.0.0
  EXPECT_EQ(Get32(v, 40 + 32), 0x00040004u);  // Windows NT, 32-bit
  EXPECT_EQ(Get32(v, 40 + 36), 1u);           // an application
  EXPECT_EQ(header(92), (std::vector<uint32_t>{96, 0, 1}));    // StringFileInfo
  EXPECT_EQ(header(128), (std::vector<uint32_t>{60, 0, 1}));   // 040904B0
  EXPECT_EQ(Get16(v, 134), (uint32_t)'0');
  EXPECT_EQ(Get16(v, 148), (uint32_t)'0');                     // last of "040904B0"
  EXPECT_EQ(header(152), (std::vector<uint32_t>{36, 2, 1}));   // CompanyName
  EXPECT_EQ(Get32(v, 184), (uint32_t)'Q');                     // "Q" and its terminator
  EXPECT_EQ(header(188), (std::vector<uint32_t>{68, 0, 1}));   // VarFileInfo
  EXPECT_EQ(header(220), (std::vector<uint32_t>{36, 4, 0}));   // Translation
  EXPECT_EQ(Get32(v, 252), 0x04B00409u);                       // English (US), UTF-16
}

// FileVersion alone gives both numeric versions; ProductVersion its own.
TEST(VersionInfo, FixedVersionsComeFromTheVersionTexts) {
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(SetVersionText(&info, "FileVersion=1.2.3.4", &error));
  Bytes v = VersionResourceBytes(info);
  EXPECT_EQ(Get32(v, 48), 0x00010002u);
  EXPECT_EQ(Get32(v, 52), 0x00030004u);
  EXPECT_EQ(Get32(v, 56), 0x00010002u);
  EXPECT_EQ(Get32(v, 60), 0x00030004u);
  ASSERT_TRUE(SetVersionText(&info, "ProductVersion=7.5", &error));
  v = VersionResourceBytes(info);
  EXPECT_EQ(Get32(v, 48), 0x00010002u);
  EXPECT_EQ(Get32(v, 56), 0x00070005u);
  EXPECT_EQ(Get32(v, 60), 0u);
}

// ---------------------------------------------------------------------------
// Execution level
// ---------------------------------------------------------------------------

TEST(Manifest, TheLevelIsInsertedOrReplaced) {
  std::string m = "<assembly>\r\n  <description>x</description>\r\n</assembly>\r\n";
  std::string error;
  ASSERT_TRUE(SetExecutionLevel(&m, "asInvoker", &error)) << error;
  EXPECT_EQ(m,
            "<assembly>\r\n  <description>x</description>\r\n"
            "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
            "    <security>\r\n"
            "      <requestedPrivileges>\r\n"
            "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\r\n"
            "      </requestedPrivileges>\r\n"
            "    </security>\r\n"
            "  </trustInfo>\r\n"
            "</assembly>\r\n");
  ASSERT_TRUE(SetExecutionLevel(&m, "requireAdministrator", &error)) << error;
  EXPECT_NE(m.find("level=\"requireAdministrator\" uiAccess"), std::string::npos);
  EXPECT_EQ(m.find("asInvoker"), std::string::npos);

  std::string other = "<assembly><requestedExecutionLevel uiAccess='false' level = 'asInvoker'/></assembly>";
  ASSERT_TRUE(SetExecutionLevel(&other, "highestAvailable", &error)) << error;
  EXPECT_EQ(other, "<assembly><requestedExecutionLevel uiAccess='false' level = 'highestAvailable'/></assembly>");

  std::string broken = "<assembly>";
  EXPECT_FALSE(SetExecutionLevel(&broken, "asInvoker", &error));
  EXPECT_FALSE(SetExecutionLevel(&m, "root", &error));
}

// ---------------------------------------------------------------------------
// Logos
// ---------------------------------------------------------------------------

// A 2x2 8-bit BMP with two palette colours and six stray bytes before the
// colour bits.
Bytes SmallBmp() {
  Bytes f = {'B', 'M'};
  Add32(&f, 0);
  Add32(&f, 0);
  Add32(&f, 14 + 40 + 8 + 6);
  for (uint32_t v : {40u, 2u, 2u, 1u | 8u << 16, 0u, 8u, 0u, 0u, 2u, 0u}) Add32(&f, v);
  Add32(&f, 0x000000FF);
  Add32(&f, 0x00FF0000);
  f.insert(f.end(), 6, 0xEE);
  f.insert(f.end(), {0, 1, 0, 0, 1, 0, 0, 0});
  return f;
}

TEST(Logo, ABmpIsRepackedWithTheBitsRightAfterThePalette) {
  LogoImage logo;
  std::string error;
  Bytes f = SmallBmp();
  ASSERT_TRUE(ReadLogoFile(f, &logo, &error)) << error;
  EXPECT_EQ(logo.width, 2);
  EXPECT_EQ(logo.height, 2);
  Bytes expected(f.begin() + 14, f.begin() + 14 + 48);
  expected.insert(expected.end(), {0, 1, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(logo.dib, expected);
}

TEST(Logo, BadBmpFilesAreRefused) {
  struct {
    const char* what;
    void (*change)(Bytes*);
  } cases[] = {
      {"bits cut short", [](Bytes* f) { f->resize(f->size() - 1); }},
      {"an OS/2 header", [](Bytes* f) { Put32(f, 14, 12); }},
      {"width 0", [](Bytes* f) { Put32(f, 18, 0); }},
      {"5000 pixels high", [](Bytes* f) { Put32(f, 22, 5000); }},
      {"the lowest height (its negation overflows)", [](Bytes* f) { Put32(f, 22, 0x80000000u); }},
      {"-5000 pixels high (top-down)", [](Bytes* f) { Put32(f, 22, (uint32_t)-5000); }},
      {"RLE8 at 24 bits", [](Bytes* f) { Put16(f, 28, 24); Put32(f, 30, 1); }},
      {"a palette of 300", [](Bytes* f) { Put32(f, 46, 300); }},
      {"bits inside the header", [](Bytes* f) { Put32(f, 10, 20); }},
      {"neither BMP nor PNG", [](Bytes* f) { (*f)[0] = 'G'; }},
  };
  for (const auto& c : cases) {
    Bytes f = SmallBmp();
    c.change(&f);
    LogoImage logo;
    std::string error;
    EXPECT_FALSE(ReadLogoFile(f, &logo, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Red, blue and a transparent pixel: three colours, so 4 bits with the
// palette in ascending colour order (blue, the face grey 240, red); the
// row holds indices 2, 0, 1.
TEST(Logo, PixelsBecomeAPaletteImageWithTransparencyOnTheFaceColour) {
  Bytes bgra = {0, 0, 255, 255, 255, 0, 0, 255, 9, 9, 9, 0};
  Bytes dib = DibFromPixels(bgra, 3, 1);
  Bytes expected;
  for (uint32_t v : {40u, 3u, 1u, 1u | 4u << 16, 0u, 4u, 0u, 0u, 3u, 0u}) Add32(&expected, v);
  for (uint32_t v : {0x0000FFu, 0xF0F0F0u, 0xFF0000u}) Add32(&expected, v);
  expected.insert(expected.end(), {0x20, 0x10, 0, 0});
  EXPECT_EQ(dib, expected);
  // Half-transparent red over the grey: (255 x 128 + 240 x 127 + 127) / 255
  // = 248 for red, (240 x 127 + 127) / 255 = 120 for green and blue.
  Bytes half = DibFromPixels({0, 0, 255, 128}, 1, 1);
  EXPECT_EQ(Get32(half, 40), 0xF87878u);
}

TEST(Logo, MoreThan256ColoursTake24Bits) {
  Bytes bgra;
  for (uint32_t i = 0; i < 300; i++) bgra.insert(bgra.end(), {(uint8_t)i, (uint8_t)(i >> 8), 0, 255});
  Bytes dib = DibFromPixels(bgra, 300, 1);
  EXPECT_EQ(Get16(dib, 14), 24u);
  EXPECT_EQ(Get32(dib, 32), 0u);
  EXPECT_EQ(dib.size(), 40u + 900u);
}

// ---------------------------------------------------------------------------
// The changes on the module's resources
// ---------------------------------------------------------------------------

TEST(Look, ANewLogoWithoutTwinRemovesTheOldTwin) {
  const ResourceKey bitmap = ResourceKey::Id(kResBitmap);
  ResourceList list = {Res(kResBitmap, ResourceKey::Id(IDB_LOGO), 0, {1}),
                       Res(kResBitmap, ResourceKey::Id(IDB_LOGO_2X), 0, {2})};
  LookData data;
  data.hasLogo = true;
  data.logo.dib = {3};
  std::string error;
  ASSERT_TRUE(ApplyLook(&list, data, &error)) << error;
  EXPECT_EQ(FindResourceEntry(&list, bitmap, ResourceKey::Id(IDB_LOGO))->data, Bytes{3});
  EXPECT_EQ(FindResourceEntry(&list, bitmap, ResourceKey::Id(IDB_LOGO_2X)), nullptr);
  data.hasLogo2x = true;
  data.logo2x.dib = {4};
  ASSERT_TRUE(ApplyLook(&list, data, &error)) << error;
  EXPECT_EQ(FindResourceEntry(&list, bitmap, ResourceKey::Id(IDB_LOGO_2X))->data, Bytes{4});
}

TEST(Look, VersionAndLevelGoIntoTheirResources) {
  std::string manifest = "<assembly>\n</assembly>\n";
  ResourceList list = {Res(kResManifest, ResourceKey::Id(1), 0, Bytes(manifest.begin(), manifest.end()))};
  LookData data;
  data.executionLevel = "asInvoker";
  std::string error;
  ASSERT_TRUE(SetVersionText(&data.version, "ProductName=My App", &error));
  ASSERT_TRUE(ApplyLook(&list, data, &error)) << error;
  Resource* m = FindResourceEntry(&list, ResourceKey::Id(kResManifest), ResourceKey::Id(1));
  EXPECT_NE(std::string(m->data.begin(), m->data.end()).find("level=\"asInvoker\""), std::string::npos);
  Resource* v = FindResourceEntry(&list, ResourceKey::Id(kResVersion), ResourceKey::Id(1));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data, VersionResourceBytes(data.version));
  // A module without a manifest cannot take a level.
  ResourceList none;
  EXPECT_FALSE(ApplyLook(&none, data, &error));
  // Every language of the manifest takes it.
  data.version = VersionInfo();
  ResourceList two = {Res(kResManifest, ResourceKey::Id(1), 0x407, Bytes(manifest.begin(), manifest.end())),
                      Res(kResManifest, ResourceKey::Id(1), 0x409, Bytes(manifest.begin(), manifest.end()))};
  ASSERT_TRUE(ApplyLook(&two, data, &error)) << error;
  for (const Resource& r : two)
    EXPECT_NE(std::string(r.data.begin(), r.data.end()).find("level=\"asInvoker\""), std::string::npos) << r.language;
}

}  // namespace
