// The message catalog: keys, lookups, escapes, LoadText's ring, finding the
// block in a module file, size factors and the scaling arithmetic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "io/message_catalog.h"

namespace {

const std::string kMarker = "***messages**";

// Installs a catalog (as stored in a module) as the run's catalog.
struct CatalogFixture : ::testing::Test {
  void Use(const std::string& block) {
    ASSERT_TRUE(SetMessageCatalog(&g_catalog, block.data(), (int32_t)block.size()));
  }
  void TearDown() override {
    FreeMessageCatalog(&g_catalog);
    g_catalog.rtl = 0;
  }
  std::string Lookup(const std::string& text, const char* context, TranslationKind kind) {
    char out[kTranslationSize];
    Translate(&g_catalog, text.c_str(), out, sizeof(out), context, kind);
    return out;
  }
};

std::string Key(TranslationKind kind, const char* context, const char* text) {
  char key[9];
  CatalogKey(kind, context, text, key);
  return key;
}

TEST(CatalogKeys, KnownKeys) {
  EXPECT_EQ(Key(ResourceText, nullptr, "Next volume"), "3f75c3f0");
  EXPECT_EQ(Key(DialogText, "LICENSEDLG", "Accept"), "05d8c9ea");
  EXPECT_EQ(Key(DialogText, "STARTDLG", ""), "3478d231");
  EXPECT_EQ(Key(DialogText, "LTR", "LTR"), "50a17ae8");
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  EXPECT_EQ(std::string(marker, kCatalogMarkerSize), kMarker);
}

TEST_F(CatalogFixture, LoadTextTranslatesStringTableTexts) {
  EXPECT_STREQ(LoadText(123), "Next volume");  // no catalog yet
  Use(kMarker + "\r\n3f75c3f0=\"Volume suivant\"\r\n");
  EXPECT_STREQ(LoadText(123), "Volume suivant");
  EXPECT_STREQ(LoadText(125), "Close");
}

TEST_F(CatalogFixture, LoadTextRingOfEight) {
  const char* results[10];
  for (int i = 0; i < 10; i++) results[i] = LoadText(i < 2 ? 123 : 125);
  EXPECT_EQ(results[8], results[0]);
  EXPECT_EQ(results[9], results[1]);
  EXPECT_STREQ(results[0], "Close");  // overwritten by the ninth call
  for (int i = 1; i < 8; i++) EXPECT_NE(results[i], results[0]);
}

TEST_F(CatalogFixture, TranslationLines) {
  std::string k = Key(ResourceText, nullptr, "k");
  std::string longText(300, 'x');
  struct Case {
    std::string line;
    std::string result;
  } cases[] = {
      {k + "=\"plain\"", "plain"},
      {k + "=\"say \\\"hi\\\"\"", "say \"hi\""},          // escaped quotes
      {k + "=\"a\"b\"", "a\"b"},                          // cut at the last quote
      {k + "=\"two\\nlines\\ttab\\\\\\q\"", "two\nlines\ttab\\\\q"},
      {k + "=\"no closing quote", "no closing quote"},
      {k + "=\"x\" trailing words", "x"},
      {k + "=\"" + longText + "\"", longText.substr(0, 255)},
      {k + "=\"\"", ""},
      {k + "= \"space\"", "k"},   // malformed: no match
      {k + "=space", "k"},
      {" " + k + "=\"indented\"", "k"},
      {k.substr(0, 7) + "=\"short\"", "k"},
  };
  for (const Case& c : cases) {
    Use(kMarker + "\n" + c.line + "\n");
    EXPECT_EQ(Lookup("k", nullptr, ResourceText), c.result) << c.line;
  }
}

TEST_F(CatalogFixture, LinesAndContexts) {
  std::string s = Key(ResourceText, nullptr, "Close");
  std::string d = Key(DialogText, "STARTDLG", "Close");
  // Any mix of CR and LF separates lines; the first matching line wins; the
  // block ends at its first zero byte.
  Use(kMarker + "\r" + s + "=\"Fermer\"\r\n\n" + d + "=\"Terminer\"\n" + s + "=\"second\"" +
      std::string(1, '\0') + Key(ResourceText, nullptr, "Error") + "=\"Erreur\"");
  EXPECT_EQ(Lookup("Close", nullptr, ResourceText), "Fermer");
  EXPECT_EQ(Lookup("Close", "STARTDLG", DialogText), "Terminer");
  EXPECT_EQ(Lookup("Close", "LICENSEDLG", DialogText), "Close");
  EXPECT_EQ(Lookup("Error", nullptr, ResourceText), "Error");

  // In place, and cut to the output's size.
  char buffer[kTranslationSize] = "Close";
  Translate(&g_catalog, buffer, buffer, sizeof(buffer), nullptr, ResourceText);
  EXPECT_STREQ(buffer, "Fermer");
  char small[4];
  Translate(&g_catalog, "Close", small, sizeof(small), nullptr, ResourceText);
  EXPECT_STREQ(small, "Fer");
  Translate(&g_catalog, "Unknown", small, sizeof(small), nullptr, ResourceText);
  EXPECT_STREQ(small, "Unk");
}

TEST_F(CatalogFixture, SizeFactorsAndDirection) {
  int32_t w = 0, h = 0;
  DialogSizeFactors(&g_catalog, "STARTDLG", &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_FALSE(CatalogAsksRtl(&g_catalog));

  Use(kMarker + "\n3478d231=\"150*100\"\n" + Key(DialogText, "LICENSEDLG", "") + "=\"*x\"\n" +
      Key(DialogText, "RENAMEDLG", "") + "=\"120\"\n50a17ae8=\"RTL\"\n");
  DialogSizeFactors(&g_catalog, "STARTDLG", &w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 100);
  DialogSizeFactors(&g_catalog, "LICENSEDLG", &w, &h);  // no digits give 0
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  DialogSizeFactors(&g_catalog, "RENAMEDLG", &w, &h);  // no '*': unscaled
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_TRUE(CatalogAsksRtl(&g_catalog));

  Use(kMarker + "\n50a17ae8=\"RTL \"\n");
  EXPECT_FALSE(CatalogAsksRtl(&g_catalog));
}

// A 150*100 line widens the dialog and every control by half and leaves
// heights and vertical places alone.
TEST(CatalogScaling, WidthByHalf) {
  int32_t width = 0, height = 0;
  // Window 0..407 x 0..300 around a client area of 400 by 270.
  CatalogRect window = {100, 50, 508, 351};
  int32_t frameWidth = (window.right - window.left + 1) - 400;   // 9
  int32_t frameHeight = (window.bottom - window.top + 1) - 270;  // 32
  ScaledDialogSize(400, 270, frameWidth, frameHeight, 150, 100, &width, &height);
  EXPECT_EQ(width, 609);
  EXPECT_EQ(height, 302);

  // A control 20 px right of the client's left edge, 10 below its top
  // (frame less the system's 3 px dialog frame: 29 above the client area).
  CatalogRect child = {100 + 4 + 20, 50 + 29 + 10, 100 + 4 + 20 + 59, 50 + 29 + 10 + 13};
  ChildPlacement p = ScaledChildPlacement(child, window, frameWidth, frameHeight - 3, 150, 100);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 10);
  EXPECT_EQ(p.width, 90);
  EXPECT_EQ(p.height, 14);

  // Absurd factors do not overflow.
  ScaledDialogSize(400, 270, 9, 32, 0x7FFFFFFF, 0x7FFFFFFF, &width, &height);
  EXPECT_EQ(width, 0x7FFFFFFF);
}

// ---------------------------------------------------------------------------
// The block in a module file
// ---------------------------------------------------------------------------

struct ModuleFile : CatalogFixture {
  std::string path;
  void SetUp() override {
    char name[] = "/tmp/catalog_test_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override {
    std::remove(path.c_str());
    CatalogFixture::TearDown();
  }
  void Write(const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
  }
  // A module image of `imageSize` bytes, then `rest`.
  void WriteModule(size_t imageSize, const std::string& rest) {
    std::string image(imageSize, 'M');
    Write(image + rest);
  }
  std::string Loaded() {
    LoadMessageCatalog(&g_catalog, path.c_str(), path.c_str());
    return g_catalog.text == nullptr ? "<none>" : std::string(g_catalog.text, (size_t)g_catalog.length);
  }
};

const std::string kLine = "3f75c3f0=\"Volume suivant\"";
const std::string kArchive = std::string("Vak!\x1A\x07\x00", 7) + "rest of the archive";

TEST_F(ModuleFile, FindsTheBlockBeforeTheArchive) {
  WriteModule(40000, kMarker + "\r\n" + kLine + "\r\n" + std::string(1, '\0') + kArchive);
  EXPECT_EQ(Loaded(), kMarker + "\f\f" + kLine + "\f\f");
  EXPECT_STREQ(LoadText(123), "Volume suivant");
}

TEST_F(ModuleFile, WhereTheScanFindsNothing) {
  struct Case {
    const char* what;
    size_t imageSize;
    std::string rest;
  } cases[] = {
      {"archive first", 1000, kArchive + kMarker + "\n" + kLine},
      {"no marker", 20000, "just more bytes"},
      {"beyond the 64 windows", 600000, kMarker + "\n" + kLine},
      {"marker in the last 15 bytes", 100, kMarker + "\n"},
      {"empty file", 0, ""},
  };
  for (const Case& c : cases) {
    WriteModule(c.imageSize, c.rest);
    EXPECT_EQ(Loaded(), "<none>") << c.what;
  }
  LoadMessageCatalog(&g_catalog, "/no/such/folder/module.exe", "/no/such/folder/module.exe");
  EXPECT_EQ(g_catalog.text, nullptr);
}

// Windows of 8192 bytes overlap by 16: a marker across a window boundary,
// or in the last window the scan reads, is found.
TEST_F(ModuleFile, MarkerAcrossWindows) {
  for (size_t at : {8185u, 8192u, 8176u * 2 + 8180u, 8176u * 63 + 100u}) {
    WriteModule(at, kMarker + "\n" + kLine + "\n");
    EXPECT_EQ(Loaded(), kMarker + "\f" + kLine + "\f") << at;
  }
}

TEST_F(ModuleFile, BlockEndsAfter64KB) {
  std::string filler(70000, 'f');
  WriteModule(100, kMarker + filler);
  EXPECT_EQ(Loaded().size(), 65536u);
}

TEST_F(ModuleFile, NameWithoutFolderIsInTheModulesFolder) {
  WriteModule(10, kMarker + "\n" + kLine);
  std::string folder = path.substr(0, path.rfind('/') + 1);
  std::string name = path.substr(folder.size());
  std::string modulePath = folder + "other.exe";
  EXPECT_EQ(Loaded().size(), 0u + kMarker.size() + 1 + kLine.size());
  LoadMessageCatalog(&g_catalog, name.c_str(), modulePath.c_str());
  EXPECT_NE(g_catalog.text, nullptr);
  LoadMessageCatalog(&g_catalog, name.c_str(), "nofolder.exe");
  EXPECT_EQ(g_catalog.text, nullptr);
}

// Random catalogs full of keys, quotes, escapes and separators: lookups and
// the unescaping stay within their buffers (run under the sanitize preset).
TEST_F(CatalogFixture, HostileCatalogs) {
  std::mt19937 random(7);
  const std::string pieces[] = {kMarker, Key(ResourceText, nullptr, "k"), "=", "\"", "\\", "\\n",
                                "\r",    "\n",  "x", "*", "150", "\f", std::string(1, '\0')};
  for (int round = 0; round < 3000; round++) {
    std::string block;
    int count = (int)(random() % 40);
    for (int i = 0; i < count; i++) block += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    Use(block);
    EXPECT_LE(Lookup("k", nullptr, ResourceText).size(), 255u);
    int32_t w, h;
    DialogSizeFactors(&g_catalog, "STARTDLG", &w, &h);
    CatalogAsksRtl(&g_catalog);
  }
}

}  // namespace
