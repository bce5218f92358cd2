// Where `vak sfx` finds the self-extractor module when none is named.
#pragma once
#include <string>

// The module for `arch` ("i686", the release module, or "x86_64"): the
// VAK_MODULE environment variable when set, else the first file that
// exists of
//   <vak's folder>/../share/quovexsfx/<arch>/quovexsfx.exe  (installed)
//   <vak's folder>/../mingw32|mingw64/quovexsfx.exe         (build tree)
//   <vak's folder>/quovexsfx.exe                            (beside vak)
// Empty when there is none; *tried gets the places looked at.
std::string DefaultModule(const std::string& arch, std::string* tried);
