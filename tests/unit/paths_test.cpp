// Names, paths and masks: the rules that keep archived names inside the
// destination and decide which entries a mask selects.
#include <gtest/gtest.h>
#include <string>
#include "extract/masks.h"
#include "support/codepage.h"
#include "support/path_names.h"

namespace {

// Wraps the char form of MakeRelativePath into a std::string; out is a fixed kPathSize buffer, so
// a 3000-character name comes back as 1023 characters.
std::string Relative(const char* src) {
  char out[kPathSize];
  MakeRelativePath(src, out);
  return out;
}

// The cases strip drive prefixes (digit drives like "1:" too), server\share prefixes, leading
// slashes and any ".." that climbs above the start. For example, "dir\\..\\..\\b" gives "b", and a
// path that climbs away entirely gives "".
TEST(MakeRelativePath, StaysInsideTheDestination) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"C:\\dir\\a.txt", "dir\\a.txt"}, {"\\\\srv\\share\\x\\y", "x\\y"},
      {"..\\..\\a", "a"},               {"dir\\..\\..\\b", "b"},
      {"a\\..\\..", ""},                {"/abs/path", "abs/path"},
      {"..", ""},                       {"\\..", ""},
      {"../", ""},                      {"...\\x", "x"},
      {".hidden", ".hidden"},           {"C:x", "x"},
      {"1:x", "x"},                     {"\\\\server\\share", "server\\share"},
      {"a/b/../c", "c"},                {"C:..\\C:\\x", "x"},
      {"./././f", "f"},                 {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(Relative(c.in), c.out) << c.in;
}

// The wide form follows the same rules. Source and destination may be one buffer, and the returned
// pointer is non-null.
TEST(MakeRelativePath, WideFormAndInPlaceCopy) {
  wchar16 out[kPathSize];
  MakeRelativePath(u"C:\\..\\x\\\u00e9", out);
  EXPECT_EQ(std::u16string(out), u"x\\\u00e9");
  MakeRelativePath(u"a\\..\\..", out);
  EXPECT_EQ(std::u16string(out), u"");

  char same[kPathSize] = "\\\\srv\\share\\dir\\f";
  const char* start = MakeRelativePath(same, same);
  EXPECT_STREQ(same, "dir\\f");
  EXPECT_NE(start, nullptr);
}

TEST(MakeRelativePath, OverlongNameIsCut) {
  std::string longName(3000, 'a');
  EXPECT_EQ(Relative(longName.c_str()).size(), 1023u);
}

// A colon is accepted only as the second character ("a:b"). The true flag of SanitizeFileName
// keeps the "C:" drive but turns ':', '?' and '*' into '_'. With false, only '?' changes here,
// while '<' and the control byte stay.
TEST(FileNames, ValidityAndRepair) {
  EXPECT_TRUE(IsValidFileName("a:b"));
  EXPECT_FALSE(IsValidFileName("ab:c"));
  EXPECT_TRUE(IsValidFileName("x\\y"));
  EXPECT_FALSE(IsValidFileName(""));
  EXPECT_FALSE(IsValidFileName("a\x01"));
  EXPECT_FALSE(IsValidFileName("a|b"));

  char name[] = "C:dir\\a:b?*";
  SanitizeFileName(name, true);
  EXPECT_STREQ(name, "C:dir\\a_b__");
  char partial[] = "a<b?\x02";
  SanitizeFileName(partial, false);
  EXPECT_STREQ(partial, "a<b_\x02");
}

// CutNamePart keeps a root ("C:\\", "\\", "C:") with its separator but drops the separator before
// a cut inner name. A bare name becomes empty.
TEST(PathParts, SplitAndCut) {
  struct Case { const char* in; const char* cut; } cases[] = {
      {"dir\\a", "dir"}, {"C:\\a", "C:\\"}, {"\\a", "\\"}, {"C:\\", "C:\\"},
      {"name", ""},      {"C:a", "C:"},     {"C:\\d\\e", "C:\\d"},
  };
  for (const Case& c : cases) {
    char buf[kPathSize];
    strcpy(buf, c.in);
    CutNamePart(buf);
    EXPECT_STREQ(buf, c.cut) << c.in;
  }
  char dir[kPathSize];
  CopyDirPart("a/b\\c.txt", dir);
  EXPECT_STREQ(dir, "a/b\\");
  EXPECT_STREQ(NamePart("C:x.txt"), "x.txt");
  EXPECT_STREQ(FindExtension("d.x\\name.tar.gz"), ".gz");
  EXPECT_EQ(FindExtension("d.x\\name"), nullptr);
  EXPECT_TRUE(HasExtension("setup.INF", "inf"));
  EXPECT_TRUE(StartsWithDrive("c:\\"));
  EXPECT_FALSE(StartsWithDrive("1:\\"));

  // A share root keeps a trailing backslash only when the path has one after the share. A lone
  // "\\\\srv" gives an empty root.
  char root[kPathSize];
  RootOfPath("d:\\x\\y", root);
  EXPECT_STREQ(root, "d:\\");
  RootOfPath("\\\\srv\\share\\x", root);
  EXPECT_STREQ(root, "\\\\srv\\share\\");
  RootOfPath("\\\\srv\\share", root);
  EXPECT_STREQ(root, "\\\\srv\\share");
  RootOfPath("\\\\srv", root);
  EXPECT_STREQ(root, "");
}

// SplitVersionSuffix cuts ";12" from both the narrow and wide names and returns 12.
TEST(PathParts, VersionSuffixAndSlashes) {
  char name[] = "file.txt;12";
  wchar16 wide[] = u"file.txt;12";
  EXPECT_EQ(SplitVersionSuffix(name, wide, true), 12u);
  EXPECT_STREQ(name, "file.txt");
  EXPECT_EQ(std::u16string(wide), u"file.txt");

  // A 4-byte destination cannot hold "a\\b\\c", so the result is empty. A null destination returns
  // the converted text.
  char src[] = "a/b/c";
  char small[4];
  EXPECT_STREQ(SlashesToBackslashes(src, small, sizeof small), "");
  EXPECT_STREQ(SlashesToBackslashes(src, nullptr, 0), "a\\b\\c");
}

TEST(PathParts, DoubleByteTrailIsNotASeparator) {
  // Bytes 0x81..0x9F are marked as lead bytes, so each with its following byte forms one
  // character. The empty table installed at the end restores single-byte rules for later tests.
  LeadByteTable table = {};
  for (int b = 0x81; b <= 0x9F; b++) table.lead[b] = 1;
  table.multiByte = 1;
  InstallLeadByteTable(table);
  // 0x81 0x5C is one character whose trail byte equals '\'.
  EXPECT_STREQ(NamePart("dir\\\x81\x5c.txt"), "\x81\x5c.txt");
  char cut[] = "dir\\\x81\x5c";
  CutNamePart(cut);
  EXPECT_STREQ(cut, "dir");
  InstallLeadByteTable(LeadByteTable{});
}

// Matching ignores case. "*." accepts names with no or an empty extension, and "readme.*" also
// matches "readme". '?' needs exactly one character, and an empty mask matches only an empty name.
TEST(WildcardMatch, DosRules) {
  struct Case { const char* mask; const char* name; bool match; } cases[] = {
      {"*.txt", "A.TXT", true},      {"*.txt", "a.b.txt", true},
      {"*.txt", "a.txt.bak", false}, {"*.", "readme", true},
      {"*.", "readme.", true},       {"*.", "readme.txt", false},
      {"readme.*", "readme", true},  {"readme.", "readme", true},
      {"*.*", "anything", true},     {"a?c", "ac", false},
      {"a?c", "abc", true},          {"*", "", true},
      {"*b*", "abc", true},          {"*x*", "abc", false},
      {"", "", true},                {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// A name starting "__VAK_" in any case is never selected, even by "*". A directory mask selects
// everything below it, and wildcards work in the directory part.
TEST(MaskMatchesName, SelectionRule) {
  struct Case { const char* mask; const char* name; bool match; } cases[] = {
      {"*", "dir\\__VAK_tmp.dat", false}, {"*", "dir\\file.dat", true},
      {"*", "__vak_x", false},            {"dir", "dir\\sub\\file", true},
      {"dir\\*.txt", "dir\\a.txt", true}, {"dir\\*.txt", "other\\a.txt", false},
      {"d*\\a.txt", "dir\\a.txt", true},  {"dir\\a.txt", "dir\\A.TXT", true},
      {"dir\\a.txt", "dir2\\a.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskMatchesName(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

}  // namespace
