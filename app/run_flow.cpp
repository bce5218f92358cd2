// The archive operations of a run, as the start dialog sees them.
//
// Until the archive reader and the extraction run are wired in here, a run
// finds no comment and extracts nothing: the dialog, the exit codes and the
// end of run behave as for an archive without entries.
#include "app/run_flow.h"

#include "app/error_reporter.h"

bool ReadArchiveComment(const char* archivePath, char** text, int* length) {
  ResetErrorReporter();
  *text = nullptr;
  *length = 0;
  return false;
}

void ExtractAll(const char* archivePath) { ResetErrorReporter(); }
