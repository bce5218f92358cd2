// setup_recorder: a stand-in setup program for the Wine scenarios.
//
// Each start appends one line to the file named by the variable
// VAK_RECORD (else record.txt in its working folder):
//
//   params=<text after the program name>| cwd=<working folder>|
//   sfxname=<the variable sfxname>| data=<yes or no>|
//
// With VAK_DIALOG set to a dialog caption the line ends in
// " dialog=<visible, hidden or none>|": how that dialog of the installer
// stands while the installer waits for this program.
//
// The parameters are the command line after the program name and the one
// blank that separates them, as the shell builds it. Before writing, the
// program waits 1.5 s and then looks for data.txt beside it: a module that
// does not wait for its setup program in a temporary-folder run would have
// removed that folder by then, and the line says data=no.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
  const char* line = GetCommandLineA();
  const char* p = line;
  if (*p == '"') {
    p = std::strchr(p + 1, '"');
    p = p ? p + 1 : line + std::strlen(line);
  } else {
    while (*p && *p != ' ' && *p != '\t') p++;
  }
  if (*p == ' ') p++;

  Sleep(1500);
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string data = self;
  data = data.substr(0, data.find_last_of('\\') + 1) + "data.txt";
  bool hasData = GetFileAttributesA(data.c_str()) != INVALID_FILE_ATTRIBUTES;

  char folder[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, folder);
  char sfxname[MAX_PATH] = "";
  if (GetEnvironmentVariableA("sfxname", sfxname, MAX_PATH) == 0) std::strcpy(sfxname, "<unset>");
  char record[MAX_PATH] = "";
  DWORD length = GetEnvironmentVariableA("VAK_RECORD", record, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) std::strcpy(record, "record.txt");

  std::string dialogState;
  char caption[256] = "";
  length = GetEnvironmentVariableA("VAK_DIALOG", caption, sizeof(caption));
  if (length > 0 && length < sizeof(caption)) {
    HWND dialog = FindWindowA("#32770", caption);
    const char* state = dialog == nullptr ? "none" : IsWindowVisible(dialog) ? "visible" : "hidden";
    dialogState = std::string(" dialog=") + state + "|";
  }

  FILE* out = std::fopen(record, "ab");
  if (!out) return 1;
  std::fprintf(out, "params=%s| cwd=%s| sfxname=%s| data=%s|%s\r\n", p, folder, sfxname,
               hasData ? "yes" : "no", dialogState.c_str());
  std::fclose(out);
  return 0;
}
