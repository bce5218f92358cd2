// The archive container: DiskFile and its open-file table, locating the
// archive, every block header form, the header check rules and the answers
// to damaged input, MS-DOS and file times. Archives are made by our own
// writer (tools/pack); file faults come from the file-layer test double;
// fatal stops are watched in death tests, whose child process really ends.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/overwrite.h"
#include "helpers/file_faults.h"
#include "helpers/run_fixture.h"
#include "io/error_reporter.h"
#include "io/file_pos_keeper.h"
#include "io/open_file_table.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "script/sfx_state.h"
#include "tools/pack/archive_writer.h"

using namespace vakpack;

namespace {

// ---------------------------------------------------------------------------
// Fixture: caught lines, temporary files, archives
// ---------------------------------------------------------------------------

int g_retryAnswers;  // how many times the write prompt answers Retry

// Answers Retry while the counter is still above zero and counts it down on each prompt; with
// g_retryAnswers 1 the first prompt retries and the second cancels.
bool AnswerRetry(const char*) { return g_retryAnswers-- > 0; }

// The process id and a counter that rises on each call keep the names of separate processes and
// separate calls apart inside the shared temporary folder.
std::string TempPath(const std::string& leaf) {
  static int counter;
  return testing::TempDir() + "vak_archive_" + std::to_string(getpid()) + "_" +
         std::to_string(++counter) + "_" + leaf;
}

std::string Save(const std::vector<uint8_t>& bytes) {
  std::string path = TempPath("a.vak");
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned.
  std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
  return path;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each test starts from the same global state of the reader, the file layer and the prompts,
// because SetUp resets them all; loops over cases call SetUp again for that reason.
class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_ui = UiHooks{};
    // Every line the program would show lands in g_lines through CatchLine, so tests compare the
    // exact reports and their order.
    g_ui.writeLine = CatchLine;
    g_ui.askRetryWrite = AnswerRetry;
    // With no retries allowed, the write prompt cancels unless a test raises g_retryAnswers first.
    g_retryAnswers = 0;
    g_lines.clear();
    ResetErrorReporter();
  }
  // Hooks a test may have swapped are put back, so later tests get the AES header cipher and no
  // leftover prompt callbacks.
  void TearDown() override {
    g_ui = UiHooks{};
    g_setupHeaderCipher = SetupAesHeaderCipher;
  }

  // Opens the bytes as an archive; null when OpenArchive refuses.
  std::unique_ptr<ArchiveReader> Open(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<ArchiveReader> r(new ArchiveReader());
    std::string path = Save(bytes);
    // A refused archive gives null; the saved file stays in the temporary folder.
    if (!r->OpenArchive(path.c_str(), nullptr)) return nullptr;
    return r;
  }

  int Code() const { return g_errorReporter.code; }
};

// The report for a header whose name could not be read.
const char kCorruptUnknown[] = "The file \"???\" header is corrupt";
const char kUnexpectedEnd[] = "Unexpected end of archive";
const char kUnknownFormat[] = "The archive is either in unknown format or damaged";
const char kMainCorrupt[] = "The archive header is corrupt";

// ---------------------------------------------------------------------------
// Locating the archive
// ---------------------------------------------------------------------------

// The marker is taken at offset 0, or searched from offset 7 in one window
// of 524,272 bytes; it must lie wholly inside what that read returned.
TEST_F(ArchiveTest, MarkerIsFoundAtZeroOrInsideTheSearchWindow) {
  // The window starting at offset 7 covers offsets up to 524,278, so a marker at 524,272 ends on
  // the last byte read; prefixes 3 and 6 put the marker neither at 0 nor at or after 7, and it is
  // not found.
  struct Case {
    size_t prefix;
    bool found;
  } cases[] = {
      {0, true},        {3, false},       {6, false},     {7, true},
      {0x18A00, true},  {524272, true},
      // The window's zero tail stands in for the marker's final zero byte.
      {524273, true},   {524274, false},  {524279, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Calling SetUp per case clears g_lines, so each case sees only its own reports.
    SetUp();
    ArchiveWriter w;
    w.Prefix(std::vector<uint8_t>(c.prefix, 'M'));
    w.Marker();
    w.MainHeader();
    w.File("a.txt", Bytes("abc"));
    w.End();
    auto r = Open(w.Bytes());
    ASSERT_EQ(r != nullptr, c.found);
    if (!c.found) {
      EXPECT_EQ(g_lines, std::vector<std::string>{kUnknownFormat});
      continue;
    }
    // sfxOffset is the number of bytes before the marker, here the prefix length.
    EXPECT_EQ(r->sfxOffset, c.prefix);
    // 7 bytes of marker and 13 of main header follow the prefix.
    EXPECT_EQ(r->Tell(), (int64_t)c.prefix + 7 + 13);  // right after the main header
    ASSERT_GT(r->ReadNextHeader(), 0);
    EXPECT_STREQ(r->entryHead.entryName, "a.txt");
  }
}

TEST_F(ArchiveTest, ModuleImageWithAppendedArchiveIsFound) {
  std::vector<uint8_t> image(0x18A00, 0);
  image[0] = 'M';
  image[1] = 'Z';
  image[0x1000] = 'V';  // a lone 'V' and a partial marker do not confuse the search
  image[0x2000] = 'V', image[0x2001] = 'a', image[0x2002] = 'k';
  ArchiveWriter w;
  w.Prefix(image);
  w.Marker();
  w.MainHeader();
  w.End();
  auto r = Open(w.Bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sfxOffset, 0x18A00u);
  // The first block starts right after the 7-byte marker: 0x18A00 + 7.
  EXPECT_EQ(r->blockStart, 0x18A07);
}

TEST_F(ArchiveTest, ShortFilesAreNoArchive) {
  // All three lengths are shorter than the 7-byte marker, so not even a whole marker is there.
  for (size_t n : {0, 3, 6}) {
    SetUp();
    ArchiveWriter w;
    w.Marker();
    std::vector<uint8_t> bytes(w.Bytes().begin(), w.Bytes().begin() + n);
    EXPECT_FALSE(Open(bytes));
    EXPECT_EQ(g_lines, std::vector<std::string>{kUnknownFormat});
  }
}

TEST_F(ArchiveTest, MainHeaderCheckFailureIsRefusedUnlessTolerated) {
  ArchiveWriter w;
  w.Marker();
  BlockPos main = w.MainHeader(MainSolid);
  w.File("a", Bytes("x"));
  w.End();
  w.Patch16(main, 7, 0x5555, false);  // Extra1 changed, check value kept

  // OpenArchive adds its own unknown-format line after the corruption report and refuses.
  EXPECT_FALSE(Open(w.Bytes()));
  EXPECT_EQ(g_lines, (std::vector<std::string>{kMainCorrupt, kUnknownFormat}));

  SetUp();
  ArchiveReader r;
  ASSERT_TRUE(r.OpenForRead(Save(w.Bytes()).c_str(), nullptr));
  // With tolerance the check failure is reported once and reading goes on; the flags of the
  // damaged header are still taken, so isSolid is set.
  EXPECT_TRUE(r.FindArchiveStart(true));
  EXPECT_EQ(g_lines, std::vector<std::string>{kMainCorrupt});
  EXPECT_TRUE(r.isSolid);
  ASSERT_GT(r.ReadNextHeader(), 0);
  EXPECT_STREQ(r.entryHead.entryName, "a");
}

TEST_F(ArchiveTest, NewerHeaderEncryptionIsRefusedWithAWarning) {
  ArchiveWriter w;
  w.Marker();
  // Version 37 is refused with a warning code while 36 below is read, so the limit lies between
  // them.
  w.MainHeader(MainHasCryptVersion, 37);
  w.End();
  EXPECT_FALSE(Open(w.Bytes()));
  EXPECT_EQ(Code(), ExitWarning);
  EXPECT_EQ(g_lines, std::vector<std::string>{kUnknownFormat});  // OpenArchive's, no own line

  SetUp();
  ArchiveWriter ok;
  ok.Marker();
  ok.MainHeader(MainHasCryptVersion, 36);
  ok.End();
  auto r = Open(ok.Bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->archiveHead.cryptVersion, 36);
  // The crypt version field makes the main header 14 bytes instead of 13.
  EXPECT_EQ(r->Tell(), 7 + 14);
}

TEST_F(ArchiveTest, RequireArchiveEndsTheRunWhenNoArchiveIsThere) {
  std::string path = Save(Bytes("not an archive at all"));
  // RequireArchive ends the child process with ExitFatal, and its unknown-format report must
  // appear in the child's output.
  EXPECT_EXIT(
      {
        ArchiveReader r;
        r.OpenForRead(path.c_str(), nullptr);
        r.RequireArchive(true);
      },
      testing::ExitedWithCode(ExitFatal), "unknown format or damaged");
}

TEST_F(ArchiveTest, LeadingCommentBlockAnnouncesAComment) {
  auto plain = Open(BuildArchive([](ArchiveWriter& w) { w.File("a", Bytes("1")); }));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->hasComment);

  // The main header's comment flag alone sets hasComment, with no comment block present.
  auto flagged = Open(BuildArchive([](ArchiveWriter& w) {}, MainHasComment));
  ASSERT_TRUE(flagged);
  EXPECT_TRUE(flagged->hasComment);

  // A CMT block after other service blocks, but before the first file, is still found by the
  // leading scan.
  auto leading = Open(BuildArchive([](ArchiveWriter& w) {
    w.Service("RR", Bytes("rec"));
    w.Service("CMT", Bytes("Title=x"));
    w.File("a", Bytes("1"));
  }));
  ASSERT_TRUE(leading);
  EXPECT_TRUE(leading->hasComment);
  // 20 is 7 of marker plus 13 of main header; the scan restores the position it found.
  EXPECT_EQ(leading->Tell(), 20);  // the scan leaves the position alone
  ASSERT_GT(leading->ReadNextHeader(), 0);
  EXPECT_EQ(leading->blockType, BlockService);
  EXPECT_STREQ(leading->serviceHead.entryName, "RR");

  // The leading scan stops at the first file block, so a CMT block after it does not count.
  auto late = Open(BuildArchive([](ArchiveWriter& w) {
    w.File("a", Bytes("1"));
    w.Service("CMT", Bytes("Title=x"));
  }));
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->hasComment);
}

// ---------------------------------------------------------------------------
// Block forms
// ---------------------------------------------------------------------------

TEST_F(ArchiveTest, EveryBlockTypeAndOptionalPartIsDecoded) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader(MainSolid | MainNewNaming | MainHasCryptVersion | MainLocked, 29, 0x1234,
               0x89ABCDEF);
  w.Service("CMT", Bytes("Title=Demo"));
  EntryDesc f;
  f.name = "dir/big.bin";
  f.data = Bytes("0123456789");
  f.largeSizes = true;
  f.salt = std::array<uint8_t, 8>{9, 8, 7, 6, 5, 4, 3, 2};
  f.hostSys = 2;
  f.attrib = 0x21;
  // DOS time packs year minus 1980 from bit 25, month from 21, day from 16, hour from 11, minute
  // from 5 and seconds halved in the low 5 bits: 15 means 30 seconds.
  f.dosTime = (uint32_t)(2024 - 1980) << 25 | 2u << 21 | 29u << 16 | 13u << 11 | 45u << 5 | 15u;
  f.unpackVersion = 29;
  f.times[0] = {true, 0, true, 0x123456, 2};
  f.times[1] = {true, (uint32_t)(2020 - 1980) << 25 | 1u << 21 | 2u << 16, false, 0x0A0B0C, 3};
  f.times[2] = {true, (uint32_t)(2021 - 1980) << 25 | 3u << 21 | 4u << 16, false, 0, 0};
  f.flags = EntrySolid;
  w.Entry(f);
  w.Service("ACL", Bytes("descriptor"));
  // The last argument becomes the block's extra data, read back as serviceData of 6 bytes.
  w.Service("STM", Bytes("stream data"), {':', 0, 's', 0, 0, 0});
  w.Folder("dir");
  EntryDesc versioned;
  versioned.name = "a.txt;3";
  versioned.flags = EntryHasVersion;
  w.Entry(versioned);
  EntryDesc unix;
  unix.name = "tree";
  unix.hostSys = 3;
  unix.attrib = 0x41ED;  // a folder's mode bits from another system
  unix.flags = EntryFolderMask;
  w.Entry(unix);
  EntryDesc old;
  old.name = "OLDDIR";
  // Unpack version 15 with the folder attribute 0x10 checks that old entries are recognised as
  // folders by their attribute.
  old.unpackVersion = 15;
  old.attrib = 0x10;
  w.Entry(old);
  w.Other(BlockComment, 0, {1, 2, 3, 4, 5, 6});
  w.Other(0x77, BlockHasArea, {0xAA}, std::vector<uint8_t>(10, 0xEE));
  w.Other(BlockOld79, 0);
  w.Service("RR", {}, {1, 2, 3, 4});
  w.Service("AV", Bytes("sig"));
  w.End(EndHasField4 | EndHasField2 | EndNextVolume, 0xDEADBEEF, 0x4321);

  auto r = Open(w.Bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->archiveHead.flags, MainSolid | MainNewNaming | MainHasCryptVersion | MainLocked);
  EXPECT_EQ(r->archiveHead.extra1, 0x1234);
  EXPECT_EQ(r->archiveHead.extra2, 0x89ABCDEFu);
  EXPECT_EQ(r->archiveHead.cryptVersion, 29);
  EXPECT_TRUE(r->isSolid);
  EXPECT_TRUE(r->hasComment);

  // Steps to the following block, reads it, checks its type and returns the header size for later
  // checks.
  auto next = [&](int type) {
    r->SkipToNextBlock();
    int32_t size = r->ReadNextHeader();
    EXPECT_GT(size, 0);
    EXPECT_EQ(r->blockType, type);
    return size;
  };
  // Reading restarts at the end of the main header block, so the CMT block comes first.
  r->Seek(r->blockEnd, SeekBegin);
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_STREQ(r->serviceHead.entryName, "CMT");
  EXPECT_EQ(r->serviceHead.hdrCrc, r->computedCrc);
  // 10 is the length of "Title=Demo".
  EXPECT_EQ(r->serviceHead.packSize64, 10);

  next(BlockFile);
  const FileEntry& e = r->entryHead;
  // The separator '/' written by the writer comes back as '\'.
  EXPECT_STREQ(e.entryName, "dir\\big.bin");
  // LargeSizes, HasSalt and HasExtTime come from the entry's options, added to the EntrySolid
  // given explicitly.
  EXPECT_EQ(e.flags, EntrySolid | EntryLargeSizes | EntryHasSalt | EntryHasExtTime);
  EXPECT_EQ(e.packSize64, 10);
  EXPECT_EQ(e.unpSize64, 10);
  EXPECT_EQ(e.dataCrc, Crc32("0123456789", 10));
  EXPECT_EQ(e.attrib, 0x21u);
  EXPECT_EQ(e.method, '0');
  EXPECT_EQ(e.salt[0], 9);
  EXPECT_EQ(e.salt[7], 2);
  // The block covers its header plus the 10 packed bytes.
  EXPECT_EQ(r->blockEnd - r->blockStart, e.hdrSize + 10);
  // Modification: DosTime 13:45:30, one second more, 2 of 3 sub-second bytes.
  EXPECT_EQ(e.modTime.year, 2024);
  EXPECT_EQ(e.modTime.second, 31);
  // With two of three sub-second bytes stored, only 0x1234 survives in the upper bytes, so
  // 0x123456 reads back as 0x123400.
  EXPECT_EQ(e.modTime.remainder, 0x123400);
  EXPECT_EQ(e.createTime.year, 2020);
  EXPECT_EQ(e.createTime.remainder, 0x0A0B0C);
  EXPECT_EQ(e.accessTime.year, 2021);
  EXPECT_EQ(e.accessTime.month, 3);
  EXPECT_EQ(e.accessTime.remainder, 0);
  EXPECT_FALSE(IsTimeSet(&e.archiveTime));

  next(BlockService);
  EXPECT_STREQ(r->serviceHead.entryName, "ACL");
  next(BlockService);
  EXPECT_STREQ(r->serviceHead.entryName, "STM");
  ASSERT_EQ(r->serviceHead.serviceData.used, 6);
  EXPECT_EQ(r->serviceHead.serviceData[0], ':');
  EXPECT_EQ(r->serviceHead.serviceData[2], 's');

  next(BlockFile);
  EXPECT_TRUE(IsFolderEntry(&r->entryHead));
  EXPECT_EQ(r->entryHead.attrib, 0x10u);
  next(BlockFile);
  EXPECT_STREQ(r->entryHead.entryName, "a.txt;3");
  EXPECT_EQ(r->entryHead.flags & EntryHasVersion, EntryHasVersion);
  next(BlockFile);
  EXPECT_EQ(r->entryHead.attrib, 0x41EDu);  // kept while reading...
  NormaliseHostAttributes(&r->entryHead);
  EXPECT_EQ(r->entryHead.attrib, 0x10u);  // ...plain folder attribute before use
  next(BlockFile);
  EXPECT_TRUE(IsFolderEntry(&r->entryHead));  // old version with the folder attribute

  EXPECT_EQ(next(BlockComment), 13);
  next(0x77);
  // An unknown type with the area flag still spans its header and the 10 bytes of its area, so
  // skipping it is possible.
  EXPECT_EQ(r->blockEnd - r->blockStart, 12 + 10);  // header, then its data area
  next(BlockOld79);
  next(BlockService);
  EXPECT_STREQ(r->serviceHead.entryName, "RR");
  EXPECT_EQ(r->serviceHead.serviceData.used, 4);
  next(BlockService);
  EXPECT_STREQ(r->serviceHead.entryName, "AV");
  next(BlockEnd);
  EXPECT_EQ(r->endHead.flags, EndHasField4 | EndHasField2 | EndNextVolume);
  EXPECT_EQ(r->endHead.endField4, 0xDEADBEEFu);
  EXPECT_EQ(r->endHead.endField2, 0x4321);
  r->SkipToNextBlock();
  // After the end block nothing else is read: the answer is 0 and no report follows.
  EXPECT_EQ(r->ReadNextHeader(), 0);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(Code(), 0);
  EXPECT_FALSE(r->sawBadHeader);
}

// A main header with an embedded old-style block (flag 0x0002): only its
// first 13 bytes are the main header; reading goes on after the whole size.
TEST_F(ArchiveTest, MainHeaderWithEmbeddedBlock) {
  ArchiveWriter w;
  w.Marker();
  // Bytes 2 and 5 hold the block type and its 16-bit size of 13, the length of the whole embedded
  // block.
  std::vector<uint8_t> embedded = {0, 0, BlockComment, 0, 0, 13, 0, 1, 2, 3, 4, 5, 6};
  w.MainHeader(MainHasComment, 0, 0, 0, embedded);
  w.File("after", Bytes("1"));
  w.End();
  auto r = Open(w.Bytes());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->hasComment);
  // The main header's size covers its own 13 bytes plus the 13 embedded ones, and reading resumes
  // at 7 + 26 = 33.
  EXPECT_EQ(r->archiveHead.hdrSize, 13 + 13);
  EXPECT_EQ(r->Tell(), 7 + 26);
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_STREQ(r->entryHead.entryName, "after");
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(ArchiveTest, SizesWithoutHighHalvesAndUnknownSize) {
  EntryDesc unknown;
  unknown.name = "stream";
  unknown.unknownSize = true;
  EntryDesc huge;
  huge.name = "huge";
  // Sizes above 32 bits need the high halves: 0x100000005 is 4 GiB plus 5 bytes.
  huge.packSizeOverride = 0x100000005ull;
  huge.unpSizeOverride = 0x300000000ull;
  // No data follows the header, so the claimed 4 GiB reach far past the end of the file.
  huge.writeData = false;
  auto r = Open(BuildArchive([&](ArchiveWriter& w) {
    w.Entry(unknown);
    w.Entry(huge);
  }));
  ASSERT_TRUE(r);
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(r->entryHead.sizeLow, 0u);
  EXPECT_EQ(r->entryHead.unpSize64, 0x7FFFFFFF00000000LL);
  r->SkipToNextBlock();
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(r->entryHead.packSize64, 0x100000005LL);
  EXPECT_EQ(r->entryHead.unpSize64, 0x300000000LL);
  // blockEnd adds the whole 64-bit packed size to the header's end.
  EXPECT_EQ(r->blockEnd, r->blockStart + r->entryHead.hdrSize + 0x100000005LL);
  r->SkipToNextBlock();  // far beyond the end of the file
  EXPECT_EQ(r->ReadNextHeader(), 0);
  // Reading past the file's end gives one unexpected-end report with a warning code.
  EXPECT_EQ(g_lines, std::vector<std::string>{kUnexpectedEnd});
  EXPECT_EQ(Code(), ExitWarning);
}

TEST_F(ArchiveTest, FindBlockOfTypeAndFindServiceBlock) {
  std::vector<uint8_t> bytes = BuildArchive([](ArchiveWriter& w) {
    w.File("a", Bytes("1"));
    w.Service("ACL", Bytes("d"));
    w.Service("STM", Bytes("s"), {':', 0, 0, 0});
  });
  auto r = Open(bytes);
  ASSERT_TRUE(r);
  EXPECT_GT(r->FindServiceBlock("STM"), 0);
  EXPECT_STREQ(r->serviceHead.entryName, "STM");
  // Offset 20 is the first block after the main header; each search starts over from there.
  r->Seek(20, SeekBegin);
  EXPECT_EQ(r->FindServiceBlock("CMT"), 0);  // stops at the end block
  r->Seek(20, SeekBegin);
  // No block of type 0x77 exists, so the search ends at the end block with 0.
  EXPECT_EQ(r->FindBlockOfType(0x77), 0);
  r->Seek(20, SeekBegin);
  EXPECT_GT(r->FindBlockOfType(BlockEnd), 0);
  r->Seek(20, SeekBegin);
  EXPECT_GT(r->FindBlockOfType(BlockService), 0);
  // The first service block from offset 20 is ACL, which comes before STM.
  EXPECT_STREQ(r->serviceHead.entryName, "ACL");
}

// ---------------------------------------------------------------------------
// Unicode names
// ---------------------------------------------------------------------------

TEST_F(ArchiveTest, EncodedUnicodeNamesOfTheFormat) {
  struct Case {
    std::string field;
    std::u16string wide;
    uint16_t flags;
  } cases[] = {
      {std::string("ab\0", 3) + std::string("\x00\x00\x41\x42", 4), u"AB", EntryUnicodeName},
      {std::string("ab\0", 3) + "\x04\xC0\x80\x01", u"\u0462\u0463", EntryUnicodeName},
      // Nothing encoded: no wide name, and the flag goes.
      {std::string("x\0", 2), u"", 0},
      // A mode-2 character cut after its first byte ends the name there.
      {std::string("ab\0", 3) + std::string("\x00\x20\x41\x42", 4), u"A", EntryUnicodeName},
  };
  for (const Case& c : cases) {
    SetUp();
    EntryDesc s;
    s.rawNameField = c.field;
    s.flags = EntryUnicodeName;
    auto r = Open(BuildArchive([&](ArchiveWriter& w) { w.Entry(s); }));
    ASSERT_TRUE(r);
    ASSERT_GT(r->ReadNextHeader(), 0);
    EXPECT_EQ(std::u16string(r->entryHead.entryNameW), c.wide);
    EXPECT_EQ(r->entryHead.flags & EntryUnicodeName, c.flags);
    // STREQ stops at the first zero, so only the narrow part before the encoded bytes is compared.
    EXPECT_STREQ(r->entryHead.entryName, c.field.c_str());  // the narrow part
    EXPECT_TRUE(g_lines.empty());
  }
}

TEST_F(ArchiveTest, Utf8NamesGiveTheWideNameAndAnOemNarrowName) {
  EntryDesc s;
  s.nameW = u"\u00DCber/stra\u00DFe.txt";
  s.encoding = NameEncoding::Utf8;
  auto r = Open(BuildArchive([&](ArchiveWriter& w) { w.Entry(s); }));
  ASSERT_TRUE(r);
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(std::u16string(r->entryHead.entryNameW), u"\u00DCber\\stra\u00DFe.txt");
  EXPECT_STREQ(r->entryHead.entryName, "\x9A" "ber\\stra\xE1" "e.txt");  // code page 437
}

// Names round-trip through the writer's compact encoding; together they
// use every mode: plain bytes, bytes under the high byte, whole
// characters, and runs with and without a correction.
TEST_F(ArchiveTest, WriterEncodingRoundTripsAndUsesEveryMode) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"report-2024.txt", u"report-2024.txt"},
      {"??????.doc", u"\u043E\u0442\u0447\u0435\u0442.doc"},
      {"abcdef", u"\u0461\u0462\u0463\u0464\u0465\u0466"},
      {"mix_?_?.txt", u"mix_\u4E2D_\u0416.txt"},
      {"x", u"x\u00E9\u4E2D\u0416\u0417"},
  };
  // Counts how often each of the four 2-bit modes occurs over all cases.
  int modes[4] = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    std::vector<uint8_t> enc = EncodeUnicodeName(c.narrow, c.wide);
    // Count the modes of the flag bytes by replaying the layout.
    size_t in = 1;
    int bits = 0;
    uint8_t flags = 0;
    while (in < enc.size()) {
      // Each flag byte carries four 2-bit modes read from its top bits; a new flag byte is taken
      // once all four are used.
      if (bits == 0) flags = enc[in++], bits = 8;
      int mode = flags >> 6;
      modes[mode]++;
      in += mode == 0 || mode == 1 ? 1 : mode == 2 ? 2 : (enc[in] & 0x80) ? 2 : 1;
      flags <<= 2, bits -= 2;
    }
    SetUp();
    EntryDesc s;
    s.name = c.narrow;
    s.nameW = c.wide;
    s.encoding = NameEncoding::NarrowEncoded;
    auto r = Open(BuildArchive([&](ArchiveWriter& w) { w.Entry(s); }));
    ASSERT_TRUE(r);
    ASSERT_GT(r->ReadNextHeader(), 0);
    EXPECT_EQ(std::u16string(r->entryHead.entryNameW), c.wide);
    EXPECT_STREQ(r->entryHead.entryName, c.narrow.c_str());
  }
  // Across all cases each mode must appear at least once.
  for (int m = 0; m < 4; m++) EXPECT_GT(modes[m], 0) << "mode " << m;
}

TEST_F(ArchiveTest, LongNamesAreCutSafely) {
  // 5000 characters exceed the name buffers, so both forms must come back cut at 1023, one short
  // of kPathSize.
  std::string longName(5000, 'n');
  EntryDesc s;
  s.name = longName;
  s.nameW = std::u16string(5000, u'w');
  s.encoding = NameEncoding::Utf8;
  auto r = Open(BuildArchive([&](ArchiveWriter& w) {
    w.File(longName, Bytes("x"));
    w.Entry(s);
  }));
  ASSERT_TRUE(r);
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(strlen(r->entryHead.entryName), 1023u);
  r->SkipToNextBlock();
  ASSERT_GT(r->ReadNextHeader(), 0);
  // The UTF-8 entry is cut at 1023 in both its wide and its narrow name.
  EXPECT_EQ(std::u16string(r->entryHead.entryNameW).size(), 1023u);
  EXPECT_EQ(strlen(r->entryHead.entryName), 1023u);
}

// ---------------------------------------------------------------------------
// Header check values
// ---------------------------------------------------------------------------

TEST_F(ArchiveTest, WrongFileHeaderCheckIsReportedAndTheHeaderStillReturned) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader();
  w.File("first", Bytes("1"));  // the leading-block scan stops here
  BlockPos file = w.File("dir/f\x81.txt", Bytes("data"));
  w.End();
  w.PatchByte(file, 15, 5, false);  // HostSys changed, check value kept
  auto r = Open(w.Bytes());
  ASSERT_TRUE(r);
  // FindBlockOfType lands on the first file; skipping once reaches the damaged one.
  r->FindBlockOfType(BlockFile);
  r->SkipToNextBlock();
  EXPECT_GT(r->ReadNextHeader(), 0);
  EXPECT_STREQ(r->entryHead.entryName, "dir\\f\x81.txt");
  EXPECT_NE(r->computedCrc, r->entryHead.hdrCrc);
  EXPECT_TRUE(r->sawBadHeader);
  // headerBroken belongs to the header just read, as the end block shows below.
  EXPECT_TRUE(r->headerBroken);
  EXPECT_EQ(Code(), ExitCrc);  // a corrupt header; the entry is not extracted
  // The name is shown in the ANSI code page (0x81 is u-umlaut in OEM 437).
  EXPECT_EQ(g_lines, std::vector<std::string>{"The file \"dir\\f\xFC.txt\" header is corrupt"});
  r->SkipToNextBlock();
  EXPECT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(r->blockType, BlockEnd);
  EXPECT_FALSE(r->headerBroken);  // of the header just read only
}

TEST_F(ArchiveTest, DamagedServiceBlockMatchesNoName) {
  ArchiveWriter w;
  w.Marker();
  w.MainHeader();
  BlockPos cmt = w.Service("CMT", Bytes("Title=x"));
  w.File("a", Bytes("1"));
  w.End();
  w.PatchByte(cmt, 24, 20, false);  // UnpackVersion changed
  auto r = Open(w.Bytes());  // the leading scan already meets it
  ASSERT_TRUE(r);
  // The damaged CMT block no longer counts as a comment, and FindServiceBlock no longer matches it
  // by name.
  EXPECT_FALSE(r->hasComment);
  EXPECT_EQ(g_lines, std::vector<std::string>{"The file \"CMT- ???\" header is corrupt"});
  EXPECT_EQ(r->FindServiceBlock("CMT"), 0);
  EXPECT_STREQ(r->serviceHead.entryName, "CMT- ???");
  // A damaged service block leaves a warning code, while a damaged file header above leaves
  // ExitCrc.
  EXPECT_EQ(Code(), ExitWarning);
}

TEST_F(ArchiveTest, CheckOfParsedFieldsOnlyIgnoresTrailingBytes) {
  EntryDesc s;
  s.name = "f";
  // The check covers only the parsed fields, so the 5-byte tail lies outside it.
  s.crcFieldsOnly = true;
  s.tail = {1, 2, 3, 4, 5};
  EntryDesc wrong = s;
  wrong.crcFieldsOnly = false;
  wrong.flags = EntryCrcFieldsOnly;  // flag set, but the check covers the tail
  auto r = Open(BuildArchive([&](ArchiveWriter& w) {
    w.Entry(s);
    w.Entry(wrong);
  }));
  ASSERT_TRUE(r);
  // 32 bytes of fixed header, 1 byte of name and 5 of tail.
  EXPECT_EQ(r->ReadNextHeader(), 32 + 1 + 5);
  EXPECT_TRUE(g_lines.empty());
  r->SkipToNextBlock();
  EXPECT_GT(r->ReadNextHeader(), 0);
  // The second entry claims the flag while its check covers the tail, so the check fails and the
  // entry is reported by name.
  EXPECT_EQ(g_lines, std::vector<std::string>{"The file \"f\" header is corrupt"});
}

// ---------------------------------------------------------------------------
// Damaged input
// ---------------------------------------------------------------------------

// Each case damages the second block (the leading-block scan stops at the
// first); the reader must answer with its report and code, never crash or
// read outside its buffers.
TEST_F(ArchiveTest, DamagedHeadersGiveTheirReportAndCode) {
  struct Case {
    const char* what;
    std::function<void(ArchiveWriter&, BlockPos&)> damage;
    size_t cut;  // bytes of the archive kept; 0 keeps all
    bool first;  // the first ReadNextHeader returns a header
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"size below 7", [](ArchiveWriter& w, BlockPos& b) { w.Patch16(b, 5, 6, true); }, 0, false,
       {kCorruptUnknown}, ExitCrc},
      {"size 0", [](ArchiveWriter& w, BlockPos& b) { w.Patch16(b, 5, 0, true); }, 0, false,
       {kCorruptUnknown}, ExitCrc},
      {"position not advancing",
       [](ArchiveWriter& w, BlockPos& b) { w.Patch32(b, 32, 0x80000000u, true); }, 0, false,
       {kCorruptUnknown}, ExitCrc},
      {"cut inside the data", [](ArchiveWriter&, BlockPos&) {}, 55 + 44 + 10, true,
       {kUnexpectedEnd}, ExitWarning},
      {"cut inside the header", [](ArchiveWriter&, BlockPos&) {}, 55 + 20, true,
       {"The file \"\" header is corrupt", kUnexpectedEnd}, ExitCrc},
      {"cut inside the prefix", [](ArchiveWriter&, BlockPos&) {}, 55 + 4, false,
       {kCorruptUnknown}, ExitCrc},
      {"cut at a block boundary", [](ArchiveWriter&, BlockPos&) {}, 55, false, {}, 0},
      {"size claims far more than the file",
       [](ArchiveWriter& w, BlockPos& b) { w.Patch16(b, 5, 0xFFFF, false); }, 0, true,
       {"The file \"file\" header is corrupt", kUnexpectedEnd}, ExitCrc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ArchiveWriter w;
    w.Marker();
    w.MainHeader();
    EntryDesc s;
    s.name = "file";
    s.largeSizes = true;  // header of 32 + 8 + 4 = 44 bytes
    s.data = std::vector<uint8_t>(100, 'd');
    // 20 bytes of marker and main header, then 32 + 2 name bytes + 1 data byte for "ok", give the
    // 55.
    w.File("ok", Bytes("1"));  // 20 + 35 = 55 bytes so far
    BlockPos b = w.Entry(s);
    w.End();
    c.damage(w, b);
    std::vector<uint8_t> bytes = w.Bytes();
    if (c.cut) bytes.resize(c.cut);
    auto r = Open(bytes);
    ASSERT_TRUE(r);
    ASSERT_GT(r->ReadNextHeader(), 0);
    r->SkipToNextBlock();
    int32_t size = r->ReadNextHeader();
    EXPECT_EQ(size > 0, c.first);
    if (size > 0) {
      r->SkipToNextBlock();
      EXPECT_EQ(r->ReadNextHeader(), 0);
    }
    EXPECT_EQ(g_lines, c.lines);
    EXPECT_EQ(Code(), c.code);
    // sawBadHeader is set for header faults but not for a plain unexpected end.
    EXPECT_EQ(r->sawBadHeader, c.code != 0 && c.lines[0] != kUnexpectedEnd);
  }
}

// Arbitrary bytes after a valid start: whatever they hold, reading ends.
TEST_F(ArchiveTest, GarbageAfterTheMainHeaderEndsReading) {
  // A fixed seed makes every run see the same junk.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; round++) {
    SetUp();
    ArchiveWriter w;
    w.Marker();
    w.MainHeader();
    // Lengths run 1, 4, 7 and so on up to 598 bytes.
    std::vector<uint8_t> junk(1 + round * 3);
    for (uint8_t& b : junk) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    // Bytes 5 and 6 form the 16-bit size field, so sizes 0 to 63 are tried, below and above the
    // 7-byte minimum.
    if (junk.size() > 6) junk[5] = (uint8_t)(round % 64), junk[6] = 0;  // small sizes too
    w.Raw(junk);
    auto r = Open(w.Bytes());
    if (!r) continue;  // the leading scan may close it: wrong "encrypted" flags are not set here
    int blocks = 0;
    // The cap of 1000 stops a read that never ends; the check after the loop requires it was not
    // reached.
    while (r->IsOpen() && r->ReadNextHeader() > 0 && blocks < 1000) {
      // Each block must end after its start, so every step moves forward.
      ASSERT_GT(r->blockEnd, r->blockStart);
      r->SkipToNextBlock();
      blocks++;
    }
    EXPECT_LT(blocks, 1000);
  }
}

// ---------------------------------------------------------------------------
// Encrypted headers (framing only; the real cipher is the encryption
// layer's): a stand-in cipher that XORs with a key of password and salt.
// ---------------------------------------------------------------------------

struct XorCipher {
  uint8_t key[8];
};
XorCipher g_xor;

// XOR undoes itself, so this matches the writer's encryptor byte for byte.
void XorDecrypt(void* state, uint8_t* data, int32_t count) {
  XorCipher* c = (XorCipher*)state;
  for (int32_t i = 0; i < count; i++) data[i] ^= c->key[i % 8];
}
void XorKey(const char* password, const uint8_t* salt, uint8_t* key) {
  // Only the first password character enters the key, so "secret" and "wrong" differ at 's' and
  // 'w' and give different keys.
  for (int i = 0; i < 8; i++) key[i] = salt[i] ^ (uint8_t)(password[0] + i * 7);
}
// The state lives in the single g_xor, and keepInput is not used.
bool SetupXor(HeaderCipher* cipher, const char* password, const uint8_t* salt, bool) {
  XorKey(password, salt, g_xor.key);
  cipher->state = &g_xor;
  cipher->decrypt = XorDecrypt;
  return true;
}
// Only mode 2 is answered with the password; any other prompt mode declines.
bool AnswerPassword(int mode, const char*, char* password, int) {
  if (mode != 2) return false;
  strcpy(password, "secret");
  return true;
}

std::vector<uint8_t> EncryptedArchive(const char* password, BlockPos* end) {
  ArchiveWriter w;
  // Each header is XORed with the key from the password and that header's own salt.
  w.headerEncryptor = [password](std::vector<uint8_t>* h, const uint8_t* salt) {
    uint8_t key[8];
    XorKey(password, salt, key);
    for (size_t i = 0; i < h->size(); i++) (*h)[i] ^= key[i % 8];
  };
  w.Marker();
  w.MainHeader(MainEncryptedHeaders | MainHasCryptVersion, 36);
  w.Service("CMT", Bytes("Title=Secret"));
  w.File("inner.txt", Bytes("0123456789abcdefXYZ"));
  *end = w.End(EndPadded);
  return w.Bytes();
}

TEST_F(ArchiveTest, EncryptedHeadersAreFramedInCipherUnits) {
  g_setupHeaderCipher = SetupXor;
  g_ui.askPassword = AnswerPassword;
  BlockPos end;
  auto r = Open(EncryptedArchive("secret", &end));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->encryptedHeaders);
  EXPECT_TRUE(r->hasComment);  // found by the leading scan, through the prompt
  // The password from the prompt is kept in the reader for later headers.
  EXPECT_STREQ(r->password, "secret");
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_STREQ(r->serviceHead.entryName, "CMT");
  // 21 is 7 of marker plus 14 of main header with its crypt version.
  EXPECT_EQ(r->blockStart, 21);
  // salt 8 + header rounded up to 16 + data
  int64_t hdr = r->serviceHead.hdrSize;
  // Example: a header of 30 bytes rounds to 32, so the block ends at 21 + 8 + 32 + 12, with 12 the
  // length of "Title=Secret".
  EXPECT_EQ(r->blockEnd, 21 + 8 + (hdr + 15) / 16 * 16 + 12);
  r->SkipToNextBlock();
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_STREQ(r->entryHead.entryName, "inner.txt");
  r->SkipToNextBlock();
  ASSERT_GT(r->ReadNextHeader(), 0);
  EXPECT_EQ(r->blockType, BlockEnd);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(ArchiveTest, WrongPasswordStopsAtTheFirstEncryptedHeader) {
  g_setupHeaderCipher = SetupXor;
  BlockPos end;
  std::vector<uint8_t> bytes = EncryptedArchive("secret", &end);
  ArchiveReader r;
  // With a password already set, no prompt is asked.
  strcpy(r.password, "wrong");
  ASSERT_TRUE(r.OpenForRead(Save(bytes).c_str(), nullptr));
  // The first encrypted header fails its check, and the archive is closed.
  EXPECT_FALSE(r.FindArchiveStart(true));
  EXPECT_FALSE(r.IsOpen());
  EXPECT_TRUE(r.sawBadHeader);
  EXPECT_EQ(Code(), ExitCrc);
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ(g_lines.back(), "CRC failed in the encrypted file " + std::string(r.pathName) +
                                " (wrong password ?)");
}

TEST_F(ArchiveTest, PaddedEncryptedEndBlockIsAcceptedOnlyAfterZeros) {
  g_setupHeaderCipher = SetupXor;
  g_ui.askPassword = AnswerPassword;
  BlockPos end;
  std::vector<uint8_t> bytes = EncryptedArchive("secret", &end);
  // The end block's header starts after its 8-byte salt.
  size_t header = end.offset + 8;
  bytes[header] ^= 0xFF;  // the check value no longer matches
  for (int zeroed : {1, 0}) {
    SCOPED_TRACE(zeroed);
    SetUp();
    g_ui.askPassword = AnswerPassword;
    std::vector<uint8_t> b = bytes;
    // Bytes 9 to 15 of the first 16-byte unit are zeroed in one round and left as they are in the
    // other.
    if (zeroed) std::fill(b.begin() + header + 9, b.begin() + header + 16, 0);
    auto r = Open(b);
    ASSERT_TRUE(r);
    r->FindBlockOfType(BlockFile);
    r->SkipToNextBlock();
    int32_t size = r->ReadNextHeader();
    EXPECT_EQ(size > 0, zeroed == 1);
    EXPECT_EQ(Code(), zeroed ? 0 : ExitCrc);
  }
}

// SetUp left the password prompt at its default, under which opening ends the child with
// ExitUserBreak.
TEST_F(ArchiveTest, CancelledHeaderPasswordEndsTheRun) {
  g_setupHeaderCipher = SetupXor;
  BlockPos end;
  std::string path = Save(EncryptedArchive("secret", &end));
  EXPECT_EXIT(
      {
        ArchiveReader r;
        r.OpenArchive(path.c_str(), nullptr);
      },
      testing::ExitedWithCode(ExitUserBreak), "");
}

// ---------------------------------------------------------------------------
// DiskFile
// ---------------------------------------------------------------------------

TEST_F(ArchiveTest, OpenReportsAndRemembersAMissingFile) {
  DiskFile f;
  std::string path = TempPath("missing");
  // Open fails silently and records NotFound; OpenForRead reports the failure but leaves the exit
  // code at 0.
  EXPECT_FALSE(f.Open(path.c_str(), nullptr, false, false));
  EXPECT_EQ(f.lastError, DiskFile::NotFound);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_FALSE(f.OpenForRead(path.c_str(), nullptr));
  EXPECT_EQ(g_lines, std::vector<std::string>{"Cannot open " + path});
  EXPECT_EQ(Code(), 0);

  std::string folder = TempPath("nofolder") + "/x";
  // Creating inside a missing folder reports the failure and sets ExitCreate.
  EXPECT_FALSE(f.CreateWithReport(folder.c_str(), nullptr));
  EXPECT_EQ(g_lines.back(), "Cannot create " + folder);
  EXPECT_EQ(Code(), ExitCreate);
}

TEST_F(ArchiveTest, WideNamesAreUsedWhenGiven) {
  std::string dir = TempPath("wide");
  mkdir(dir.c_str(), 0777);
  std::u16string wide = FromUtf8(dir) + u"\\\u0416\u4E2D.txt";
  DiskFile f;
  // Given a wide name, the file layer uses it and never creates the narrow one.
  ASSERT_TRUE(f.Create("ignored-narrow", (const wchar16*)wide.c_str()));
  f.Write("abc", 3);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadAll(dir + "/\u0416\u4E2D.txt"), "abc");
  EXPECT_FALSE(Exists("ignored-narrow"));
}

TEST_F(ArchiveTest, PositionsSizeAndReserve) {
  std::string path = TempPath("pos");
  DiskFile f;
  ASSERT_TRUE(f.Create(path.c_str(), nullptr));
  f.Write("0123456789", 10);
  EXPECT_EQ(f.Tell(), 10);
  f.Seek(-4, SeekCurrent);
  EXPECT_EQ(f.Tell(), 6);
  // SizeOnDisk leaves the position where it was.
  EXPECT_EQ(f.SizeOnDisk(), 10);
  EXPECT_EQ(f.Tell(), 6);  // kept
  f.Seek(-3, SeekEnd);
  EXPECT_EQ(f.ReadOneByte(), '7');
  f.Seek(0, SeekEnd);
  // Reading at the end gives 0.
  EXPECT_EQ(f.ReadOneByte(), 0);  // at the end
  // Reserving grows the file to 100 bytes and leaves the position at 0.
  f.ReserveSize(100);
  EXPECT_EQ(f.SizeOnDisk(), 100);
  EXPECT_EQ(f.Tell(), 0);
  f.Seek(4, SeekBegin);
  // Cutting at offset 4 leaves "0123".
  f.CutAtPosition();
  EXPECT_EQ(f.SizeOnDisk(), 4);
  EXPECT_FALSE(f.IsCharOrPipe());
  f.createdHere = false;  // keep it
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadAll(path), "0123");
}

TEST_F(ArchiveTest, ClosingAClosedFileSucceedsAndCounts) {
  DiskFile f;
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Close());
  // closeTally counts both calls, even on a closed file.
  EXPECT_EQ(f.closeTally, 2);
  EXPECT_TRUE(f.SeekQuiet(5, SeekBegin));  // nothing to move
}

TEST_F(ArchiveTest, FilePosKeeperRestoresUnlessTheFileWasClosed) {
  std::string path = Save(Bytes("0123456789"));
  DiskFile f;
  ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
  f.Seek(3, SeekBegin);
  {
    // The keeper moves the file back to 3 when it leaves scope.
    FilePosKeeper keep(&f);
    f.Seek(8, SeekBegin);
  }
  EXPECT_EQ(f.Tell(), 3);
  {
    FilePosKeeper keep(&f);
    f.Close();  // closed and opened again: the kept position means nothing now
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    f.Seek(7, SeekBegin);
  }
  EXPECT_EQ(f.Tell(), 7);
}

TEST_F(ArchiveTest, DestroyedNewFileIsDeletedAndAKeptOneClosed) {
  std::string created = TempPath("new");
  std::string existing = Save(Bytes("keep"));
  {
    DiskFile a, b;
    ASSERT_TRUE(a.Create(created.c_str(), nullptr));
    // b opens an existing file for writing; only the file a created is deleted when both are
    // destroyed.
    ASSERT_TRUE(b.Open(existing.c_str(), nullptr, true, false));
    EXPECT_TRUE(Exists(created));
  }
  EXPECT_FALSE(Exists(created));
  EXPECT_TRUE(Exists(existing));
  // Every slot of the open-file table is empty again.
  for (DiskFile* slot : g_openFiles.slots) EXPECT_EQ(slot, nullptr);

  // A new file that must not be deleted is still closed and leaves the table.
  {
    DiskFile c;
    ASSERT_TRUE(c.Create(created.c_str(), nullptr));
    // A created file marked not deletable survives its destruction.
    c.deletable = false;
  }
  EXPECT_TRUE(Exists(created));
  for (DiskFile* slot : g_openFiles.slots) EXPECT_EQ(slot, nullptr);
}

TEST_F(ArchiveTest, CloseEveryFileDeletesUnfinishedNewFiles) {
  std::string created = TempPath("unfinished");
  std::string existing = Save(Bytes("source"));
  DiskFile a, b, closed;
  ASSERT_TRUE(a.Create(created.c_str(), nullptr));
  a.Write("partial", 7);
  ASSERT_TRUE(b.Open(existing.c_str(), nullptr, false, false));
  // Closes both files, deletes the unfinished one a created and keeps the existing source.
  EXPECT_TRUE(DiskFile::CloseEveryFile());
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(b.IsOpen());
  EXPECT_FALSE(Exists(created));
  EXPECT_TRUE(Exists(existing));
  // a's error reports are off after it.
  EXPECT_FALSE(a.reportErrors);
  for (DiskFile* slot : g_openFiles.slots) EXPECT_EQ(slot, nullptr);
}

// An unfinished file is deleted while it is still in the table (closed,
// but listed): whoever walks the table at any moment, as vak's handler of
// a second Ctrl-C does, finds it until its name is gone. Afterwards the
// slot is empty, whether the file went with its owner or with the fatal
// stop.
std::vector<bool> g_listedWhenDeleted;
// Records whether the file is still in the table at the moment it is deleted, then deletes it
// through the native call.
bool DeleteListed(const char* name, const wchar16* nameW) {
  bool listed = false;
  for (DiskFile* slot : g_openFiles.slots) listed |= slot && strcmp(slot->pathName, name) == 0;
  g_listedWhenDeleted.push_back(listed);
  return kNativeFileApi.deletePath(name, nameW);
}

TEST_F(ArchiveTest, AnUnfinishedFileLeavesTheTableAfterItsName) {
  std::string created = TempPath("unfinished");
  g_listedWhenDeleted.clear();
  g_fileApi.deletePath = DeleteListed;
  {
    DiskFile a;
    ASSERT_TRUE(a.Create(created.c_str(), nullptr));
  }
  DiskFile b;
  ASSERT_TRUE(b.Create(created.c_str(), nullptr));
  EXPECT_TRUE(DiskFile::CloseEveryFile());
  g_fileApi = kNativeFileApi;
  // Both deletions, by a's destructor and by CloseEveryFile for b, happened while the file was
  // still listed.
  EXPECT_EQ(g_listedWhenDeleted, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Exists(created));
  for (DiskFile* slot : g_openFiles.slots) EXPECT_EQ(slot, nullptr);
}

TEST_F(ArchiveTest, TheTableHoldsTwoHundredFiftySixFiles) {
  std::string path = Save(Bytes("x"));
  std::vector<std::unique_ptr<DiskFile>> files;
  // 257 opens, one more than the table holds.
  for (int i = 0; i < 257; i++) {
    files.emplace_back(new DiskFile());
    ASSERT_TRUE(files.back()->Open(path.c_str(), nullptr, false, false));
  }
  EXPECT_TRUE(DiskFile::CloseEveryFile());
  for (int i = 0; i < 256; i++) EXPECT_FALSE(files[i]->IsOpen());
  EXPECT_TRUE(files[256]->IsOpen());  // never entered, so not closed
}

TEST_F(ArchiveTest, WriteRetryRewritesTheWholeBufferFromItsStart) {
  std::string path = TempPath("retry");
  FileFaults faults;
  // The second write fails after 3 bytes; writes 3 counts "head:", the failed try and the retry,
  // and the file reads "head:hello world" with no stray "hel".
  faults.failWriteAt = 2;
  faults.partialWrite = 3;
  g_retryAnswers = 1;
  DiskFile f;
  ASSERT_TRUE(f.Create(path.c_str(), nullptr));
  f.Write("head:", 5);
  f.Write("hello world", 11);
  EXPECT_EQ(faults.writes, 3);
  f.createdHere = false;
  f.Close();
  EXPECT_EQ(ReadAll(path), "head:hello world");
  EXPECT_EQ(Code(), 0);

  f.reportErrors = false;  // without reports a failure is silent
  ASSERT_TRUE(f.Open(path.c_str(), nullptr, true, false));
  // Every write from the next one on fails.
  faults.failWriteFrom = faults.writes + 1;
  f.Write("zz", 2);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(ArchiveTest, ReadFailureQuietOrFatal) {
  std::string path = Save(Bytes("0123456789"));
  {
    FileFaults faults;
    faults.failReadAt = 1;
    DiskFile f;
    f.reportErrors = false;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
    char buf[4];
    // A quiet read failure returns -1 and records ReadFailed; the next read succeeds because only
    // the first one was set to fail.
    EXPECT_EQ(f.Read(buf, 4), -1);
    EXPECT_EQ(f.lastError, DiskFile::ReadFailed);
    EXPECT_EQ(f.Read(buf, 4), 4);
  }
  // With reports on by default, the same read failure ends the child with ExitFatal.
  EXPECT_EXIT(
      {
        FileFaults faults;
        faults.failReadAt = 1;
        DiskFile f;
        f.Open(path.c_str(), nullptr, false, false);
        char buf[4];
        f.Read(buf, 4);
      },
      testing::ExitedWithCode(ExitFatal), "Read error in the file .*");
}

TEST_F(ArchiveTest, DeviceReadsAreRetriedInSmallerPieces) {
  std::string path = Save(std::vector<uint8_t>(30000, 'd'));
  FileFaults faults;
  faults.maxReadSize = 20000;
  faults.fileType = FileTypeChar;
  DiskFile f;
  ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, false));
  std::vector<char> buf(30000);
  EXPECT_TRUE(f.IsCharOrPipe());
  // The character device returns at most 20000 bytes per read, so the smaller read gives 20000 of
  // the 30000 asked.
  EXPECT_EQ(f.Read(buf.data(), 30000), 20000);
  faults.fileType = FileTypeDisk;  // a disk file gets no second try
  f.reportErrors = false;
  EXPECT_EQ(f.Read(buf.data(), 30000), -1);
}

TEST_F(ArchiveTest, FatalFileFailuresEndTheRunWithTheirCode) {
  std::string path = Save(Bytes("0123456789"));
  std::string created = TempPath("fatal");
  // Cancel at the write prompt: code 5, and the unfinished file is removed.
  EXPECT_EXIT(
      {
        FileFaults faults;
        faults.failWriteAt = 1;
        DiskFile f;
        f.Create(created.c_str(), nullptr);
        f.Write("abc", 3);
      },
      testing::ExitedWithCode(ExitWrite), "Write error in the file .*Probably the disk is full");
  // The child's fatal stop removed the file it had created.
  EXPECT_FALSE(Exists(created));
  EXPECT_EXIT(
      {
        FileFaults faults;
        faults.failCloseAt = 1;
        DiskFile f;
        f.Open(path.c_str(), nullptr, false, false);
        f.Close();
      },
      testing::ExitedWithCode(ExitFatal), "File close error");
  // Faults are set after Open, so only the seek fails, and the child ends with ExitFatal.
  EXPECT_EXIT(
      {
        DiskFile f;
        f.Open(path.c_str(), nullptr, false, false);
        FileFaults faults;
        faults.failSeekFrom = 1;
        f.Seek(3, SeekBegin);
      },
      testing::ExitedWithCode(ExitFatal), "");
}

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

TEST(TimeRecordTest, DosTimePackAndUnpack) {
  TimeRecord t = {2024, 2, 29, 13, 45, 31, 0, 0, 0};
  uint32_t dos = PackDosTime(&t);
  // 31 seconds become 15 two-second units, so they read back as 30.
  EXPECT_EQ(dos & 0x1F, 15u);  // odd seconds round down
  TimeRecord u;
  UnpackDosTime(&u, dos);
  EXPECT_EQ(u.year, 2024);
  EXPECT_EQ(u.month, 2);
  EXPECT_EQ(u.day, 29);
  EXPECT_EQ(u.hour, 13);
  EXPECT_EQ(u.minute, 45);
  EXPECT_EQ(u.second, 30);
  // Repacking the unpacked time gives the same bits.
  EXPECT_EQ(PackDosTime(&u), dos);

  // All-zero bits give 1980 with month and day 0, which no calendar date has, so ToFileTime gives
  // 0.
  UnpackDosTime(&u, 0);
  EXPECT_EQ(u.year, 1980);
  EXPECT_EQ(u.month, 0);
  EXPECT_EQ(u.day, 0);
  EXPECT_EQ(ToFileTime(&u), 0);  // no such date

  UnpackDosTime(&u, 0xFFFFFFFFu);  // every field at its largest: no crash
  // The largest year field, 127, gives 2107; month 15 is no month, so ToFileTime again gives 0.
  EXPECT_EQ(u.year, 2107);
  EXPECT_EQ(ToFileTime(&u), 0);
}

TEST(TimeRecordTest, CalendarFieldsAndLeapYears) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  struct Case {
    int year, month, day, yearDay, weekday;
  } cases[] = {
      {2023, 3, 1, 59, 3}, {2024, 3, 1, 60, 5}, {2024, 1, 1, 0, 1},
      {1601, 1, 1, 0, 1},  {2000, 12, 31, 365, 0},
  };
  for (const Case& c : cases) {
    TimeRecord t = {c.year, c.month, c.day, 12, 0, 0, 0, 0, 0};
    TimeRecord back;
    FromLocalFileTime(&back, ToLocalFileTime(&t));
    EXPECT_TRUE(TimesEqual(&t, &back)) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(back.yearDay, c.yearDay);
    EXPECT_EQ(back.weekday, c.weekday);
  }
  TimeRecord feb30 = {2023, 2, 29, 0, 0, 0, 0, 0, 0};
  // 2023 is no leap year, so 29 February gives 0.
  EXPECT_EQ(ToLocalFileTime(&feb30), 0);
  // A known instant: 1970-01-01 00:00 local is the Unix epoch in file time.
  TimeRecord epoch = {1970, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ToLocalFileTime(&epoch), 116444736000000000LL);
}

TEST(TimeRecordTest, FileTimesRoundTripWithSubSecondParts) {
  // Winter and summer times: the local offset differs with daylight saving.
  for (int64_t ft : {133500000001234567LL, 125911584000000001LL, 133326432001234567LL}) {
    TimeRecord t;
    FromFileTime(&t, ft);
    EXPECT_EQ(ToFileTime(&t), ft);
    EXPECT_EQ(RawTime(&t), ft);
    // The remainder is the part below one second in 100-nanosecond units: 133500000001234567 keeps
    // 1234567.
    EXPECT_EQ(t.remainder, ft % 10000000);
  }
  TimeRecord unset;
  ClearTime(&unset);
  // A cleared record's raw time is 0.
  EXPECT_EQ(RawTime(&unset), 0);
}

}  // namespace
