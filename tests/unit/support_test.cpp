// The support runtime: growable arrays, name lists with wide twins, string
// rules, code-page conversions, UTF-8 decoding, double-byte stepping with an
// injected lead-byte table, LoadText and the periodic yield.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/periodic_yield.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/clock.h"
#include "script/sfx_state.h"
#include "support/codepage.h"
#include "support/dyn_array.h"
#include "support/name_list.h"
#include "support/strings.h"

namespace {

// Maps a null pointer to "<null>" so that a missing twin can sit in a vector of strings, be
// compared, and print readably.
std::u16string Wide(const wchar16* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// ---------------------------------------------------------------------------
// DynArray
// ---------------------------------------------------------------------------

TEST(DynArray, GrowthSizes) {
  // When used passes allocated, the new size is allocated plus a quarter of it plus 32, raised to
  // used if that is still short. For example, 100 then 1 gives 100 + 25 + 32 = 157, and 32 then 1
  // gives 32 + 8 + 32 = 72.
  struct Case { int32_t first, second, allocated; } cases[] = {
      {1, 0, 32},      // a quarter of nothing plus 32
      {40, 0, 40},     // raised to the used count
      {100, 1, 157},   // 100 + 25 + 32
      {32, 1, 72},     // 32 + 8 + 32
  };
  // Each case starts from a fresh array, so the allocation size depends only on that case's two
  // grows.
  for (const Case& c : cases) {
    DynArray<uint8_t> a;
    a.Grow(c.first);
    if (c.second) a.Grow(c.second);
    EXPECT_EQ(a.used, c.first + c.second);
    EXPECT_EQ(a.allocated, c.allocated) << c.first << "+" << c.second;
  }
}

TEST(DynArray, KeepsContentAcrossGrowthAndResets) {
  DynArray<uint32_t> a;
  // A thousand pushes force many regrowths, and the reads that follow check that the content
  // survives each one.
  for (uint32_t i = 0; i < 1000; i++) a.Push(i * 7);
  ASSERT_EQ(a.used, 1000);
  for (int32_t i = 0; i < 1000; i++) ASSERT_EQ(a[i], (uint32_t)i * 7);
  a.Reset();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.used, 0);
  EXPECT_EQ(a.allocated, 0);
}

// ---------------------------------------------------------------------------
// NameList
// ---------------------------------------------------------------------------

TEST(NameList, TwinsReadBackWithTheirStrings) {
  NameList list;
  // Append returns the byte offset of the name in the narrow store. Each one-letter name plus its
  // terminator takes two bytes, so the offsets are 0, 2, 4 and 6, and the wide twins do not shift
  // them.
  EXPECT_EQ(list.Append("p", u"P"), 0u);
  EXPECT_EQ(list.Append("q"), 2u);
  EXPECT_EQ(list.Append("r", u"R"), 4u);
  EXPECT_EQ(list.Append("a", u""), 6u);  // an empty wide name is no twin
  EXPECT_EQ(list.count, 4u);

  // The second pass only matches the first if RestartRead rewinds the read cursor to the first
  // entry.
  for (int pass = 0; pass < 2; pass++) {
    std::vector<std::string> names;
    std::vector<std::u16string> twins;
    const char* name;
    const wchar16* wide;
    while (list.ReadNext(&name, &wide)) {
      names.push_back(name);
      twins.push_back(Wide(wide));
    }
    // When reading runs out, ReadNext leaves the name pointer null as well as returning false.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(names, (std::vector<std::string>{"p", "q", "r", "a"}));
    EXPECT_EQ(twins, (std::vector<std::u16string>{u"P", u"<null>", u"R", u"<null>"}));
    list.RestartRead();
  }
}

TEST(NameList, ReadingWithoutAskingForTwinsStaysInStep) {
  NameList list;
  list.Append("p", u"P");
  list.Append("q");
  list.Append("r", u"R");
  const char* name;
  const wchar16* wide;
  ASSERT_TRUE(list.ReadNext(&name));  // skips P without handing it out
  ASSERT_TRUE(list.ReadNext(&name, &wide));
  EXPECT_STREQ(name, "q");
  EXPECT_EQ(wide, nullptr);
  ASSERT_TRUE(list.ReadNext(&name, &wide));
  EXPECT_STREQ(name, "r");
  EXPECT_EQ(Wide(wide), u"R");
}

TEST(NameList, CopyingReadBoundsAndTerminates) {
  NameList list;
  list.Append("short", u"SHORT");
  list.Append("longer name");
  char buffer[8];
  wchar16 wide[8];
  // A null name buffer makes the copying read return false. The restart after it makes the next
  // read begin at the first entry whatever that call did to the cursor.
  EXPECT_FALSE(list.ReadNext(nullptr, wide, 8));
  list.RestartRead();
  ASSERT_TRUE(list.ReadNext(buffer, wide, 8));
  EXPECT_STREQ(buffer, "short");
  EXPECT_EQ(Wide(wide), u"SHORT");
  ASSERT_TRUE(list.ReadNext(buffer, wide, 8));
  // The 8-byte buffer keeps seven characters, "longer ", plus the terminator.
  EXPECT_STREQ(buffer, "longer ");  // cut, and still a string
  EXPECT_EQ(Wide(wide), u"");       // no twin: empty, not stale
  EXPECT_FALSE(list.ReadNext(buffer, wide, 8));

  // Reset empties the list and its read position, so a name appended afterwards is the first one
  // read.
  list.Reset();
  EXPECT_EQ(list.count, 0u);
  EXPECT_FALSE(list.ReadNext(buffer, nullptr, 8));
  list.Append("x", u"X");
  ASSERT_TRUE(list.ReadNext(buffer, wide, 8));
  EXPECT_EQ(Wide(wide), u"X");
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

TEST(Strings, ExactComparisonsGiveNoOrder) {
  EXPECT_EQ(StrCmp("abc", "abd"), -1);
  EXPECT_EQ(StrCmp("abd", "abc"), -1);
  EXPECT_EQ(StrCmp("abc", "ab"), -1);
  EXPECT_EQ(StrCmp("", ""), 0);
  EXPECT_EQ(StrCmp("abc", "abc"), 0);
  EXPECT_EQ(StrCmpN("abcX", "abcY", 3), 0);
  EXPECT_EQ(StrCmpN("ab", "ab", 5), 0);  // both end before n
  EXPECT_EQ(StrCmpN("ab", "abc", 5), -1);
  // With n of zero no characters are compared, so the strings count as equal.
  EXPECT_EQ(StrCmpN("x", "y", 0), 0);
}

TEST(Strings, CaseInsensitiveComparisonOrders) {
  // The sign follows the first difference after case folding: "b" is above "A", and a string that
  // ends first, like "ab", is below a longer one.
  struct Case { const char* a; const char* b; int result; } cases[] = {
      {"ABC", "abc", 0},
      {"abc", "ABD", -1},
      {"b", "A", 1},
      {"ab", "ABC", -1},
      {"", "", 0},
      {"\xC9t\xE9", "\xE9T\xC9", 0},  // Windows-1252 accented letters fold too
      {"\x8A", "\x9A", 0},            // S with caron, upper and lower
  };
  for (const Case& c : cases) EXPECT_EQ(StrCmpI(c.a, c.b), c.result) << c.a << " / " << c.b;
  EXPECT_EQ(StrCmpNI("README.txt", "readme.TXT.bak", 10), 0);
  // "Read" ends inside the six compared characters while "READER" goes on, so it orders first.
  EXPECT_EQ(StrCmpNI("Read", "READER", 6), -1);
}

TEST(Strings, CopiesAndSearches) {
  char buffer[16];
  // The 'z' fill shows exactly which bytes the copies wrote.
  memset(buffer, 'z', sizeof(buffer));
  // StrCopy returns a pointer to the terminator it wrote, while StrAppend returns the destination
  // itself.
  char* end = StrCopy(buffer, "abc");
  EXPECT_EQ(end, buffer + 3);
  EXPECT_STREQ(StrAppend(buffer, "de"), "abcde");

  memset(buffer, 'z', sizeof(buffer));
  StrCopyN(buffer, "abcdef", 3);
  EXPECT_EQ(std::string(buffer, 4), "abcz");  // cut: no terminator added
  StrCopyN(buffer, "ab", 10);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(buffer[3], 'z');  // stops after the terminator

  const char* s = "a/b/c";
  EXPECT_EQ(StrChr(s, '/'), s + 1);
  EXPECT_EQ(StrRChr(s, '/'), s + 3);
  // Searching for the terminator gives null rather than its address.
  EXPECT_EQ(StrChr(s, 0), nullptr);
  EXPECT_EQ(StrRChr(s, 'x'), nullptr);
  // The match is the first character of s that is in the set: 'b' at index 2 comes before 'c'.
  EXPECT_EQ(StrPBrk(s, "cb"), s + 2);
  EXPECT_EQ(StrPBrk(s, "xy"), nullptr);
  const char* accented = "\xE9t\xE9";
  EXPECT_EQ(StrRChr(accented, 0xE9), accented + 2);  // high bytes as unsigned values
}

TEST(Strings, WideCopiesAndSearches) {
  wchar16 buffer[8];
  for (wchar16& u : buffer) u = u'z';
  WStrCopyN(buffer, u"abc", 0);
  EXPECT_EQ(buffer[0], u'a');  // at least one unit
  EXPECT_EQ(buffer[1], u'z');
  WStrCopyN(buffer, u"xy", 8);
  EXPECT_EQ(Wide(buffer), u"xy");
  EXPECT_EQ(Wide(WStrAppend(buffer, u"z")), u"xyz");
  // The length counts units without the terminator.
  EXPECT_EQ(WStrLen(buffer), 3);
  const wchar16* s = u"a\\b\\c";
  EXPECT_EQ(WStrChr(s, u'\\'), s + 1);
  EXPECT_EQ(WStrRChr(s, u'\\'), s + 3);
  EXPECT_EQ(WStrPBrk(s, u"cb"), s + 2);
  EXPECT_EQ(WStrChr(s, 0), nullptr);
}

TEST(Strings, ParseUInt) {
  // Digits are read up to the first non-digit. A sign is not a digit, so "-5" gives 0, and the
  // full 32-bit maximum still parses exactly.
  EXPECT_EQ(ParseUInt("12a"), 12u);
  EXPECT_EQ(ParseUInt("x"), 0u);
  EXPECT_EQ(ParseUInt(""), 0u);
  EXPECT_EQ(ParseUInt("-5"), 0u);
  EXPECT_EQ(ParseUInt("4294967295"), 4294967295u);
  EXPECT_EQ(ParseUIntW(u"0150*100"), 150u);
  EXPECT_EQ(ParseUIntW(u"*"), 0u);
}

TEST(Strings, FormatCutsAt1023Characters) {
  std::string name(2000, 'n');
  std::vector<char> out(1100, 'z');
  // The result is the number of characters written: 1023, then a terminator at index 1023, with
  // index 1024 left untouched.
  EXPECT_EQ(FormatStr(out.data(), "Cannot open %s", name.c_str()), 1023);
  EXPECT_EQ(strlen(out.data()), 1023u);
  EXPECT_EQ(out[1024], 'z');
  char small[8];
  // Size 8 keeps seven characters and a terminator, and the return value is the seven written, not
  // the length the full text would need.
  EXPECT_EQ(FormatStrN(small, sizeof(small), "%d-%s", 42, "abcdef"), 7);
  EXPECT_STREQ(small, "42-abcd");
  // Traced: "a", " 7", " ff", " q", " " plus "   12" (width 5), "|b  " (left-aligned width 3),
  // "|%" gives 20 characters.
  EXPECT_EQ(FormatStr(out.data(), "%s %u %x %c %5d|%-3s|%%", "a", 7u, 255u, 'q', 12, "b"), 20);
  EXPECT_STREQ(out.data(), "a 7 ff q    12|b  |%");
}

// ---------------------------------------------------------------------------
// Code pages (the POSIX layer: ANSI Windows-1252, OEM 437)
// ---------------------------------------------------------------------------

TEST(CodePage, OemAndAnsiConvertThroughUnicode) {
  // Each pair must map in both directions: OEM to ANSI, then ANSI to OEM.
  struct Case { uint8_t oem, ansi; } exact[] = {
      {0x82, 0xE9},  // e acute
      {0x80, 0xC7},  // C cedilla
      {0x9C, 0xA3},  // pound
      {0xE1, 0xDF},  // sharp s
      {0xFF, 0xA0},  // no-break space
      {0x41, 0x41},
  };
  for (const Case& c : exact) {
    // Single-character strings, so that each byte is converted alone.
    char oem[2] = {(char)c.oem, 0}, ansi[2] = {(char)c.ansi, 0}, out[2];
    OemTextToAnsi(oem, out);
    EXPECT_EQ((uint8_t)out[0], c.ansi) << std::hex << (int)c.oem;
    AnsiTextToOem(ansi, out);
    EXPECT_EQ((uint8_t)out[0], c.oem) << std::hex << (int)c.ansi;
  }
  // Every OEM character that the ANSI page also has comes back unchanged:
  // ASCII, and the letters and signs of 0x80..0xAF (but for the peseta and
  // the reversed not sign) and of the lower rows.
  std::vector<int> shared;
  for (int b = 1; b < 0xB0; b++)
    if (b != 0x9E && b != 0xA9) shared.push_back(b);
  for (int b : {0xE1, 0xE6, 0xF1, 0xF6, 0xF8, 0xFA, 0xFD, 0xFF}) shared.push_back(b);
  for (int b : shared) {
    char s[2] = {(char)b, 0};
    // Source and destination are the same buffer, so both conversions must work in place.
    OemTextToAnsi(s, s);
    AnsiTextToOem(s, s);
    EXPECT_EQ((uint8_t)s[0], b) << "OEM " << std::hex << b;
  }
}

TEST(CodePage, MissingCharactersGetStandIns) {
  char s[8];
  OemTextToAnsi("\xC4\xB3\xDA\xE0\xDF", s);  // box lines, alpha, upper half block
  EXPECT_STREQ(s, "-\xA6+a\xAF");
  AnsiTextToOem("\xC0\xD5\x93\x80\x95", s);  // A grave, O tilde, curly quote, euro, bullet
  EXPECT_STREQ(s, "AO\"?\x07");
}

TEST(CodePage, InPlaceSharedAndUpperCase) {
  char s[] = "caf\x82.txt";
  OemTextToAnsi(s, s);
  EXPECT_STREQ(s, "caf\xE9.txt");
  EXPECT_STREQ(OemTextToAnsiShared("\x82t\x82"), "\xE9t\xE9");
  std::string longName(3000, 'q');
  // The shared result buffer holds at most 1023 characters.
  EXPECT_EQ(strlen(OemTextToAnsiShared(longName.c_str())), 1023u);
  EXPECT_EQ((uint8_t)UpperOemChar('\x82'), 0x90);  // e acute -> E acute
  EXPECT_EQ(UpperOemChar('c'), 'C');
  EXPECT_EQ(UpperOemChar(':'), ':');
}

TEST(CodePage, AnsiAndWide) {
  wchar16 wide[8];
  // The euro sign and the e acute come from their Windows-1252 bytes.
  ASSERT_TRUE(AnsiToWide("\x80 \xE9", wide, 8));
  EXPECT_EQ(Wide(wide), u"\u20AC \u00E9");
  EXPECT_FALSE(AnsiToWide("too long", wide, 8));  // 9 units with the terminator
  // With zero units even the terminator has no room, so an empty input fails too.
  EXPECT_FALSE(AnsiToWide("", wide, 0));

  char ansi[8];
  // The pair counts as two '?', so the output is five bytes plus a terminator, which fits in
  // eight.
  ASSERT_TRUE(WideToAnsi(u"\u20AC\u4E2D\U0001F600\u0141", ansi, 8));
  EXPECT_STREQ(ansi, "\x80???L");  // each half of a pair is one '?'

  // Eight characters plus the terminator need nine bytes, one more than given.
  EXPECT_FALSE(WideToAnsi(u"abcdefgh", ansi, 8));
}

TEST(CodePage, WideAsLittleEndianBytes) {
  uint8_t bytes[12];
  memset(bytes, 0xAA, sizeof(bytes));
  // Six bytes hold three units: 'A', the euro sign, and the terminator, each written low byte
  // first.
  WideToBytesLE(u"A\u20AC", bytes, 6);
  const uint8_t expected[] = {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00, 0xAA};
  EXPECT_EQ(memcmp(bytes, expected, sizeof(expected)), 0);  // stops after the terminator
  wchar16 back[4] = {u'z', u'z', u'z', u'z'};
  BytesLEToWide(bytes, back, 4);
  EXPECT_EQ(Wide(back), u"A\u20AC");
  EXPECT_EQ(back[3], u'z');
  // Only back[0] is written. back[1] still holds the euro sign from the previous call.
  BytesLEToWide(bytes, back, 1);  // at most one unit, no terminator
  EXPECT_EQ(back[0], u'A');
  EXPECT_EQ(back[1], 0x20AC);
}

TEST(CodePage, DecodeUtf8) {
  struct Case { const char* utf8; int units; std::u16string expected; } cases[] = {
      {"\x41\xC3\xA9", 16, u"A\u00E9"},
      {"\x41\x80\x42", 16, u"A"},                    // stray continuation byte
      {"\xF0\x9F\x98\x80", 16, u"\U0001F600"},       // surrogate pair D83D DE00
      {"AB", 2, u"A"},                               // one unit kept for the terminator
      {"A\xF0\x9F\x98\x80", 3, u"A"},                // pair needs two units
      {"A\xC3", 16, u"A"},                           // cut two-byte sequence
      {"A\xE2\x82", 16, u"A"},                       // cut three-byte sequence
      {"A\xE2\x82Z", 16, u"A"},
      {"A\xF0\x9F\x98", 16, u"A"},                   // cut four-byte sequence
      {"A\xF8\x88\x80\x80\x80", 16, u"A"},           // five-byte lead
      {"A\xF4\x90\x80\x80", 16, u"A"},               // above U+10FFFF
      {"\xE2\x82\xAC\xC0\x80", 16, u"\u20AC"},       // overlong NUL kept as U+0000
      {"\xED\xA0\x80", 16, u"\xD800"},               // surrogates are not rejected
      {"", 1, u""},
  };
  for (const Case& c : cases) {
    wchar16 out[16];
    // The 0x7777 fill means a missing terminator would show up as extra units in the string built
    // from out.
    for (wchar16& u : out) u = 0x7777;
    DecodeUtf8(c.utf8, out, c.units);
    std::u16string got(out);
    EXPECT_EQ(got, c.expected) << "input " << testing::PrintToString(c.utf8);
    // The decoded length staying below units proves the terminator always got its own unit.
    EXPECT_LT((int)got.size(), c.units);
  }
}

// ---------------------------------------------------------------------------
// Double-byte stepping with an injected table (lead bytes as in Shift JIS,
// whose trail bytes include '\')
// ---------------------------------------------------------------------------

class DoubleByte : public testing::Test {
 protected:
  // Keeps the current table so it can be restored, then marks the two lead ranges and turns
  // multi-byte stepping on.
  void SetUp() override {
    saved_ = g_leadBytes;
    LeadByteTable table = {};
    for (int b = 0x81; b <= 0x9F; b++) table.lead[b] = 1;
    for (int b = 0xE0; b <= 0xFC; b++) table.lead[b] = 1;
    table.multiByte = 1;
    InstallLeadByteTable(table);
  }
  // Puts the saved table back so later tests see the table they started with.
  void TearDown() override { InstallLeadByteTable(saved_); }
  LeadByteTable saved_;
};

TEST_F(DoubleByte, StepsOverTrailBytes) {
  const char* s = "a\x81\x5C" "b\x82";
  EXPECT_EQ(CharNextDbcs(s), s + 1);
  EXPECT_EQ(CharNextDbcs(s + 1), s + 3);
  EXPECT_EQ(CharNextDbcs(s + 3), s + 4);
  // A lead byte directly before the terminator advances by one, so stepping never passes the end
  // of the string.
  EXPECT_EQ(CharNextDbcs(s + 4), s + 5);  // lead byte before the terminator
}

TEST_F(DoubleByte, SearchesIgnoreTrailBytes) {
  // Offsets: the first '\' is at 3, trail '\' bytes are at 5 and 12, and the real separator is at
  // 6.
  const char* path = "dir\\\x95\x5C\\name\x83\x5C";
  EXPECT_EQ(StrRChrDbcs(path, '\\'), path + 6);
  EXPECT_EQ(StrChrDbcs(path, '\\'), path + 3);
  EXPECT_EQ(StrRChr(path, '\\'), path + 12);  // the plain search is fooled
  const char* onlyTrail = "\x81\x5C";
  // A '\' that is only the trail of a double-byte character is not a match.
  EXPECT_EQ(StrChrDbcs(onlyTrail, '\\'), nullptr);
  EXPECT_EQ(StrRChrDbcs(onlyTrail, '\\'), nullptr);
  EXPECT_EQ(StrChrDbcs("abc", 0), nullptr);
}

TEST(LeadBytes, PosixAnsiPageIsSingleByte) {
  // Rebuilding the table from the POSIX ANSI page clears every lead flag and the multi-byte
  // switch.
  InitLeadByteTable();
  EXPECT_EQ(g_leadBytes.multiByte, 0);
  for (int b = 0; b < 256; b++) ASSERT_EQ(g_leadBytes.lead[b], 0) << b;
}

// ---------------------------------------------------------------------------
// LoadText
// ---------------------------------------------------------------------------

TEST(LoadText, TextsAndTheRingOfEight) {
  EXPECT_STREQ(LoadText(MsgFileHeaderCorrupt), "The file \"%s\" header is corrupt");
  EXPECT_STREQ(LoadText(MsgErrorsEncountered),
               "Errors encountered while performing the operation\n"
               "Look at the information window for more details");
  EXPECT_STREQ(LoadText(155), "created automatically before extraction.</lI></ul>");
  // An id with no text, as with these two, gives an empty string rather than null.
  EXPECT_STREQ(LoadText(MsgSeekError), "");
  EXPECT_STREQ(LoadText(122), "");

  // Results point into a ring of eight buffers. The ninth call reuses the first call's buffer, so
  // results[0] now reads "Error" and equals results[8], while results[7] is a different buffer.
  const char* results[10];
  for (int i = 0; i < 10; i++) results[i] = LoadText(i < 2 ? MsgClose : MsgError);
  EXPECT_STREQ(results[0], "Error");  // overwritten by the ninth call
  EXPECT_STREQ(results[1], "Error");
  EXPECT_EQ(results[0], results[8]);
  EXPECT_NE(results[0], results[7]);
}

// ---------------------------------------------------------------------------
// PeriodicYield
// ---------------------------------------------------------------------------

int g_pumped;
// Stands in for the UI pump, so the tests can count how many messages a yield dispatches.
void CountPump() { g_pumped++; }

class Yield : public testing::Test {
 protected:
  // Resets the run state, error reporter, overwrite answers and UI hooks so each test starts from
  // a running state with only the counting pump installed.
  void SetUp() override {
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_ui = UiHooks{};
    g_ui.pumpOneMessage = CountPump;
    g_pumped = 0;
    ResetErrorReporter();
  }
  // Drops the counting pump so that no later test calls into it.
  void TearDown() override { g_ui = UiHooks{}; }
};

TEST_F(Yield, QuietForTheFirst100Milliseconds) {
  // A zeroed clock makes the first call start it. The second call, well within 100 ms, must leave
  // the reference alone and pump nothing.
  g_yieldClock = YieldClock{};
  PeriodicYield();
  uint32_t reference = g_yieldClock.reference;
  EXPECT_TRUE(g_yieldClock.started);
  PeriodicYield();
  EXPECT_EQ(g_yieldClock.reference, reference);
  EXPECT_EQ(g_pumped, 0);
}

TEST_F(Yield, AfterwardsOneMessagePerCall) {
  g_yieldClock.started = true;
  // Moving the reference 1000 ms into the past puts the calls beyond the quiet period.
  g_yieldClock.reference = PlatformTickCount() - 1000;
  PeriodicYield();
  PeriodicYield();
  EXPECT_EQ(g_pumped, 2);
  EXPECT_EQ(g_errorReporter.code, 0);
}

TEST_F(Yield, CancelledRunEndsWith255) {
  g_yieldClock.started = true;
  g_yieldClock.reference = PlatformTickCount() - 1000;
  // With a cancel requested, the yield ends the process with code 255. EXPECT_EXIT runs it in a
  // child process so the test itself survives.
  g_runState = CancelRequested;
  EXPECT_EXIT(PeriodicYield(), testing::ExitedWithCode(255), "");
}

}  // namespace
