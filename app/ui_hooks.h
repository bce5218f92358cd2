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

struct UiHooks {
  // One line of the message pane (error lines are shown in bold dark red).
  void (*writeLine)(bool error, const char* text);
  // Write failure: true when the user chose Retry. Gets the formatted message.
  bool (*askRetryWrite)(const char* message);
  // Fatal stop: let the user read the messages before the process ends.
  void (*finishAfterFatalError)();
  // Dispatch at most one waiting window message.
  void (*pumpOneMessage)();
  // Progress bar: position within size.
  void (*showProgress)(int64_t size, int64_t position);
  // Ends the process with the code; must not return.
  void (*exitProcess)(int code);
};

extern UiHooks g_ui;
