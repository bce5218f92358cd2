// large_probe: an installer with an entry past 4 GiB, and the check of what
// the module made of it. Run under Wine by the scenario extract.large
// (scenarios/large.cmake):
//
//   large_probe make MODULE OUT   writes OUT = MODULE + the archive
//   large_probe check             checks the current folder, then removes
//                                 the big file
//
// The archive holds big.bin, stored, 4 GiB + 15 bytes: "HEAD", zeros, and
// "TAIL-past-4-GiB" at offset 4 GiB; then after.txt, whose header and data
// lie more than 4 GiB into the installer. Sizes, positions and counters
// that are 32-bit anywhere on the module's path (header fields, the copy
// loop, the archive position of the next header, the output file) cut the
// file, lose the tail, fail the CRC or miss after.txt. The zeros are a hole
// in the installer file, so it takes a few kilobytes of disk; the module's
// output is real, and the check removes it.
//
// Exit status 0 when everything holds, 1 with a message otherwise.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "probe_files.h"
#include "tools/pack/archive_writer.h"

using namespace vakpack;

namespace {

const char kHead[] = "HEAD";
const char kTail[] = "TAIL-past-4-GiB";
const uint64_t kTailAt = 1ull << 32;
const uint64_t kBigSize = kTailAt + sizeof(kTail) - 1;
const char kAfter[] = "after the big one";

int Fail(const char* what) {
  fprintf(stderr, "large_probe: %s (error %lu)\n", what, GetLastError());
  return 1;
}

bool Put(HANDLE file, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(file, data, (DWORD)size, &written, nullptr) && written == size;
}

bool SeekTo(HANDLE file, uint64_t at) {
  LARGE_INTEGER to;
  to.QuadPart = (LONGLONG)at;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// The CRC-32 of big.bin, worked out once outside this code (zlib's crc32
// over the same bytes), so the module's check over 4 GiB meets a known
// answer.
const uint32_t kBigCrc = 0x105858F6;

int Make(const char* modulePath, const char* outPath) {
  ArchiveWriter head;
  if (!StartInstaller(head, modulePath)) return Fail("cannot read the module");
  EntryDesc big;
  big.name = "big.bin";
  big.largeSizes = true;
  big.packSizeOverride = kBigSize;
  big.unpSizeOverride = kBigSize;
  big.dataCrcOverride = kBigCrc;
  big.writeData = false;  // written below, around the hole
  head.Entry(big);
  ArchiveWriter rest;
  rest.File("after.txt", std::vector<uint8_t>(kAfter, kAfter + sizeof(kAfter) - 1));
  rest.End();

  HANDLE out = CreateFileA(outPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return Fail("cannot create the installer");
  uint64_t data = head.Bytes().size();
  bool ok = Put(out, head.Bytes().data(), head.Bytes().size()) && Put(out, kHead, 4) &&
            SeekTo(out, data + kTailAt) && Put(out, kTail, sizeof(kTail) - 1) &&
            Put(out, rest.Bytes().data(), rest.Bytes().size());
  CloseHandle(out);
  return ok ? 0 : Fail("cannot write the installer");
}

int Check() {
  HANDLE big = CreateFileA("big.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (big == INVALID_HANDLE_VALUE) return Fail("no big.bin");
  LARGE_INTEGER size = {};
  char head[4] = {}, tail[sizeof(kTail) - 1] = {};
  DWORD got = 0;
  bool sized = GetFileSizeEx(big, &size) && (uint64_t)size.QuadPart == kBigSize;
  bool headRight = ReadFile(big, head, 4, &got, nullptr) && got == 4 && memcmp(head, kHead, 4) == 0;
  bool tailRight = SeekTo(big, kTailAt) && ReadFile(big, tail, sizeof(tail), &got, nullptr) &&
                   got == sizeof(tail) && memcmp(tail, kTail, sizeof(tail)) == 0;
  CloseHandle(big);
  DeleteFileA("big.bin");
  if (!sized) {
    fprintf(stderr, "large_probe: big.bin holds %lld bytes, not %llu\n", (long long)size.QuadPart,
            (unsigned long long)kBigSize);
    return 1;
  }
  if (!headRight) return Fail("big.bin does not begin with HEAD");
  if (!tailRight) return Fail("big.bin does not hold its tail at 4 GiB");
  if (ReadSmallFile(L"after.txt") != kAfter) return Fail("after.txt, behind the big entry, is wrong or missing");
  printf("large_probe: big.bin (%llu bytes) and after.txt as archived\n", (unsigned long long)kBigSize);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3]);
  if (argc == 2 && strcmp(argv[1], "check") == 0) return Check();
  fprintf(stderr, "usage: large_probe make MODULE OUT | check\n");
  return 2;
}
