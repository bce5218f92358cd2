// Volumes: see volumes.h.
//
// Two parts: the name arithmetic (StepVolumeName and the search for the
// volume number inside a name), which is pure string work on a 1,024-byte
// buffer, and the switch itself, which drives the reader through close,
// open (with the fallback name and the user's help), the archive test, the
// search for the continued header and the re-arming of the stream.
#include "archive/volumes.h"

#include "archive/archive_reader.h"
#include "archive/packed_stream.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/ui_hooks.h"
#include "support/codepage.h"
#include "support/path_names.h"
#include "support/strings.h"

// ---------------------------------------------------------------------------
// Volume names
// ---------------------------------------------------------------------------
// Names are narrow, in a buffer of kPathSize bytes. Growing a name (the
// ".vak" added to a name without extension, the digit inserted when a
// number gains a place) is skipped when the buffer has no room for it: the
// name then stays as it was and the volume is simply not found.

// Inserts `ch` at `at`, moving the rest of the name one place right.
static bool InsertChar(char* name, char* at, char ch) {
  int len = StrLen(name);
  if (len + 1 >= kPathSize) return false;
  for (char* p = name + len; p >= at; p--) p[1] = p[0];
  *at = ch;
  return true;
}

// The last digit of the volume number in the new numbering. That is the
// last digit of the name, unless an earlier run of digits stands between
// the first '.' of the name part and that last run, with no '.' between
// them: then the earlier run is the number (a.part01_1.vak: "01").
static char* VolumeNumberEnd(char* name) {
  char* p = nullptr;
  for (char* c = name + StrLen(name) - 1; c >= name; c--) {
    if (IsDigit(*c)) {
      p = c;
      break;
    }
  }
  if (!p) return name;
  char* q = p;
  while (q > name && IsDigit(q[-1])) q--;
  const char* firstDot = StrChrDbcs(NamePart(name), '.');
  for (q--; q >= name && *q != '.'; q--) {
    if (IsDigit(*q)) {
      if (firstDot && q > firstDot) p = q;
      break;
    }
  }
  return p;
}

void StepVolumeName(char* name, bool oldNumbering) {
  char* ext = StrRChrDbcs(NamePart(name), '.');
  if (!ext) {
    int len = StrLen(name);
    if (len + 4 >= kPathSize) return;
    StrCopy(name + len, ".vak");
    ext = name + len;
  } else if (ext[1] == 0 || StrCmpI(ext + 1, "exe") == 0 || StrCmpI(ext + 1, "sfx") == 0) {
    if ((ext - name) + 4 >= kPathSize) return;
    StrCopy(ext + 1, "vak");
  }

  if (!oldNumbering) {
    // Count up the last digit; a carry out of the number's first digit
    // inserts a '1' in front of it (part9 -> part10).
    char* p = VolumeNumberEnd(name);
    while (++*p == '9' + 1) {
      *p = '0';
      if (p == name || !IsDigit(p[-1])) {
        InsertChar(name, p, '1');
        break;
      }
      p--;
    }
    return;
  }

  // Old numbering: .vak -> .v00 -> .v01 ... .v99 -> .w00; a digit '9' in
  // the first place after the dot becomes 'A' (.999 -> .A00).
  if (!IsDigit(ext[2]) || !IsDigit(ext[3])) {
    if ((ext - name) + 4 >= kPathSize) return;
    StrCopy(ext + 2, "00");
    return;
  }
  char* p = ext + 3;
  while (++*p == '9' + 1) {
    if (p[-1] == '.') {
      *p = 'A';
      break;
    }
    *p = '0';
    p--;
  }
}

// ---------------------------------------------------------------------------
// The switch
// ---------------------------------------------------------------------------

// Opens `name` for reading, not shared, without a report.
static bool OpenVolume(ArchiveReader* archive, const char* name) {
  return archive->Open(name, nullptr, false, false);
}

// Tries the next volume's name, then once the old-numbering name, then asks
// the user (as long as the user answers OK). True when a volume is open.
static bool OpenNextVolume(ArchiveReader* archive, const char* current, bool newNumbering) {
  char next[kPathSize];
  StrCopy(next, current);
  StepVolumeName(next, !newNumbering);
  bool triedOld = false;
  while (!OpenVolume(archive, next)) {
    if (!triedOld) {
      char alt[kPathSize];
      StrCopy(alt, current);
      StepVolumeName(alt, true);
      triedOld = true;
      if (OpenVolume(archive, alt)) return true;
    }
    if (archive->neverAskVolumes || !g_ui.askNextVolume ||
        !g_ui.askNextVolume(next, kPathSize))
      return false;
    next[kPathSize - 1] = 0;
  }
  return true;
}

// "Extracting from %s" with the volume's name alone, written as a plain
// line: the filled text is not read as a format again.
static void AnnounceVolume(const char* path) {
  char line[kPathSize + 256];
  FormatStrN(line, sizeof(line), LoadText(MsgExtractingFrom), NamePart(path));
  WriteInfoLine(false, line);
}

bool SwitchToNextVolume(ArchiveReader* archive, PackedStream* stream, int32_t command) {
  uint8_t continuedType = archive->blockType;
  FileEntry* hd = continuedType == BlockService ? &archive->serviceHead : &archive->entryHead;
  bool split = (continuedType == BlockFile || continuedType == BlockService) &&
               (hd->flags & EntrySplitAfter) != 0;

  // For a part that continues, DataCrc is the CRC of that part's packed
  // bytes, as read (still encrypted).
  if (stream && split && hd->unpackVersion >= 20 && hd->dataCrc != 0xFFFFFFFFu &&
      ~stream->splitCrc != hd->dataCrc)
    ReportError(archive->pathName, LoadText(MsgPackedCrcFailed), hd->entryName);

  int64_t position = archive->Tell();
  char previous[kPathSize];
  wchar16 previousW[kPathSize];
  StrCopy(previous, archive->pathName);
  WStrCopy(previousW, archive->pathNameW);
  archive->Close();

  bool newNumbering = (archive->archiveHead.flags & MainNewNaming) != 0;
  if (!OpenNextVolume(archive, previous, newNumbering)) {
    ReportError(previous, LoadText(MsgVolumeAbsent));
    // Back to where reading stood. Should the previous volume itself have
    // gone meanwhile, the reader stays closed, which ends the archive.
    if (archive->Open(previous, previousW[0] ? previousW : nullptr, false, false))
      archive->Seek(position, SeekBegin);
    return false;
  }

  archive->RequireArchive(true);
  AnnounceVolume(archive->pathName);

  bool found = split ? archive->FindBlockOfType(continuedType) != 0 : archive->ReadNextHeader() != 0;
  if (archive->blockType == BlockFile) {
    NormaliseHostAttributes(&archive->entryHead);
    archive->Seek(archive->blockEnd - archive->entryHead.packSize64, SeekBegin);
  }

  if (stream) {
    if (split && found) {
      stream->spansNextVolume = (hd->flags & EntrySplitAfter) != 0;
      stream->packedLeft = hd->packSize64;
    } else {
      // The continued header is not in this volume: there is nothing more
      // of the entry to read (never the stale size of the previous part).
      stream->spansNextVolume = false;
      stream->packedLeft = 0;
    }
    stream->volumeLength = archive->SizeOnDisk();
    stream->packedTaken = 0;
    stream->splitCrc = 0xFFFFFFFFu;
  }
  return true;
}

VolumeSwitchFn g_switchToNextVolume = SwitchToNextVolume;
