// Console hooks of the vak tool. See console.h.
#include "tools/vak/console.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/ui_hooks.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"

static std::string g_password;

static void ConsoleLine(bool error, const char* text) {
  fprintf(stderr, "vak: %s\n", text);
}

static void ConsoleExit(int code) {
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

static bool ConsolePassword(int, const char*, char* password, int size) {
  if (g_password.empty() || (int)g_password.size() >= size) return false;
  memcpy(password, g_password.c_str(), g_password.size() + 1);
  return true;
}

void InstallConsoleHooks() {
  g_ui = UiHooks{};
  g_ui.writeLine = ConsoleLine;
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
