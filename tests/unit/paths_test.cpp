// Names, paths and masks: the rules that keep archived names inside the
// destination and decide which entries a mask selects.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include "extract/masks.h"
#include "support/codepage.h"
#include "support/path_names.h"

namespace {

std::string Relative(const char* src) {
  char out[kPathSize];
  MakeRelativePath(src, out);
  return out;
}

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

// A name whose last component is made of dots (and blanks, which Windows
// drops with trailing dots) would name the destination itself, or the
// folder above its last component: it becomes empty. Dots inside a name,
// or a name that ends in a separator, stay.
TEST(MakeRelativePath, NamesOfTheDestinationItselfBecomeEmpty) {
  struct Case { const char* in; const char* out; } cases[] = {
      {".", ""},           {"sub\\..", ""},      {"a/..", ""},         {"..\\.", ""},
      {"dir\\.", ""},      {"C:.", ""},          {"\\\\srv\\share\\x\\..", ""},
      {"...", ""},         {"d\\. .", ""},       {"d\\ ", ""},         {"d/e/..", ""},
      {"a.\\b", "a.\\b"},  {"d\\.x", "d\\.x"},   {"d\\x.", "d\\x."},   {"dir\\", "dir\\"},
      {"d\\..x", "d\\..x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Relative(c.in), c.out) << c.in;
    std::u16string wide(c.in, c.in + strlen(c.in));
    wchar16 out[kPathSize];
    MakeRelativePath(wide.c_str(), out);
    EXPECT_EQ(std::u16string(out), std::u16string(c.out, c.out + strlen(c.out))) << c.in;
  }
  // What is kept of an over-long name counts: 1023 dots of "....x" would
  // name the destination.
  std::string dots(1100, '.');
  dots += "x";
  EXPECT_EQ(Relative(dots.c_str()), "");
  EXPECT_EQ(*MakeRelativePath(dots.c_str(), nullptr), 0);
}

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

TEST(PathParts, VersionSuffixAndSlashes) {
  char name[] = "file.txt;12";
  wchar16 wide[] = u"file.txt;12";
  EXPECT_EQ(SplitVersionSuffix(name, wide, true), 12u);
  EXPECT_STREQ(name, "file.txt");
  EXPECT_EQ(std::u16string(wide), u"file.txt");

  char src[] = "a/b/c";
  char small[4];
  EXPECT_STREQ(SlashesToBackslashes(src, small, sizeof small), "");
  EXPECT_STREQ(SlashesToBackslashes(src, nullptr, 0), "a\\b\\c");
}

TEST(PathParts, DoubleByteTrailIsNotASeparator) {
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

// The recursive search WildcardMatch replaced (its rules written out as
// they read), kept here as the reference: same answers on every mask.
bool ReferenceMatch(const char* mask, const char* name) {
  for (;;) {
    char m = (char)toupper((unsigned char)*mask);
    char n = (char)toupper((unsigned char)*name);
    if (m == 0) return n == 0;
    if (m == '?') {
      if (n == 0) return false;
      mask++;
      name++;
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = strchr(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot) {
          name = dot;
          if (!strpbrk(rest, "*?") && strchr(dot + 1, '.') == nullptr) return strcasecmp(rest + 1, dot + 1) == 0;
        }
      }
      for (const char* p = name; *p; p++)
        if (ReferenceMatch(rest, p)) return true;
      return false;
    }
    if (m == n) {
      mask++;
      name++;
      continue;
    }
    if (m == '.' && n == 0) return ReferenceMatch(mask + 1, name);
    return false;
  }
}

// Every mask of up to four characters from "ab.*?" against every name of
// up to four from "aAb.", and some longer everyday masks: the same answers
// as the recursive search.
TEST(WildcardMatch, SameAnswersAsTheRecursiveSearch) {
  auto all = [](const std::string& alphabet, size_t longest) {
    std::vector<std::string> out = {""};
    for (size_t from = 0; from < out.size(); from++)
      if (out[from].size() < longest)
        for (char c : alphabet) out.push_back(out[from] + c);
    return out;
  };
  std::vector<std::string> masks = all("ab.*?", 4), names = all("aAb.", 4);
  for (const char* m : {"*.txt", "*.TXT", "readme.*", "*.", "*.*", "a*b*c", "*.tar.gz", "*a?.b*",
                        "??.?", "*.t?t", "setup*.exe", "*x*.*"})
    masks.push_back(m);
  for (const char* n : {"a.txt", "readme", "readme.", "README.TXT", "abc", "aXbYc", "x.tar.gz",
                        "y.tgz", "setup-1.exe", "a.b.txt", "a.txt.bak", "ab.t t", "zax.q"})
    names.push_back(n);
  for (const std::string& m : masks)
    for (const std::string& n : names)
      ASSERT_EQ(WildcardMatch(m.c_str(), n.c_str()), ReferenceMatch(m.c_str(), n.c_str()))
          << "'" << m << "' '" << n << "'";
}

// Thirty '*' against a long name: the recursive search would try about
// 200^30 splits; the answer is plain.
TEST(WildcardMatch, ManyStarsAndLongNames) {
  std::string mask;
  for (int i = 0; i < 30; i++) mask += "*a";
  std::string name(200, 'a');
  EXPECT_FALSE(WildcardMatch((mask + "b").c_str(), name.c_str()));
  EXPECT_TRUE(WildcardMatch((mask + "b").c_str(), (name + "b").c_str()));
  EXPECT_FALSE(WildcardMatch(mask.c_str(), std::string(29, 'a').c_str()));
  // A name longer than a path is matched too.
  std::string longName(3000, 'x');
  EXPECT_TRUE(WildcardMatch("*x*x.?", (longName + ".t").c_str()));
  EXPECT_FALSE(WildcardMatch("*.", (longName + ".t").c_str()));
}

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
