// sfxdriver: a small Win32 console program that drives the module the way a
// person would, for the Wine scenarios.
//
// It starts the module, finds its dialogs among the top-level windows of
// the module's process, reads captions and control texts, presses buttons
// with window messages and checks the exit code. What to do comes from its
// own command line as a list of steps, run in order:
//
//   cwd <dir>                     working folder of the module (before start)
//   env <NAME=VALUE>              environment variable for the module
//   start <exe> [tail]            command line: the quoted exe, then the tail
//                                 as it is; an argument is taken as the tail
//                                 only when it is empty or begins with a blank
//   start-with <exe> <tail>       the quoted exe, then any tail as it is
//   cmdline <exe> <line>          the exact command line (program name included)
//   wait-dialog <caption>         a visible dialog of the module with that
//                                 caption ("*": any) becomes the current one
//   wait-gone                     the current dialog disappears
//   expect-caption <text>         caption of the current dialog
//   expect-text <id> <text>       text of a control of the current dialog
//   expect-text-contains <id> <text>
//   wait-text <id> <text>         the control's text becomes this (the
//                                 module has got that far)
//   expect-class <id> <class>     window class of a control (no case)
//   expect-style <id> <hex>       all these style bits are set
//   expect-enabled <id> / expect-disabled <id> / expect-visible <id>
//   expect-format <id> <index> error|plain
//                                 the character at index of a rich-edit
//                                 control: bold dark red, or plain
//   expect-focus <id>             the control (or a child of it) has the focus
//   set-text <id> <text>          WM_SETTEXT on a control
//   click <id>                    WM_COMMAND BN_CLICKED for a button
//   queue-commands <id,id,...>    posts the buttons' WM_COMMAND messages
//                                 (and WM_NULL for "null") while the
//                                 module's thread is held, so all are in
//                                 its queue, in this order, before it
//                                 handles the first: its own pumping then
//                                 decides where each one arrives
//   close                         the close box: WM_SYSCOMMAND SC_CLOSE
//   key <vk>                      WM_KEYDOWN/UP of a virtual key to the focus
//   sleep <ms>
//   expect-exit <code>            the module ends with this exit code
//   exit-timeout <s>              later expect-exit steps wait this many
//                                 seconds (default 120) for the end
//   dump                          prints the current dialog's controls
//   expect-exstyle <id> <hex>     all these extended style bits are set (id 0:
//                                 the dialog itself)
//   expect-no-exstyle <id> <hex>  none of these extended style bits is set
//   remember-place <id>           notes a control's place in the current
//                                 dialog's client coordinates (as the system
//                                 maps them: from the right edge in a
//                                 mirrored dialog)
//   expect-place-ratio <id> <x%> <y%>
//                                 the control's left and top are these
//                                 percentages of the remembered ones
//                                 (within 2 pixels)
//   remember-size                 notes the current dialog's client size
//   expect-size-ratio <w%> <h%>   the current dialog's client width and height
//                                 are these percentages of the remembered
//                                 ones (within 2 points)
//
// After expect-exit the module may be started again (start, start-with,
// cmdline), for instance to compare two modules' dialogs.
//   expect-file <path> <text>     the file exists and contains the text
//   expect-no-file <path>         no file or folder of that name
//   write-file <path> <text>      creates (or replaces) a file holding the
//                                 text, its folders included
//   wait-file-size <path> <bytes> the file exists and holds at least that
//                                 many bytes (a long extraction under way)
//   expect-progress <id> <value>  the position of a progress bar control
//   snapshot <name>               the current dialog as a picture: the
//                                 request file that VAK_SNAPSHOT names gets
//                                 the dialog's screen rectangle and the
//                                 name, and the step waits until a helper
//                                 outside Wine (scripts/screenshots.sh) has
//                                 taken the picture and removed the file
//   expect-link <link> <target> <arguments> <folder> <description>
//                                 a shell link file with these properties
//                                 ("-" for an empty arguments or description)
//
// In the file steps %NAME% is replaced by the variable's value,
// relative paths are relative to the driver's working folder, and a path
// may begin with desktop:, programs:, startmenu: or startup: for the
// user's special folder. '/' may stand for '\'.
// Paths beginning with '/' are Linux paths and are turned into Z:\ paths.
// Exit status: 0 all steps passed, 1 a step failed, 2 bad usage, 3 the
// module ended without ever showing a dialog that was waited for (the
// runner retries that once: a brand-new Wine prefix sometimes fails the
// very first dialog).
#include <windows.h>
#include <richedit.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const DWORD kWaitMs = 60000;
const DWORD kDefaultExitWaitMs = 120000;
const DWORD kPollMs = 50;

struct Driver {
  std::vector<std::string> args;
  size_t next = 0;
  std::string stepName;
  PROCESS_INFORMATION process = {};
  bool started = false;
  bool exited = false;
  std::string cwd;
  HWND dialog = nullptr;
  SIZE rememberedSize = {};
  RECT rememberedPlace = {};
  bool placeRemembered = false;
  DWORD exitWaitMs = kDefaultExitWaitMs;
};

Driver g;

[[noreturn]] void Finish(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "sfxdriver: %s: ", status == 2 ? "usage" : "FAIL");
  if (!g.stepName.empty()) std::fprintf(stderr, "step '%s': ", g.stepName.c_str());
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
  va_end(args);
  if (g.started && !g.exited) TerminateProcess(g.process.hProcess, 99);
  std::fflush(stderr);
  std::exit(status);
}

std::string NextArg() {
  if (g.next >= g.args.size()) Finish(2, "missing argument");
  return g.args[g.next++];
}

int NextInt() {
  std::string s = NextArg();
  char* end = nullptr;
  long value = std::strtol(s.c_str(), &end, 0);
  if (end == s.c_str() || *end != 0) Finish(2, "'%s' is not a number", s.c_str());
  return (int)value;
}

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:";
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

// ---------------------------------------------------------------------------
// Windows of the module
// ---------------------------------------------------------------------------

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// False when the window does not answer (gone, or busy for 5 s).
bool QueryText(HWND window, std::string* out) {
  static char text[65536];
  text[0] = 0;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &length))
    return false;
  *out = text;
  return true;
}

std::string TextOf(HWND window) {
  std::string text;
  if (!QueryText(window, &text)) Finish(1, "window does not answer WM_GETTEXT");
  return text;
}

struct Search {
  DWORD pid;
  std::string caption;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
  Search* search = (Search*)param;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window) || ClassOf(window) != "#32770") return TRUE;
  // A window that is busy or just going away is passed over this time;
  // the search polls again.
  std::string caption;
  if (search->caption != "*" && (!QueryText(window, &caption) || caption != search->caption)) return TRUE;
  search->found = window;
  return FALSE;
}

bool ProcessEnded() {
  if (!g.started) return true;
  return WaitForSingleObject(g.process.hProcess, 0) == WAIT_OBJECT_0;
}

DWORD ExitCodeOfModule() {
  DWORD code = 0;
  GetExitCodeProcess(g.process.hProcess, &code);
  return code;
}

HWND Control(int id) {
  if (g.dialog == nullptr) Finish(2, "no current dialog (wait-dialog first)");
  HWND control = GetDlgItem(g.dialog, id);
  if (control == nullptr) Finish(1, "the dialog has no control %d", id);
  return control;
}

// ---------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------

void Start(const std::string& exe, const std::string& commandLine) {
  if (g.started && !g.exited) Finish(2, "the module was already started");
  if (g.started) {
    CloseHandle(g.process.hProcess);
    CloseHandle(g.process.hThread);
    g.exited = false;
    g.dialog = nullptr;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  const char* folder = g.cwd.empty() ? nullptr : g.cwd.c_str();
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR while a young
  // prefix is busy with several scenarios at once (the new process dies in
  // its start-up); the same start a moment later works. Any other failure,
  // or the third of these, is final.
  for (int attempt = 1;; ++attempt) {
    std::vector<char> copy = line;  // CreateProcess may write to the line
    if (CreateProcessA(exe.c_str(), copy.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                       &g.process))
      break;
    DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 3)
      Finish(1, "cannot start %s (error %lu)", exe.c_str(), error);
    fprintf(stderr, "sfxdriver: start of %s failed (error %lu), trying again\n", exe.c_str(), error);
    Sleep(1000);
  }
  g.started = true;
  WaitForInputIdle(g.process.hProcess, 5000);
}

void WaitDialog(const std::string& caption) {
  if (!g.started) Finish(2, "start the module first");
  for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
    Search search = {g.process.dwProcessId, caption, nullptr};
    EnumWindows(MatchDialog, (LPARAM)&search);
    if (search.found != nullptr) {
      g.dialog = search.found;
      return;
    }
    if (ProcessEnded()) {
      g.exited = true;
      Finish(3, "the module ended (exit code %lu) before a dialog '%s' appeared", ExitCodeOfModule(),
             caption.c_str());
    }
    Sleep(kPollMs);
  }
  Finish(1, "no dialog '%s' within %lu ms", caption.c_str(), kWaitMs);
}

void WaitGone() {
  for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (!IsWindow(g.dialog) || !IsWindowVisible(g.dialog)) {
      g.dialog = nullptr;
      return;
    }
    Sleep(kPollMs);
  }
  Finish(1, "the dialog is still there after %lu ms", kWaitMs);
}

void ExpectExit(int expected) {
  if (!g.started) Finish(2, "start the module first");
  if (WaitForSingleObject(g.process.hProcess, g.exitWaitMs) != WAIT_OBJECT_0)
    Finish(1, "the module did not end within %lu ms", g.exitWaitMs);
  g.exited = true;
  DWORD code = ExitCodeOfModule();
  if ((int)code != expected) Finish(1, "exit code %lu, expected %d", code, expected);
}

void WaitText(HWND control, const std::string& expected) {
  std::string text;
  for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (QueryText(control, &text) && text == expected) return;
    if (ProcessEnded()) break;
    Sleep(kPollMs);
  }
  Finish(1, "the text is \"%s\", never became \"%s\"", text.c_str(), expected.c_str());
}

void QueueCommands(const std::string& list) {
  if (g.dialog == nullptr) Finish(2, "no current dialog (wait-dialog first)");
  if (SuspendThread(g.process.hThread) == (DWORD)-1) Finish(1, "cannot hold the module's thread");
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (item == "null") {
      PostMessageA(g.dialog, WM_NULL, 0, 0);
    } else {
      int id = std::atoi(item.c_str());
      PostMessageA(g.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Control(id));
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  ResumeThread(g.process.hThread);
}

void ExpectEqual(const std::string& what, const std::string& actual, const std::string& expected) {
  if (actual != expected) Finish(1, "%s is \"%s\", expected \"%s\"", what.c_str(), actual.c_str(), expected.c_str());
}

void Dump() {
  if (g.dialog == nullptr) Finish(2, "no current dialog");
  std::printf("dialog \"%s\"\n", TextOf(g.dialog).c_str());
  for (HWND child = GetWindow(g.dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    std::printf("  id %d class %s style %08lx%s \"%s\"\n", GetDlgCtrlID(child), ClassOf(child).c_str(),
                (unsigned long)GetWindowLongA(child, GWL_STYLE), IsWindowEnabled(child) ? "" : " disabled",
                TextOf(child).c_str());
  }
  std::fflush(stdout);
}

// A control, or the current dialog itself for id 0.
HWND WindowOrDialog(int id) {
  if (id != 0) return Control(id);
  if (g.dialog == nullptr) Finish(2, "no current dialog (wait-dialog first)");
  return g.dialog;
}

SIZE ClientSize() {
  if (g.dialog == nullptr) Finish(2, "no current dialog (wait-dialog first)");
  RECT client = {};
  GetClientRect(g.dialog, &client);
  return {client.right, client.bottom};
}

RECT ClientPlace(int id) {
  RECT box = {};
  GetWindowRect(Control(id), &box);
  MapWindowPoints(nullptr, g.dialog, (POINT*)&box, 2);
  return box;
}

void ExpectPlace(const char* what, LONG now, LONG before, int percent) {
  if (!g.placeRemembered) Finish(2, "remember-place first");
  LONG expected = before * percent / 100;
  if (now < expected - 2 || now > expected + 2)
    Finish(1, "the control's %s is %ld, expected %ld (%d%% of %ld)", what, now, expected, percent, before);
}

void ExpectRatio(const char* what, LONG now, LONG before, int percent) {
  if (before <= 0) Finish(2, "remember-size first");
  double actual = 100.0 * now / before;
  if (actual < percent - 2 || actual > percent + 2)
    Finish(1, "the %s is %ld, %.1f%% of %ld, expected %d%%", what, now, actual, before, percent);
}

// The character format of one character of a rich-edit control in the
// module's process. EM_GETCHARFORMAT carries a pointer, which is not carried
// across processes, so the record lives in memory allocated in the module.
void ExpectCharFormat(HWND control, int index, const std::string& kind) {
  if (kind != "error" && kind != "plain") Finish(2, "expect-format wants error or plain");
  SendMessageA(control, EM_SETSEL, (WPARAM)index, (LPARAM)(index + 1));
  void* remote = VirtualAllocEx(g.process.hProcess, nullptr, sizeof(CHARFORMATA), MEM_COMMIT, PAGE_READWRITE);
  if (remote == nullptr) Finish(1, "cannot allocate memory in the module (error %lu)", GetLastError());
  CHARFORMATA format = {};
  format.cbSize = sizeof(format);
  SIZE_T moved = 0;
  WriteProcessMemory(g.process.hProcess, remote, &format, sizeof(format), &moved);
  SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)remote);
  ReadProcessMemory(g.process.hProcess, remote, &format, sizeof(format), &moved);
  VirtualFreeEx(g.process.hProcess, remote, 0, MEM_RELEASE);
  bool bold = (format.dwEffects & CFE_BOLD) != 0;
  bool autoColour = (format.dwEffects & CFE_AUTOCOLOR) != 0;
  bool error = bold && !autoColour && format.crTextColor == 0x0000A0;
  bool plain = !bold && (autoColour || format.crTextColor == GetSysColor(COLOR_WINDOWTEXT));
  if (kind == "error" ? !error : !plain)
    Finish(1, "character %d is not %s: effects %08lx colour %06lx", index, kind.c_str(),
           (unsigned long)format.dwEffects, (unsigned long)format.crTextColor);
}

bool HasFocus(HWND control) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(g.process.dwThreadId, &info)) return false;
  return info.hwndFocus == control || IsChild(control, info.hwndFocus);
}

// ---------------------------------------------------------------------------
// Files and shell links the module leaves behind
// ---------------------------------------------------------------------------

std::string Expanded(const std::string& text) {
  char out[4096] = "";
  DWORD length = ExpandEnvironmentStringsA(text.c_str(), out, sizeof(out));
  if (length == 0 || length > sizeof(out)) Finish(2, "cannot expand '%s'", text.c_str());
  return out;
}

// A file step's path: expanded, a special folder prefix resolved, made
// absolute.
std::string StepPath(const std::string& text) {
  static const struct {
    const char* prefix;
    int folder;
  } kFolders[] = {{"desktop:", CSIDL_DESKTOPDIRECTORY},
                  {"programs:", CSIDL_PROGRAMS},
                  {"startmenu:", CSIDL_STARTMENU},
                  {"startup:", CSIDL_STARTUP}};
  std::string path = Expanded(text);
  for (char& c : path)
    if (c == '/') c = '\\';
  for (const auto& f : kFolders) {
    size_t n = std::strlen(f.prefix);
    if (path.compare(0, n, f.prefix) != 0) continue;
    char folder[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, f.folder, nullptr, 0, folder)))
      Finish(1, "no special folder for %s", f.prefix);
    path = std::string(folder) + "\\" + path.substr(n);
    break;
  }
  char full[MAX_PATH * 4] = "";
  if (GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr) == 0) Finish(2, "bad path '%s'", path.c_str());
  return full;
}

// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  contents->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) contents->append(buffer, got);
  CloseHandle(file);
  return true;
}

// Programs the module started may still be running: the text has a while
// to appear.
void ExpectFile(const std::string& path, const std::string& text) {
  std::string contents;
  bool found = false;
  for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
    found = ReadWholeFile(path, &contents);
    if (found && contents.find(text) != std::string::npos) return;
    Sleep(kPollMs);
  }
  if (!found) Finish(1, "cannot open %s", path.c_str());
  Finish(1, "%s holds \"%s\", without \"%s\"", path.c_str(), contents.c_str(), text.c_str());
}

void WriteFile(const std::string& path, const std::string& text) {
  for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Finish(1, "cannot create %s (error %lu)", path.c_str(), GetLastError());
  DWORD written = 0;
  bool ok = ::WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
  CloseHandle(file);
  if (!ok) Finish(1, "cannot write %s", path.c_str());
}

// Polls fast: a long extraction is the window in which the scenario acts.
void WaitFileSize(const std::string& path, long long bytes) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 10) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
        ((long long)data.nFileSizeHigh << 32 | data.nFileSizeLow) >= bytes)
      return;
    if (ProcessEnded()) Finish(1, "the module ended before %s held %lld bytes", path.c_str(), bytes);
    Sleep(10);
  }
  Finish(1, "%s did not reach %lld bytes within %lu ms", path.c_str(), bytes, kWaitMs);
}

// The request is written under another name and renamed, so the helper
// never reads half of it.
void Snapshot(const std::string& name) {
  if (g.dialog == nullptr) Finish(2, "no current dialog (wait-dialog first)");
  char request[MAX_PATH] = "";
  if (GetEnvironmentVariableA("VAK_SNAPSHOT", request, sizeof(request)) == 0)
    Finish(2, "snapshot needs VAK_SNAPSHOT (the request file)");
  SetForegroundWindow(g.dialog);
  // The caption drawn as active even when the system kept the focus away.
  SendMessageA(g.dialog, WM_NCACTIVATE, TRUE, 0);
  RedrawWindow(g.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(500);  // the module paints on its own thread
  RECT box = {};
  GetWindowRect(g.dialog, &box);
  std::string line = std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                     std::to_string(box.right - box.left) + " " + std::to_string(box.bottom - box.top) + " " +
                     name + "\n";
  std::string pending = std::string(request) + ".new";
  WriteFile(pending, line);
  if (!MoveFileExA(pending.c_str(), request, MOVEFILE_REPLACE_EXISTING)) Finish(1, "cannot place %s", request);
  for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (GetFileAttributesA(request) == INVALID_FILE_ATTRIBUTES) return;
    Sleep(kPollMs);
  }
  Finish(1, "nobody took the snapshot %s within %lu ms", name.c_str(), kWaitMs);
}

void ExpectLink(const std::string& path, const std::string& target, const std::string& arguments,
                const std::string& folder, const std::string& description) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) Finish(1, "no link %s", path.c_str());
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)) ||
      FAILED(link->QueryInterface(IID_IPersistFile, (void**)&file)))
    Finish(1, "no shell link object");
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  if (FAILED(file->Load(wide, STGM_READ))) Finish(1, "cannot load the link %s", path.c_str());
  char text[1024] = "";
  link->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
  ExpectEqual("the link's target", text, target);
  text[0] = 0;
  link->GetArguments(text, sizeof(text));
  ExpectEqual("the link's arguments", text, arguments);
  text[0] = 0;
  link->GetWorkingDirectory(text, sizeof(text));
  ExpectEqual("the link's working folder", text, folder);
  text[0] = 0;
  link->GetDescription(text, sizeof(text));
  ExpectEqual("the link's description", text, description);
  file->Release();
  link->Release();
}

void RunStep(const std::string& step) {
  if (step == "cwd") {
    g.cwd = WindowsPath(NextArg());
  } else if (step == "env") {
    std::string pair = NextArg();
    size_t eq = pair.find('=');
    if (eq == std::string::npos) Finish(2, "env needs NAME=VALUE");
    SetEnvironmentVariableA(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
  } else if (step == "start" || step == "start-with") {
    std::string exe = WindowsPath(NextArg());
    std::string tail;
    if (step == "start-with")
      tail = NextArg();
    else if (g.next < g.args.size() && (g.args[g.next].empty() || g.args[g.next][0] == ' '))
      tail = NextArg();
    Start(exe, "\"" + exe + "\"" + tail);
  } else if (step == "cmdline") {
    std::string exe = WindowsPath(NextArg());
    Start(exe, NextArg());
  } else if (step == "wait-dialog") {
    WaitDialog(NextArg());
  } else if (step == "wait-gone") {
    WaitGone();
  } else if (step == "expect-caption") {
    if (g.dialog == nullptr) Finish(2, "no current dialog");
    ExpectEqual("the caption", TextOf(g.dialog), NextArg());
  } else if (step == "expect-text") {
    int id = NextInt();
    ExpectEqual("the text of control " + std::to_string(id), TextOf(Control(id)), NextArg());
  } else if (step == "wait-text") {
    int id = NextInt();
    std::string expected = NextArg();
    WaitText(Control(id), expected);
  } else if (step == "expect-text-contains") {
    int id = NextInt();
    std::string text = TextOf(Control(id)), part = NextArg();
    if (text.find(part) == std::string::npos)
      Finish(1, "the text of control %d is \"%s\", without \"%s\"", id, text.c_str(), part.c_str());
  } else if (step == "expect-class") {
    int id = NextInt();
    std::string actual = ClassOf(Control(id)), expected = NextArg();
    if (lstrcmpiA(actual.c_str(), expected.c_str()) != 0)
      Finish(1, "control %d has class %s, expected %s", id, actual.c_str(), expected.c_str());
  } else if (step == "expect-style") {
    int id = NextInt();
    DWORD mask = (DWORD)std::strtoul(NextArg().c_str(), nullptr, 16);
    DWORD style = (DWORD)GetWindowLongA(Control(id), GWL_STYLE);
    if ((style & mask) != mask) Finish(1, "control %d has style %08lx, without %08lx", id, style, mask);
  } else if (step == "expect-enabled" || step == "expect-disabled") {
    int id = NextInt();
    bool enabled = IsWindowEnabled(Control(id)) != 0;
    if (enabled != (step == "expect-enabled")) Finish(1, "control %d is %s", id, enabled ? "enabled" : "disabled");
  } else if (step == "expect-format") {
    int id = NextInt();
    int index = NextInt();
    ExpectCharFormat(Control(id), index, NextArg());
  } else if (step == "expect-visible") {
    int id = NextInt();
    if (!IsWindowVisible(Control(id))) Finish(1, "control %d is not visible", id);
  } else if (step == "expect-focus") {
    int id = NextInt();
    if (!HasFocus(Control(id))) Finish(1, "control %d does not have the focus", id);
  } else if (step == "set-text") {
    int id = NextInt();
    std::string text = NextArg();
    SendMessageA(Control(id), WM_SETTEXT, 0, (LPARAM)text.c_str());
  } else if (step == "click") {
    int id = NextInt();
    HWND button = Control(id);
    PostMessageA(g.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
  } else if (step == "queue-commands") {
    QueueCommands(NextArg());
  } else if (step == "close") {
    if (g.dialog == nullptr) Finish(2, "no current dialog");
    PostMessageA(g.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (step == "key") {
    int key = NextInt();
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    HWND target = GetGUIThreadInfo(g.process.dwThreadId, &info) && info.hwndFocus ? info.hwndFocus : g.dialog;
    PostMessageA(target, WM_KEYDOWN, (WPARAM)key, 1);
    PostMessageA(target, WM_KEYUP, (WPARAM)key, 0xC0000001);
  } else if (step == "sleep") {
    Sleep((DWORD)NextInt());
  } else if (step == "expect-exit") {
    ExpectExit(NextInt());
  } else if (step == "exit-timeout") {
    g.exitWaitMs = (DWORD)NextInt() * 1000;
  } else if (step == "expect-exstyle" || step == "expect-no-exstyle") {
    int id = NextInt();
    DWORD mask = (DWORD)std::strtoul(NextArg().c_str(), nullptr, 16);
    DWORD style = (DWORD)GetWindowLongA(WindowOrDialog(id), GWL_EXSTYLE);
    if (step == "expect-exstyle" && (style & mask) != mask)
      Finish(1, "window %d has extended style %08lx, without %08lx", id, style, mask);
    if (step == "expect-no-exstyle" && (style & mask) != 0)
      Finish(1, "window %d has extended style %08lx, with some of %08lx", id, style, mask);
  } else if (step == "remember-place") {
    g.rememberedPlace = ClientPlace(NextInt());
    g.placeRemembered = true;
  } else if (step == "expect-place-ratio") {
    RECT now = ClientPlace(NextInt());
    int x = NextInt(), y = NextInt();
    ExpectPlace("left", now.left, g.rememberedPlace.left, x);
    ExpectPlace("top", now.top, g.rememberedPlace.top, y);
  } else if (step == "remember-size") {
    g.rememberedSize = ClientSize();
  } else if (step == "expect-size-ratio") {
    int width = NextInt(), height = NextInt();
    SIZE now = ClientSize();
    ExpectRatio("client width", now.cx, g.rememberedSize.cx, width);
    ExpectRatio("client height", now.cy, g.rememberedSize.cy, height);
  } else if (step == "dump") {
    Dump();
  } else if (step == "expect-file") {
    std::string path = StepPath(NextArg());
    ExpectFile(path, Expanded(NextArg()));
  } else if (step == "expect-no-file") {
    std::string path = StepPath(NextArg());
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) Finish(1, "%s exists", path.c_str());
  } else if (step == "write-file") {
    std::string path = StepPath(NextArg());
    WriteFile(path, NextArg());
  } else if (step == "wait-file-size") {
    std::string path = StepPath(NextArg());
    WaitFileSize(path, NextInt());
  } else if (step == "expect-progress") {
    int id = NextInt();
    int expected = NextInt();
    DWORD_PTR position = 0;
    if (!SendMessageTimeoutA(Control(id), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position))
      Finish(1, "control %d does not answer PBM_GETPOS", id);
    if ((int)position != expected) Finish(1, "progress of control %d is %d, expected %d", id, (int)position, expected);
  } else if (step == "snapshot") {
    Snapshot(NextArg());
  } else if (step == "expect-link") {
    std::string link = StepPath(NextArg());
    std::string target = StepPath(NextArg());
    std::string arguments = NextArg();
    std::string folder = StepPath(NextArg());
    std::string description = NextArg();
    // An empty argument does not survive every scenario runner: "-" stands for it.
    if (arguments == "-") arguments.clear();
    if (description == "-") description.clear();
    ExpectLink(link, target, arguments, folder, description);
  } else {
    Finish(2, "unknown step '%s'", step.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) g.args.push_back(argv[i]);
  if (g.args.empty()) Finish(2, "sfxdriver <step> [arguments] ... (see the source for the steps)");
  int steps = 0;
  while (g.next < g.args.size()) {
    g.stepName = g.args[g.next++];
    RunStep(g.stepName);
    steps++;
  }
  g.stepName.clear();
  if (g.started && !g.exited) Finish(1, "the scenario ended with the module still running (add expect-exit)");
  std::printf("sfxdriver: ok, %d steps\n", steps);
  return 0;
}
