// Windows name rules. See windows_names.h.
#include "tools/vak/windows_names.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "tools/vak/comment_text.h"

namespace {

// A device name: the part up to its first dot, with trailing spaces
// dropped as Windows drops them, is one of the reserved words.
bool IsDeviceName(const std::string& part) {
  // Without a dot, find gives npos and the whole part is kept; "nul.txt" gives "nul".
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // Upper-cased so that "con" and "Con" match the reserved words too.
  for (char& c : base) c = (char)toupper((unsigned char)c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices)
    if (base == device) return true;
  // Only one digit 1 to 9 counts: "COM0" and "COM10" are not devices.
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string WindowsNameProblem(const std::string& part) {
  if (part.empty()) return "";
  // The checks run in this order and the first problem found is the only one reported.
  if (!IsUtf8(part)) return "the name is not UTF-8: its other bytes are stored as '?', which Windows writes as '_'";
  if (part.find('\\') != std::string::npos)
    return "'\\' separates folders on Windows: the part before it becomes a folder";
  std::string found;
  for (unsigned char c : part) {
    // Bytes 0x80 and above pass here, since the part was already found to be UTF-8.
    if (c >= 0x20 && !strchr("<>:\"|?*", c)) continue;
    char shown[8];
    snprintf(shown, sizeof(shown), c < 0x20 ? "0x%02X" : "'%c'", c);
    // Each offending character is listed once: "a?b?" reports only "'?'".
    if (found.find(shown) == std::string::npos) found += std::string(found.empty() ? "" : " ") + shown;
  }
  if (!found.empty()) return "Windows does not allow " + found + " in a name: the installer writes '_' instead";
  if (part.back() == '.' || part.back() == ' ')
    return std::string("the name ends in ") + (part.back() == '.' ? "a dot" : "a space") +
           ", which Windows drops: installed under another name";
  if (IsDeviceName(part)) return "the name is a device on Windows, not a file";
  return "";
}

std::string PrintableName(const std::string& name) {
  std::string shown;
  for (size_t i = 0; i < name.size(); i++) {
    size_t length = 1;
    while (length <= 4 && i + length <= name.size() && !IsUtf8(name.substr(i, length))) length++;
    // A control byte is valid UTF-8 on its own but is still escaped.
    if (length <= 4 && i + length <= name.size() && (unsigned char)name[i] >= 0x20) {
      shown += name.substr(i, length);
      i += length - 1;
    } else {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\x%02X", (unsigned char)name[i]);
      shown += escaped;
    }
  }
  return shown;
}
