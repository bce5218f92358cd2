// The temporary files of this process. See temp_files.h.
#include "tools/pack/temp_files.h"

#include <stdio.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <atomic>

namespace vakpack {

struct TempFileNote {
  std::string path;            // set before the node is published, never changed
  std::atomic<bool> live{true};
  TempFileNote* next = nullptr;
};

namespace {

// The newest note first. Nodes stay for the life of the process.
std::atomic<TempFileNote*> g_notes{nullptr};

static_assert(std::atomic<TempFileNote*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads the list");

}  // namespace

TempFileNote* NoteTempFile(const std::string& path) {
  TempFileNote* note = new TempFileNote;
  note->path = path;
  note->next = g_notes.load();
  g_notes.store(note);  // sequentially consistent: the node is whole before it is seen
  return note;
}

void ForgetTempFile(TempFileNote* note) {
  if (note) note->live.store(false);
}

void RemoveTempFilesNow() {
  for (TempFileNote* n = g_notes.load(); n; n = n->next) {
    if (!n->live.load()) continue;
#ifdef _WIN32
    _unlink(n->path.c_str());
#else
    unlink(n->path.c_str());
#endif
  }
}

#ifdef _WIN32
HeldSignals::HeldSignals() {}
HeldSignals::~HeldSignals() {}
#else
HeldSignals::HeldSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, &saved_);
}
HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
#endif

}  // namespace vakpack
