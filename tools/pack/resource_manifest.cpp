// The execution level in the manifest (see resource_manifest.h).
#include "tools/pack/resource_manifest.h"

namespace vakpack {

namespace {

// Matched exactly and case-sensitively by IsExecutionLevel.
const char* const kLevels[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

// The value of attribute `name` inside the element that starts at `tag`:
// its first character and its length, or npos.
size_t AttributeValue(const std::string& text, size_t tag, const std::string& name, size_t* length) {
  // Only the text before the element's first '>' is searched, so an attribute of a later element
  // never matches.
  size_t end = text.find('>', tag);
  if (end == std::string::npos) return std::string::npos;
  // Each occurrence of `name` is tried. A match needs whitespace before it and optional
  // whitespace, then '=', after it, so "xlevel" or a bare word does not count.
  for (size_t at = text.find(name, tag); at != std::string::npos && at < end; at = text.find(name, at + 1)) {
    size_t p = at + name.size();
    while (p < end && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n')) p++;
    if (p >= end || text[p] != '=' || (text[at - 1] != ' ' && text[at - 1] != '\t' && text[at - 1] != '\n'))
      continue;
    p++;
    while (p < end && (text[p] == ' ' || text[p] == '\t')) p++;
    // The value must be quoted. In level='asInvoker', the return is the index after the quote and
    // *length is 9.
    if (p >= end || (text[p] != '"' && text[p] != '\'')) continue;
    // The closing quote is the same character as the opening one. If no such quote comes before
    // '>', the search gives up.
    size_t close = text.find(text[p], p + 1);
    if (close == std::string::npos || close > end) return std::string::npos;
    *length = close - p - 1;
    return p + 1;
  }
  return std::string::npos;
}

}  // namespace

bool IsExecutionLevel(const std::string& level) {
  for (const char* l : kLevels)
    if (level == l) return true;
  return false;
}

bool SetExecutionLevel(std::string* manifest, const std::string& level, std::string* error) {
  if (!IsExecutionLevel(level)) {
    *error = "unknown execution level " + level + " (asInvoker, highestAvailable, requireAdministrator)";
    return false;
  }
  std::string& m = *manifest;
  size_t element = m.find("<requestedExecutionLevel");
  if (element != std::string::npos) {
    size_t length = 0;
    size_t value = AttributeValue(m, element, "level", &length);
    if (value == std::string::npos) {
      *error = "the module's manifest has a requestedExecutionLevel without a level";
      return false;
    }
    // Only the value's characters are replaced, so its quotes and any other attributes stay as
    // written.
    m.replace(value, length, level);
    return true;
  }
  // The last closing tag is used, so the block lands just before the end of the assembly.
  size_t close = m.rfind("</assembly>");
  if (close == std::string::npos) {
    *error = "the module's manifest has no closing </assembly>";
    return false;
  }
  // CRLF is used if it appears anywhere in the manifest, else LF.
  const char* eol = m.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string block = std::string("  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">") + eol +
                      "    <security>" + eol + "      <requestedPrivileges>" + eol +
                      "        <requestedExecutionLevel level=\"" + level + "\" uiAccess=\"false\"/>" + eol +
                      "      </requestedPrivileges>" + eol + "    </security>" + eol + "  </trustInfo>" + eol;
  // `close` is the start of </assembly>, so that tag follows the block's final line ending.
  m.insert(close, block);
  return true;
}

}  // namespace vakpack
