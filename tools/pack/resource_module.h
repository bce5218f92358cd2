// What `vak sfx` (and `vak create --sfx`) accepts as the self-extractor
// module: any file can be named (--module, VAK_MODULE), and the installer
// is the module's bytes with the archive appended, so a file that is not
// our module gives an installer that does not run, and an installer named
// as the module hides the new archive behind its own (the module finds
// the first marker).
//
// A module is accepted when it is a PE image whose layout the resource
// editor accepts, whose resources hold the start dialog (STARTDLG) and a
// string table, as every build of our module does (resources/module.rc),
// and when no archive marker follows its sections.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace vakpack {

// True for a module as above; otherwise false with the reason in `error`
// ("not a self-extractor module (...)", "an installer already (...)").
bool CheckModuleImage(const std::vector<uint8_t>& image, std::string* error);

}  // namespace vakpack
