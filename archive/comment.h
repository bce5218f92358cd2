// The archive comment and the reader of service-block data.
//
// The comment is the data of a "CMT" service block before the first file
// header: stored or compressed, possibly encrypted, ANSI or UTF-16 text.
// It is the installer's script, so a comment that cannot be read simply
// leaves the archive without one. UnpackServiceData reads the data of any
// service block ("CMT", "ACL", "STM") into memory or into a file and
// checks its CRC.
#pragma once
#include <stdint.h>
#include "support/dyn_array.h"

class ArchiveReader;
class DiskFile;

// After FindArchiveStart: true with the comment (ANSI, no terminator) in
// `text` when the archive has one. The file position is kept.
bool FindComment(ArchiveReader* archive, DynArray<uint8_t>* text);
// With a "CMT" block as the reader's current service block: the comment's
// length in bytes, 0 on failure.
int32_t LoadCommentText(ArchiveReader* archive, DynArray<uint8_t>* text);
// Unpacks the current service block's data into `data` (no file given) or
// into `file`; false on a damaged or unsupported block, a CRC mismatch or
// an encrypted block without a password.
bool UnpackServiceData(ArchiveReader* archive, DynArray<uint8_t>* data, DiskFile* file);
