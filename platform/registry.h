// Platform layer: string values of the system registry.
//
// The script reads the programs folder from the machine's settings and
// keeps saved destinations under the user's settings; both are plain
// string values, so this door offers exactly that. On Windows it is the
// registry itself. Elsewhere it is an in-process store with the same
// answers (a value that was written can be read back until it is deleted),
// which is what the native tests need.
#pragma once
#include <stdint.h>

enum RegistryRoot {
  RegistryCurrentUser = 0,   // HKEY_CURRENT_USER
  RegistryLocalMachine = 1,  // HKEY_LOCAL_MACHINE
};

// Reads a string value (REG_SZ or REG_EXPAND_SZ, taken as stored) into dst
// of dstSize bytes. False when the key or value is missing, is of another
// type, or does not fit; dst is then unchanged. On success dst is always
// terminated, even when the stored data was not.
bool PlatformRegistryRead(int root, const char* key, const char* name, char* dst, int32_t dstSize);

// Creates the key when needed and stores data (terminator included) as a
// REG_SZ value. False on any failure.
bool PlatformRegistryWrite(int root, const char* key, const char* name, const char* data);

// Removes one value; false when it was not there or could not be removed.
bool PlatformRegistryDelete(int root, const char* key, const char* name);
