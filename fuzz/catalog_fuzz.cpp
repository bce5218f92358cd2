// libFuzzer target for the message catalog: the input is either a catalog
// block as it is stored (taken over with SetMessageCatalog) or a whole
// module file, served through the in-memory file layer, in which
// LoadMessageCatalog scans for the block. Then every string-table text is
// loaded through the catalog, dialog texts and size factors are looked
// up, the reading direction decided, and Translate writes into heap
// buffers of exactly the given size, from one byte up, and in place.
// The seeds (make_seeds) hold catalogs with a line for every text, so the
// lookups find lines to read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "io/message_catalog.h"
#include "memory_files.h"
#include "support/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    BuildCrcTable();
    InitLeadByteTable();
    memfs::Install();
    ready = true;
  }
  if (size < 1) return 0;
  uint8_t mode = data[0];
  data++;
  size--;

  MessageCatalog catalog{};
  if (mode & 1) {
    memfs::Clear();
    memfs::Put("/fuzz/module.exe", data, size);
    LoadMessageCatalog(&catalog, "/fuzz/module.exe", "/fuzz/module.exe");
    if (memfs::OpenHandles() != 0) abort();
  } else {
    SetMessageCatalog(&catalog, (const char*)data, (int32_t)size);
  }
  if (catalog.text && (catalog.length < 0 || catalog.length > kCatalogMaxSize ||
                       strlen(catalog.text) != (size_t)catalog.length))
    abort();

  // LoadText reads the run's catalog.
  MessageCatalog saved = g_catalog;
  g_catalog = catalog;
  for (int id = 100; id <= 156; id++) {
    const char* text = LoadText(id);
    if (strlen(text) >= kTranslationSize) abort();
  }
  g_catalog = saved;

  int32_t w = 0, h = 0;
  for (const char* dialog : {"STARTDLG", "LICENSEDLG", "ASKNEXTVOL"}) {
    DialogSizeFactors(&catalog, dialog, &w, &h);
    int32_t width, height;
    ScaledDialogSize(400, 300, 8, 30, w, h, &width, &height);
    ScaledChildPlacement(CatalogRect{10, 40, 200, 60}, CatalogRect{0, 0, 408, 330}, 8, 30, w, h);
  }
  CatalogAsksRtl(&catalog);

  // Translate into exact-size buffers, and in place, for a few texts:
  // English dialog texts and a text taken from the input.
  std::string own((const char*)data, strnlen((const char*)data, size < 40 ? size : 40));
  const char* texts[] = {"Install", "Cancel", "&Browse...", own.c_str()};
  for (const char* text : texts) {
    for (int32_t outSize : {1, 2, 9, 255, 256, 300}) {
      std::vector<char> out((size_t)outSize);
      Translate(&catalog, text, out.data(), outSize, "STARTDLG", DialogText);
      if (strlen(out.data()) >= (size_t)outSize) abort();
    }
    std::vector<char> inPlace(kTranslationSize);
    strncpy(inPlace.data(), text, kTranslationSize - 1);
    Translate(&catalog, inPlace.data(), inPlace.data(), kTranslationSize, nullptr, ResourceText);
  }
  FreeMessageCatalog(&catalog);
  return 0;
}
