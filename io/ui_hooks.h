// The points where portable code reaches the user.
//
// The core (archive, decoders, extraction, script) never talks to a window.
// Where it must show a line, ask a question or keep the dialog alive it
// calls through this table. The module fills it with its dialog functions
// at start-up; the vak tool fills it with console versions; tests fill it
// with scripted answers. A null entry means "no user": lines go nowhere and
// questions get their negative answer.
#pragma once
#include <stdint.h>

struct FileEntry;

struct UiHooks {
  // One line of the message pane (error lines are shown in bold dark red).
  void (*writeLine)(bool error, const char* text);
  // Write failure: true when the user chose Retry. Gets the formatted message.
  bool (*askRetryWrite)(const char* message);
  // Fatal stop: let the user read the messages before the process ends.
  void (*finishAfterFatalError)();
  // Dispatch at most one waiting window message.
  void (*pumpOneMessage)();
  // The per-entry line of an extraction run, in place of the plain
  // "Extracting"/"Skipping" line: the entry whose data comes next (its
  // name already in the ANSI relative form the line would show).
  void (*entryLine)(const FileEntry* entry, bool skipping);
  // The end of the entry of the last entryLine that was not skipping:
  // `done` when its file or folder is on disk (in a test run: when its
  // data was decoded and checked, whatever the check found); false when it
  // could not be created, its data failed the check and the file was
  // deleted, or it was left out (an unknown method, no password).
  void (*entryDone)(const FileEntry* entry, bool done);
  // Progress bar: position within size.
  void (*showProgress)(int64_t size, int64_t position);
  // Ends the process with the code; must not return.
  void (*exitProcess)(int code);

  // Script effects on windows. `window` is the dialog the script phase runs
  // for (the start dialog, or the licence dialog in the licence phase).
  // The window's caption (Title, License).
  void (*setWindowTitle)(void* window, const char* text);
  // The text of the start dialog's destination field (Path, TempMode).
  void (*setDestination)(void* window, const char* folder);
  // One more entry in the destination field's drop-down list (Path).
  void (*addDestinationProposal)(void* window, const char* folder);
  // The TempMode question, Yes/No: true when the user answered Yes.
  bool (*askTempModeQuestion)(void* window, const char* question, const char* title);
  // Ends a modal dialog with the result (a declined TempMode question).
  void (*endDialog)(void* window, int result);

  // The password prompt (mode 2: for the archive's encrypted headers) with
  // the archive name; fills `password` (`size` bytes). False when cancelled.
  bool (*askPassword)(int mode, const char* archiveName, char* password, int size);
  // The next-volume request (ASKNEXTVOL) for the volume `name` (a buffer of
  // `size` bytes), which the user may change, e.g. by browsing for the
  // file. True for OK (try the name now in the buffer), false for Cancel.
  bool (*askNextVolume)(char* name, int size);

  // The replace question for an existing file (REPLACEFILEDLG), with the
  // archived file's size (low 32 bits) and MS-DOS time. Returns the
  // dialog's result: 1 Yes, 2 No, 3 Yes to All, 4 Rename, 5 Cancel, 6 No to
  // All. With no hook the answer is No: the existing file is kept.
  int (*askReplaceFile)(const char* name, uint32_t size, uint32_t dosTime);
  // The rename dialog (RENAMEDLG): shows `name` and replaces it (a buffer
  // of 1024 bytes) with the typed name. False when cancelled.
  bool (*askRenameFile)(char* name);
};

extern UiHooks g_ui;
