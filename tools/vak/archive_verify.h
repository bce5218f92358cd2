// Reading back what `vak create` and `vak sfx` wrote, before it takes its
// name: the installer's own extraction run tests every entry (decodes it
// and compares its CRC, as `vak t` does) from the closed temporary files.
//
// An archive that does not give back what went in is vak's fault, never
// the user's input: the caller keeps nothing and says so. The check costs
// one decoding pass, a small part of what packing took.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct VerifyOutcome {
  bool ok = false;
  bool interrupted = false;  // Ctrl-C or SIGTERM during the check
  std::string problem;       // the first thing that was wrong, when not ok
};

// Tests the archive in `volumes` (temporary names, in order; the first may
// start with a module image) holding `files` files and `folders` folders
// that an extraction takes (names of the installer's own, __vak_..., are
// never taken, and so not read back).
// `password` opens encrypted entries and headers. A fatal stop inside the
// run (the process ends there) calls `discard` first, so that nothing is
// left behind.
VerifyOutcome VerifyArchive(const std::vector<std::string>& volumes, const std::string& password,
                            int files, int folders, const std::function<void()>& discard);
