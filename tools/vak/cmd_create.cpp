// vak create: builds an archive from files and folders (folders with
// everything below them), keeping modification times, attributes and
// Unicode names. Entries are stored; with a compression method asked for,
// the writer's compressor packs them once one is installed.
#include <stdio.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/error_reporter.h"
#include "archive/block_headers.h"
#include "extract/time_record.h"
#include "support/codepage.h"
#include "tools/pack/archive_writer.h"
#include "tools/vak/command.h"

namespace fs = std::filesystem;
using namespace vakpack;

extern const VakCommand kCreate;

namespace {

struct CreateOptions {
  std::string archive;
  std::vector<std::string> inputs;
  std::string sfxModule;
  std::string commentFile;
  std::string commentText;
  bool hasComment = false;
  bool solid = false;
  bool extTimes = true;
  bool largeSizes = false;
  uint8_t method = '0';
  enum { Auto, Narrow, Utf8, Encoded } names = Auto;
};

bool ReadBytes(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

// Modification time (UTC file time) and attributes of a path.
bool Stat(const fs::path& path, PlatformFileTime* mtime, uint32_t* attrib) {
#if defined(_WIN32)
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  *mtime = (PlatformFileTime)(((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
  *attrib = data.dwFileAttributes & 0x37;  // read-only, hidden, system, folder, archive
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const int64_t kUnixEpoch = 116444736000000000LL;
  *mtime = kUnixEpoch + (int64_t)st.st_mtim.tv_sec * 10000000 + st.st_mtim.tv_nsec / 100;
  *attrib = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) *attrib |= 0x01;
#endif
  return true;
}

// The stored form of an input path: relative, '\' separated, and the narrow
// name in the OEM code page ('?' for what it cannot show).
void StoredNames(const fs::path& path, std::string* narrow, std::u16string* wide) {
  std::u16string rel = path.lexically_normal().generic_u16string();
  while (rel.rfind(u"./", 0) == 0) rel.erase(0, 2);
  if (rel.size() > 1 && rel[1] == u':') rel.erase(0, 2);  // drive letter
  while (!rel.empty() && rel[0] == u'/') rel.erase(0, 1);
  while (!rel.empty() && rel.back() == u'/') rel.pop_back();
  std::replace(rel.begin(), rel.end(), u'/', u'\\');
  *wide = rel;
  char ansi[kPathSize];
  char oem[kPathSize];
  if (wide->size() < kPathSize && WideToAnsi((const wchar16*)wide->c_str(), ansi, kPathSize)) {
    AnsiTextToOem(ansi, oem);
    *narrow = oem;
  } else {
    *narrow = std::string(wide->size(), '?');
  }
}

bool IsAscii(const std::u16string& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

class Creator {
 public:
  explicit Creator(const CreateOptions& o) : o_(o) {}

  int Run() {
    if (!o_.sfxModule.empty()) {
      std::vector<uint8_t> image;
      if (!ReadBytes(o_.sfxModule, &image)) return Fail("Cannot open " + o_.sfxModule, ExitOpen);
      w_.Prefix(image);
    }
    w_.Marker();
    uint16_t mainFlags = MainNewNaming;
    if (o_.solid) mainFlags |= MainSolid;
    w_.MainHeader(mainFlags);
    if (o_.hasComment) {
      std::vector<uint8_t> text(o_.commentText.begin(), o_.commentText.end());
      if (!o_.commentFile.empty() && !ReadBytes(o_.commentFile, &text))
        return Fail("Cannot open " + o_.commentFile, ExitOpen);
      w_.Service(kSubBlockComment, text);
    }
    for (const std::string& input : o_.inputs) {
      int code = Add(fs::path(input));
      if (code) return code;
    }
    w_.End();
    if (!w_.Save(o_.archive)) return Fail("Cannot create " + o_.archive, ExitCreate);
    printf("%s: %d file%s, %d folder%s, %zu bytes\n", o_.archive.c_str(), files_,
           files_ == 1 ? "" : "s", folders_, folders_ == 1 ? "" : "s", w_.Bytes().size());
    return 0;
  }

 private:
  int Fail(const std::string& message, int code) {
    fprintf(stderr, "vak: %s\n", message.c_str());
    return code;
  }

  int Add(const fs::path& path) {
    PlatformFileTime mtime;
    uint32_t attrib;
    if (!Stat(path, &mtime, &attrib)) return Fail("Cannot open " + path.string(), ExitOpen);
    EntrySpec s;
    StoredNames(path, &s.name, &s.nameW);
    if (s.name.empty()) return Fail("No name to store for " + path.string(), kUsageExit);
    bool unicode = o_.names == CreateOptions::Utf8 || o_.names == CreateOptions::Encoded ||
                   (o_.names == CreateOptions::Auto && !IsAscii(s.nameW));
    if (unicode)
      s.encoding = o_.names == CreateOptions::Utf8 ? NameEncoding::Utf8 : NameEncoding::NarrowEncoded;
    s.attrib = attrib;
    s.largeSizes = o_.largeSizes;
    TimeRecord t;
    FromFileTime(&t, mtime);
    s.dosTime = PackDosTime(&t);
    if (o_.extTimes) {
      s.times[0].present = true;
      s.times[0].plusOneSecond = (t.second & 1) != 0;
      s.times[0].remainder = (uint32_t)t.remainder;
      s.times[0].remainderBytes = t.remainder ? 3 : 0;
    }
    bool folder = (attrib & 0x10) != 0;
    if (folder) {
      s.flags |= EntryFolderMask;
      s.unpackVersion = 20;
      w_.Entry(s);
      folders_++;
      std::vector<fs::path> children;
      std::error_code ec;
      for (const auto& child : fs::directory_iterator(path, ec)) children.push_back(child.path());
      if (ec) return Fail("Cannot open " + path.string(), ExitOpen);
      std::sort(children.begin(), children.end());
      for (const fs::path& child : children) {
        int code = Add(child);
        if (code) return code;
      }
      return 0;
    }
    if (!ReadBytes(path, &s.data)) return Fail("Cannot open " + path.string(), ExitOpen);
    s.method = o_.method;
    if (o_.solid && files_ > 0) s.flags |= EntrySolid;
    w_.Entry(s);
    files_++;
    return 0;
  }

  const CreateOptions& o_;
  ArchiveWriter w_;
  int files_ = 0, folders_ = 0;
};

bool TakeValue(const std::string& arg, const char* option, std::string* value) {
  std::string prefix = std::string(option) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  *value = arg.substr(prefix.size());
  return true;
}

int RunCreate(const std::vector<std::string>& args) {
  CreateOptions o;
  bool optionsEnd = false;
  for (const std::string& a : args) {
    std::string v;
    if (optionsEnd || a.empty() || a[0] != '-') {
      if (o.archive.empty()) o.archive = a;
      else o.inputs.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (TakeValue(a, "--sfx", &v)) {
      o.sfxModule = v;
    } else if (TakeValue(a, "--comment", &v)) {
      o.commentFile = v;
      o.hasComment = true;
    } else if (TakeValue(a, "--comment-text", &v)) {
      o.commentText = v;
      o.hasComment = true;
    } else if (a == "--solid") {
      o.solid = true;
    } else if (a == "--dos-times") {
      o.extTimes = false;
    } else if (a == "--large-sizes") {
      o.largeSizes = true;
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      o.method = (uint8_t)a[2];
    } else if (TakeValue(a, "--names", &v)) {
      if (v == "auto") o.names = CreateOptions::Auto;
      else if (v == "narrow") o.names = CreateOptions::Narrow;
      else if (v == "utf8") o.names = CreateOptions::Utf8;
      else if (v == "encoded") o.names = CreateOptions::Encoded;
      else return UsageError(&kCreate, "--names takes auto, narrow, utf8 or encoded");
    } else {
      return UsageError(&kCreate, "unknown option " + a);
    }
  }
  if (o.archive.empty()) return UsageError(&kCreate, "no archive named");
  if (o.inputs.empty()) return UsageError(&kCreate, "no files to add");
  return Creator(o).Run();
}

}  // namespace

const VakCommand kCreate = {
    "create", "[options] ARCHIVE FILE|FOLDER...",
    "Create an archive from files and folders (folders with their contents)",
    "  --sfx=MODULE          put the module's image in front (a self-extractor)\n"
    "  --comment=FILE        store FILE as the archive comment (the module's script)\n"
    "  --comment-text=TEXT   store TEXT as the archive comment\n"
    "  --solid               mark the archive and its entries solid\n"
    "  -m0 .. -m5            method: 0 stores; 1-5 compress where a compressor is\n"
    "                        built in, else the entry is stored\n"
    "  --names=MODE          Unicode names: auto (encoded form for non-ASCII names,\n"
    "                        the default), narrow, utf8, encoded\n"
    "  --dos-times           only MS-DOS times (2-second steps), no extended times\n"
    "  --large-sizes         always write 64-bit size fields\n\n"
    "Names are stored as given, relative, with '\\' separators. Each entry keeps\n"
    "its modification time (to 100 ns with extended times) and attributes.\n",
    RunCreate};
VAK_COMMAND(kCreate);
