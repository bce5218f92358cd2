// The message catalog: finding the block in the module file, unescaping
// it, looking texts up by key, LoadText and the size-factor arithmetic.
//
// Finding the block. The catalog sits between the module's image and the
// appended archive, so the file is scanned from its start in windows of
// 8 KB, at most 64 of them (512 KB), for the catalog marker; meeting the
// archive's marker first means there is no catalog. Consecutive windows
// overlap by 16 bytes, so a marker across a window boundary is still seen.
// The catalog marker is assembled at run time: were it a literal, the scan
// would find it in the module's own image.
//
// The catalog text. After loading, the escapes are resolved and every raw
// line break has become a form feed (0x0C), so an escaped "\n" inside a
// translation stays a real line break while form feeds separate lines.
// Lookups scan the lines linearly; the text is terminated and at most
// 64 KB long, and every comparison stops at its end.
#include "io/message_catalog.h"

#include "crypt/crc32.h"
#include "io/disk_file.h"
#include "platform/runtime.h"
#include "support/memory.h"
#include "support/strings.h"

MessageCatalog g_catalog;

namespace {

enum {
  kScanWindow = 8192,
  kScanWindows = 64,
  kScanOverlap = 16,
  kAllocationSlack = 1024,
  kLineSeparator = 0x0C,
};

// The archive's marker "Vak!" 1A 07, tested byte by byte so that the bytes
// never stand together in the image.
bool IsArchiveMarkerAt(const uint8_t* p) {
  return p[0] == 'V' && p[1] == 'a' && p[2] == 'k' && p[3] == '!' && p[4] == 0x1A && p[5] == 0x07;
}

// The catalog's position in the file, or -1 when there is none.
int64_t FindCatalogBlock(DiskFile* file) {
  uint8_t* window = (uint8_t*)MemAlloc(kScanWindow);
  if (window == nullptr) return -1;
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  int64_t found = -1;
  int64_t windowStart = 0;
  for (int w = 0; w < kScanWindows && found < 0; w++) {
    int32_t n = file->Read(window, kScanWindow);
    if (n < kScanOverlap) break;
    bool archiveReached = false;
    for (int32_t i = 0; i <= n - kScanOverlap; i++) {
      if (MemCompare(window + i, marker, kCatalogMarkerSize) == 0) {
        found = windowStart + i;
        break;
      }
      if (IsArchiveMarkerAt(window + i)) {
        archiveReached = true;
        break;
      }
    }
    if (archiveReached) break;
    windowStart += n - kScanOverlap;
    if (found < 0 && !file->SeekQuiet(windowStart, SeekBegin)) break;
  }
  MemFree(window);
  return found;
}

// The module's folder followed by name, or false when the module path has
// no folder part.
bool NameInModuleFolder(const char* name, const char* module, char* path) {
  const char* slash = StrRChr(module, '\\');
  const char* otherSlash = StrRChr(module, '/');
  if (otherSlash != nullptr && (slash == nullptr || otherSlash > slash)) slash = otherSlash;
  if (slash == nullptr) return false;
  int32_t folder = (int32_t)(slash - module) + 1;
  if (folder + StrLen(name) >= kPathSize) return false;
  MemCopy(path, module, (size_t)folder);
  StrCopy(path + folder, name);
  return true;
}

// The start of the line after the one at p: past the next run of separators.
const char* NextLine(const char* p, const char* end) {
  while (p < end && *p != kLineSeparator) p++;
  while (p < end && *p == kLineSeparator) p++;
  return p;
}

void CopyCut(char* output, const char* input, int32_t outputSize) {
  if (output == input || outputSize <= 0) return;
  int32_t n = 0;
  while (n < outputSize - 1 && input[n] != 0) {
    output[n] = input[n];
    n++;
  }
  output[n] = 0;
}

int32_t ClampToInt32(int64_t value) {
  if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (value < -0x7FFFFFFF) return -0x7FFFFFFF;
  return (int32_t)value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void CatalogMarker(char out[kCatalogMarkerSize]) {
  static const char kTail[] = "*messages***";
  out[0] = '*';
  out[1] = '*';
  MemCopy(out + 2, kTail, kCatalogMarkerSize - 2);
}

int32_t UnescapeCatalog(char* text, int32_t length) {
  int32_t kept = 0;
  for (int32_t i = 0; i < length && text[i] != 0; i++) {
    char ch = text[i];
    if (ch == '\\' && i + 1 < length) {
      char next = text[i + 1];
      char actual = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t'
                  : next == '"' || next == '\\' ? next : 0;
      if (actual != 0) {
        text[kept++] = actual;
        i++;
        continue;
      }
    }
    text[kept++] = ch == '\r' || ch == '\n' ? (char)kLineSeparator : ch;
  }
  text[kept] = 0;
  return kept;
}

void FreeMessageCatalog(MessageCatalog* catalog) {
  if (catalog->text != nullptr) MemFree(catalog->text);
  catalog->text = nullptr;
  catalog->length = 0;
}

bool SetMessageCatalog(MessageCatalog* catalog, const char* block, int32_t length) {
  FreeMessageCatalog(catalog);
  if (length < 0) length = 0;
  if (length > kCatalogMaxSize) length = kCatalogMaxSize;
  char* text = (char*)MemAlloc((size_t)length + 1);
  if (text == nullptr) return false;
  MemCopy(text, block, (size_t)length);
  catalog->text = text;
  catalog->length = UnescapeCatalog(text, length);
  return true;
}

void LoadMessageCatalog(MessageCatalog* catalog, const char* fileName, const char* modulePath) {
  FreeMessageCatalog(catalog);
  char path[kPathSize];
  if (StrChr(fileName, '\\') == nullptr && StrChr(fileName, '/') == nullptr) {
    if (!NameInModuleFolder(fileName, modulePath, path)) return;
  } else {
    StrCopyN(path, fileName, kPathSize - 1);
    path[kPathSize - 1] = 0;
  }

  DiskFile file;
  file.reportErrors = false;
  if (!file.Open(path, nullptr, false, true)) return;
  int64_t start = FindCatalogBlock(&file);
  if (start < 0 || !file.SeekQuiet(start, SeekBegin)) return;
  char* text = (char*)MemAlloc(kCatalogMaxSize + kAllocationSlack);
  if (text == nullptr) return;
  int32_t n = file.Read(text, kCatalogMaxSize);
  if (n < 0) n = 0;
  text[n] = 0;
  catalog->text = text;
  catalog->length = UnescapeCatalog(text, n);
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

void CatalogKey(TranslationKind kind, const char* context, const char* text, char key[9]) {
  uint32_t crc = CrcUpdate(0xFFFFFFFFu, kind == ResourceText ? "s" : "$", 1);
  if (context != nullptr) crc = CrcUpdate(crc, context, (size_t)StrLen(context));
  crc = CrcUpdate(crc, text, (size_t)StrLen(text));
  FormatStrN(key, 9, "%08x", ~crc);
}

void Translate(const MessageCatalog* catalog, const char* input, char* output, int32_t outputSize,
               const char* context, TranslationKind kind) {
  if (catalog->text == nullptr || outputSize <= 0) {
    CopyCut(output, input, outputSize);
    return;
  }
  char key[9];
  CatalogKey(kind, context, input, key);
  const char* end = catalog->text + catalog->length;
  const char* line = catalog->text;
  while (line < end) {
    if (end - line >= 10 && MemCompare(line, key, 8) == 0 && line[8] == '=' && line[9] == '"') break;
    line = NextLine(line, end);
  }
  if (line >= end) {
    CopyCut(output, input, outputSize);
    return;
  }
  int32_t limit = outputSize - 1 < kTranslationSize - 1 ? outputSize - 1 : kTranslationSize - 1;
  const char* value = line + 10;
  int32_t n = 0;
  while (n < limit && value + n < end && value[n] != kLineSeparator) {
    output[n] = value[n];
    n++;
  }
  output[n] = 0;
  char* quote = StrRChr(output, '"');
  if (quote != nullptr) *quote = 0;
}

const char* LoadText(int id) {
  enum { kRingSize = 8 };
  static char ring[kRingSize][kTranslationSize];
  static int next;
  char* text = ring[next];
  next = (next + 1) % kRingSize;
  text[0] = 0;
  PlatformLoadString(id, text, kTranslationSize);
  Translate(&g_catalog, text, text, kTranslationSize, nullptr, ResourceText);
  return text;
}

void DialogSizeFactors(const MessageCatalog* catalog, const char* dialogName, int32_t* widthFactor,
                       int32_t* heightFactor) {
  char value[kTranslationSize];
  Translate(catalog, "", value, sizeof(value), dialogName, DialogText);
  const char* star = StrChr(value, '*');
  if (star == nullptr) {
    *widthFactor = 100;
    *heightFactor = 100;
    return;
  }
  *widthFactor = ClampToInt32(ParseUInt(value));
  *heightFactor = ClampToInt32(ParseUInt(star + 1));
}

bool CatalogAsksRtl(const MessageCatalog* catalog) {
  char value[kTranslationSize];
  Translate(catalog, "LTR", value, sizeof(value), "LTR", DialogText);
  return StrCmp(value, "RTL") == 0;
}

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------

// Factors come from the catalog and may be absurd; the arithmetic is done
// in 64 bits and the results held to the 32-bit range.
void ScaledDialogSize(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                      int32_t frameHeight, int32_t widthFactor, int32_t heightFactor,
                      int32_t* width, int32_t* height) {
  *width = ClampToInt32((int64_t)clientWidth * widthFactor / 100 + frameWidth);
  *height = ClampToInt32((int64_t)clientHeight * heightFactor / 100 + frameHeight);
}

ChildPlacement ScaledChildPlacement(const CatalogRect& r, const CatalogRect& w, int32_t frameWidth,
                                    int32_t frameHeight, int32_t widthFactor, int32_t heightFactor) {
  ChildPlacement p;
  p.x = ClampToInt32(((int64_t)r.left - w.left - frameWidth / 2) * widthFactor / 100);
  p.y = ClampToInt32(((int64_t)r.top - w.top - frameHeight) * heightFactor / 100);
  p.width = ClampToInt32(((int64_t)r.right - r.left + 1) * widthFactor / 100);
  p.height = ClampToInt32(((int64_t)r.bottom - r.top + 1) * heightFactor / 100);
  return p;
}
