// ErrorReporter: the process exit code with its precedence, the message
// lines of the start dialog's pane, and the fatal stop.
//
// There are no exceptions. A fatal error ends the process from inside the
// failing operation (Abort); every other error sets a code, writes a line
// and lets the caller carry on or skip.
#pragma once
#include <stdarg.h>
#include <stdint.h>

enum ExitCode {
  ExitSuccess = 0,
  ExitWarning = 1,
  ExitFatal = 2,
  ExitCrc = 3,
  ExitWrite = 5,
  ExitOpen = 6,
  ExitMemory = 8,
  ExitCreate = 9,
  ExitUserBreak = 255,
};

struct ErrorReporter {
  int32_t code;            // the exit code so far, by NoteExitCode's precedence
  int32_t errorLineCount;  // error lines of the run (a line shown some other way counts too)
};
extern ErrorReporter g_errorReporter;

// Message identifiers of the string table.
enum MessageId {
  MsgSelectDestFolder = 100,
  MsgExtracting = 101,
  MsgSkipping = 102,
  MsgUnexpectedEnd = 103,
  MsgFileHeaderCorrupt = 104,
  MsgCommentHeaderCorrupt = 105,
  MsgCommentCorrupt = 106,
  MsgNotEnoughMemory = 107,
  MsgUnknownMethod = 108,
  MsgCannotOpen = 109,
  MsgCannotCreate = 110,
  MsgCannotCreateFolder = 111,
  MsgEncryptedCrcFailed = 112,
  MsgCrcFailed = 113,
  MsgPackedCrcFailed = 114,
  MsgWrongPassword = 115,
  MsgWriteError = 116,
  MsgReadError = 117,
  MsgCloseError = 118,
  MsgVolumeAbsent = 119,
  MsgUnknownFormat = 120,
  MsgExtractingFrom = 121,
  MsgNextVolume = 123,
  MsgArchiveHeaderCorrupt = 124,
  MsgClose = 125,
  MsgError = 126,
  MsgErrorsEncountered = 127,
  MsgBytes = 128,
  MsgModifiedOn = 129,
  MsgFolderNotAccessible = 130,
  MsgFilesNotCreated = 131,
  MsgFilesCorrupt = 132,
  MsgAllFiles = 133,
  MsgStartText1 = 150,  // 150..155: the default start text
  // Numbers without a text in the string table: empty unless a catalog
  // supplies one, and an empty text writes no line.
  MsgSeekError = 516,
  MsgNoFileExtracted = 835,
  MsgAclNotApplied = 996,
  MsgOutputIsDevice = 1030,
  MsgNameCorrected = 1110,
  MsgServiceHeaderCorrupt = 1135,
  MsgServiceUnknownMethod = 1136,
  MsgServiceCrcFailed = 1137,
};

// Closes (or, while new and unfinished, deletes) every registered open file
// during Abort: DiskFile::CloseEveryFile, unless a test puts its own probe
// here.
extern void (*g_closeEveryFile)();

void ResetErrorReporter();
void NoteExitCode(int code);
[[noreturn]] void Abort(int code);

void WriteInfoLine(bool error, const char* text);
void InfoLine(const char* format, ...);
void ErrorLine(const char* format, ...);
void ReportError(const char* archiveName, const char* format, ...);
bool ProgressLine(const char* name, bool skipping);

// The fatal out-of-memory report ("Not enough memory", then Abort with 8);
// the program installs it as the runtime's out-of-memory handler, so every
// OutOfMemory() ends here.
[[noreturn]] void ReportOutOfMemory();
void ReportOpenFailure(const char* name);
void ReportCreateFailure(const char* name);
// Fatal: each reports and ends the process through Abort.
[[noreturn]] void ReadFailure(const char* name);
[[noreturn]] void WriteFailure(const char* name);
[[noreturn]] void CloseFailure(const char* name);
[[noreturn]] void SeekFailure(const char* name);
bool RetryWritePrompt(const char* name);
