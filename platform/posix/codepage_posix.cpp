// Code-page services where the system has none of its own: this behaves as
// a Western European Windows. ANSI is Windows-1252, OEM is code page 437,
// and no code page has double-byte characters.
//
// Both code pages are ASCII below 0x80 (control codes included, as the
// Windows tables have them), so only their upper halves are stored, as
// Unicode values. OEM <-> ANSI goes through Unicode; a character the
// target lacks gets the stand-in a Western Windows gives it (an unaccented
// letter, a line or bar for box drawing, straight quotes) or '?' when there
// is none. Case-insensitive comparison folds both strings to lower case
// through Unicode and orders by the folded values.
#include "support/system.h"

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

// Windows-1252, 0x80..0x9F; 0xA0..0xFF are Latin-1 itself. The five unused
// positions map to the control code of the same value, as on Windows.
static const uint16_t kAnsiC1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 437, 0x80..0xFF.
static const uint16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stand-ins for characters a code page lacks, as Unicode values that are
// looked up again in the target, so a stand-in may itself lie outside
// ASCII (the broken bar, a control code that DOS shows as a glyph). The
// choices are those a Western Windows makes.
static const uint16_t kBestFit[][2] = {
    {0x00A4, 0x000F}, {0x00A6, 0x258C}, {0x00A7, 0x0015}, {0x00A8, '"'},
    {0x00A9, 'c'},    {0x00AD, '-'},    {0x00AE, 'r'},    {0x00AF, '_'},
    {0x00B3, '3'},    {0x00B4, '\''},   {0x00B6, 0x0014}, {0x00B8, ','},
    {0x00B9, '1'},    {0x00BE, '_'},    {0x00DE, '_'},    {0x00FE, '_'},
    {0x02C6, '^'},    {0x02DC, '~'},    {0x0393, 'G'},    {0x0398, 'T'},
    {0x03A3, 'S'},    {0x03A6, 'F'},    {0x03A9, 'O'},    {0x03B1, 'a'},
    {0x03B4, 'd'},    {0x03B5, 'e'},    {0x03C0, 'p'},    {0x03C3, 's'},
    {0x03C4, 't'},    {0x03C6, 'f'},    {0x2013, '-'},    {0x2014, '-'},
    {0x2018, '`'},    {0x2019, '\''},   {0x201A, ','},    {0x201C, '"'},
    {0x201D, '"'},    {0x201E, ','},    {0x2020, '+'},    {0x2021, 0x256A},
    {0x2022, 0x0007}, {0x2026, '.'},    {0x2030, '%'},    {0x2039, '<'},
    {0x203A, '>'},    {0x2044, '/'},    {0x207F, 'n'},    {0x20A7, 'P'},
    {0x2122, 'T'},    {0x2212, '-'},    {0x2219, 0x00B7}, {0x221A, 'v'},
    {0x221E, '8'},    {0x2229, 'n'},    {0x2248, 0x02DC}, {0x2261, '='},
    {0x2264, '='},    {0x2265, '='},    {0x2310, 0x00AC}, {0x2320, '('},
    {0x2321, ')'},    {0x25A0, 0x00A6},
};

// Latin-1 letters 0xC0..0xFF and Latin Extended-A 0x100..0x17F without
// their marks ('?': no plain form; 0xD0 is the Latin-1 capital eth).
static const char kPlainLatin[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDd\xD0" "dEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLl?"
    "?LlNnNnNn???OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";

// The box-drawing and block characters of OEM 0xB0..0xDF: '|' stands for
// the broken bar and '^' for the macron; '-', '+' and '_' for themselves.
static const char kBoxFit[] = "|||||||++||++++++--+-+||++--|-+----++++++++|_||^";

// ---------------------------------------------------------------------------
// Byte <-> Unicode
// ---------------------------------------------------------------------------

static uint16_t AnsiToUnicode(uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kAnsiC1[b - 0x80] : b;
}

static uint16_t OemToUnicode(uint8_t b) { return b < 0x80 ? b : kOemHigh[b - 0x80]; }

// Exact byte of u in the code page, or -1.
static int UnicodeToAnsiExact(uint32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return (int)u;
  for (int i = 0; i < 32; i++)
    if (kAnsiC1[i] == u) return 0x80 + i;
  return -1;
}

static int UnicodeToOemExact(uint32_t u) {
  if (u < 0x80) return (int)u;
  for (int i = 0; i < 128; i++)
    if (kOemHigh[i] == u) return 0x80 + i;
  return -1;
}

static uint32_t BestFit(uint32_t u) {
  for (size_t i = 0; i < sizeof(kBestFit) / sizeof(kBestFit[0]); i++)
    if (kBestFit[i][0] == u) return kBestFit[i][1];
  if (u >= 0xC0 && u < 0x180) return (uint8_t)kPlainLatin[u - 0xC0];
  if (u >= 0xFF01 && u <= 0xFF5E) return u - 0xFEE0;  // full-width ASCII
  for (int i = 0; i < 0x30; i++) {
    if (kOemHigh[0x30 + i] != u) continue;
    char fit = kBoxFit[i];
    return fit == '|' ? 0x00A6 : fit == '^' ? 0x00AF : (uint32_t)fit;
  }
  return '?';
}

static uint8_t UnicodeToAnsi(uint32_t u) {
  int b = UnicodeToAnsiExact(u);
  if (b < 0) b = UnicodeToAnsiExact(BestFit(u));
  return (uint8_t)(b < 0 ? '?' : b);
}

static uint8_t UnicodeToOem(uint32_t u) {
  int b = UnicodeToOemExact(u);
  if (b < 0) b = UnicodeToOemExact(BestFit(u));
  return (uint8_t)(b < 0 ? '?' : b);
}

// ---------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------

void PlatformOemToAnsi(const char* src, char* dst, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) dst[i] = (char)UnicodeToAnsi(OemToUnicode((uint8_t)src[i]));
}

void PlatformAnsiToOem(const char* src, char* dst, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) dst[i] = (char)UnicodeToOem(AnsiToUnicode((uint8_t)src[i]));
}

// Simple case mapping of the Unicode characters that Windows-1252 holds.
static uint32_t LowerUnicode(uint32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return u + 32;
  if (u == 0x0160 || u == 0x0152 || u == 0x017D) return u + 1;
  if (u == 0x0178) return 0xFF;
  return u;
}

static uint32_t UpperUnicode(uint32_t u) {
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return u - 32;
  if (u == 0x0161 || u == 0x0153 || u == 0x017E) return u - 1;
  if (u == 0xFF) return 0x0178;
  return u;
}

char PlatformUpperAnsiChar(char ch) {
  int b = UnicodeToAnsiExact(UpperUnicode(AnsiToUnicode((uint8_t)ch)));
  return b < 0 ? ch : (char)b;
}

int PlatformAnsiToWide(const char* src, int srcLength, wchar16* dst, int dstUnits) {
  if (srcLength < 0) {
    srcLength = 0;
    while (src[srcLength]) srcLength++;
    srcLength++;
  }
  if (srcLength == 0 || srcLength > dstUnits) return 0;
  for (int i = 0; i < srcLength; i++) dst[i] = AnsiToUnicode((uint8_t)src[i]);
  return srcLength;
}

// Every unit outside the code page, each half of a surrogate pair
// included, becomes one stand-in.
int PlatformWideToAnsi(const wchar16* src, int srcLength, char* dst, int dstBytes) {
  if (srcLength < 0) {
    srcLength = 0;
    while (src[srcLength]) srcLength++;
    srcLength++;
  }
  int written = 0;
  for (int i = 0; i < srcLength; i++) {
    if (written >= dstBytes) return 0;
    dst[written++] = (char)UnicodeToAnsi(src[i]);
  }
  return written;
}

int PlatformAnsiMaxCharSize() { return 1; }
bool PlatformIsLeadByte(uint8_t) { return false; }

int PlatformCompareTextI(const char* a, int lengthA, const char* b, int lengthB) {
  if (lengthA < 0 || lengthB < 0) return 0;
  for (int i = 0; i < lengthA && i < lengthB; i++) {
    uint32_t x = LowerUnicode(AnsiToUnicode((uint8_t)a[i]));
    uint32_t y = LowerUnicode(AnsiToUnicode((uint8_t)b[i]));
    if (x != y) return x < y ? 1 : 3;
  }
  return lengthA == lengthB ? 2 : lengthA < lengthB ? 1 : 3;
}
