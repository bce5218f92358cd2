// The error reporter: the exit code with its precedence, the message lines
// and the fatal stop.
//
// Lines leave through g_ui.writeLine (the start dialog's pane in the
// module, the console in the tool); with no hook they go nowhere. Every
// text is formatted here with the system formatter's 1024-byte ceiling, so
// a long name cuts its line rather than overrunning a buffer. Reports keep
// the system's last-error value intact, because callers may still read it
// after reporting.
#include "io/error_reporter.h"
#include "io/disk_file.h"
#include "io/message_catalog.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/runtime.h"
#include "support/strings.h"

ErrorReporter g_errorReporter;
int32_t g_runState;

static void CloseEveryOpenFile() { DiskFile::CloseEveryFile(); }
void (*g_closeEveryFile)() = CloseEveryOpenFile;

// ---------------------------------------------------------------------------
// Exit code
// ---------------------------------------------------------------------------

void ResetErrorReporter() { g_errorReporter.code = ExitSuccess; }

// A warning or a user break never hides another code; a fatal error hides
// only a warning; every other code is the latest word.
void NoteExitCode(int code) {
  int& current = g_errorReporter.code;
  switch (code) {
    case ExitWarning:
    case ExitUserBreak:
      if (current == ExitSuccess) current = code;
      break;
    case ExitFatal:
      if (current == ExitSuccess || current == ExitWarning) current = code;
      break;
    default:
      current = code;
      break;
  }
}

// The process ends with the code given here, whatever the stored code
// became: the stored one only decides for the orderly end of a run.
void Abort(int code) {
  NoteExitCode(code);
  if (g_closeEveryFile) g_closeEveryFile();
  if (g_ui.finishAfterFatalError) g_ui.finishAfterFatalError();
  if (g_ui.exitProcess) g_ui.exitProcess(code);
  PlatformExitProcess(code);
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

void WriteInfoLine(bool error, const char* text) {
  if (g_ui.writeLine) g_ui.writeLine(error, text);
}

void InfoLine(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  PlatformFormatV(line, sizeof(line), format, args);
  va_end(args);
  WriteInfoLine(false, line);
}

// A null format counts an error that was shown some other way; an empty
// one (a message without a text) neither writes nor counts.
void ErrorLine(const char* format, ...) {
  if (!format) {
    g_errorReporter.errorLineCount++;
    return;
  }
  if (!*format) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  PlatformFormatV(line, sizeof(line), format, args);
  va_end(args);
  WriteInfoLine(true, line);
  g_errorReporter.errorLineCount++;
}

// Reports of a cancelled run are dropped. The formatted text goes on as an
// argument, never as a format, so a '%' in a name is shown as it is.
void ReportError(const char* archiveName, const char* format, ...) {
  if (g_runState != Running || !format || !*format) return;
  uint32_t lastError = PlatformGetLastError();
  char text[4096];
  va_list args;
  va_start(args, format);
  PlatformFormatV(text, sizeof(text), format, args);
  va_end(args);
  ErrorLine("%s", text);
  if (lastError != 0) PlatformSetLastError(lastError);
}

bool ProgressLine(const char* name, bool skipping) {
  InfoLine(LoadText(skipping ? MsgSkipping : MsgExtracting), name);
  if (g_ui.pumpOneMessage) g_ui.pumpOneMessage();
  return g_runState == Running;
}

// ---------------------------------------------------------------------------
// Standard failure reports
// ---------------------------------------------------------------------------

void ReportOutOfMemory() {
  ErrorLine(LoadText(MsgNotEnoughMemory));
  Abort(ExitMemory);
}

void ReportOpenFailure(const char* name) { ReportError(nullptr, LoadText(MsgCannotOpen), name); }

void ReportCreateFailure(const char* name) { ReportError(nullptr, LoadText(MsgCannotCreate), name); }

void ReadFailure(const char* name) {
  ReportError(nullptr, LoadText(MsgReadError), name);
  Abort(ExitFatal);
}

void WriteFailure(const char* name) {
  ReportError(nullptr, LoadText(MsgWriteError), name);
  Abort(ExitWrite);
}

void CloseFailure(const char* name) {
  ReportError(nullptr, LoadText(MsgCloseError));
  Abort(ExitFatal);
}

void SeekFailure(const char* name) {
  ReportError(nullptr, LoadText(MsgSeekError), name);
  Abort(ExitFatal);
}

bool RetryWritePrompt(const char* name) {
  char message[1280];
  FormatStrN(message, sizeof(message), LoadText(MsgWriteError), name);
  uint32_t lastError = PlatformGetLastError();
  bool retry = g_ui.askRetryWrite && g_ui.askRetryWrite(message);
  PlatformSetLastError(lastError);
  return retry;
}
