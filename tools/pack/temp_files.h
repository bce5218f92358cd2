// The temporary files of this process, kept where a signal handler can
// reach them: a writer notes a temporary name before it creates the file
// and forgets it once the file is renamed to its own name or removed. When
// a second Ctrl-C ends the process while the work still runs or cleans up,
// the handler removes every noted file (RemoveTempFilesNow), so that no
// NAME.tmpPID-N is ever left behind.
//
// A handler may only read memory and make async-signal-safe calls, and it
// may interrupt a note or a forget half-way. So the list is singly linked,
// grows only at its head by one atomic store of a node filled before, and
// a forgotten node is marked, never freed (a few bytes per temporary file
// the process makes): whatever the moment, the handler walks valid nodes.
#pragma once
#ifndef _WIN32
#include <signal.h>
#endif

#include <string>

namespace vakpack {

struct TempFileNote;

// Notes `path` as a temporary file of this process; call it before the
// file is created, so that there is no moment when it exists unnoted.
TempFileNote* NoteTempFile(const std::string& path);
// The file is renamed or removed (or was never created); null is fine.
void ForgetTempFile(TempFileNote* note);
// Removes every noted file with unlink(2): safe in a signal handler.
void RemoveTempFilesNow();

// While one lives, SIGINT and SIGTERM wait (POSIX; nothing on Windows):
// for the few steps that turn temporary files into the output, which must
// not be cut in the middle (half a volume set renamed).
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

#ifndef _WIN32
 private:
  sigset_t saved_;  // the signal mask before
#endif
};

}  // namespace vakpack
