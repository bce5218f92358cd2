/* A disk that lies: preloaded into vak (LD_PRELOAD), it flips one bit of
 * the byte at offset DAMAGE_AT (counted over everything the process writes
 * with fwrite) on its way to the file. The archive on disk then differs
 * from what vak meant to write, and only reading it back can tell. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
  static size_t (*real)(const void*, size_t, size_t, FILE*);
  static long long written;
  if (!real) real = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
  const char* at = getenv("DAMAGE_AT");
  long long target = at ? atoll(at) : -1;
  long long bytes = (long long)(size * count);
  if (target < written || target >= written + bytes || bytes == 0) {
    written += bytes;
    return real(data, size, count, file);
  }
  unsigned char* copy = malloc((size_t)bytes);
  if (!copy) return 0;
  memcpy(copy, data, (size_t)bytes);
  copy[target - written] ^= 0x10;
  written += bytes;
  size_t n = real(copy, size, count, file);
  free(copy);
  return n;
}
