// The password prompt (GETPASSWORD1) and the next-volume request
// (ASKNEXTVOL), with the file chooser the latter browses with.
//
// Both are modal dialogs owned by the start dialog (none once it has
// closed). The password typed once is kept in SfxState's passwordBuffer and
// given to every later request without asking again, as long as it is not
// empty.
#pragma once

// mode 1: an encrypted file; mode 2: encrypted archive headers (shown
// without owner while the start dialog is not yet visible). Fills
// `password` (`size` bytes); false (and an empty password, the run marked
// as cancelled) when the user cancels.
bool AskPassword(int mode, const char* name, char* password, int size);

// Shows the volume `name` (a buffer of `size` bytes), which the user may
// edit or browse for. True for OK, false for Cancel.
bool AskNextVolume(char* name, int size);

// The open-file dialog: `path` (1,024 bytes, in and out), `pattern` the
// first filter (or null), then "All files". True when a file was chosen.
bool ChooseFile(void* owner, const char* title, char* path, const char* pattern);
