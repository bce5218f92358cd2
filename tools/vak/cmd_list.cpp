// vak list: shows the entries of an archive, bare or joined to a module,
// through the same reader the self-extractor uses, so what it prints is
// what the module will see (including its reports on damaged headers).
//
// A volume set is listed whole from its first volume: the reader follows
// the set with the installer's own volume switch, and an entry cut into
// parts across volumes is shown once, with its packed bytes added up and
// the number of volumes it spans. The coder of a compressed entry (LZ or
// PPM) is read from the first byte of its data, the block header's PPM
// flag; an encrypted entry shows it only when the password is given.
//
// Two forms of output: a table for people, and --json, one JSON document
// for scripts (archive facts, the comment, every entry).
#include <inttypes.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/comment.h"
#include "archive/volumes.h"
#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "io/error_reporter.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/strings.h"
#include "tools/vak/archive_probe.h"
#include "tools/vak/command.h"
#include "tools/vak/comment_text.h"
#include "tools/vak/console.h"
#include "tools/vak/selection.h"


namespace {

// ---------------------------------------------------------------------------
// What is listed
// ---------------------------------------------------------------------------

struct Item {
  // Each Item is one row of output: an entry, or a service block when service is set. An entry cut
  // across volumes collects all its parts in one Item.
  bool service = false;  // a service block ([ACL], [STM], ...)
  bool folder = false;
  std::string name;      // UTF-8, as stored ('\' separators)
  std::string detail;    // service blocks: the stream name
  // For a split entry, packed starts with the first part's packed size, and Walk adds the size of
  // each later part to it.
  int64_t size = 0, packed = 0;
  // The method is a character digit. PrintJson turns '0'..'5' into the level by subtracting '0';
  // any other value is reported as level -1.
  uint8_t method = '0';
  const char* coder = nullptr;  // "LZ", "PPM", or null (stored, or not known)
  uint32_t attrib = 0;
  TimeRecord modified = {};
  uint32_t crc = 0;
  uint16_t flags = 0;
  int volumes = 1;       // volumes the entry's data spans
  bool partsComplete = true;
};

struct Listing {
  std::string comment;  // UTF-8
  bool hasComment = false;
  std::vector<Item> items;
  // Starts at 1 for the volume that was opened, and Walk adds one for each volume switch that
  // succeeds.
  int volumesRead = 1;
  bool complete = false;  // the last end block was reached
};

// Uses the UTF-16 name only when the entry is flagged as having one and it is not empty. Otherwise
// the stored OEM name is converted to UTF-8.
std::string NameOf(const FileEntry& e) {
  if ((e.flags & EntryUnicodeName) && e.entryNameW[0]) return WideToUtf8((const char16_t*)e.entryNameW);
  return OemToUtf8(e.entryName);
}

// The coder from the first byte of the packed data: the block header's
// first bit marks a PPM block. Encrypted data is decrypted first when the
// password is known.
const char* CoderOf(ArchiveReader* reader, const FileEntry& e) {
  // Gives no coder for a stored entry, for a part that continues an earlier volume (its data does
  // not start with a block header), or for empty data.
  if (e.method == MethodStored || (e.flags & EntrySplitBefore) || e.packSize64 <= 0) return nullptr;
  uint8_t head[16] = {0};
  // The packed data ends at blockEnd, so it starts packSize64 bytes before it. The old position is
  // restored afterwards so that SkipToNextBlock in Walk is not disturbed.
  int64_t saved = reader->Tell();
  reader->Seek(reader->blockEnd - e.packSize64, SeekBegin);
  int32_t n = reader->Read(head, e.packSize64 < 16 ? (int32_t)e.packSize64 : 16);
  reader->Seek(saved, SeekBegin);
  if (n < 1) return nullptr;
  if (e.flags & EntryEncrypted) {
    std::string password;
    // Decryption needs one whole 16-byte AES block and a password given on the command line.
    // Without either, the coder stays unknown and is shown as -mN.
    if (!HaveConsolePassword() || !ConsolePasswordFor("", &password) || n < 16) return nullptr;
    AesDecryptor aes;
    PrepareKey(aes, password.c_str(), (e.flags & EntryHasSalt) ? e.salt : nullptr,
               e.unpackVersion >= 36, false);
    DecryptBlocks(aes, head, 16);
    AesWipe(aes);
  }
  // For example, a first byte of 0x85 gives "PPM" and 0x05 gives "LZ".
  return (head[0] & 0x80) ? "PPM" : "LZ";
}

// Walks every block of every volume. Parts of a split entry join the item
// of its first part.
void Walk(ArchiveReader* reader, Listing* listing) {
  // Walk needs the reader positioned just after the main header, before any comment block, because
  // the reading below starts over from firstBlock.
  int64_t firstBlock = reader->blockEnd;  // reading the comment moves it
  bool unicode = false;
  // The comment's unicode flag is not used here. hasComment records the archive's own claim, even
  // when the text turns out empty.
  ReadStoredComment(reader, &listing->comment, &unicode);
  listing->hasComment = reader->hasComment;
  reader->Seek(firstBlock, SeekBegin);
  bool haveHeader = false;  // a volume switch has read the next header already
  const size_t kNone = (size_t)-1;
  size_t open = kNone;      // the item of a split entry waiting for its next part
  for (;;) {
    // After a volume switch, the next header has already been read, so ReadNextHeader is skipped
    // once. Otherwise the walk stops when the reader is closed or no header can be read.
    if (!haveHeader && (!reader->IsOpen() || reader->ReadNextHeader() <= 0)) break;
    haveHeader = false;
    if (reader->blockType == BlockEnd) {
      // An end block without the next-volume flag is the true end of the set. Only this case marks
      // the listing complete.
      if (!(reader->endHead.flags & EndNextVolume)) {
        listing->complete = true;
        break;
      }
      // When the switch fails, the listing stays incomplete and the exit code is raised to a
      // warning.
      if (!SwitchToNextVolume(reader, nullptr, 'L')) {
        NoteExitCode(ExitWarning);
        break;
      }
      listing->volumesRead++;
      haveHeader = true;
      continue;
    }
    if (reader->blockType == BlockFile) {
      FileEntry& e = reader->entryHead;
      // A continuation part joins the open item. The CRC and the split-after flag come from the
      // latest part, so the last part of a chain clears "incomplete". Example: parts of 100, 100
      // and 50 packed bytes become one row with 250 packed bytes and 3 volumes.
      if ((e.flags & EntrySplitBefore) && open != kNone) {
        Item& item = listing->items[open];
        item.packed += e.packSize64;
        item.volumes++;
        item.crc = e.dataCrc;
        item.flags = (uint16_t)((item.flags & ~EntrySplitAfter) | (e.flags & EntrySplitAfter));
        if (!(e.flags & EntrySplitAfter)) open = kNone;
      } else if (EntrySelected(e)) {
        Item item;
        item.folder = IsFolderEntry(&e);
        item.name = NameOf(e);
        item.size = e.unpSize64;
        item.packed = e.packSize64;
        item.method = e.method;
        item.coder = item.folder ? nullptr : CoderOf(reader, e);
        item.attrib = e.attrib;
        item.modified = e.modTime;
        item.crc = e.dataCrc;
        item.flags = e.flags;
        listing->items.push_back(item);
        // open is the index of the new item, not a reference to it. push_back may move the
        // vector's storage, and an index stays valid when it does.
        open = (e.flags & EntrySplitAfter) ? listing->items.size() - 1 : kNone;
      } else {
        // An entry that is not selected breaks any chain. Its later parts then go through the
        // selection test on their own.
        open = kNone;
      }
    } else if (reader->blockType == BlockService) {
      FileEntry& e = reader->serviceHead;
      // Continuation parts of service blocks are skipped rather than added up, so a split service
      // block shows only its first part's sizes.
      if (!(e.flags & EntrySplitBefore)) {
        Item item;
        item.service = true;
        item.name = e.entryName;
        // A stream block names its stream in UTF-16 in its service data.
        if (StrCmp(e.entryName, kSubBlockStream) == 0) {
          std::u16string stream;
          // The bytes are read as little-endian pairs, and an odd trailing byte is ignored. For
          // example, the bytes 0x61 0x00 0x62 0x00 give "ab".
          for (int32_t i = 0; i + 1 < e.serviceData.used; i += 2)
            stream += (char16_t)(e.serviceData[i] | (e.serviceData[i + 1] << 8));
          item.detail = WideToUtf8(stream.c_str());
        }
        item.size = e.unpSize64;
        item.packed = e.packSize64;
        item.method = e.method;
        item.coder = CoderOf(reader, e);
        item.crc = e.dataCrc;
        item.flags = e.flags;
        listing->items.push_back(item);
      }
    }
    // Every block, whether listed or not, is left the same way, so the next ReadNextHeader starts
    // at the following header.
    reader->SkipToNextBlock();
  }
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// Attributes as five letters: D folder, R read-only, H hidden, S system,
// A archive; '.' for a clear bit.
std::string AttributeText(uint32_t a) {
  // These are the standard DOS/Windows attribute bits. For example, 0x21 (read-only and archive)
  // gives ".R..A".
  std::string s = ".....";
  if (a & 0x10) s[0] = 'D';
  if (a & 0x01) s[1] = 'R';
  if (a & 0x02) s[2] = 'H';
  if (a & 0x04) s[3] = 'S';
  if (a & 0x20) s[4] = 'A';
  return s;
}

// store, LZ-1 .. LZ-5 (the method's level), PPM, or -m3 when the coder
// cannot be read (encrypted without a password).
std::string MethodText(const Item& i) {
  // For example, method '3' with an LZ coder gives "LZ-3". The same entry gives "-m3" when its
  // coder could not be read.
  if (i.method == MethodStored) return "store";
  if (i.coder && std::string(i.coder) == "PPM") return "PPM";
  std::string level(1, (char)i.method);
  return i.coder ? "LZ-" + level : "-m" + level;
}

// Words appear in a fixed order, separated by commas, and "-" stands for none. For example, a
// solid entry spanning 3 volumes gives "solid,3-volumes".
std::string FlagText(const Item& i) {
  std::string s;
  auto add = [&](bool on, const std::string& word) {
    if (!on) return;
    if (!s.empty()) s += ',';
    s += word;
  };
  add(i.flags & EntrySolid, "solid");
  add(i.flags & EntryEncrypted, "encrypted");
  add(i.volumes > 1, std::to_string(i.volumes) + "-volumes");
  add(i.flags & EntrySplitBefore, "continued");
  add(i.flags & EntrySplitAfter, "incomplete");
  return s.empty() ? "-" : s;
}

// Words follow the table's order, not the bit order, and "-" stands for no flags.
std::string MainFlagText(uint16_t flags) {
  static const struct {
    uint16_t bit;
    const char* word;
  } words[] = {{MainVolume, "volume"},          {MainHasComment, "comment"},
               {MainLocked, "locked"},          {MainSolid, "solid"},
               {MainNewNaming, "new-naming"},   {MainHasAuthInfo, "auth"},
               {MainHasRecovery, "recovery"},   {MainEncryptedHeaders, "encrypted-headers"},
               {MainFirstVolume, "first-volume"}};
  std::string s;
  for (auto& w : words) {
    if (!(flags & w.bit)) continue;
    if (!s.empty()) s += ',';
    s += w.word;
  }
  return s.empty() ? "-" : s;
}

std::string TimeText(const TimeRecord& t, bool iso) {
  // A year of 0 means no time was stored: the table shows "-" and JSON gets an empty string.
  if (t.year == 0) return iso ? "" : "-";
  char buf[64];
  snprintf(buf, sizeof(buf), iso ? "%04d-%02d-%02dT%02d:%02d:%02d" : "%04d-%02d-%02d %02d:%02d:%02d",
           (int)t.year, (int)t.month, (int)t.day, (int)t.hour, (int)t.minute, (int)t.second);
  std::string s = buf;
  // Only the ISO form carries the sub-second remainder, as seven digits. For example, a remainder
  // of 5000000 adds ".5000000".
  if (iso && t.remainder > 0) {
    snprintf(buf, sizeof(buf), ".%07d", (int)t.remainder);
    s += buf;
  }
  return s;
}

void PrintText(const std::string& archive, const ArchiveProbe& probe, uint16_t flags,
               const Listing& l) {
  printf("Archive: %s\n", archive.c_str());
  // The volume count is shown when either the probe found several volume files or the walk
  // actually crossed into another volume.
  if (probe.volumes.size() > 1 || l.volumesRead > 1)
    printf("Volumes: %d\n", l.volumesRead);
  if (probe.sfxOffset) printf("Module:  %u bytes before the archive\n", (unsigned)probe.sfxOffset);
  printf("Flags:   %s\n", MainFlagText(flags).c_str());
  if (!l.comment.empty()) {
    printf("Comment:\n");
    size_t start = 0;
    // The comment is printed line by line, indented by two spaces, with CR stripped from CRLF
    // endings. A final newline adds no empty line, because the loop ends at the text's end.
    while (start < l.comment.size()) {
      size_t end = l.comment.find('\n', start);
      if (end == std::string::npos) end = l.comment.size();
      std::string line = l.comment.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      printf("  %s\n", line.c_str());
      start = end + 1;
    }
  }
  printf("\n%-5s %12s %12s %-6s %-19s %-8s %-20s %s\n", "Attr", "Size", "Packed", "Method",
         "Modified", "CRC32", "Flags", "Name");
  // The totals count only entries that are not folders. Service blocks and folders add nothing to
  // the byte sums.
  int files = 0, folders = 0;
  int64_t total = 0, packed = 0;
  for (const Item& i : l.items) {
    if (i.service) {
      printf("%-5s %12" PRId64 " %12" PRId64 " %-6s %-19s %08X %-20s [%s%s%s]\n", "", i.size,
             i.packed, MethodText(i).c_str(), "", (unsigned)i.crc, FlagText(i).c_str(),
             i.name.c_str(), i.detail.empty() ? "" : " ", i.detail.c_str());
      continue;
    }
    printf("%-5s %12" PRId64 " %12" PRId64 " %-6s %-19s %08X %-20s %s\n",
           AttributeText(i.attrib).c_str(), i.size, i.packed, i.folder ? "" : MethodText(i).c_str(),
           TimeText(i.modified, false).c_str(), (unsigned)i.crc, FlagText(i).c_str(), i.name.c_str());
    if (i.folder) {
      folders++;
    } else {
      files++;
      total += i.size;
      packed += i.packed;
    }
  }
  printf("\n%d file%s, %d folder%s, %" PRId64 " bytes (%" PRId64 " packed)%s\n", files,
         files == 1 ? "" : "s", folders, folders == 1 ? "" : "s", total, packed,
         l.complete ? "" : "; the archive ends early");
}

// ---------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          snprintf(buf, sizeof(buf), "\\u%04x", c);
          out += buf;
        } else {
          out += (char)c;
        }
    }
  }
  return out + "\"";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

void PrintJson(const std::string& archive, const ArchiveProbe& probe, uint16_t flags,
               const Listing& l) {
  printf("{\n  \"archive\": %s,\n", Json(archive).c_str());
  printf("  \"volumes\": [");
  // Only as many volume names as the walk actually read are listed, and never more than the probe
  // found.
  for (int v = 0; v < l.volumesRead && v < (int)probe.volumes.size(); v++)
    printf("%s%s", v ? ", " : "", Json(probe.volumes[(size_t)v]).c_str());
  printf("],\n  \"moduleSize\": %u,\n", (unsigned)probe.sfxOffset);
  printf("  \"flags\": {\"solid\": %s, \"volume\": %s, \"firstVolume\": %s, \"newNaming\": %s, "
         "\"encryptedHeaders\": %s, \"locked\": %s, \"recovery\": %s},\n",
         Bool(flags & MainSolid), Bool(flags & MainVolume), Bool(flags & MainFirstVolume),
         Bool(flags & MainNewNaming), Bool(flags & MainEncryptedHeaders), Bool(flags & MainLocked),
         Bool(flags & MainHasRecovery));
  // "comment" is null only when the archive claims no comment and no text was read.
  printf("  \"comment\": %s,\n", l.hasComment || !l.comment.empty() ? Json(l.comment).c_str() : "null");
  printf("  \"complete\": %s,\n  \"entries\": [", Bool(l.complete));
  bool first = true;
  for (const Item& i : l.items) {
    if (i.service) continue;
    char crc[16];
    snprintf(crc, sizeof(crc), "%08X", (unsigned)i.crc);
    printf("%s\n    {\"name\": %s, \"type\": \"%s\", \"size\": %" PRId64 ", \"packedSize\": %" PRId64
           ", \"method\": %s, \"level\": %d, \"coder\": %s, \"attributes\": %s, \"attrib\": %u"
           ", \"modified\": %s, \"crc32\": \"%s\", \"encrypted\": %s, \"solid\": %s, \"volumes\": %d}",
           first ? "" : ",", Json(i.name).c_str(), i.folder ? "folder" : "file", i.size, i.packed,
           i.method == MethodStored ? "\"store\"" : "\"compressed\"",
           i.method >= '0' && i.method <= '5' ? i.method - '0' : -1,
           i.coder ? Json(i.coder).c_str() : "null", Json(AttributeText(i.attrib)).c_str(),
           (unsigned)i.attrib, Json(TimeText(i.modified, true)).c_str(), crc,
           Bool(i.flags & EntryEncrypted), Bool(i.flags & EntrySolid), i.volumes);
    first = false;
  }
  // When entries were written, the closing bracket goes on its own indented line. An empty array
  // stays as "[]".
  printf("%s],\n  \"services\": [", first ? "" : "\n  ");
  first = true;
  for (const Item& i : l.items) {
    if (!i.service) continue;
    printf("%s\n    {\"name\": %s, \"size\": %" PRId64 ", \"packedSize\": %" PRId64 "%s%s}",
           first ? "" : ",", Json(i.name).c_str(), i.size, i.packed,
           i.detail.empty() ? "" : ", \"stream\": ", i.detail.empty() ? "" : Json(i.detail).c_str());
    first = false;
  }
  printf("%s]\n}\n", first ? "" : "\n  ");
}

// ---------------------------------------------------------------------------
// The command
// ---------------------------------------------------------------------------

int RunList(const std::vector<std::string>& args) {
  std::string archive, error;
  bool json = false, optionsDone = false;
  Selection selection;
  for (size_t i = 0; i < args.size() && error.empty(); i++) {
    const std::string& a = args[i];
    // The first argument that is not an option names the archive, and later ones are selection
    // names. A lone "-" is taken as the archive here, and is then refused below.
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      if (archive.empty()) archive = a;
      else selection.names.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--json") {
      json = true;
    } else if (TakeSelectionOption(args, &i, &selection, &error)) {
    } else if (a.rfind("--password=", 0) == 0) {
      // 11 is the length of "--password=".
      SetConsolePassword(a.substr(11));
    } else if (a == "-p") {
      if (i + 1 >= args.size()) error = "-p needs a password";
      else SetConsolePassword(args[++i]);
    } else if (a.compare(0, 2, "-p") == 0) {
      SetConsolePassword(a.substr(2));
    } else {
      error = UnknownOptionText(a);
    }
  }
  if (!error.empty()) return UsageError(&kList, error);
  if (archive.empty()) return UsageError(&kList, "no archive named");
  if (archive == "-") return StandardStreamRefused(&kList, "the archive");
  // The probe's nonzero code is returned as the exit code; it has already been reported.
  ArchiveProbe probe = ProbeArchive(archive);
  if (probe.code) return probe.code;
  UseSelection(selection);

  // The error reporter is reset so that the exit code reflects only the damage met while reading
  // this archive.
  ResetErrorReporter();
  ArchiveReader reader;
  if (!reader.OpenForRead(archive.c_str(), nullptr)) return ExitOpen;
  if (!reader.FindArchiveStart(true)) {
    Error("%s: the archive cannot be read (a newer encryption, or a wrong password)", archive.c_str());
    NoteExitCode(ExitFatal);
    return g_errorReporter.code;
  }
  // The flags printed are those of the archive header found here, read before Walk runs.
  uint16_t flags = reader.archiveHead.flags;
  Listing listing;
  Walk(&reader, &listing);
  if (json) PrintJson(archive, probe, flags, listing);
  else PrintText(archive, probe, flags, listing);
  // An archive without its final end block still lists everything that could be read, but ends
  // with at least a warning exit code.
  if (!listing.complete && g_errorReporter.code == ExitSuccess) NoteExitCode(ExitWarning);
  bool anyEntry = false;
  // Only entries count as matches for the selection; service blocks do not.
  for (const Item& i : listing.items) anyEntry |= !i.service;
  if (selection.Any() && !anyEntry) {
    Warn("no entry of %s matches the names and masks given", archive.c_str());
    NoteExitCode(ExitWarning);
  }
  // A nonzero code with nothing reported on stderr gets this warning, so that the exit code is
  // always explained.
  if (g_errorReporter.code != ExitSuccess && ErrorCount() + WarningCount() == 0)
    Warn("the archive ends before its end block");
  return g_errorReporter.code;
}

}  // namespace

// The command table entry gives the name, usage line, one-line summary, help text and handler.
const VakCommand kList = {
    "list", "[options] ARCHIVE [NAME...]",
    "List an archive or a whole volume set, bare or in an installer",
    "Columns: attributes (D folder, R read-only, H hidden, S system, A archive),\n"
    "unpacked size, packed size, method (store, LZ-1 .. LZ-5, PPM; -mN when an\n"
    "encrypted entry's coder cannot be read), modification time, CRC32 of the\n"
    "data, flags, name. Service blocks show their name in brackets: [CMT] the\n"
    "comment (the installer's script), [ACL] security descriptor, [STM]\n"
    "alternate stream, [AV], [RR]. The first volume of a set lists the whole\n"
    "set; an entry cut across volumes is one row.\n\n"
    "options:\n"
    "  --json           one JSON document: archive, volumes, moduleSize, flags,\n"
    "                   comment, complete, entries (name, type, size, packedSize,\n"
    "                   method, level, coder, attributes, attrib, modified in\n"
    "                   ISO 8601 local time, crc32, encrypted, solid, volumes)\n"
    "                   and services\n"
    "  NAME, -i MASK, -x MASK\n"
    "                   list only the selected entries (as vak x selects them)\n"
    "  -pPASSWORD, -p PASSWORD, --password=PASSWORD\n"
    "                   password for encrypted headers (and to show the coder\n"
    "                   of encrypted entries)\n"
    "  --               the end of the options\n\n"
    "Damaged headers are reported on stderr; the exit code is that of the\n"
    "self-extractor for the same damage (1 warning, 3 corrupt header, 6 cannot\n"
    "open, 2 not an archive, 255 encrypted headers and no password).\n",
    RunList};
