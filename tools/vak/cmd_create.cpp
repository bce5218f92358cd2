// vak create: builds an archive from files and folders (folders with
// everything below them), keeping modification times, attributes and
// Unicode names. Entries are stored, or compressed with the LZ method
// (-m1 .. -m5), in one solid stream with --solid. -mc chooses the coder of
// compressed entries: LZ, the PPM text model, or (auto) whichever packs
// stretches of the data smaller, per entry or once for a solid archive on
// the data of all its files (a solid group must not mix the two).
//
// Encryption: -p encrypts the entries' data (AES-128 CBC under the key of
// the password and one random salt per archive), -hp the headers as well.
// Volumes: -v SIZE splits the archive into files of at most SIZE bytes,
// named name.part1.vak, name.part2.vak, ... or, with --old-numbering,
// name.vak, name.v00, name.v01, ... An entry whose data does not fit is cut
// into parts, each part in its own volume under a copy of the entry's
// header; every part but the last carries the CRC of its own packed bytes,
// the last one the CRC of the whole file. Entries are packed (and
// encrypted) first and cut afterwards, so a part boundary may fall
// anywhere in the packed stream.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "io/error_reporter.h"
#include "io/time_record.h"
#include "support/codepage.h"
#include "tools/pack/aes_encryptor.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/coder_choice.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/ppm_encoder.h"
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
  bool unicodeComment = false;  // -zu: store the comment as UTF-16
  bool solid = false;
  bool extTimes = true;
  bool largeSizes = false;
  uint8_t method = '0';
  enum { CoderLz, CoderPpm, CoderAuto } coder = CoderLz;  // -mc
  PpmEncoderOptions ppm;      // --ppm-order, --ppm-mem
  bool ppmOrderGiven = false, ppmMemoryGiven = false;
  enum { Auto, Narrow, Utf8, Encoded } names = Auto;
  std::string password;       // -p / -hp: entries encrypted
  bool encryptHeaders = false;  // -hp
  bool crypt29 = false;       // the derivation of unpack version 29 (keepInput clear)
  uint64_t volumeSize = 0;    // -v: 0 = one file
  bool oldNumbering = false;  // name.vak, name.v00, ... instead of name.partN.vak
  // -f: the data filter of compressed entries; automatic = chosen per file
  // (x86 for machine code), otherwise the plan given.
  bool filterAuto = true;
  FilterPlan filterPlan;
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
  // SOURCE_DATE_EPOCH (seconds since 1970) caps the stored times, so a
  // tree checked out or generated later still gives the same archive.
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    char* end = nullptr;
    long long seconds = strtoll(epoch, &end, 10);
    if (*end == 0 && seconds >= 0) {
      PlatformFileTime cap = (PlatformFileTime)(116444736000000000LL + seconds * 10000000LL);
      if (*mtime > cap) *mtime = cap;
    }
  }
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
  explicit Creator(const CreateOptions& o) : o_(o), lz_(o.method > '0' ? o.method - '0' : 3), ppm_(o.ppm) {}

  int Run() {
    if (!o_.sfxModule.empty() && !ReadBytes(o_.sfxModule, &image_))
      return Fail("Cannot open " + o_.sfxModule, ExitOpen);
    if (!o_.password.empty()) {
      uint8_t salt[8];
      RandomSalt(salt);
      salt_.assign(salt, salt + 8);
      cipher_.SetPassword(o_.password.c_str(), salt, KeepInput());
    }
    volumeName_ = FirstVolumeName();
    StartVolume();
    if (o_.hasComment) {
      std::vector<uint8_t> text(o_.commentText.begin(), o_.commentText.end());
      if (!o_.commentFile.empty() && !ReadBytes(o_.commentFile, &text))
        return Fail("Cannot open " + o_.commentFile, ExitOpen);
      EntrySpec c = CommentBlock(text);
      std::vector<uint8_t> packed = c.data;
      if (c.method != MethodStored) {
        packed.clear();
        LzEncoderState standalone;  // the comment never joins the solid stream
        LzCompress(c.data.data(), c.data.size(), &standalone, packed);
      }
      int code = Write(c, packed);
      if (code) return code;
    }
    if (o_.coder == CreateOptions::CoderAuto && o_.solid && o_.method != MethodStored) ChooseForGroup();
    for (const std::string& input : o_.inputs) {
      int code = Add(fs::path(input));
      if (code) return code;
    }
    int code = FinishVolume(true);
    ShowProgress(u"");
    if (code) return code;
    printf("%s: %d file%s, %d folder%s, %zu bytes", first_.c_str(), files_, files_ == 1 ? "" : "s",
           folders_, folders_ == 1 ? "" : "s", total_);
    if (volumes_ > 1) printf(" in %d volumes", volumes_);
    printf("\n");
    return 0;
  }

 private:
  int Fail(const std::string& message, int code) {
    fprintf(stderr, "vak: %s\n", message.c_str());
    return code;
  }

  // The file being added, on one line of a terminal; an empty name clears
  // the line. Nothing when stderr is no terminal (a log or a pipe).
  void ShowProgress(const std::u16string& name) {
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    if (!terminal) return;
    std::string text = ToUtf8(name);
    if (text.size() > 60) {
      size_t from = text.size() - 57;
      while (from < text.size() && ((unsigned char)text[from] & 0xC0) == 0x80) from++;
      text = "..." + text.substr(from);
    }
    if (name.empty()) fprintf(stderr, "\r\033[K");
    else fprintf(stderr, "\r\033[Kadding %s", text.c_str());
    fflush(stderr);
  }

  bool Volumes() const { return o_.volumeSize != 0; }
  bool KeepInput() const { return !o_.crypt29; }
  uint8_t CryptVersion() const { return o_.crypt29 ? 29 : 36; }

  // ------------------------------------------------------------------
  // Volume files
  // ------------------------------------------------------------------

  // The name as given without an archive or program extension.
  std::string BaseName() const {
    fs::path p(o_.archive);
    std::string ext = p.extension().string();
    for (char& c : ext) c = (char)tolower((unsigned char)c);
    if (ext == ".vak" || ext == ".exe" || ext == ".sfx") return (p.parent_path() / p.stem()).string();
    return o_.archive;
  }

  // The first volume: the name as given for one file; name.part1.vak (or
  // name.vak with old numbering) for volumes, .exe with a module in front.
  // Later names come from StepVolumeName, the module's own rule.
  std::string FirstVolumeName() const {
    if (!Volumes()) return o_.archive;
    std::string ext = image_.empty() ? ".vak" : ".exe";
    return BaseName() + (o_.oldNumbering ? "" : ".part1") + ext;
  }

  void StartVolume() {
    w_ = std::make_unique<ArchiveWriter>();
    if (volumes_ == 0 && !image_.empty()) w_->Prefix(image_);
    if (o_.encryptHeaders) {
      w_->headerEncryptor = MakeHeaderEncryptor(o_.password, KeepInput());
      uint8_t salt[8];
      RandomSalt(salt);
      std::copy(salt, salt + 8, w_->nextHeaderSalt.begin());
    }
    w_->Marker();
    uint16_t flags = 0;
    uint8_t cryptVersion = 0;
    if (!Volumes() || !o_.oldNumbering) flags |= MainNewNaming;
    if (Volumes()) flags |= MainVolume | (volumes_ == 0 ? MainFirstVolume : 0);
    if (o_.solid) flags |= MainSolid;
    if (o_.encryptHeaders) {
      flags |= MainEncryptedHeaders | MainHasCryptVersion;
      cryptVersion = CryptVersion();
    }
    w_->MainHeader(flags, cryptVersion);
    entriesInVolume_ = 0;
  }

  int FinishVolume(bool last) {
    w_->End(last ? 0 : EndNextVolume);
    if (!w_->Save(volumeName_)) return Fail("Cannot create " + volumeName_, ExitCreate);
#ifndef _WIN32
    if (volumes_ == 0 && !image_.empty()) chmod(volumeName_.c_str(), 0755);
#endif
    if (volumes_ == 0) first_ = volumeName_;
    total_ += w_->Bytes().size();
    volumes_++;
    if (!last) {
      char next[kPathSize];
      snprintf(next, sizeof(next), "%s", volumeName_.c_str());
      StepVolumeName(next, o_.oldNumbering);
      volumeName_ = next;
      StartVolume();
    }
    return 0;
  }

  // Bytes a header of this entry takes in the archive.
  size_t HeaderBytes(const EntrySpec& s) const {
    ArchiveWriter probe;
    EntrySpec c = s;
    c.writeData = false;
    size_t size = probe.Entry(c).headerSize;
    return o_.encryptHeaders ? 8 + (size + 15) / 16 * 16 : size;
  }
  size_t EndBytes() const { return o_.encryptHeaders ? 8 + 16 : 7; }

  // Writes the entry with its packed data area, cut into parts across as
  // many volumes as it needs.
  int Write(EntrySpec s, const std::vector<uint8_t>& packed) {
    uint32_t fullCrc = Crc32(s.data.data(), s.data.size());
    s.unpSizeOverride = s.data.size();
    s.dataCrcOverride = fullCrc;
    s.data.clear();
    size_t offset = 0;
    for (;;) {
      size_t left = packed.size() - offset;
      EntrySpec part = s;
      if (offset > 0) part.flags |= EntrySplitBefore;
      part.packedData = std::vector<uint8_t>(packed.begin() + (ptrdiff_t)offset, packed.end());
      if (!Volumes()) {
        w_->Entry(part);
        return 0;
      }
      size_t used = w_->Bytes().size() + EndBytes() + HeaderBytes(part);
      size_t room = used < o_.volumeSize ? o_.volumeSize - used : 0;
      if (left <= room) {
        w_->Entry(part);
        entriesInVolume_++;
        return 0;
      }
      if (room > 0) {
        part.flags |= EntrySplitAfter;
        part.packedData->resize(room);
        part.dataCrcOverride = Crc32(part.packedData->data(), room);
        w_->Entry(part);
        entriesInVolume_++;
        offset += room;
      } else if (entriesInVolume_ == 0) {
        return Fail("volume size too small for the headers of " + s.name, kUsageExit);
      }
      int code = FinishVolume(false);
      if (code) return code;
    }
  }

  // The "CMT" block: ANSI text as given, or with -zu UTF-16 little-endian
  // (the file is read as UTF-8) with Attrib bit 0 set. Compressed with the
  // archive's method unless that is -m0; a comment is never encrypted with
  // the entries (the module reads it before any password is known).
  EntrySpec CommentBlock(const std::vector<uint8_t>& text) {
    EntrySpec c;
    c.type = BlockService;
    c.name = kSubBlockComment;
    c.method = o_.method;
    c.unpackVersion = 29;
    if (o_.unicodeComment) {
      std::u16string wide = FromUtf8(std::string(text.begin(), text.end()));
      for (char16_t u : wide) {
        c.data.push_back((uint8_t)(u & 0xFF));
        c.data.push_back((uint8_t)(u >> 8));
      }
      c.attrib = 0x01;
    } else {
      c.data = text;
      c.attrib = 0;
    }
    return c;
  }

  // Packs (method 1 to 5: the LZ compressor, one stream for a solid
  // archive) and encrypts an entry's data.
  std::vector<uint8_t> Pack(EntrySpec* s) {
    std::vector<uint8_t> packed;
    if (s->method != MethodStored && UsePpm(*s)) {
      if (!ppm_.Pack(s->data.data(), s->data.size(), o_.solid && files_ > 0, &packed)) {
        // The model cannot code this entry: store it.
        packed = s->data;
        s->method = MethodStored;
        s->flags &= ~EntrySolid;
      }
    } else if (s->method != MethodStored) {
      if (!o_.solid || files_ == 0) lz_.Reset();
      // The filter plan transforms the data; the records that undo it go
      // into the stream where each filtered block starts.
      std::vector<FilteredBlock> blocks;
      std::vector<uint8_t> input;
      if (s->data.size() <= 0xFFFFFFFFu) {
        FilterPlan plan = o_.filterAuto ? AutoFilterPlan(s->data.data(), s->data.size()) : o_.filterPlan;
        input = ApplyFilterPlan(s->data.data(), (uint32_t)s->data.size(), 0, plan, &blocks);
      } else {
        input = s->data;
      }
      LzCompress(input.data(), input.size(), &lz_, packed, &blocks);
    } else {
      packed = s->data;
    }
    if (!o_.password.empty()) {
      s->flags |= EntryEncrypted;
      s->salt.emplace();
      std::copy(salt_.begin(), salt_.end(), s->salt->begin());
      s->unpackVersion = CryptVersion();
      PadToAesBlock(packed);
      cipher_.RestartChain();
      cipher_.EncryptBlocks(packed.data(), packed.size());
    }
    return packed;
  }

  // PPM or LZ for a compressed entry (-mc). Auto decides on the entry's
  // own data, or once for a solid archive on the data of all its files
  // (a solid group cannot switch coders); --ppm-order and --ppm-mem, when
  // given, stay as they are.
  bool UsePpm(const EntrySpec& s) {
    if (o_.coder != CreateOptions::CoderAuto) return o_.coder == CreateOptions::CoderPpm;
    if (o_.solid && solidChoice_ >= 0) return solidChoice_ == 1;
    Take(ChooseCoder(s.data.data(), s.data.size(), lz_.level, o_.filterAuto));
    return solidChoice_ == 1;
  }

  void Take(const CoderChoice& choice) {
    if (choice.ppm) {
      PpmEncoderOptions options = choice.ppmOptions;
      if (o_.ppmOrderGiven) options.order = o_.ppm.order;
      if (o_.ppmMemoryGiven) options.memoryMiB = o_.ppm.memoryMiB;
      ppm_.SetOptions(options);
    }
    solidChoice_ = choice.ppm ? 1 : 0;
  }

  // The files below an input in the order Add takes them.
  static void CollectFiles(const fs::path& path, std::vector<fs::path>* files) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      files->push_back(path);
      return;
    }
    std::vector<fs::path> children;
    for (const auto& child : fs::directory_iterator(path, ec)) children.push_back(child.path());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) CollectFiles(child, files);
  }

  // -mc auto for a solid archive: the stretches of the choice taken from
  // the group's files as if they were one piece (what cannot be read now
  // is left out; Add reports it).
  void ChooseForGroup() {
    std::vector<fs::path> files;
    for (const std::string& input : o_.inputs) CollectFiles(fs::path(input), &files);
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const fs::path& f : files) {
      std::error_code ec;
      uint64_t size = fs::file_size(f, ec);
      sizes.push_back(ec ? 0 : size);
      total += sizes.back();
    }
    std::vector<std::vector<uint8_t>> stretches;
    for (const auto& want : ChoiceStretches((size_t)total)) {
      std::vector<uint8_t> bytes;
      uint64_t at = 0;
      for (size_t i = 0; i < files.size() && bytes.size() < want.second; at += sizes[i], i++) {
        uint64_t from = std::max<uint64_t>(at, want.first + bytes.size());
        if (from >= at + sizes[i]) continue;
        uint64_t count = std::min<uint64_t>(at + sizes[i] - from, want.second - bytes.size());
        std::ifstream in(files[i], std::ios::binary);
        in.seekg((std::streamoff)(from - at));
        size_t old = bytes.size();
        bytes.resize(old + count);
        in.read((char*)bytes.data() + old, (std::streamsize)count);
        bytes.resize(old + (size_t)std::max<std::streamsize>(0, in.gcount()));
      }
      stretches.push_back(std::move(bytes));
    }
    Take(ChooseCoder(stretches, (size_t)total, lz_.level, o_.filterAuto));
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
      int code = Write(s, {});
      if (code) return code;
      folders_++;
      std::vector<fs::path> children;
      std::error_code ec;
      for (const auto& child : fs::directory_iterator(path, ec)) children.push_back(child.path());
      if (ec) return Fail("Cannot open " + path.string(), ExitOpen);
      std::sort(children.begin(), children.end());
      for (const fs::path& child : children) {
        code = Add(child);
        if (code) return code;
      }
      return 0;
    }
    if (!ReadBytes(path, &s.data)) return Fail("Cannot open " + path.string(), ExitOpen);
    ShowProgress(s.nameW);
    s.method = o_.method;
    if (o_.solid && files_ > 0) s.flags |= EntrySolid;
    std::vector<uint8_t> packed = Pack(&s);
    int code = Write(s, packed);
    if (code) return code;
    files_++;
    return 0;
  }

  const CreateOptions& o_;
  std::unique_ptr<ArchiveWriter> w_;
  std::vector<uint8_t> image_;
  LzEncoderState lz_;
  PpmEntryPacker ppm_;
  int solidChoice_ = -1;  // -mc auto in a solid archive: 1 PPM, 0 LZ, -1 not chosen yet
  AesEncryptor cipher_;
  std::vector<uint8_t> salt_;
  std::string volumeName_, first_;
  int volumes_ = 0, entriesInVolume_ = 0;
  size_t total_ = 0;
  int files_ = 0, folders_ = 0;
};

// A size with an optional unit: k (1024), m (1024 * 1024), g; 0 on error.
uint64_t ParseSize(const std::string& text) {
  char* end = nullptr;
  unsigned long long n = strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  std::string unit = end;
  for (char& c : unit) c = (char)tolower((unsigned char)c);
  if (unit == "k") n *= 1024;
  else if (unit == "m") n *= 1024 * 1024;
  else if (unit == "g") n *= 1024ull * 1024 * 1024;
  else if (!unit.empty() && unit != "b") return 0;
  return n;
}

bool TakeValue(const std::string& arg, const char* option, std::string* value) {
  std::string prefix = std::string(option) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  *value = arg.substr(prefix.size());
  return true;
}

int RunCreate(const std::vector<std::string>& args) {
  CreateOptions o;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    // -v SIZE / -vSIZE, -p PASSWORD / -pPASSWORD, -hp PASSWORD / -hpPASSWORD.
    auto valueOf = [&](const char* option, std::string* out) {
      size_t n = strlen(option);
      if (a.compare(0, n, option) != 0) return false;
      if (a.size() > n) *out = a.substr(n);
      else if (i + 1 < args.size()) *out = args[++i];
      else *out = "";
      return true;
    };
    if (optionsEnd || a.empty() || a[0] != '-') {
      if (o.archive.empty()) o.archive = a;
      else o.inputs.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (TakeValue(a, "--sfx", &v)) {
      o.sfxModule = v;
    } else if (a == "-zu" || a.rfind("-zu=", 0) == 0) {
      o.unicodeComment = true;
      if (a.size() > 4) {
        o.commentFile = a.substr(4);
        o.hasComment = true;
      }
    } else if (TakeValue(a, "--comment", &v) || valueOf("-z", &v)) {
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
    } else if (a == "--old-numbering") {
      o.oldNumbering = true;
    } else if (a == "--crypt29") {
      o.crypt29 = true;
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      o.method = (uint8_t)a[2];
    } else if (valueOf("-mc", &v)) {
      if (v == "lz") o.coder = CreateOptions::CoderLz;
      else if (v == "ppm") o.coder = CreateOptions::CoderPpm;
      else if (v == "auto") o.coder = CreateOptions::CoderAuto;
      else return UsageError(&kCreate, "-mc takes lz, ppm or auto");
      if (o.method == '0') o.method = '3';
    } else if (TakeValue(a, "--ppm-order", &v)) {
      int order = atoi(v.c_str());
      if (!PpmOrderValid(order)) return UsageError(&kCreate, "--ppm-order takes 2..16 or 19, 22, ..., 64");
      o.ppm.order = order;
      o.ppmOrderGiven = true;
    } else if (TakeValue(a, "--ppm-mem", &v)) {
      int mib = atoi(v.c_str());
      if (mib < 1 || mib > 256) return UsageError(&kCreate, "--ppm-mem takes 1..256 (MiB)");
      o.ppm.memoryMiB = (uint32_t)mib;
      o.ppmMemoryGiven = true;
    } else if (TakeValue(a, "--names", &v)) {
      if (v == "auto") o.names = CreateOptions::Auto;
      else if (v == "narrow") o.names = CreateOptions::Narrow;
      else if (v == "utf8") o.names = CreateOptions::Utf8;
      else if (v == "encoded") o.names = CreateOptions::Encoded;
      else return UsageError(&kCreate, "--names takes auto, narrow, utf8 or encoded");
    } else if (valueOf("-hp", &v)) {
      if (v.empty()) return UsageError(&kCreate, "-hp needs a password");
      o.password = v;
      o.encryptHeaders = true;
    } else if (valueOf("-p", &v)) {
      if (v.empty()) return UsageError(&kCreate, "-p needs a password");
      o.password = v;
    } else if (valueOf("-f", &v)) {
      if (!ParseFilterOption(v, &o.filterPlan, &o.filterAuto))
        return UsageError(&kCreate, "-f takes auto, none, x86 or delta:N (N from 1 to 255)");
    } else if (valueOf("-v", &v)) {
      o.volumeSize = ParseSize(v);
      if (o.volumeSize == 0) return UsageError(&kCreate, "-v needs a size, e.g. 100k");
    } else {
      return UsageError(&kCreate, "unknown option " + a);
    }
  }
  if (o.password.size() > 127) return UsageError(&kCreate, "the password is longer than 127 bytes");
  if (o.archive.empty()) return UsageError(&kCreate, "no archive named");
  if (o.inputs.empty()) return UsageError(&kCreate, "no files to add");
  return Creator(o).Run();
}

}  // namespace

const VakCommand kCreate = {
    "create", "[options] ARCHIVE FILE|FOLDER...",
    "Create an archive from files and folders (folders with their contents)",
    "  --sfx=MODULE          put the module's image in front (a self-extractor)\n"
    "  --comment=FILE, -z FILE\n"
    "                        store FILE as the archive comment (the module's script);\n"
    "                        compressed with the archive's method unless -m0\n"
    "  -zu                   store the comment as UTF-16 (FILE is read as UTF-8);\n"
    "                        -zu=FILE also names the file\n"
    "  --comment-text=TEXT   store TEXT as the archive comment\n"
    "  --solid               mark the archive and its entries solid\n"
    "  -m0 .. -m5            method: 0 stores; 1-5 compress (LZ, level 1 to 5)\n"
    "  -mc CODER             coder of compressed entries: lz (the default), ppm\n"
    "                        (the text model), auto (whichever packs stretches\n"
    "                        of the data smaller, PPM with the order and memory\n"
    "                        that suit it; one choice per solid archive);\n"
    "                        implies -m3 unless -m1..-m5 is given\n"
    "  --ppm-order=N         PPM model order, 2..16 or 19, 22, ..., 64 (default 6;\n"
    "                        with -mc auto chosen for the data)\n"
    "  --ppm-mem=MIB         PPM model memory in MiB, 1..256 (default 16; with\n"
    "                        -mc auto chosen for the data)\n"
    "  -f FILTER             data filter of compressed entries, applied per block\n"
    "                        where it pays: auto (x86 for machine code, the\n"
    "                        default), none, x86, delta:N (N-byte records)\n"
    "  -p PASSWORD           encrypt the entries (AES-128, random salt)\n"
    "  -hp PASSWORD          encrypt the entries and all headers after the main header\n"
    "  --crypt29             encrypt with the derivation of unpack version 29\n"
    "                        (the default is that of version 36)\n"
    "  -v SIZE               volumes of at most SIZE bytes (suffix k, m or g):\n"
    "                        NAME.part1.vak, NAME.part2.vak, ... (.exe for the\n"
    "                        first with --sfx); entries may span volumes\n"
    "  --old-numbering       volume names NAME.vak, NAME.v00, NAME.v01, ...\n"
    "  --names=MODE          Unicode names: auto (encoded form for non-ASCII names,\n"
    "                        the default), narrow, utf8, encoded\n"
    "  --dos-times           only MS-DOS times (2-second steps), no extended times\n"
    "  --large-sizes         always write 64-bit size fields\n\n"
    "Names are stored as given, relative, with '\\' separators. Each entry keeps\n"
    "its modification time (to 100 ns with extended times) and attributes.\n"
    "Without a password the same inputs and options give a byte-identical\n"
    "archive; SOURCE_DATE_EPOCH (seconds since 1970) caps the stored times.\n"
    "On a terminal the file being added is shown on stderr.\n",
    RunCreate};
