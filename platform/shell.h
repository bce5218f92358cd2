// Platform layer: the shell services of setup programs, the temporary
// folder and shortcuts — handing a program or document to the shell,
// waiting for the started process, pausing, changing the current folder,
// the per-user special folders, shell links and the change notification.
//
// Every call goes through one table, g_shellApi, which the platform fills
// statically, as g_fileApi does for files: tests replace single entries
// with recorders, so the rules that build a command line or a link path run
// without starting anything. POSIX has no shell: there starting a program,
// the special folders and links fail, and waiting and the change
// notification do nothing; pausing and the current folder are real.
//
// Strings are narrow (ANSI); handles are opaque pointers.
#pragma once
#include <stdint.h>

// Identifiers of the per-user special folders, as the shell numbers them.
enum ShellFolderId {
  ShellFolderPrograms = 2,    // the Start menu's programs menu
  ShellFolderStartup = 7,     // programs started at logon
  ShellFolderStartMenu = 11,  // the Start menu itself
  ShellFolderDesktop = 16,    // the desktop folder
};

// A program or document to hand to the shell.
struct ShellStartRequest {
  const char* verb;        // null for the default action
  const char* file;
  const char* parameters;  // null when there are none
  bool showErrors;         // false: the shell shows no error boxes of its own
};

// A shell link file to write. Optional strings are null when absent.
struct ShellLinkRequest {
  const char* target;         // full path of the target
  const char* linkPath;       // the .lnk file
  const char* description;    // null clears the comment
  const char* arguments;
  const char* iconFile;       // icon 0 of this file; null: the target's icon
  const char* workingFolder;  // null or empty: none
};

struct PlatformShellApi {
  // Starts the request; true when the shell accepted it. *process gets the
  // started process, or null when the shell supplies none (a document
  // opened in a program that was already running).
  bool (*start)(const ShellStartRequest* request, void** process);
  // Waits until the process has ended. While it waits, `window` (null: no
  // window) is hidden when it is visible and shown again afterwards, and
  // the thread's messages are removed without being dispatched. A null
  // process ends the wait at once.
  void (*waitForProcess)(void* process, void* window);
  void (*closeProcess)(void* process);
  void (*pause)(uint32_t milliseconds);
  bool (*setCurrentFolder)(const char* folder);
  // The path of a special folder (a ShellFolderId) into path of pathSize
  // bytes; false when the shell has none.
  bool (*specialFolder)(int id, char* path, int32_t pathSize);
  // Writes the link file; true when it was saved.
  bool (*createLink)(const ShellLinkRequest* link);
  // Tells the shell that the contents of the folder changed.
  void (*folderChanged)(const char* folder);
};

extern PlatformShellApi g_shellApi;
// The platform's own table, for test doubles that wrap single entries and
// to restore g_shellApi afterwards.
extern const PlatformShellApi kNativeShellApi;
