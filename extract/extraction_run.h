// The extraction run: every archive name of the options, every block of
// each archive, and for each file entry the whole way from its header to a
// finished file or folder with its times and attributes.
//
// ExtractRun walks the archive names; ExtractOneArchive opens one archive
// and feeds its blocks to ExtractEntry, which decides per block: follow
// the volume chain, note "AV" blocks, apply service blocks to the file
// written just before, and for a file entry extract it, decode it only to
// keep a solid archive's state, or skip it. Output names are relative to
// the current directory, which the caller has made the destination.
//
// Besides extraction ('X') the run can test ('T'): every entry is decoded
// and its CRC checked exactly as in an extraction, and nothing is written.
#pragma once
#include <stdint.h>

class ArchiveReader;
struct ExtractOptions;
struct ExtractionContext;

void ExtractRun(ExtractionContext* context, ExtractOptions* options);
void ExtractOneArchive(ExtractionContext* context, ExtractOptions* options);
void InitArchiveRun(ExtractionContext* context, ExtractOptions* options, ArchiveReader* archive);
// Handles the block whose header ReadNextHeader just read (headerSize is
// its result). False stops this archive.
bool ExtractEntry(ExtractionContext* context, ExtractOptions* options, ArchiveReader* archive,
                  int32_t headerSize);

