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

#include "app/error_reporter.h"
#include "app/ui_hooks.h"
#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "platform/files.h"
#include "support/codepage.h"
#include "memory_files.h"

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
  if (size < 2) return 0;
  uint8_t mode = data[0], mainFlags = data[1];
  std::vector<uint8_t> file;
  if (mode & 1) {
    file.assign(data + 2, data + size);
  } else {
    uint8_t head[20] = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00, 0, 0, 0x73,
                        (uint8_t)(mainFlags & 0x8A), 0, 13, 0, 0, 0, 0, 0, 0, 0};
    uint16_t check = HeaderCheck(head + 7, 13);
    head[7] = (uint8_t)check;
    head[8] = (uint8_t)(check >> 8);
    file.assign(head, head + sizeof(head));
    file.insert(file.end(), data + 2, data + size);
  }
  memfs::Clear();
  memfs::Put("fuzz.vak", file.data(), file.size());
  ResetErrorReporter();

  ArchiveReader reader;
  if (!reader.OpenArchive("fuzz.vak", nullptr)) return 0;
  reader.Seek(reader.blockEnd, SeekBegin);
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
