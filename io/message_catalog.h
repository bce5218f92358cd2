// The message catalog: translations of the program's English texts, read
// from a block inside the module file (between the image and the appended
// archive), and LoadText, the one way a string-table text is obtained.
//
// A text is looked up by a CRC-32 key of a prefix ("s" for a string-table
// text, "$" for a dialog text), the dialog's resource name for dialog texts
// and the English text itself, written as eight lowercase hex digits. The
// catalog's lines read `key="translation"`. Without a catalog, or without a
// line for a text, the English text is used. Nothing here reports a
// failure: a damaged catalog only means English texts.
//
// Dialogs are translated and scaled when they open, and laid out right to
// left when the catalog asks for it (ui/dialog_translation.h); this file
// holds the lookups and the arithmetic, without any window.
#pragma once
#include <stdint.h>

struct MessageCatalog {
  char* text;      // unescaped catalog text (heap), or null: no catalog
  int32_t length;  // bytes of text
  uint8_t rtl;     // dialogs are laid out right to left
};

// The run's catalog, loaded once at start and read-only afterwards.
extern MessageCatalog g_catalog;

enum TranslationKind { ResourceText = 0, DialogText = 1 };

enum {
  kCatalogMarkerSize = 13,
  kCatalogMaxSize = 65536,
  kTranslationSize = 256,  // a translation holds at most 255 characters
};

// Reads the catalog block from the file (a name without '\' is taken in the
// folder of the module, `modulePath`). Any failure leaves the catalog empty.
// `modulePath` is the program's own file.
void LoadMessageCatalog(MessageCatalog* catalog, const char* fileName, const char* modulePath);

// Takes over a catalog block already in memory (`length` bytes, as stored
// in the module: from the marker on, ending at its first zero byte): copies
// and unescapes it. False, with an empty catalog, when memory is short.
bool SetMessageCatalog(MessageCatalog* catalog, const char* block, int32_t length);

void FreeMessageCatalog(MessageCatalog* catalog);

// Unescapes a stored block in place over `length` bytes or up to its first
// zero byte: \n \r \t \" \\ become their characters, each raw CR or LF
// byte a form feed (the line separator from then on). Terminates the text
// and returns the number of bytes kept.
int32_t UnescapeCatalog(char* text, int32_t length);

// The marker a catalog block begins with, written into out (13 bytes, not
// terminated). It is put together at run time so that the module's image
// does not hold the marker itself, which the scan would take for a catalog.
void CatalogMarker(char out[kCatalogMarkerSize]);

// The key of a text: CRC-32 of prefix, context (or none) and text, as
// eight lowercase hex digits and a terminator.
void CatalogKey(TranslationKind kind, const char* context, const char* text, char key[9]);

// Writes the translation of input, or input unchanged, into output
// (`outputSize` bytes; a translation is cut at 255 characters, an
// unchanged input at outputSize - 1). Input and output may be the same.
void Translate(const MessageCatalog* catalog, const char* input, char* output, int32_t outputSize,
               const char* context, TranslationKind kind);

// Text `id` of the string table, translated, in the next of eight rotating
// 256-byte buffers: a result stays valid until eight further calls. An id
// without a text gives an empty text (which is looked up like any other).
const char* LoadText(int id);

// The dialog's size factors in percent, from the line of "$" + dialog name
// with the value "width*height"; 100 and 100 without one.
void DialogSizeFactors(const MessageCatalog* catalog, const char* dialogName, int32_t* widthFactor,
                       int32_t* heightFactor);

// True when the catalog translates "LTR" (dialog text, context "LTR") as
// exactly "RTL".
bool CatalogAsksRtl(const MessageCatalog* catalog);

// --- Scaling a dialog --------------------------------------------------------
// The arithmetic of TranslateDialog, apart from the window calls. Rectangles
// are screen rectangles (left, top, right, bottom) as the system reports
// them; the dialog's `frameWidth` and `frameHeight` are measured as
// (window width + 1) - client width and (window height + 1) - client height.

struct CatalogRect {
  int32_t left, top, right, bottom;
};

struct ChildPlacement {
  int32_t x, y, width, height;
};

// The new outer size of a dialog whose client area is clientWidth by
// clientHeight.
void ScaledDialogSize(int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                      int32_t frameHeight, int32_t widthFactor, int32_t heightFactor,
                      int32_t* width, int32_t* height);

// The new place of a child (rectangle r) of the dialog whose window
// rectangle was w, in the dialog's client coordinates. frameHeight here is
// the dialog's frame height less the system's dialog frame height.
ChildPlacement ScaledChildPlacement(const CatalogRect& r, const CatalogRect& w, int32_t frameWidth,
                                    int32_t frameHeight, int32_t widthFactor, int32_t heightFactor);
