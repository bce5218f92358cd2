// The exit codes of every vak command, in one table: `vak --help` prints
// it, the man page and docs/script.md repeat it, and the commands choose
// their codes from it. Where a meaning is the installer's own, so is the
// number (a damaged entry is 3 in both, a cancelled run 255).
#pragma once

#include "io/error_reporter.h"

// The tool's own code, which the installer never uses: vak wrote an
// archive that its own reader cannot give back.
const int ExitInternal = 4;

struct ExitCodeText {
  int code;
  const char* name;
  const char* when;
};

const ExitCodeText kExitCodes[] = {
    {ExitSuccess, "success", "everything was done"},
    {ExitWarning, "warning",
     "done, with something left out: an input skipped\n"
     "(unreadable, a dangling link), no entry selected,\n"
     "a volume missing, an unknown method; a name stored\n"
     "that Windows cannot hold"},
    {ExitFatal, "fatal error", "a bad command line, a file that is no archive,\na read error"},
    {ExitCrc, "CRC error", "damaged data or a corrupt header; a wrong password"},
    {ExitWrite, "write error", "a write failed (the disk is full)"},
    {ExitInternal, "internal error",
     "create/sfx: the archive written does not read back\n(a fault of vak's: please report it); nothing is kept"},
    {ExitOpen, "open error", "the archive, or an input with --strict, cannot be opened"},
    {ExitMemory, "out of memory", "not enough memory"},
    {ExitCreate, "create error",
     "a file or folder cannot be created, or an existing\noutput was not replaced (-y replaces it)"},
    {ExitUserBreak, "user break",
     "interrupted (Ctrl-C, SIGTERM), or an entry or\nheader needed a password and none was given"},
};
