// What a Windows file name cannot be, for the names vak stores.
//
// The installer writes names on Windows, whose rules are narrower than
// those of the system vak runs on. A name part that breaks them is not
// refused by the installer; it is changed on the way, quietly:
//   '\'            separates folders: back\slash.txt becomes a folder
//   < > : " | ? *  and control characters: written as '_'
//   a trailing '.' or ' '   dropped by Windows (two names may then meet)
//   CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 (with any extension)
//                  devices, not files
//   bytes that are no UTF-8  stored as '?', then written as '_'
// vak warns about each (or, with --strict, refuses the archive).
#pragma once
#include <string>

// Why one part of a name (a file or folder name, no separators of the
// system vak runs on) cannot be held by Windows as it is; empty when it can.
std::string WindowsNameProblem(const std::string& part);

// The name for a message: bytes that are no UTF-8, and control
// characters, shown as \xNN.
std::string PrintableName(const std::string& name);
