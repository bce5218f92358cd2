// The archive comment and service-block data: see comment.h.
//
// Service data flows through a PackedStream of its own, cleared and armed
// for each block, and, for compressed data, a decoder of its own whose
// window lives only for that call; stored data needs no decoder at all.
// Every failure is answered in the same way: a report (for the messages
// this reader owns), an exit code where the damage deserves one, and false.
#include "archive/comment.h"

#include <new>

#include "archive/archive_reader.h"
#include "archive/entry_data.h"
#include "archive/packed_stream.h"
#include "archive/volumes.h"
#include "io/disk_file.h"
#include "io/error_reporter.h"
#include "io/file_pos_keeper.h"
#include "io/message_catalog.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/strings.h"
#include "unpack/lz_decoder.h"

// The largest unpacked size a block may claim: the array's count is 32-bit
// signed, so anything beyond cannot be held and is treated as memory that
// cannot be had.
static const uint32_t kMaxServiceSize = 0x7FFF0000u;
static const uint8_t kUnicodeComment = 0x01;  // Attrib bit of a "CMT" block

bool UnpackServiceData(ArchiveReader* archive, DynArray<uint8_t>* data, DiskFile* file) {
  const FileEntry* head = &archive->serviceHead;
  if (archive->computedCrc != head->hdrCrc) {
    ReportError(archive->pathName, LoadText(MsgServiceHeaderCorrupt), archive->pathName);
    NoteExitCode(ExitCrc);
    return false;
  }
  if (!IsSupportedMethod(head->method, head->unpackVersion)) {
    ReportError(archive->pathName, LoadText(MsgServiceUnknownMethod), head->entryName);
    return false;
  }
  if (head->packedLow == 0 && !(head->flags & EntrySplitAfter)) return true;

  PackedStream stream;
  stream.volumeSwitch = g_switchToNextVolume;
  LzDecoder* decoder = nullptr;
  if (head->method != MethodStored) {
    void* block = MemAlloc(sizeof(LzDecoder));
    if (!block) OutOfMemory();
    decoder = new (block) LzDecoder(stream.Io());
    if (decoder->Setup(nullptr) != DecodeOk) OutOfMemory();
  }

  if (!file && data) {
    if (head->sizeLow > kMaxServiceSize) OutOfMemory();
    data->Reset();
    data->Grow((int32_t)head->sizeLow);
    stream.DirectToMemory(data->data, head->sizeLow);
  }
  bool ok = true;
  if (head->flags & EntryEncrypted) {
    const char* password = archive->password;
    if (password[0] == 0) {
      ok = false;
    } else {
      stream.PrepareDecryption(head->unpackVersion, password,
                               (head->flags & EntryHasSalt) ? head->salt : nullptr, false,
                               head->unpackVersion >= 36);
    }
  }
  if (ok) {
    stream.packedLeft = head->packedLow;
    stream.reportProgress = false;
    stream.Attach(archive, file);
    stream.spansNextVolume = (head->flags & EntrySplitAfter) != 0;
    stream.serviceHeader = head;
    DecodeEntryData(&stream, decoder, head->method, head->unpackVersion, head->sizeLow, false);
    if (~stream.outputCrc != head->dataCrc) {
      ReportError(archive->pathName, LoadText(MsgServiceCrcFailed), head->entryName);
      NoteExitCode(ExitCrc);
      if (data) data->Reset();
      ok = false;
    }
  }
  if (decoder) {
    decoder->~LzDecoder();
    MemFree(decoder);
  }
  return ok;
}

int32_t LoadCommentText(ArchiveReader* archive, DynArray<uint8_t>* text) {
  bool unicode = (archive->serviceHead.attrib & kUnicodeComment) != 0;
  if (!UnpackServiceData(archive, text, nullptr)) return 0;
  int32_t length = text->used;
  if (!unicode) return length;

  // UTF-16 little-endian: a trailing odd byte is ignored, a zero unit ends
  // the text.
  int32_t units = length / 2;
  if (units > (int32_t)(kMaxServiceSize / 4)) OutOfMemory();
  wchar16* wide = (wchar16*)MemAlloc(((size_t)units + 1) * sizeof(wchar16));
  if (!wide) OutOfMemory();
  BytesLEToWide(text->data, wide, units);
  wide[units] = 0;
  text->Reset();
  text->Grow(4 * units + 1);
  text->used = 4 * units;
  if (units == 0 || !WideToAnsi(wide, (char*)text->data, 4 * units)) text->data[0] = 0;
  text->data[4 * units] = 0;
  MemFree(wide);
  length = StrLen((const char*)text->data);
  text->used = length;
  return length;
}

bool FindComment(ArchiveReader* archive, DynArray<uint8_t>* text) {
  if (!archive->hasComment) return false;
  FilePosKeeper keep(archive);
  // A comment embedded in the main header is not read: such archives are
  // taken as having none.
  if (archive->archiveHead.flags & MainHasComment) return false;
  archive->Seek((int64_t)archive->sfxOffset + archive->archiveHead.hdrSize + kMarkerSize,
                SeekBegin);
  if (archive->FindServiceBlock(kSubBlockComment) == 0) return false;
  return LoadCommentText(archive, text) != 0;
}
