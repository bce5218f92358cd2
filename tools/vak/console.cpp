// The console of the vak tool. See console.h.
//
// State, all process-wide (the tool runs one command in one thread):
//   verbosity        what is printed besides problems
//   bar              the progress bar: total, start time, last drawing
//   pending          the entry line of the entry being extracted; it is
//                    printed when the next entry starts or the run ends,
//                    because only then is it known whether the entry was
//                    written or skipped as existing
//   tally            what the run did, for the command's summary line: an
//                    entry counts from its entry line on, and leaves the
//                    counts when the run says it was not done
//   missing volume   the volume the run looked for and could not have
//   password failures the encrypted entries whose CRC failed: one line for
//                    all, as a wrong password fails each of them
//   interrupted      set by the signal handler, read by the work
#include "tools/vak/console.h"

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "archive/block_headers.h"
#include "extract/overwrite.h"
#include "io/disk_file.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/open_file_table.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "platform/files.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/temp_files.h"

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

#ifdef _WIN32
static UINT g_savedOutputCodePage = 0;
static void RestoreOutputCodePage() { SetConsoleOutputCP(g_savedOutputCodePage); }
#endif

void UseUtf8Terminal() {
#ifdef _WIN32
  UINT current = GetConsoleOutputCP();  // 0: no console
  if (current == 0 || current == CP_UTF8) return;
  g_savedOutputCodePage = current;
  SetConsoleOutputCP(CP_UTF8);
  atexit(RestoreOutputCodePage);
#endif
}

std::string WideToUtf8(const char16_t* wide) { return vakpack::ToUtf8(std::u16string(wide)); }

std::string AnsiToUtf8(const char* ansi) {
  wchar16 wide[4096];
  if (!AnsiToWide(ansi, wide, 4096)) return ansi;
  return WideToUtf8((const char16_t*)wide);
}

std::string OemToUtf8(const char* oem) {
  char ansi[1024];
  snprintf(ansi, sizeof(ansi), "%s", oem);
  OemTextToAnsi(ansi, ansi);
  return AnsiToUtf8(ansi);
}

// Characters the ANSI code page lacks become '?', which a mask reads as
// "any one character": a name typed in UTF-8 still selects the entry whose
// ANSI name shows '?' in their place.
std::string Utf8ToAnsi(const std::string& utf8) {
  std::u16string wide = vakpack::FromUtf8(utf8);
  std::string out;
  for (char16_t c : wide) {
    wchar16 one[2] = {(wchar16)c, 0};
    char narrow[8];
    if (WideToAnsi(one, narrow, sizeof(narrow)) && narrow[0] && strcmp(narrow, "?") != 0) out += narrow;
    else out += '?';
  }
  return out;
}

// ---------------------------------------------------------------------------
// Verbosity and lines
// ---------------------------------------------------------------------------

static Verbosity g_verbosity = Verbosity::Normal;
static int g_warnings = 0, g_errors = 0;

void SetVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }
Verbosity CurrentVerbosity() { return g_verbosity; }

bool TakeVerbosityOption(const std::string& arg) {
  if (arg == "-q" || arg == "--quiet") g_verbosity = Verbosity::Quiet;
  else if (arg == "-v" || arg == "--verbose") g_verbosity = Verbosity::Verbose;
  else return false;
  return true;
}

static void ClearBar();

static void Print(FILE* out, const char* prefix, const char* format, va_list args) {
  ClearBar();
  if (out == stderr) fflush(stdout);  // keep the two streams in order on a terminal
  fputs(prefix, out);
  vfprintf(out, format, args);
  fputc('\n', out);
  if (out == stderr) fflush(stderr);
}

#define VAK_PRINT(out, prefix)         \
  va_list args;                        \
  va_start(args, format);              \
  Print(out, prefix, format, args);    \
  va_end(args)

void Say(const char* format, ...) {
  if (g_verbosity == Verbosity::Quiet) return;
  VAK_PRINT(stdout, "");
}
void Verbose(const char* format, ...) {
  if (g_verbosity != Verbosity::Verbose) return;
  VAK_PRINT(stdout, "");
}
void Note(const char* format, ...) {
  if (g_verbosity == Verbosity::Quiet) return;
  VAK_PRINT(stderr, "vak: ");
}
void Warn(const char* format, ...) {
  g_warnings++;
  VAK_PRINT(stderr, "vak: warning: ");
}
void Error(const char* format, ...) {
  g_errors++;
  VAK_PRINT(stderr, "vak: ");
}
int WarningCount() { return g_warnings; }
int ErrorCount() { return g_errors; }

// ---------------------------------------------------------------------------
// Sizes and times
// ---------------------------------------------------------------------------

std::string SizeText(int64_t bytes) {
  static const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  char text[32];
  if (bytes < 1024) {
    snprintf(text, sizeof(text), "%lld B", (long long)bytes);
    return text;
  }
  double v = (double)bytes;
  int u = -1;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    u++;
  }
  snprintf(text, sizeof(text), v < 10 ? "%.2f %s" : v < 100 ? "%.1f %s" : "%.0f %s", v, units[u]);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  if (seconds < 60) {
    snprintf(text, sizeof(text), "%.1f s", seconds);
  } else {
    long s = (long)(seconds + 0.5);
    if (s < 3600) snprintf(text, sizeof(text), "%ld:%02ld", s / 60, s % 60);
    else snprintf(text, sizeof(text), "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// Progress bar
// ---------------------------------------------------------------------------

static bool StderrIsTerminal() {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

static int TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize ws;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
#endif
  return 80;
}

struct Bar {
  bool active = false;  // between ProgressStart and ProgressEnd, drawing allowed
  bool shown = false;   // a bar is on the screen now
  int64_t total = 0, done = 0;
  double start = 0, lastDraw = 0;
};
static Bar g_bar;

static void ClearBar() {
  if (!g_bar.shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  g_bar.shown = false;
}

static void DrawBar() {
  double now = NowSeconds();
  int64_t total = g_bar.total > 0 ? g_bar.total : 1;
  int64_t done = g_bar.done < total ? g_bar.done : total;
  double fraction = (double)done / (double)total;
  double elapsed = now - g_bar.start;
  double rate = elapsed > 0.2 ? (double)done / elapsed : 0;
  std::string tail = " " + SizeText(done) + " / " + SizeText(g_bar.total);
  if (rate > 0) {
    tail += "  " + SizeText((int64_t)rate) + "/s";
    if (done < total) tail += "  " + SecondsText((double)(total - done) / rate) + " left";
  }
  char percent[8];
  snprintf(percent, sizeof(percent), "%3d%% ", (int)(fraction * 100));
  int columns = TerminalColumns() - 1;
  int width = columns - (int)tail.size() - 7;
  if (width > 40) width = 40;
  std::string line = percent;
  if (width >= 10) {
    int fill = (int)(fraction * width);
    line += "[" + std::string((size_t)fill, '#') + std::string((size_t)(width - fill), '.') + "]";
  }
  line += tail;
  if ((int)line.size() > columns) line.resize(columns > 0 ? (size_t)columns : 0);
  fprintf(stderr, "\r%s\033[K", line.c_str());
  fflush(stderr);
  g_bar.shown = true;
  g_bar.lastDraw = now;
}

void ProgressStart(int64_t total) {
  static const bool terminal = StderrIsTerminal();
  g_bar = Bar();
  g_bar.active = terminal && g_verbosity != Verbosity::Quiet;
  g_bar.total = total;
  g_bar.start = NowSeconds();
}

void ProgressUpdate(int64_t done) {
  g_bar.done = done;
  if (!g_bar.active) return;
  double now = NowSeconds();
  if (g_bar.shown && now - g_bar.lastDraw < 0.1) return;
  DrawBar();
}

void ProgressEnd() {
  ClearBar();
  g_bar.active = false;
}

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

static volatile sig_atomic_t g_interrupted = 0;

// The unfinished output files of an extraction: the files of the open-file
// table that this run created and may delete, as the fatal stop deletes
// them (DiskFile::CloseEveryFile). Read from a signal handler: a slot and
// the fields read are each set in one store by the interrupted program,
// and deletePath comes down to unlink(2) on POSIX.
static void RemoveUnfinishedOutputsNow() {
  for (int i = 0; i < kOpenFileSlots; i++) {
    DiskFile* f = g_openFiles.slots[i];
    if (f && f->createdHere && f->deletable) g_fileApi.deletePath(f->pathName, f->pathNameW);
  }
}

// The first signal is only noted: the work stops at its next check and
// removes what it has begun. A second one ends the process at once (the
// user insists, or `timeout` signalled both the process and its group),
// but first removes, with unlink(2) alone, what the work would have
// removed: the temporary files of create and sfx and the unfinished
// output of x. So neither a signal before the work looks nor one in the
// middle of its cleanup leaves a file behind.
static void OnSignal(int sig) {
  if (g_interrupted) {
    vakpack::RemoveTempFilesNow();
    RemoveUnfinishedOutputsNow();
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  g_interrupted = 1;
}

void InstallInterruptHandlers() {
#ifdef _WIN32
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
#else
  // No SA_RESTART: a read from the terminal (the password question)
  // returns at once instead of waiting for a line. Both signals wait while
  // the handler runs, so that it never interrupts itself.
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return g_interrupted != 0; }

// ---------------------------------------------------------------------------
// Passwords
// ---------------------------------------------------------------------------

static std::string g_password;

// One line from the terminal with echo off; false when stdin is no
// terminal or nothing was typed.
static bool ReadHiddenLine(const char* prompt, std::string* line) {
#ifdef _WIN32
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  ClearBar();
  fprintf(stderr, "%s", prompt);
  SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
#else
  if (!isatty(STDIN_FILENO)) return false;
  struct termios saved, quiet;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  ClearBar();
  fprintf(stderr, "%s", prompt);
  quiet = saved;
  quiet.c_lflag &= ~(tcflag_t)ECHO;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
#endif
  char buffer[256];
  bool got = fgets(buffer, sizeof(buffer), stdin) != nullptr;
#ifdef _WIN32
  SetConsoleMode(in, mode);
#else
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
  fprintf(stderr, "\n");
  if (!got || Interrupted()) return false;
  buffer[strcspn(buffer, "\r\n")] = 0;
  *line = buffer;
  memset(buffer, 0, sizeof(buffer));
  return !line->empty();
}

void SetConsolePassword(const std::string& password) { g_password = password; }
bool HaveConsolePassword() { return !g_password.empty(); }

bool ConsolePasswordFor(const std::string& what, std::string* password) {
  if (g_password.empty()) {
    std::string prompt = "Enter password for " + what + ": ";
    if (!ReadHiddenLine(prompt.c_str(), &g_password)) return false;
  }
  *password = g_password;
  return true;
}

// ---------------------------------------------------------------------------
// The run as seen through the hooks
// ---------------------------------------------------------------------------

static RunTally g_tally;

struct PendingEntry {
  bool active = false;   // its -v line is still to be printed
  bool counted = false;  // it is in the tally
  bool skipped = false;
  bool folder = false;
  int64_t size = 0;
  std::string ansiName;  // as the run's messages show it
  std::string name;      // UTF-8, from the Unicode name when there is one
};
static PendingEntry g_pending;

// Progress across volumes: the run reports positions within the volume
// being read; a position that goes back means the next volume began.
struct VolumeProgress {
  int64_t base = 0, lastSize = 0, lastPosition = 0;
};
static VolumeProgress g_volumes;

const RunTally& Tally() { return g_tally; }

// The volume the run asked for and did not get (ConsoleNextVolume).
static std::string g_missingVolume;

// A wrong password fails the CRC of every encrypted entry alike: the
// first such line is shown, the others only counted (FinishRunOutput).
static int g_passwordFailures = 0;

static bool IsEncryptedCrcLine(const char* text) {
  std::string format = LoadText(MsgEncryptedCrcFailed);
  size_t name = format.find("%s");
  if (name == std::string::npos) return false;
  std::string line = text, head = format.substr(0, name), tail = format.substr(name + 2);
  return line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

static void FlushPending() {
  if (!g_pending.active) return;
  g_pending.active = false;
  if (g_pending.skipped) Verbose("Skipping %s (exists)", g_pending.name.c_str());
  else Verbose("%s", g_pending.name.c_str());
}

void FinishRunOutput() {
  FlushPending();
  ProgressEnd();
  if (g_passwordFailures > 1)
    Error("and %d more encrypted file%s (wrong password?)", g_passwordFailures - 1,
          g_passwordFailures == 2 ? "" : "s");
  g_passwordFailures = 0;
  g_missingVolume.clear();
}

// The run's messages are ANSI; the name of the current entry inside them
// is replaced by its UTF-8 form (which may hold characters ANSI lacks).
static std::string MessageToUtf8(const char* text) {
  std::string line;
  for (const char* p = text; *p; p++) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      if (p[1] && !line.empty() && line.back() != ' ') line += ' ';
      continue;
    }
    line += *p;
  }
  if (g_pending.ansiName.empty()) return AnsiToUtf8(line.c_str());
  size_t at = line.find(g_pending.ansiName);
  if (at == std::string::npos) return AnsiToUtf8(line.c_str());
  return AnsiToUtf8(line.substr(0, at).c_str()) + g_pending.name +
         AnsiToUtf8(line.substr(at + g_pending.ansiName.size()).c_str());
}

// The console has nobody to ask for a volume that is not there: the
// volume is missing, and the run's next error line ("The required volume
// is absent") gets the name it looked for.
static bool ConsoleNextVolume(char* name, int size) {
  g_missingVolume = AnsiToUtf8(name);
  return false;
}

static void ConsoleLine(bool error, const char* text) {
  FlushPending();
  if (error && IsEncryptedCrcLine(text) && g_passwordFailures++ > 0) return;
  std::string line = MessageToUtf8(text);
  if (error && !g_missingVolume.empty()) {
    line += ": " + g_missingVolume;
    g_missingVolume.clear();
  }
  if (error) Error("%s", line.c_str());
  else Verbose("%s", line.c_str());
}

static void ConsoleEntryLine(const FileEntry* e, bool skipping) {
  if (skipping) return;  // an entry of a solid group decoded only for the next ones
  FlushPending();
  g_pending = PendingEntry();
  g_pending.active = true;
  g_pending.counted = true;
  g_pending.folder = IsFolderFlags(e->flags);
  g_pending.size = g_pending.folder ? 0 : e->unpSize64;
  g_pending.ansiName = e->entryName;
  if ((e->flags & EntryUnicodeName) && e->entryNameW[0]) {
    wchar16 relative[kPathSize];
    MakeRelativePath(e->entryNameW, relative);
    g_pending.name = WideToUtf8((const char16_t*)relative);
  } else {
    g_pending.name = AnsiToUtf8(e->entryName);
  }
  if (g_pending.folder) {
    g_tally.folders++;
  } else {
    g_tally.files++;
    g_tally.bytes += g_pending.size;
  }
}

// The pending entry is not written after all: it leaves the counts (and,
// when it was skipped as existing, joins the skipped ones).
static void UncountPending(bool skipped) {
  if (!g_pending.counted) return;
  g_pending.counted = false;
  if (g_pending.folder) {
    g_tally.folders--;
  } else {
    g_tally.files--;
    g_tally.bytes -= g_pending.size;
  }
  if (skipped) {
    g_pending.skipped = true;
    g_tally.skipped++;
  } else {
    g_pending.active = false;
  }
}

// The run's word on the pending entry: a file that could not be created,
// or that failed its check and was deleted, is not in the counts.
static void ConsoleEntryDone(const FileEntry* e, bool done) {
  if (!done) UncountPending(false);
}

// Existing files are kept (the answer No) unless -y set overwriteAll, in
// which case the run never asks.
static int ConsoleReplace(const char* name, uint32_t size, uint32_t dosTime) {
  UncountPending(true);
  return ReplaceNo;
}

static void ConsoleProgress(int64_t size, int64_t position) {
  if (position < g_volumes.lastPosition || (g_volumes.lastSize && size != g_volumes.lastSize))
    g_volumes.base += g_volumes.lastSize;
  g_volumes.lastSize = size;
  g_volumes.lastPosition = position;
  ProgressUpdate(g_volumes.base + position);
}

// A password nobody gives ends the run as the installer's Cancel does.
static bool ConsolePassword(int mode, const char* name, char* password, int size) {
  std::string what = mode == 2 ? "the headers of " + AnsiToUtf8(name) : AnsiToUtf8(name);
  std::string given;
  if (!ConsolePasswordFor(what, &given) || (int)given.size() >= size) {
    g_tally.passwordRefused = true;
    g_runState = CancelRequested;
    if (mode != 2) UncountPending(false);
    return false;
  }
  memcpy(password, given.c_str(), given.size() + 1);
  return true;
}

static void ConsolePump() {
  if (Interrupted()) g_runState = CancelRequested;
}

// The run ends the process itself only on a fatal stop; say why first.
// Ctrl-C is the reason only of a stop with the user-break code: a signal
// that arrives while another fatal error ends the run changes nothing.
static void ConsoleExit(int code) {
  FinishRunOutput();
  if (code == ExitUserBreak && Interrupted()) Error("interrupted");
  else if (code == ExitUserBreak && g_tally.passwordRefused)
    Error("the archive's headers are encrypted: give the password with -p");
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

void InstallConsoleHooks() {
  g_ui = UiHooks{};
  g_ui.writeLine = ConsoleLine;
  g_ui.entryLine = ConsoleEntryLine;
  g_ui.entryDone = ConsoleEntryDone;
  g_ui.showProgress = ConsoleProgress;
  g_ui.pumpOneMessage = ConsolePump;
  g_ui.exitProcess = ConsoleExit;
  g_ui.askPassword = ConsolePassword;
  g_ui.askReplaceFile = ConsoleReplace;
  g_ui.askNextVolume = ConsoleNextVolume;
  atexit(ProgressEnd);
}
