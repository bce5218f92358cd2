// The extraction run: see extraction_run.h.
//
// ExtractEntry is one long sequence of decisions, kept in the order in
// which they are made for every file entry:
//   names -> selection -> progress line and password -> output name ->
//   method check -> folder, or output file (with the overwrite question
//   and one retry under a repaired name) -> data (copied or decoded) ->
//   CRC check -> times and attributes.
// What happens to a file entry's data is one EntryDecision, made once
// from the selection, the method and the command, and changed at most once
// afterwards: when the output file cannot be made, the entry is decoded
// only (a solid archive's later entries need its data) or skipped. The
// output file lives exactly as long as one call of DecodeFileEntry, so an
// unfinished new file is deleted when that call returns.
#include "extract/extraction_run.h"

#include <new>

#include "archive/archive_reader.h"
#include "archive/entry_data.h"
#include "archive/packed_stream.h"
#include "archive/volumes.h"
#include "extract/extract_options.h"
#include "extract/extraction_context.h"
#include "extract/file_system.h"
#include "extract/mask_lists.h"
#include "extract/overwrite.h"
#include "extract/service_blocks.h"
#include "io/disk_file.h"
#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/ui_hooks.h"
#include "platform/file_meta.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"

static const int kPasswordForFile = 1;  // password prompt mode for an entry

static bool SwitchVolume(ExtractionContext* context, ArchiveReader* archive) {
  return g_switchToNextVolume && g_switchToNextVolume(archive, nullptr, context->command);
}

static inline const wchar16* WideOrNull(const wchar16* s) { return s && s[0] ? s : nullptr; }
static void RestoreFolderTimes(ExtractionContext* context);

// ---------------------------------------------------------------------------
// The run and one archive
// ---------------------------------------------------------------------------

void ExtractRun(ExtractionContext* context, ExtractOptions* options) {
  context->passwordRefused = false;
  context->command = options->command[0];
  context->stream.runCommand = context->command;
  context->stream.volumeSwitch = g_switchToNextVolume;
  options->archiveNames.RestartRead();
  while (options->archiveNames.ReadNext(context->archivePath, context->archivePathW, kPathSize)) {
    // A password typed for one archive's headers is not reused for the next.
    char saved[kPasswordSize];
    MemCopy(saved, options->password, kPasswordSize);
    ExtractOneArchive(context, options);
    MemCopy(options->password, saved, kPasswordSize);
    MemFill(saved, 0, kPasswordSize);
  }
  if (context->extractedCount == 0) {
    if (!context->passwordRefused)
      ReportError(context->archivePath, LoadText(MsgNoFileExtracted), context->archivePath);
    NoteExitCode(ExitWarning);
  }
}

void ExtractOneArchive(ExtractionContext* context, ExtractOptions* options) {
  void* block = MemAlloc(sizeof(ArchiveReader));
  if (!block) OutOfMemory();
  ArchiveReader* archive = new (block) ArchiveReader(options->password, options->neverAskVolumes);
  if (!archive->OpenForRead(context->archivePath, WideOrNull(context->archivePathW))) {
    NoteExitCode(ExitOpen);
  } else if (!archive->FindArchiveStart(true)) {
    if (HasExtension(context->archivePath, "vak")) NoteExitCode(ExitWarning);
  } else {
    InitArchiveRun(context, options, archive);
    while (ExtractEntry(context, options, archive, archive->ReadNextHeader())) {
    }
    RestoreFolderTimes(context);
  }
  archive->~ArchiveReader();
  MemFree(archive);
}

void InitArchiveRun(ExtractionContext* context, ExtractOptions* options, ArchiveReader* archive) {
  context->stream.volumeLength = archive->SizeOnDisk();
  if (options->password[0]) StrCopy(context->password, options->password);
  context->stream.spansNextVolume = false;
  context->lastWritten = false;
  context->avSeen = false;
  ForgetCheckedFolders();
}

// ---------------------------------------------------------------------------
// One file entry
// ---------------------------------------------------------------------------

// What DecodeFileEntry tells its caller.
enum EntryOutcome {
  OutcomeStop,      // stop this archive at once
  OutcomeNext,      // go on with the next header as things stand
  OutcomeFinished,  // the common end of an entry (volume and skip checks)
};

// Appends src to dst (kPathSize units), cutting what does not fit.
template <typename C>
static void AppendBounded(C* dst, const C* src) {
  int i = 0;
  while (i < kPathSize - 1 && dst[i]) i++;
  for (; i < kPathSize - 1 && *src; i++) dst[i] = *src++;
  dst[i] = 0;
}

static bool ExtendsPlausibly(const FileEntry* e, ArchiveReader* archive) {
  // unpSize < packSize * 2048 without overflowing the product.
  bool ratioOk = e->packSize64 >= INT64_MAX / 2048 || e->unpSize64 < e->packSize64 * 2048;
  return ratioOk && (e->unpSize64 < 100000000 || archive->SizeOnDisk() > e->packSize64);
}

static void MakeFolder(ExtractionContext* context, ExtractOptions* options, FileEntry* e) {
  char* name = context->outputPath;
  wchar16* wide = context->outputPathW;
  if (PathCrossesLink(name, WideOrNull(wide))) {
    ReportError(context->archivePath, LoadText(MsgCannotCreateFolder), name);
    NoteExitCode(ExitCreate);
    return;
  }
  bool created = CreateDir(name, WideOrNull(wide), e->attrib) == CreateDirDone;
  if (!created) {
    if (PathExists(name, WideOrNull(wide)) && !IsDirAttr(GetPathAttributes(name, WideOrNull(wide)))) {
      // A file is in the way: the overwrite question decides; whatever the
      // answer, the creation is tried again.
      PrepareOutputFile(options, nullptr, name, e->dosTime, e->unpSize64, nullptr,
                        options->overwriteMode, wide[0] ? wide : nullptr);
    }
    CreateParentDirs(name, WideOrNull(wide), true);
    created = CreateDir(name, WideOrNull(wide), e->attrib) == CreateDirDone;
  }
  if (created) {
    context->lastWritten = true;
  } else if (IsDirAttr(GetPathAttributes(name, WideOrNull(wide)))) {
    SetPathAttributes(name, WideOrNull(wide), e->attrib);
    context->lastWritten = true;
  } else {
    ReportError(context->archivePath, LoadText(MsgCannotCreateFolder), name);
    NoteExitCode(ExitCreate);
  }
  if (context->lastWritten) {
    SetDirTimes(name, &e->modTime, nullptr, nullptr, WideOrNull(wide));
    context->folders.Append(name, WideOrNull(wide));
    context->folderTimes.Push(e->modTime);
  }
}

// Files and folders created inside a folder changed its time after it was
// set: every folder of the archive gets its time again. A folder's own
// time does not change when one below it gets a time, so the order of the
// archive will do.
static void RestoreFolderTimes(ExtractionContext* context) {
  context->folders.RestartRead();
  const char* name;
  const wchar16* wide;
  for (int32_t i = 0; context->folders.ReadNext(&name, &wide); i++)
    SetDirTimes(name, &context->folderTimes[i], nullptr, nullptr, WideOrNull(wide));
  context->folders.Reset();
  context->folderTimes.Reset();
}

// Creates the output file; on failure reports it and, for a name the system
// refuses, retries once under the repaired narrow name.
static bool CreateOutput(ExtractionContext* context, ExtractOptions* options, FileEntry* e,
                         DiskFile* output) {
  char* name = context->outputPath;
  wchar16* wide = context->outputPathW;
  bool declined = false;
  if (!PathCrossesLink(name, WideOrNull(wide)) &&
      PrepareOutputFile(options, output, name, e->dosTime, e->unpSize64, &declined,
                        options->overwriteMode, wide[0] ? wide : nullptr))
    return true;
  if (declined) return false;
  ReportCreateFailure(name);
  NoteExitCode(ExitCreate);
  if (IsValidFileName(name)) return false;
  ReportError(context->archivePath, LoadText(MsgNameCorrected), name);
  SanitizeFileName(name, true);
  wide[0] = 0;
  if (PathCrossesLink(name, nullptr)) {
    ReportCreateFailure(name);
    return false;
  }
  CreateParentDirs(name, nullptr, true);
  if (PrepareOutputFile(options, output, name, e->dosTime, e->unpSize64, &declined,
                        options->overwriteMode, nullptr))
    return true;
  if (!declined) ReportCreateFailure(name);
  return false;
}

// What the run does with one file entry's data.
enum EntryDecision {
  DecisionSkip,        // pass the data by
  DecisionDecodeOnly,  // decode only, so that a solid archive's later entries can be
                       // decoded: nothing is checked or written
  DecisionTest,        // decode and check the CRC; nothing is written
  DecisionExtract,     // decode, check and write the file
};

// Steps from the selection to the CRC check. *extractOut tells the common
// end whether the entry's data was consumed, *doneOut whether the entry's
// file or folder is on disk (in a test run: its data was checked).
static EntryOutcome DecodeFileEntry(ExtractionContext* context, ExtractOptions* options,
                                    ArchiveReader* archive, FileEntry* e, bool match,
                                    bool* extractOut, bool* doneOut) {
  PackedStream* stream = &context->stream;
  bool testRun = options->command[0] == 'T';
  *extractOut = false;
  *doneOut = false;
  if (!match && !archive->isSolid) return OutcomeFinished;

  if (!ProgressLine(e->entryName, !match, e)) return OutcomeStop;

  bool encrypted = (e->flags & EntryEncrypted) != 0;
  if (encrypted && context->password[0] == 0) {
    bool given = g_ui.askPassword && g_ui.askPassword(kPasswordForFile, e->entryName,
                                                      context->password, kPasswordSize);
    if (!given) {
      ErrorLine(nullptr);
      ErrorLine(LoadText(MsgWrongPassword), e->entryName);
      context->passwordRefused = true;
      return OutcomeStop;
    }
  }

  // Output names: the destination (empty: the current directory) and the
  // relative entry name, narrow and wide. The wide one is the Unicode name
  // when the entry has one, else the narrow name widened: the system would
  // widen it the same way, and a system whose names are UTF-8 then gets
  // UTF-8 for every name, not the ANSI bytes.
  StrCopy(context->outputPath, options->destPath);
  AppendBounded(context->outputPath, e->entryName);
  context->outputPathW[0] = 0;
  if (e->flags & EntryUnicodeName) {
    if (options->destPathW[0]) WStrCopy(context->outputPathW, options->destPathW);
    else if (!AnsiToWide(options->destPath, context->outputPathW, kPathSize))
      context->outputPathW[0] = 0;
    wchar16 relative[kPathSize];
    MakeRelativePath(e->entryNameW, relative);
    AppendBounded(context->outputPathW, (const wchar16*)relative);
  } else if (!AnsiToWide(context->outputPath, context->outputPathW, kPathSize)) {
    context->outputPathW[0] = 0;
  }

  // Written (or tested) are the selected entries that start here, in a
  // method this program knows.
  bool writable = match && !(e->flags & EntrySplitBefore);
  if (!IsSupportedMethod(e->method, e->unpackVersion)) {
    ReportError(context->archivePath, LoadText(MsgUnknownMethod), e->entryName);
    writable = false;
    NoteExitCode(ExitWarning);
  }

  if (IsFolderEntry(e)) {
    if (!writable) return OutcomeNext;
    context->extractedCount++;
    if (!testRun) MakeFolder(context, options, e);
    *doneOut = testRun || context->lastWritten;
    return OutcomeNext;
  }

  EntryDecision unwritten = archive->isSolid ? DecisionDecodeOnly : DecisionSkip;
  EntryDecision decision = !writable ? unwritten : testRun ? DecisionTest : DecisionExtract;
  DiskFile output;
  if (decision == DecisionExtract && !CreateOutput(context, options, e, &output)) decision = unwritten;
  if (decision == DecisionSkip) return OutcomeFinished;
  *extractOut = true;

  if (decision != DecisionDecodeOnly) {
    if (output.IsOpen() && output.IsCharOrPipe()) {
      ReportError(context->archivePath, LoadText(MsgOutputIsDevice), context->outputPath);
      WriteFailure(context->outputPath);
    }
    context->extractedCount++;
  }

  // Arm the stream for this entry.
  stream->packedTaken = 0;
  stream->unpackedGiven = 0;
  stream->outputCrc = 0xFFFFFFFFu;
  stream->splitCrc = 0xFFFFFFFFu;
  stream->PrepareDecryption(encrypted ? e->unpackVersion : 0, context->password,
                            (e->flags & EntryHasSalt) ? e->salt : nullptr, false,
                            e->unpackVersion >= 36);
  stream->packedLeft = e->packSize64;
  stream->Attach(archive, &output);
  stream->discardOutput = decision != DecisionExtract;
  stream->noOutputCrc = decision == DecisionDecodeOnly;

  // Pre-allocation keeps the file in one piece; it is cut back to what was
  // written before the file is finished, so a shorter stream never leaves
  // a tail of zeros behind.
  bool reserved = false;
  if (decision == DecisionExtract && !archive->sawBadHeader && ExtendsPlausibly(e, archive)) {
    output.ReserveSize(e->unpSize64);
    reserved = true;
  }
  output.deletable = !options->keepBroken;

  if (!(e->flags & EntrySplitBefore))
    DecodeEntryData(stream, context->decoder, e->method, e->unpackVersion, e->unpSize64,
                    (e->flags & EntrySolid) != 0);
  if (archive->IsOpen()) archive->SkipToNextBlock();

  if (decision == DecisionDecodeOnly) return OutcomeFinished;
  bool broken = ~stream->outputCrc != e->dataCrc;
  if (broken) {
    ReportError(context->archivePath, LoadText(encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed),
                e->entryName);
    NoteExitCode(ExitCrc);
  }
  if (decision == DecisionExtract && (!broken || options->keepBroken)) {
    if (reserved) output.CutAtPosition();
    output.SetTimes(options->modTimeMode ? &e->modTime : nullptr,
                    options->createTimeMode ? &e->createTime : nullptr,
                    options->accessTimeMode ? &e->accessTime : nullptr);
    output.Close();
    output.SetAttributes(e->attrib);
    context->lastWritten = true;
  }
  *doneOut = decision == DecisionTest || context->lastWritten;
  // A broken entry's file is still open and new: it goes with `output`.
  return OutcomeFinished;
}

bool ExtractEntry(ExtractionContext* context, ExtractOptions* options, ArchiveReader* archive,
                  int32_t headerSize) {
  PackedStream* stream = &context->stream;
  if (headerSize == 0) {
    // The last file's data goes on in the next volume, but the data was not
    // read: its header there is where reading continues.
    if (!stream->spansNextVolume) return false;
    if (!SwitchVolume(context, archive)) {
      NoteExitCode(ExitWarning);
      return false;
    }
    context->avSeen = false;
  }

  switch (archive->blockType) {
    case BlockFile:
      break;
    case BlockOld76:
    case BlockOld79:
      context->avSeen = true;
      archive->SkipToNextBlock();
      return true;
    case BlockService:
      if (StrCmp(archive->serviceHead.entryName, kSubBlockAuth) == 0) context->avSeen = true;
      if (context->lastWritten)
        ApplyServiceBlock(options, archive, context->outputPath, WideOrNull(context->outputPathW));
      archive->SkipToNextBlock();
      return true;
    case BlockEnd:
      if (!(archive->endHead.flags & EndNextVolume)) return false;
      if (!SwitchVolume(context, archive)) {
        NoteExitCode(ExitWarning);
        return false;
      }
      context->avSeen = false;
      archive->Seek(archive->blockStart, SeekBegin);
      return true;
    default:
      archive->SkipToNextBlock();
      return true;
  }

  context->lastWritten = false;
  if (context->avSeen) return false;
  FileEntry* e = &archive->entryHead;

  // Names: the stored OEM name in ANSI; a Unicode name replaces it when its
  // relative form converts and is a valid name. Then the relative form.
  OemTextToAnsi(e->entryName, e->entryName);
  bool nameless = false;
  if (e->flags & EntryUnicodeName) {
    wchar16 relative[kPathSize];
    char converted[kPathSize];
    MakeRelativePath(e->entryNameW, relative);
    nameless = relative[0] == 0;
    if (WideToAnsi(relative, converted, kPathSize) && IsValidFileName(converted))
      StrCopy(e->entryName, converted);
  }
  MakeRelativePath(e->entryName, e->entryName);
  // A name that reduces to nothing (".", "dir\..", "a\..\..") would name
  // the destination itself, narrow or wide: such an entry is not selected,
  // so nothing of it, and none of the service blocks after it, reaches the
  // folder the user chose.
  nameless = nameless || e->entryName[0] == 0;
  // Neither is an entry whose header failed its check (reported, code 3):
  // its name may be another than the one stored, and nothing is created
  // under it. Its data is still decoded in a solid archive, as for any
  // entry not selected, so that the entries after it come out whole.
  bool unusable = nameless || archive->headerBroken;

  bool exact = false;
  bool match = !unusable && MatchFileMasks(options, e, &exact) != 0;
  if (IsLabelEntry(e)) return true;
  if ((e->flags & EntryHasVersion) && options->versionMode == 0 && !exact) match = false;

  NormaliseHostAttributes(e);
  stream->spansNextVolume = (e->flags & EntrySplitAfter) != 0;
  stream->volumeMissing = false;
  archive->Seek(archive->blockEnd - e->packSize64, SeekBegin);

  bool extract = false, done = false;
  EntryOutcome outcome = DecodeFileEntry(context, options, archive, e, match, &extract, &done);
  if (match && g_ui.entryDone) g_ui.entryDone(e, done);
  if (outcome == OutcomeStop) return false;
  if (outcome == OutcomeNext) return true;
  if (stream->volumeMissing || !archive->IsOpen()) return false;
  if (!extract && !archive->isSolid) archive->SkipToNextBlock();
  return true;
}
