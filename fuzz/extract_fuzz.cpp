// libFuzzer target for the whole decode path of an archive: the input is
// an archive (its own marker and main header, or, by the first byte,
// behind a valid marker and main header) served from the in-memory file
// layer, and the extraction run tests it ('T'): every header is read,
// every entry is decoded through the packed-data channel from the archive
// file (stored, LZ, PPM, filters, solid groups continuing one decoder),
// and its CRC compared, exactly as an extraction does, with nothing
// written. A password is given for encrypted headers (the header cipher
// is not installed here, so headers are read as they are, without the
// costly key derivation) but not for entries, so encrypted entries stop
// the archive.
// Afterwards no file may be left open. As in RunExtraction, but the
// extraction context (with its 4 MiB window) is made once and kept, as a
// module keeps it for all archives of its run. With bit 1 of the first
// byte the archive comment is read too, as the start dialog does.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "app/error_reporter.h"
#include "app/run_flow.h"
#include "app/sfx_state.h"
#include "app/ui_hooks.h"
#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extraction_run.h"
#include "extract/mask_lists.h"
#include "memory_files.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "unpack/packed_stream.h"

namespace {

void NoLine(bool, const char*) {}

bool HeaderPassword(int mode, const char*, char* password, int) {
  if (mode != 2) return false;  // 2: the archive's encrypted headers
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
    g_ui.writeLine = NoLine;
    g_ui.askPassword = HeaderPassword;
    ready = true;
  }
  if (size < 2) return 0;
  uint8_t mode = data[0], mainFlags = data[1];
  std::vector<uint8_t> file;
  if (mode & 1) {
    file.assign(data + 2, data + size);
  } else {
    // Marker and a main header with flags from the input (solid, lock,
    // comment; never encrypted headers, which would ask for a password).
    uint8_t head[20] = {'V', 'a', 'k', '!', 0x1A, 0x07, 0x00, 0, 0, 0x73,
                        (uint8_t)(mainFlags & 0x0E), 0, 13, 0, 0, 0, 0, 0, 0, 0};
    uint16_t check = HeaderCheck(head + 7, 13);
    head[7] = (uint8_t)check;
    head[8] = (uint8_t)(check >> 8);
    file.assign(head, head + sizeof(head));
    file.insert(file.end(), data + 2, data + size);
  }
  memfs::Clear();
  memfs::Put("fuzz.vak", file.data(), file.size());
  g_sfx = SfxState{};
  ResetErrorReporter();
  static ExtractionContext* context = new ExtractionContext();
  ExtractOptions* options = new ExtractOptions();
  InitExtractOptions(options);
  options->command[0] = 'T';
  options->command[1] = 0;
  options->fileMasks.Append("*");
  AddArchiveName(options, "fuzz.vak");
  ExtractRun(context, options);
  delete options;
  if (memfs::OpenHandles() != 0) abort();

  // The comment as the start dialog reads it: the "CMT" block before the
  // first file, stored or compressed, ANSI or UTF-16.
  if (mode & 2) {
    char* text = nullptr;
    int length = 0;
    ReadArchiveComment("fuzz.vak", &text, &length);
    if (text && (int)strlen(text) > length) abort();
    MemFree(text);
  }
  if (memfs::OpenHandles() != 0) abort();
  return 0;
}
