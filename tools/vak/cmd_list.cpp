// vak list: shows every block of an archive, bare or joined to a module,
// through the same reader the self-extractor uses, so what it prints is
// what the module will see (including its reports on damaged headers).
#include <inttypes.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/comment.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "support/codepage.h"
#include "support/strings.h"
#include "tools/vak/command.h"
#include "tools/vak/console.h"

extern const VakCommand kList;

namespace {

const char* MethodName(uint8_t method) {
  switch (method) {
    case '0': return "store";
    case '1': return "fastest";
    case '2': return "fast";
    case '3': return "normal";
    case '4': return "good";
    case '5': return "best";
    default: return "?";
  }
}

// Attributes as five letters: D folder, R read-only, H hidden, S system,
// A archive; '.' for a clear bit.
std::string AttributeText(uint32_t a) {
  std::string s = ".....";
  if (a & 0x10) s[0] = 'D';
  if (a & 0x01) s[1] = 'R';
  if (a & 0x02) s[2] = 'H';
  if (a & 0x04) s[3] = 'S';
  if (a & 0x20) s[4] = 'A';
  return s;
}

std::string EntryFlagText(const FileEntry& e) {
  std::string s;
  auto add = [&](bool on, const char* word) {
    if (!on) return;
    if (!s.empty()) s += ',';
    s += word;
  };
  add(IsFolderEntry(&e), "folder");
  add(e.flags & EntrySolid, "solid");
  add(e.flags & EntryEncrypted, "encrypted");
  add(e.flags & EntrySplitBefore, "split-before");
  add(e.flags & EntrySplitAfter, "split-after");
  add(e.flags & EntryUnicodeName, "unicode");
  add(e.flags & EntryHasVersion, "version");
  add(e.flags & EntryLargeSizes, "64-bit");
  add(e.flags & EntryHasSalt, "salt");
  add(e.flags & EntryHasExtTime, "ext-time");
  return s.empty() ? "-" : s;
}

std::string MainFlagText(uint16_t flags) {
  struct {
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

std::string TimeText(const TimeRecord& t) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", (int)t.year, (int)t.month,
           (int)t.day, (int)t.hour, (int)t.minute, (int)t.second);
  return buf;
}

std::string NameOf(const FileEntry& e) {
  return e.entryNameW[0] ? WideToUtf8(e.entryNameW) : OemToUtf8(e.entryName);
}

// The comment (the installer's script) as the module reads it: ANSI text,
// shown in UTF-8, each line indented under the heading.
void PrintComment(ArchiveReader* reader) {
  DynArray<uint8_t> text;
  if (!FindComment(reader, &text) || text.used == 0) return;
  std::string ansi((const char*)text.data, (size_t)text.used);
  std::vector<wchar16> wide(ansi.size() + 1);
  if (!AnsiToWide(ansi.c_str(), wide.data(), (int)wide.size())) return;
  std::string utf8 = WideToUtf8(wide.data());
  printf("Comment:\n");
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    printf("  %s\n", line.c_str());
    start = end + 1;
  }
}

int RunList(const std::vector<std::string>& args) {
  std::string archive;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); i++) {
    if (!optionsDone && args[i] == "--") {
      optionsDone = true;
    } else if (!optionsDone && args[i].rfind("--password=", 0) == 0) {
      SetConsolePassword(args[i].substr(11));
    } else if (!optionsDone && !args[i].empty() && args[i][0] == '-' && args[i] != "-") {
      return UsageError(&kList, "unknown option " + args[i]);
    } else if (archive.empty()) {
      archive = args[i];
    } else {
      return UsageError(&kList, "one archive at a time");
    }
  }
  if (archive.empty()) return UsageError(&kList, "no archive named");

  ResetErrorReporter();
  ArchiveReader reader;
  if (!reader.OpenForRead(archive.c_str(), nullptr)) return ExitOpen;
  // A damaged main header is shown and listing goes on, as extraction does.
  if (!reader.FindArchiveStart(true)) {
    ReportError(reader.pathName, LoadText(MsgUnknownFormat));
    NoteExitCode(ExitFatal);
    return g_errorReporter.code;
  }
  const MainHeader& m = reader.archiveHead;
  printf("Archive: %s\n", archive.c_str());
  if (reader.sfxOffset) printf("Module:  %u bytes before the archive\n", (unsigned)reader.sfxOffset);
  printf("Flags:   %s\n", MainFlagText(m.flags).c_str());
  int64_t firstBlock = reader.blockEnd;  // reading the comment moves it
  PrintComment(&reader);
  printf("\n");
  printf("%-5s %12s %12s %-7s %-19s %-8s %-24s %s\n", "Attr", "Size", "Packed", "Method",
         "Modified", "CRC32", "Flags", "Name");

  int files = 0, folders = 0;
  int64_t total = 0, packed = 0;
  bool ended = false;
  reader.Seek(firstBlock, SeekBegin);
  while (reader.IsOpen() && reader.ReadNextHeader() > 0) {
    switch (reader.blockType) {
      case BlockFile: {
        FileEntry& e = reader.entryHead;
        printf("%-5s %12" PRId64 " %12" PRId64 " %-7s %-19s %08X %-24s %s\n",
               AttributeText(e.attrib).c_str(), e.unpSize64, e.packSize64, MethodName(e.method),
               TimeText(e.modTime).c_str(), (unsigned)e.dataCrc, EntryFlagText(e).c_str(),
               NameOf(e).c_str());
        if (IsFolderEntry(&e)) {
          folders++;
        } else {
          files++;
          total += e.unpSize64;
          packed += e.packSize64;
        }
        break;
      }
      case BlockService: {
        FileEntry& e = reader.serviceHead;
        // A stream block names its stream in UTF-16 in its service data.
        std::string detail;
        if (StrCmp(e.entryName, kSubBlockStream) == 0) {
          std::u16string stream;
          for (int32_t i = 0; i + 1 < e.serviceData.used; i += 2)
            stream += (char16_t)(e.serviceData[i] | (e.serviceData[i + 1] << 8));
          detail = " " + WideToUtf8(stream.c_str());
        }
        printf("%-5s %12" PRId64 " %12" PRId64 " %-7s %-19s %08X %-24s [%s%s]\n", "",
               e.unpSize64, e.packSize64, MethodName(e.method), "", (unsigned)e.dataCrc,
               EntryFlagText(e).c_str(), e.entryName, detail.c_str());
        break;
      }
      case BlockEnd:
        printf("[end of archive%s]\n",
               (reader.endHead.flags & EndNextVolume) ? ", continued in the next volume" : "");
        ended = true;
        break;
      default:
        printf("[block type 0x%02X, %" PRId64 " bytes]\n", reader.blockType,
               reader.blockEnd - reader.blockStart);
        break;
    }
    if (ended) break;
    reader.SkipToNextBlock();
  }
  printf("\n%d file%s, %d folder%s, %" PRId64 " bytes (%" PRId64 " packed)\n", files,
         files == 1 ? "" : "s", folders, folders == 1 ? "" : "s", total, packed);
  return g_errorReporter.code;
}

}  // namespace

const VakCommand kList = {
    "list", "[--password=TEXT] ARCHIVE",
    "List the entries and blocks of an archive (bare or joined to a module)",
    "Columns: attributes (D folder, R read-only, H hidden, S system, A archive),\n"
    "unpacked size, packed size, method, modification time, CRC32 of the data,\n"
    "flags, name. Service blocks show their name in brackets: [CMT] comment,\n"
    "[ACL] security descriptor, [STM] alternate stream, [AV], [RR].\n\n"
    "  --password=TEXT  password for encrypted headers\n\n"
    "Damaged headers are reported on stderr; the exit code is that of the\n"
    "self-extractor for the same damage (1 warning, 3 corrupt header, 6 cannot\n"
    "open, 2 not an archive).\n",
    RunList};
