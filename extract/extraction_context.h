// ExtractionContext: the state of one extraction run: its packed-data
// channel, its decoder (created on the heap with its own window, reading
// through the channel) and its password, and the per-archive state of the
// run (the command, the archive and output names, the per-archive flags).
#pragma once
#include <stdint.h>

#include "archive/packed_stream.h"
#include "io/time_record.h"
#include "support/dyn_array.h"
#include "support/name_list.h"
#include "support/text_types.h"

class LzDecoder;

struct ExtractionContext {
  PackedStream stream;
  int32_t extractedCount;
  LzDecoder* decoder;
  char password[128];

  char command = 0;
  char archivePath[kPathSize] = {};
  wchar16 archivePathW[kPathSize] = {};
  char outputPath[kPathSize] = {};
  wchar16 outputPathW[kPathSize] = {};  // empty unless the entry has a Unicode name
  bool lastWritten = false;      // service blocks that follow apply to the last output
  bool avSeen = false;           // the next file entry ends the archive
  bool passwordRefused = false;  // the password prompt for a file was cancelled
  // Folders made (or found) for the archive being extracted, with their
  // times: what is created inside a folder changes its time, so the times
  // are set again once the archive is done (RestoreFolderTimes).
  NameList folders;
  DynArray<TimeRecord> folderTimes;

  // Memory for the decoder that cannot be had is the fatal memory stop.
  ExtractionContext();
  // Wipes the password.
  ~ExtractionContext();
  ExtractionContext(const ExtractionContext&) = delete;
  ExtractionContext& operator=(const ExtractionContext&) = delete;
};
