// The self-extractor module of `vak sfx` and `vak create --sfx`: where it
// is found when none is named, and the file read and checked.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// The module for `arch` ("i686", the release module, or "x86_64"): the
// VAK_MODULE environment variable when set, else the first file that
// exists of
//   <vak's folder>/../share/quovexsfx/<arch>/quovexsfx.exe  (installed)
//   <vak's folder>/../mingw32|mingw64/quovexsfx.exe         (build tree)
//   <vak's folder>/quovexsfx.exe                            (beside vak)
// Empty when there is none; *tried gets the places looked at.
std::string DefaultModule(const std::string& arch, std::string* tried);

// A whole input file of at most `limit` bytes, so that a device or pipe
// named by mistake (/dev/zero) is not read forever. `begins`, when given,
// judges the first bytes (at least 16 unless the file is shorter) before
// the rest is read, and reports its own error. 0, or the exit code
// (reported): 6 when the file cannot be opened, 2 when it cannot be read,
// is longer than `limit` or `begins` refuses it.
int ReadInputFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>* bytes,
                  const std::function<bool(const std::vector<uint8_t>&)>& begins = nullptr);

// The module's image, read and checked: a PE module of ours that carries
// no archive yet (tools/pack/resource_module.h), of at most the bytes the
// module's search for its archive covers. 0, or the exit code (reported).
int ReadModule(const std::string& path, std::vector<uint8_t>* image);
