// libFuzzer target for the archive reader: locating the marker and reading
// every block header. The input is served as the archive file through the
// in-memory file layer (memory_files.h, behind the platform's replaceable
// table), so no file is written. The first byte picks the variant: the
// input as it is (the marker search), or behind a valid marker and main
// header whose flags come from the second byte (encrypted headers, solid,
// comment), so that the block parsing is reached at once.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "io/error_reporter.h"
#include "io/ui_hooks.h"
#include "memory_files.h"
#include "platform/files.h"
#include "support/codepage.h"

namespace {

bool Password(int, const char*, char* password, int) {
  strcpy(password, "fuzz");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    BuildCrcTable();
    InitLeadByteTable();
    memfs::Install();
    g_ui = UiHooks{};
    g_ui.askPassword = Password;
    ready = true;
  }
  if (!memfs::PutFuzzArchive("fuzz.vak", data, size, 0x8A)) return 0;
  ResetErrorReporter();

  ArchiveReader reader;
  if (!reader.OpenArchive("fuzz.vak", nullptr)) return 0;
  // On from the first header as the program goes on: its end may lie
  // beyond any position a file system accepts (a raw seek there is fatal).
  reader.SkipToNextBlock();
  for (int blocks = 0; blocks < 4096 && reader.IsOpen(); blocks++) {
    if (reader.ReadNextHeader() == 0) break;
    if (reader.blockEnd <= reader.blockStart) __builtin_trap();  // never returned
    reader.SkipToNextBlock();
  }
  if (reader.IsOpen()) {
    reader.Seek(reader.sfxOffset + 7, SeekBegin);
    reader.FindServiceBlock("STM");
  }
  return 0;
}
