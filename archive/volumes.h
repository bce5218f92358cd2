// Volumes: following an archive from one volume file to the next.
//
// A split archive is a chain of files named by one of two numbering
// schemes: the new one counts inside the name (setup.part1.exe,
// setup.part2.vak, ... setup.part10.vak), the old one in the extension
// (setup.exe, setup.v00, setup.v01, ... setup.v99, setup.w00). The main
// header's flag 0x0010 says which one the archive uses; the switch tries
// the other (old) name once before it asks the user for the volume.
//
// The switch works on the ArchiveReader in place: the same object closes
// volume k and opens volume k + 1, positioned at the continuation of the
// entry that was split (or at the first header of the new volume). When
// the next volume cannot be had the reader is left open on volume k at the
// position it had, so reading can go on.
#pragma once
#include <stdint.h>

#include "archive/packed_stream.h"

class ArchiveReader;

// Opens the next volume of `archive`. With a stream (the packed data of an
// entry ran out in this volume) the packed-data CRC of the part just read
// is checked and the stream is re-armed for the next part. `command` is
// the run's command character. False when the volume is missing ("The
// required volume is absent"); a file there that is no archive is fatal.
bool SwitchToNextVolume(ArchiveReader* archive, PackedStream* stream, int32_t command);

// Rewrites `name` (a buffer of kPathSize bytes) in place to the name of the
// next volume, in the old (extension) numbering or the new (in-name) one.
void StepVolumeName(char* name, bool oldNumbering);

// The volume switch the extraction run and the service-data reader use:
// SwitchToNextVolume. Tests that read one volume alone set it to null
// (every archive then ends with its first volume).
extern VolumeSwitchFn g_switchToNextVolume;
