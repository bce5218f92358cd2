// Console hooks of the vak tool. See console.h.
#include "tools/vak/console.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "io/ui_hooks.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"

static std::string g_password;

// Progress goes to stderr only when it is a terminal; a log or a pipe gets
// the message lines alone.
static bool StderrIsTerminal() {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

static bool g_progressShown = false;
static int g_progressPercent = -1;

static void ClearProgress() {
  if (!g_progressShown) return;
  fprintf(stderr, "\r\033[K");
  g_progressShown = false;
  g_progressPercent = -1;
}

static void ConsoleProgress(int64_t size, int64_t position) {
  static const bool terminal = StderrIsTerminal();
  if (!terminal || size <= 0) return;
  int percent = (int)(position >= size ? 100 : position * 100 / size);
  if (percent == g_progressPercent) return;
  g_progressPercent = percent;
  g_progressShown = true;
  fprintf(stderr, "\r%3d%%", percent);
  fflush(stderr);
}

// One message line; a message of several lines (a name, then what
// happened to it) is joined into one.
static void ConsoleLine(bool error, const char* text) {
  ClearProgress();
  std::string line;
  for (const char* p = text; *p; p++) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      if (p[1] && !line.empty() && line.back() != ' ') line += ' ';
      continue;
    }
    line += *p;
  }
  fprintf(stderr, "vak: %s\n", line.c_str());
}

static void ConsoleExit(int code) {
  ClearProgress();
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

// One line from the terminal with echo off; false when stdin is no
// terminal or nothing was typed.
static bool ReadHiddenLine(const char* prompt, std::string* line) {
#ifdef _WIN32
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  fprintf(stderr, "%s", prompt);
  SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
#else
  if (!isatty(STDIN_FILENO)) return false;
  struct termios saved, quiet;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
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
  if (!got) return false;
  buffer[strcspn(buffer, "\r\n")] = 0;
  *line = buffer;
  memset(buffer, 0, sizeof(buffer));
  return !line->empty();
}

// The password of -p, else one typed on the terminal (asked once, then
// kept for the rest of the run).
static bool ConsolePassword(int mode, const char* name, char* password, int size) {
  if (g_password.empty()) {
    std::string prompt = std::string("Enter password for ") +
                         (mode == 2 ? "the headers of " : "") + name + ": ";
    if (!ReadHiddenLine(prompt.c_str(), &g_password)) return false;
  }
  if ((int)g_password.size() >= size) return false;
  memcpy(password, g_password.c_str(), g_password.size() + 1);
  return true;
}

void InstallConsoleHooks() {
  g_ui = UiHooks{};
  g_ui.writeLine = ConsoleLine;
  g_ui.showProgress = ConsoleProgress;
  atexit(ClearProgress);
  g_ui.exitProcess = ConsoleExit;
  g_ui.askPassword = ConsolePassword;
}

void SetConsolePassword(const std::string& password) { g_password = password; }

std::string WideToUtf8(const char16_t* wide) { return vakpack::ToUtf8(std::u16string(wide)); }

std::string OemToUtf8(const char* oem) {
  char ansi[1024];
  char16_t wide[1024];
  OemTextToAnsi(oem, ansi);
  if (!AnsiToWide(ansi, wide, 1024)) return oem;
  return WideToUtf8(wide);
}
