// The run's work, as the start dialog sees it: reading the comment (the
// installer's script) once during set-up, and per Install the script's
// phases around one whole extraction run into the current directory, which
// the dialog has made the destination. The vak tool's extract and test
// commands run the same extraction through ExtractRun, so the module and
// the tool share every step after the options are built.
#include "app/run_flow.h"

#include "archive/archive_reader.h"
#include "archive/comment.h"
#include "crypt/crc32.h"
#include "extract/extract_options.h"
#include "extract/extraction_context.h"
#include "extract/extraction_run.h"
#include "extract/mask_lists.h"
#include "io/error_reporter.h"
#include "script/script_commands.h"
#include "script/sfx_state.h"
#include "support/memory.h"

#include <new>

bool ReadArchiveComment(const char* archivePath, char** text, int* length) {
  ResetErrorReporter();
  BuildCrcTable();
  *text = nullptr;
  *length = 0;
  void* block = MemAlloc(sizeof(ArchiveReader));
  if (!block) OutOfMemory();
  ArchiveReader* archive = new (block) ArchiveReader();
  DynArray<uint8_t> comment;
  if (archive->OpenArchive(archivePath, nullptr) && FindComment(archive, &comment)) {
    char* copy = (char*)MemAlloc((size_t)comment.used + 1);
    *length = comment.used;
    if (copy) {
      MemCopy(copy, comment.data, (size_t)comment.used);
      copy[comment.used] = 0;
      *text = copy;
    }
  }
  archive->~ArchiveReader();
  MemFree(archive);
  return *length > 0;
}

void ExtractAll(const char* archivePath) { RunExtraction(archivePath, 'X'); }

void RunInstallPhases(void* window, const char* destination) {
  SaveDestination(destination);
  RunScript(window, g_sfx.commentText, PhasePresetup);
  RunScript(window, g_sfx.commentText, PhaseDelete);
  ExtractAll(g_sfx.modulePath);
  RunScript(window, g_sfx.commentText, PhaseShortcut);
}

void RunExtraction(const char* archivePath, char command) {
  ResetErrorReporter();
  BuildCrcTable();
  void* optionsBlock = MemAlloc(sizeof(ExtractOptions));
  void* contextBlock = MemAlloc(sizeof(ExtractionContext));
  if (!optionsBlock || !contextBlock) OutOfMemory();
  ExtractOptions* options = new (optionsBlock) ExtractOptions();
  InitExtractOptions(options);
  options->command[0] = command;
  options->command[1] = 0;
  options->fileMasks.Append("*");
  AddArchiveName(options, archivePath);
  options->restoreSecurity = true;
  ExtractionContext* context = new (contextBlock) ExtractionContext();
  ExtractRun(context, options);
  context->~ExtractionContext();
  MemFill(options->password, 0, sizeof(options->password));
  options->~ExtractOptions();
  MemFree(contextBlock);
  MemFree(optionsBlock);
}
