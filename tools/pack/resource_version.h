// The version resource: what Explorer's Properties, support staff and
// endpoint-protection tools read from an executable.
//
// Its bytes are a tree of blocks, each: total length, value length, type
// (0 binary, 1 text), a zero-terminated UTF-16 key, padding to 4 bytes,
// the value, padding to 4 bytes, then the child blocks:
//
//   "VS_VERSION_INFO"   value: the 52-byte fixed file information
//     "StringFileInfo"
//       "040904B0"      a string table for English (US), code page 1200
//         KEY           value: the text (value length in code units,
//                       terminator included)
//     "VarFileInfo"
//       "Translation"   value: language 0x0409, code page 1200
//
// The fixed part carries the file and product versions as four 16-bit
// numbers each, parsed from the FileVersion and ProductVersion texts; when
// only one of the two is given, both numbers come from it.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace vakpack {

// The texts, as KEY=VALUE pairs were given (UTF-8).
struct VersionInfo {
  std::vector<std::pair<std::string, std::string>> strings;
};

// Adds or replaces one text from "KEY=VALUE". KEY is one of the standard
// names (any letter case; stored in its standard spelling); FileVersion
// and ProductVersion must begin with a number.
bool SetVersionText(VersionInfo* info, const std::string& keyValue, std::string* error);

// "1.2.3.4" into its four parts: up to four numbers of at most 65535
// separated by dots, missing parts 0; the text may go on after the numbers
// ("2.1 beta" is 2.1.0.0). False when it does not begin with a number or a
// part is too large.
bool ParseVersionNumbers(const std::string& text, uint16_t parts[4]);

// The whole resource; the texts in the order of the standard names.
std::vector<uint8_t> VersionResourceBytes(const VersionInfo& info);

// The standard names, for help and error texts.
const std::vector<std::string>& VersionTextNames();

}  // namespace vakpack
