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

#include "app/run_flow.h"
#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extraction_context.h"
#include "extract/extraction_run.h"
#include "extract/mask_lists.h"
#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "memory_files.h"
#include "script/sfx_state.h"
#include "support/codepage.h"
#include "support/memory.h"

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
  // Main-header flags from the input: solid, lock, comment; never encrypted
  // headers, which would ask for a password.
  if (!memfs::PutFuzzArchive("fuzz.vak", data, size, 0x0E)) return 0;
  g_sfx = SfxState{};
  g_runState = Running;
  g_errorReporter.errorLineCount = 0;
  g_answersToAll = AnswersToAll{};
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
  if (data[0] & 2) {
    char* text = nullptr;
    int length = 0;
    ReadArchiveComment("fuzz.vak", &text, &length);
    if (text && (int)strlen(text) > length) abort();
    MemFree(text);
  }
  if (memfs::OpenHandles() != 0) abort();
  return 0;
}
