// libFuzzer target for the archive reader: locating the marker and reading
// every block header. The input is served as the archive file through an
// in-memory file layer (the platform's replaceable table), so no file is
// written. The first byte picks the variant: the input as it is (the
// marker search), or behind a valid marker and main header whose flags
// come from the second byte (encrypted headers, solid, comment), so that
// the block parsing is reached at once.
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

namespace {

std::vector<uint8_t> g_file;
int64_t g_position;

PlatformFile MemOpen(const char*, const wchar16*, int mode, bool, bool, int* error) {
  *error = mode == OpenReadExisting ? OpenOk : OpenOtherError;
  return mode == OpenReadExisting ? 1 : kInvalidFile;
}
bool MemClose(PlatformFile) { return true; }
int32_t MemRead(PlatformFile, void* buffer, int32_t count) {
  if (count < 0) return -1;
  int64_t left = (int64_t)g_file.size() - g_position;
  if (left <= 0) return 0;
  int32_t n = left < count ? (int32_t)left : count;
  memcpy(buffer, g_file.data() + g_position, (size_t)n);
  g_position += n;
  return n;
}
bool MemWrite(PlatformFile, const void*, int32_t, int32_t* written) {
  *written = 0;
  return false;
}
bool MemSeek(PlatformFile, int64_t offset, int method, int64_t* position) {
  int64_t base = method == SeekBegin ? 0 : method == SeekCurrent ? g_position : (int64_t)g_file.size();
  // Like the Windows file pointer: any position from 0 on, even far past
  // the end (a read there returns nothing).
  if (offset > 0 ? base > INT64_MAX - offset : base + offset < 0) return false;
  g_position = base + offset;
  *position = g_position;
  return true;
}
bool MemTruncate(PlatformFile) { return false; }
int MemType(PlatformFile) { return FileTypeDisk; }
bool MemTimes(PlatformFile, const PlatformFileTime*, const PlatformFileTime*, const PlatformFileTime*) {
  return false;
}
bool MemDelete(const char*, const wchar16*) { return false; }
bool MemSetAttr(const char*, const wchar16*, uint32_t) { return false; }
uint32_t MemGetAttr(const char*, const wchar16*) { return 0xFFFFFFFFu; }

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
    g_fileApi = PlatformFileApi{MemOpen,  MemClose,  MemRead,   MemWrite,   MemSeek,   MemTruncate,
                                MemType,  MemTimes,  MemDelete, MemSetAttr, MemGetAttr};
    g_ui = UiHooks{};
    g_ui.askPassword = Password;
    ready = true;
  }
  if (size < 2) return 0;
  uint8_t mode = data[0], mainFlags = data[1];
  g_file.clear();
  if (mode & 1) {
    g_file.assign(data + 2, data + size);
  } else {
    uint8_t head[20] = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00, 0, 0, 0x73,
                        (uint8_t)(mainFlags & 0x8A), 0, 13, 0, 0, 0, 0, 0, 0, 0};
    uint16_t check = HeaderCheck(head + 7, 13);
    head[7] = (uint8_t)check;
    head[8] = (uint8_t)(check >> 8);
    g_file.assign(head, head + sizeof(head));
    g_file.insert(g_file.end(), data + 2, data + size);
  }
  g_position = 0;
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
