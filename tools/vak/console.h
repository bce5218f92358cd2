// The console of the vak tool: everything the tool says, and the console
// as the self-extractor's "user" during extraction.
//
// Three streams, each with one job, so that scripts can rely on them:
//   stdout  results: the summary line, the listing, entry lines with -v
//   stderr  problems: "vak: warning: ..." and "vak: ..." error lines
//   stderr  the progress bar, drawn only on a terminal and never with -q
// Verbosity: -q keeps only the problems; the default adds the summary;
// -v adds one line per entry. Every line is UTF-8: archive names are
// converted from the installer's code pages (or taken from the entry's
// Unicode name) before they are printed.
//
// Ctrl-C and SIGTERM do not end the process on the spot: they are noted,
// and the work stops at its next check as the installer's Cancel would,
// removing the unfinished output (Interrupted()). A second one ends the
// process at once, after removing what the work would have removed (the
// temporary files of tools/pack/temp_files.h, the unfinished output files
// of an extraction).
#pragma once
#include <stdint.h>

#include <string>

enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();

// Takes -q, -v (and their long forms) out of an argument list.
bool TakeVerbosityOption(const std::string& arg);

// Lines. Say/Verbose go to stdout (Say unless -q, Verbose only with -v);
// Note to stderr unless -q; Warn and Error always, counted.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Verbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WarningCount();
int ErrorCount();

// The progress bar: bytes done of a total, the rate and the time left,
// redrawn at most ten times a second. Nothing when stderr is no terminal
// or with -q. Lines printed while it shows clear it first.
void ProgressStart(int64_t total);
void ProgressUpdate(int64_t done);
void ProgressEnd();

// Byte counts and times for summaries: "27.4 MiB", "1.2 s".
std::string SizeText(int64_t bytes);
std::string SecondsText(double seconds);
double NowSeconds();

// Ctrl-C / SIGTERM: installed once at start; Interrupted() tells whether
// one arrived (the work then stops and the command exits with 255; the
// work checks it in every long phase).
void InstallInterruptHandlers();
bool Interrupted();

// Fills g_ui with the console versions: message lines, progress, entry
// lines, the password question and the replace question (answered No:
// existing files are kept unless -y set overwriteAll).
void InstallConsoleHooks();
// The password given on the command line, for encrypted headers and data.
void SetConsolePassword(const std::string& password);
bool HaveConsolePassword();
// The password, asking on the terminal when none was given; false when
// there is none to be had. `what` names what it is for.
bool ConsolePasswordFor(const std::string& what, std::string* password);

// What the extraction run did, as seen through the hooks.
struct RunTally {
  int files = 0, folders = 0, skipped = 0;
  int64_t bytes = 0;
  bool passwordRefused = false;  // an entry or header needed one; none was given
};
const RunTally& Tally();
// Ends the pending entry line and the progress bar (end of a run).
void FinishRunOutput();

// vak writes UTF-8: a Windows console is switched to UTF-8 output for the
// run (and given its code page back at the end); a POSIX terminal is taken
// to be UTF-8, as its locale all but always is.
void UseUtf8Terminal();

// Text of the program (ANSI, OEM or wide) for a UTF-8 terminal.
std::string WideToUtf8(const char16_t* wide);
std::string OemToUtf8(const char* oem);
std::string AnsiToUtf8(const char* ansi);
// A UTF-8 text (a mask or name typed by the user) in the ANSI code page.
std::string Utf8ToAnsi(const std::string& utf8);
