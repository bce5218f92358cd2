// The service blocks that follow a file in the archive and belong to it:
// "ACL", the file's security descriptor, and "STM", one alternate data
// stream of the file.
//
// Both exist only on file systems that keep them. Where there are none
// (POSIX, and the Windows 9x family) the blocks are skipped without a
// message: a descriptor is not translated into permissions, and a stream is
// not written as a side file, because neither would mean to the system what
// it meant where the archive was made. The checks on what the archive asks
// for are made everywhere, though, so a hostile stream name is refused with
// the same exit code on every system.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

class ArchiveReader;
struct ExtractOptions;

// Applies the reader's current service block to the file just written
// (name, and wideName when not empty). Blocks of other names are ignored.
void ApplyServiceBlock(ExtractOptions* options, ArchiveReader* archive, const char* name,
                       const wchar16* wideName);

void ApplySecurity(ArchiveReader* archive, const char* name, const wchar16* wideName);
void ApplyStream(ArchiveReader* archive, const char* name, const wchar16* wideName);
// Requests the security and restore privileges once per process; true
// when the security privilege is held.
bool EnablePrivileges();

// A self-relative security descriptor of `size` bytes whose owner, group
// and ACLs all lie inside those bytes.
bool IsDescriptorInBounds(const uint8_t* descriptor, uint32_t size);
// A stream name that only names a stream: ':' and a name without path
// syntax or control characters, optionally followed by ":$DATA".
bool IsPlainStreamName(const wchar16* name);
