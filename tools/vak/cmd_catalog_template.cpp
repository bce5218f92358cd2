// vak catalog-template: writes a message catalog that holds every
// translatable text of a self-extractor module in English, each under its
// key, for a translator to fill in; `vak sfx --catalog` then places the
// filled-in catalog into a self-extracting archive.
//
// The string-table texts are the ones of resources/messages.def, compiled
// in. The dialog texts are read from the module's own dialog resources
// (the PE resource directory), so the template always matches the module
// it is made for: caption and control texts of every dialog with the
// dialog's name as context, the dialog's size factors and the reading
// direction. Only plain DIALOG templates are read; the module has no
// extended ones.
#include <errno.h>
#include <stdio.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "tools/vak/command.h"

extern const VakCommand kCatalogTemplate;

namespace {

struct MessageText {
  int id;
  const char* text;
};

const MessageText kMessages[] = {
#define VAK_MESSAGE(id, text) {id, text},
#include "resources/messages.def"
#undef VAK_MESSAGE
};

// ---------------------------------------------------------------------------
// Dialog resources of a PE image
// ---------------------------------------------------------------------------

struct DialogTexts {
  std::string name;
  std::vector<std::string> texts;  // caption first, then control texts in order
};

struct Image {
  const std::vector<uint8_t>& bytes;

  uint32_t U16(size_t at) const {
    Need(at, 2);
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8;
  }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  void Need(size_t at, size_t count) const {
    if (at > bytes.size() || count > bytes.size() - at) throw std::runtime_error("damaged module image");
  }
};

// A resource text is UTF-16; the module reads it through the ANSI window
// functions. The module's texts are ASCII; anything else becomes '?'.
std::string Narrow(const std::u16string& wide) {
  std::string out;
  for (char16_t ch : wide) out += ch < 0x80 ? (char)ch : '?';
  return out;
}

struct PeResources {
  const Image& image;
  size_t sectionBase = 0;  // file offset of the resource directory
  uint32_t directoryRva = 0;
  std::vector<uint32_t> sectionRva, sectionSize, sectionFile;

  explicit PeResources(const Image& im) : image(im) {
    if (image.U16(0) != 0x5A4D) throw std::runtime_error("not a Windows executable");
    size_t pe = image.U32(0x3C);
    if (image.U32(pe) != 0x00004550) throw std::runtime_error("not a PE image");
    uint32_t sections = image.U16(pe + 6);
    uint32_t optionalSize = image.U16(pe + 20);
    size_t optional = pe + 24;
    uint32_t magic = image.U16(optional);
    size_t directories = optional + (magic == 0x20B ? 112 : 96);
    directoryRva = image.U32(directories + 2 * 8);
    size_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sections; i++) {
      size_t s = table + i * 40;
      sectionSize.push_back(image.U32(s + 8));
      sectionRva.push_back(image.U32(s + 12));
      sectionFile.push_back(image.U32(s + 20));
    }
    if (directoryRva == 0) throw std::runtime_error("the module has no resources");
    sectionBase = FileOffset(directoryRva);
  }

  size_t FileOffset(uint32_t rva) const {
    for (size_t i = 0; i < sectionRva.size(); i++)
      if (rva >= sectionRva[i] && rva - sectionRva[i] < sectionSize[i]) return sectionFile[i] + (rva - sectionRva[i]);
    throw std::runtime_error("resource outside every section");
  }

  struct Entry {
    bool named;
    std::u16string name;
    uint32_t id;
    uint32_t target;  // offset from the directory start; high bit: subdirectory
  };

  std::vector<Entry> Directory(uint32_t offset) const {
    size_t at = sectionBase + offset;
    uint32_t count = image.U16(at + 12) + image.U16(at + 14);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; i++) {
      size_t e = at + 16 + i * 8;
      Entry entry;
      uint32_t name = image.U32(e);
      entry.named = (name & 0x80000000u) != 0;
      entry.id = name & 0xFFFF;
      if (entry.named) {
        size_t s = sectionBase + (name & 0x7FFFFFFF);
        uint32_t length = image.U16(s);
        for (uint32_t k = 0; k < length; k++) entry.name += (char16_t)image.U16(s + 2 + 2 * k);
      }
      entry.target = image.U32(e + 4);
      entries.push_back(entry);
    }
    return entries;
  }

  // The data (file offset, size) of the first language of type/name.
  std::pair<size_t, size_t> Data(uint32_t languageDirectory) const {
    std::vector<Entry> languages = Directory(languageDirectory & 0x7FFFFFFF);
    if (languages.empty() || (languages[0].target & 0x80000000u)) throw std::runtime_error("damaged resource");
    size_t entry = sectionBase + languages[0].target;
    size_t size = image.U32(entry + 4);
    size_t offset = FileOffset(image.U32(entry));
    image.Need(offset, size);
    return {offset, size};
  }
};

// One DIALOG template: header, then items aligned to four bytes.
struct TemplateReader {
  const Image& image;
  size_t start, at;

  std::u16string String() {
    std::u16string s;
    for (uint32_t ch; (ch = image.U16(at)) != 0; at += 2) s += (char16_t)ch;
    at += 2;
    return s;
  }
  // A name or an ordinal; ordinals and absent names give "".
  std::u16string NameOrOrdinal() {
    uint32_t first = image.U16(at);
    if (first == 0) {
      at += 2;
      return u"";
    }
    if (first == 0xFFFF) {
      at += 4;
      return u"";
    }
    return String();
  }
  void Align() { at = start + ((at - start + 3) & ~(size_t)3); }
};

DialogTexts ReadDialog(const Image& image, const std::string& name, size_t offset) {
  DialogTexts dialog;
  dialog.name = name;
  TemplateReader r{image, offset, offset};
  uint32_t style = image.U32(r.at);
  if (image.U16(r.at) == 1 && image.U16(r.at + 2) == 0xFFFF)
    throw std::runtime_error("dialog " + name + " is an extended template");
  uint32_t items = image.U16(r.at + 8);
  r.at += 18;
  r.NameOrOrdinal();  // menu
  r.NameOrOrdinal();  // class
  dialog.texts.push_back(Narrow(r.String()));
  if (style & 0x40) {  // DS_SETFONT: point size and face
    r.at += 2;
    r.String();
  }
  for (uint32_t i = 0; i < items; i++) {
    r.Align();
    r.at += 18;  // style, extended style, x, y, cx, cy, id
    r.NameOrOrdinal();  // class
    std::string text = Narrow(r.NameOrOrdinal());
    uint32_t extra = image.U16(r.at);
    r.at += 2 + extra;
    if (!text.empty()) dialog.texts.push_back(text);
  }
  return dialog;
}

std::vector<DialogTexts> ReadDialogs(const std::vector<uint8_t>& bytes) {
  Image image{bytes};
  PeResources resources(image);
  std::vector<DialogTexts> dialogs;
  for (const PeResources::Entry& type : resources.Directory(0)) {
    if (type.named || type.id != 5 || !(type.target & 0x80000000u)) continue;  // RT_DIALOG
    for (const PeResources::Entry& entry : resources.Directory(type.target & 0x7FFFFFFF)) {
      if (!entry.named) continue;  // the module names its dialogs
      std::string name = Narrow(entry.name);
      dialogs.push_back(ReadDialog(image, name, resources.Data(entry.target).first));
    }
  }
  return dialogs;
}

// ---------------------------------------------------------------------------
// The template
// ---------------------------------------------------------------------------

std::string Escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += ch;
    }
  }
  return out;
}

// A comment line for the translator: the English text on one line.
std::string Comment(const std::string& what, const std::string& text) {
  std::string line = "; " + what;
  if (!text.empty()) line += ": " + Escape(text);
  return line + "\r\n";
}

std::string Line(TranslationKind kind, const char* context, const std::string& text, const std::string& value) {
  char key[9];
  CatalogKey(kind, context, text.c_str(), key);
  return std::string(key) + "=\"" + Escape(value) + "\"\r\n";
}

std::string BuildTemplate(const std::vector<DialogTexts>& dialogs) {
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  std::string out(marker, kCatalogMarkerSize);
  out +=
      "\r\n; Message catalog: replace every text between the quotes by its translation,\r\n"
      "; in the code page of the translation. Lines starting with ';' or '#' are remarks;\r\n"
      "; other lines not of the form key=\"text\" are refused by vak sfx --catalog (with\r\n"
      "; their line numbers). A line may be deleted to keep its English text.\r\n"
      "; Escapes: \\n \\r \\t \\\" \\\\.\r\n"
      "; Place it into a self-extracting archive with: vak sfx --catalog FILE ...\r\n\r\n"
      "; Reading direction: RTL lays every dialog out right to left.\r\n";
  out += Line(DialogText, "LTR", "LTR", "LTR");
  out += "\r\n; ---- Messages ----\r\n";
  for (const MessageText& m : kMessages) {
    out += Comment("message " + std::to_string(m.id), m.text);
    out += Line(ResourceText, nullptr, m.text, m.text);
  }
  for (const DialogTexts& d : dialogs) {
    out += "\r\n; ---- Dialog " + d.name + " ----\r\n";
    out += "; size of the dialog and its controls: width*height in percent\r\n";
    out += Line(DialogText, d.name.c_str(), "", "100*100");
    for (size_t i = 0; i < d.texts.size(); i++) {
      if (d.texts[i].empty()) continue;
      out += Comment(i == 0 ? "caption" : "control", d.texts[i]);
      out += Line(DialogText, d.name.c_str(), d.texts[i], d.texts[i]);
    }
  }
  return out;
}

int RunCatalogTemplate(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  if (!args.empty() && args[0] == "--") args.erase(args.begin());
  if (args.size() != 2) return UsageError(&kCatalogTemplate, "a module and an output file are needed");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    fprintf(stderr, "vak: Cannot open %s: %s\n", args[0].c_str(), strerror(errno));
    return ExitOpen;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<DialogTexts> dialogs;
  try {
    dialogs = ReadDialogs(bytes);
  } catch (const std::exception& e) {
    fprintf(stderr, "vak: %s: %s\n", args[0].c_str(), e.what());
    return ExitFatal;
  }
  std::string text = BuildTemplate(dialogs);
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  out.write(text.data(), (std::streamsize)text.size());
  out.close();
  if (!out) {
    fprintf(stderr, "vak: Cannot create %s: %s\n", args[1].c_str(), strerror(errno));
    return ExitCreate;
  }
  size_t count = std::size(kMessages) + 1;
  for (const DialogTexts& d : dialogs) count += d.texts.size() + 1;
  printf("%s: %zu texts (%zu messages, %zu dialogs)\n", args[1].c_str(), count, std::size(kMessages),
         dialogs.size());
  if (text.size() > kCatalogMaxSize) fprintf(stderr, "vak: warning: the catalog exceeds 64 KB\n");
  return 0;
}

}  // namespace

const VakCommand kCatalogTemplate = {
    "catalog-template", "MODULE OUTPUT",
    "Write a message catalog of the module's texts for a translator",
    "Writes every text of the module's string table and dialogs in English, each\n"
    "under its key, plus each dialog's size factors (100*100) and the reading\n"
    "direction (LTR). Translate the texts between the quotes, then join the\n"
    "catalog with: vak sfx --catalog OUTPUT MODULE ARCHIVE SFX\n",
    RunCatalogTemplate};
