// One entry's data, from its packed bytes to the CRC of what it unpacks
// to: the one sequence that the extraction run and the reader of service
// data (the comment, security descriptors, streams) share.
//
// The caller arms a PackedStream for the entry (packed size, volumes,
// decryption, output); DecodeEntryData copies stored data or runs the
// decoder over it, and the stream's outputCrc then holds the CRC to compare
// with the header's. Damaged data only shows in that CRC; memory that
// cannot be had is the fatal out-of-memory stop.
#pragma once
#include <stdint.h>

struct PackedStream;
class LzDecoder;

// Whether an entry of this method and unpack version can be decoded: stored
// data of any version, or the compressed methods in the form of unpack
// versions 29 and 36.
bool IsSupportedMethod(int32_t method, int32_t unpackVersion);

// Decodes the entry's data into the stream's output: at most `size` bytes
// (all of a stored entry's data when size is negative). A compressed entry
// needs `decoder`, which continues its state from the previous entry when
// `solid`. The entry's method must be supported.
void DecodeEntryData(PackedStream* stream, LzDecoder* decoder, int32_t method,
                     int32_t unpackVersion, int64_t size, bool solid);

// Copies a stored entry through the stream in 64 KiB pieces: at most
// `size` bytes are written (all of them when size is negative), while the
// packed data is read to its end.
void CopyStored(PackedStream* stream, int64_t size);
