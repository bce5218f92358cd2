// The version resource built from KEY=VALUE texts (see resource_version.h).
#include "tools/pack/resource_version.h"
#include "tools/pack/resource_bytes.h"

#include <stdio.h>
#include <strings.h>

#include "tools/pack/archive_writer.h"

namespace vakpack {

using namespace le;

namespace {

const uint32_t kFixedSignature = 0xFEEF04BD;
const uint32_t kFixedStructVersion = 0x00010000;
const uint32_t kFileFlagsMask = 0x3F;
const uint32_t kFileOsNtWindows32 = 0x00040004;
const uint32_t kFileTypeApp = 1;
const uint16_t kLanguage = 0x0409, kCodePage = 1200;  // English (US), UTF-16
const size_t kMaxTextBytes = 1024;

// Pads with zero bytes to a multiple of 4 counted from the block's own start, which lines up with
// the resource because each parent pads to 4 before inserting a child and the root starts at
// offset 0.
void Pad4(std::vector<uint8_t>* b) {
  while (b->size() % 4) b->push_back(0);
}
// Each code unit is written as a 16-bit word and followed by a zero unit, so a text of n units
// takes 2n+2 bytes.
void AddText(std::vector<uint8_t>* b, const std::u16string& s) {
  for (char16_t c : s) Add16(b, c);
  Add16(b, 0);
}

// One block: header, key, value, children (each starting on 4 bytes). The
// length covers everything but the padding after the last byte.
std::vector<uint8_t> Block(const std::u16string& key, uint16_t type, const std::vector<uint8_t>& value,
                           uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  // The 6-byte header (total length, value length, type) starts zeroed and is filled in once the
  // final size is known.
  std::vector<uint8_t> b(6, 0);
  AddText(&b, key);
  // With the 6-byte header, a key of k units ends at 8+2k; "Translation" (11 units) ends at 30 and
  // is padded to 32 before the value.
  Pad4(&b);
  b.insert(b.end(), value.begin(), value.end());
  for (const std::vector<uint8_t>& child : children) {
    Pad4(&b);
    b.insert(b.end(), child.begin(), child.end());
  }
  // The total is taken here, before any padding: padding only appears in front of a following
  // child, so no block's length includes trailing padding.
  b[0] = (uint8_t)b.size();
  b[1] = (uint8_t)(b.size() >> 8);
  b[2] = (uint8_t)valueLength;
  b[3] = (uint8_t)(valueLength >> 8);
  b[4] = (uint8_t)type;
  return b;
}

// Widens each char to one code unit; it is used for the ASCII standard names and the table key.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

const std::string* Find(const VersionInfo& info, const char* key) {
  for (const auto& kv : info.strings)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

void VersionWords(const std::string* text, uint32_t* ms, uint32_t* ls) {
  uint16_t p[4] = {0, 0, 0, 0};
  if (text) ParseVersionNumbers(*text, p);
  *ms = (uint32_t)p[0] << 16 | p[1];
  *ls = (uint32_t)p[2] << 16 | p[3];
}

}  // namespace

const std::vector<std::string>& VersionTextNames() {
  static const std::vector<std::string> names = {
      "FileVersion",    "ProductVersion",   "ProductName", "CompanyName",
      "FileDescription", "LegalCopyright",  "OriginalFilename", "Comments",
      "InternalName",   "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};
  return names;
}

bool ParseVersionNumbers(const std::string& text, uint16_t parts[4]) {
  size_t at = 0;
  // Parts are zeroed first, so numbers that are not given read as 0.
  for (int i = 0; i < 4; i++) parts[i] = 0;
  for (int i = 0; i < 4; i++) {
    // Only the first number can fail here, because the dot check below moves on only when a digit
    // follows; an empty text or one that starts with a non-digit returns false.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return i > 0;
    uint32_t v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      v = v * 10 + (uint32_t)(text[at++] - '0');
      // Checked after every digit, so a long run of digits is refused before v can overflow.
      if (v > 0xFFFF) return false;
    }
    parts[i] = (uint16_t)v;
    // A dot goes on to the next number only when a digit follows it.
    if (i == 3 || at + 1 >= text.size() || text[at] != '.' || text[at + 1] < '0' || text[at + 1] > '9') break;
    at++;
  }
  return true;
}

bool SetVersionText(VersionInfo* info, const std::string& keyValue, std::string* error) {
  size_t eq = keyValue.find('=');
  // eq == 0 refuses an empty key; an empty value, as in "Comments=", is accepted.
  if (eq == std::string::npos || eq == 0) {
    *error = "--version-info needs KEY=VALUE";
    return false;
  }
  std::string key = keyValue.substr(0, eq), value = keyValue.substr(eq + 1);
  const std::string* standard = nullptr;
  for (const std::string& name : VersionTextNames())
    if (strcasecmp(name.c_str(), key.c_str()) == 0) standard = &name;
  if (!standard) {
    std::string list;
    for (const std::string& name : VersionTextNames()) list += (list.empty() ? "" : ", ") + name;
    *error = "unknown version key " + key + " (known: " + list + ")";
    return false;
  }
  // Every length in the resource is 16 bits; a bounded text keeps the
  // whole of it (twelve texts at most) well inside that.
  if (value.size() > kMaxTextBytes) {
    *error = "the " + *standard + " text is longer than " + std::to_string(kMaxTextBytes) + " bytes";
    return false;
  }
  uint16_t parts[4];
  // `parts` only validates the text; VersionResourceBytes parses it again.
  if ((*standard == "FileVersion" || *standard == "ProductVersion") && !ParseVersionNumbers(value, parts)) {
    *error = *standard + " must begin with numbers of at most 65535, such as 1.2.3.4 (got \"" + value + "\")";
    return false;
  }
  // An existing text is replaced in place; a new one is appended.
  for (auto& kv : info->strings)
    if (kv.first == *standard) {
      kv.second = value;
      return true;
    }
  info->strings.push_back({*standard, value});
  return true;
}

std::vector<uint8_t> VersionResourceBytes(const VersionInfo& info) {
  const std::string* file = Find(info, "FileVersion");
  const std::string* product = Find(info, "ProductVersion");
  uint32_t fileMs, fileLs, productMs, productLs;
  VersionWords(file ? file : product, &fileMs, &fileLs);
  VersionWords(product ? product : file, &productMs, &productLs);
  std::vector<uint8_t> fixed;
  // Thirteen 32-bit words make the 52-byte fixed value.
  for (uint32_t v : {kFixedSignature, kFixedStructVersion, fileMs, fileLs, productMs, productLs,
                     kFileFlagsMask, 0u, kFileOsNtWindows32, kFileTypeApp, 0u, 0u, 0u})
    Add32(&fixed, v);

  std::vector<std::vector<uint8_t>> strings;
  // Walking the standard names rather than info.strings fixes the output order, whatever order the
  // texts were set in.
  for (const std::string& name : VersionTextNames())
    if (const std::string* value = Find(info, name.c_str())) {
      std::u16string text = FromUtf8(*value);
      std::vector<uint8_t> bytes;
      AddText(&bytes, text);
      // The value length counts code units plus the terminator, so "1.2" gives 4.
      strings.push_back(Block(Wide(name), 1, bytes, (uint16_t)(text.size() + 1), {}));
    }
  char tableKey[9];
  // Nine bytes hold eight hex digits and the terminator: 0x0409 gives "0409" and 1200 gives
  // "04B0".
  snprintf(tableKey, sizeof(tableKey), "%04X%04X", kLanguage, kCodePage);
  std::vector<uint8_t> table = Block(Wide(tableKey), 1, {}, 0, strings);
  std::vector<uint8_t> stringInfo = Block(u"StringFileInfo", 1, {}, 0, {table});
  std::vector<uint8_t> translation;
  Add16(&translation, kLanguage);
  Add16(&translation, kCodePage);
  // A binary value's length is in bytes: 4, for the two 16-bit words.
  std::vector<uint8_t> var = Block(u"Translation", 0, translation, 4, {});
  std::vector<uint8_t> varInfo = Block(u"VarFileInfo", 1, {}, 0, {var});
  // The root's value is binary, so its length is the 52 bytes, not a count of code units.
  return Block(u"VS_VERSION_INFO", 0, fixed, (uint16_t)fixed.size(), {stringInfo, varInfo});
}

}  // namespace vakpack
