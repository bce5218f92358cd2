// An in-memory file system behind the platform file layer (g_fileApi), for
// the fuzz targets: the archive, a module with a catalog or further volumes
// are byte vectors held here, and whatever the code under test opens,
// reads, writes, seeks or deletes happens to those vectors. No real file is
// touched, so a target can run millions of inputs without a disk and
// without leaving anything behind.
//
// Names are compared as given (narrow name; the wide twin is used only when
// there is no narrow one, converted unit by unit to bytes). Opening a name
// that was never put here fails with "not found"; creating one makes an
// empty file. Handles are small numbers; every open handle has its own
// position, as with real files.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace memfs {

// Puts g_fileApi on the memory files (once; later calls do nothing).
void Install();
// Forgets every file and every handle.
void Clear();
// Adds or replaces a file.
void Put(const std::string& name, const uint8_t* data, size_t size);
// The file's bytes, or null when there is none of that name.
const std::vector<uint8_t>* Get(const std::string& name);
// Handles still open (a target may check that everything was closed).
int OpenHandles();

// Clears the files and puts the fuzz input as the archive `name`: with bit 0
// of data[0] set, data[2..] is the whole file; otherwise data[2..] follows
// the marker and a main header whose flags are data[1] & flagMask, so the
// fuzzer spends its time past the archive start. False when size < 2.
bool PutFuzzArchive(const std::string& name, const uint8_t* data, size_t size, uint8_t flagMask);

}  // namespace memfs
