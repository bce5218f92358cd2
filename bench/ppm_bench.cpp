// PPM benchmark: compression ratio and decode throughput of our PPM coder
// (`vak create -mc`'s encoder and the module's decoder, through the LZ
// decoder as in an extraction) beside a general-purpose PPMd compressor,
// 7-Zip's `7z a -m0=PPMd:o=6:mem=16m`, on the same text, in one run.
//
// Usage: ppm_bench [file...]. Without files a text corpus is gathered from
// the machine (C and C++ headers under /usr/include, then the licence texts,
// up to 8 MiB). 7-Zip (Debian package 7zip: `7zz` or `7z`) is skipped when
// missing. Our decode speed is MB of output per second from memory with the
// CRC formed and the bytes discarded; 7-Zip's figure is the wall time of
// `7z e -so archive > /dev/null`, so it includes process start and pipe
// output (use a large input).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "crypt/crc32.h"
#include "tools/pack/ppm_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

static const char* SevenZip() {
  for (const char* tool : {"7zz", "7z"}) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) return tool;
  }
  return nullptr;
}

struct DecodeResult {
  double seconds;
  bool ok;
};

// Best of `repeat` decodes through the LZ decoder, output discarded.
static DecodeResult DecodeOurs(const Bytes& packed, const Bytes& data, int repeat) {
  MemoryIo stream;
  LzDecoder decoder(stream.Io());
  decoder.Setup(nullptr);
  DecodeResult r{1e9, true};
  for (int i = 0; i < repeat; i++) {
    stream.Clear();
    stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
    stream.discardOutput = true;
    decoder.expectedSize = (int64_t)data.size();
    auto t0 = Clock::now();
    decoder.DecodeEntry(29, false);
    r.seconds = std::min(r.seconds, Seconds(t0, Clock::now()));
    r.ok = r.ok && ~stream.outputCrc == Crc32(data.data(), data.size()) &&
           stream.unpackedGiven == (int64_t)data.size();
  }
  return r;
}

static double TimeCommand(const std::string& cmd, int repeat) {
  double best = 1e9;
  for (int i = 0; i < repeat; i++) {
    auto t0 = Clock::now();
    if (system(cmd.c_str()) != 0) return -1;
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

static void Bench(const std::string& name, const Bytes& data, const std::string& tmp) {
  double mb = data.size() / 1e6;
  printf("\n%s: %zu bytes\n", name.c_str(), data.size());
  printf("  %-28s %10s %7s %12s %12s\n", "coder", "packed", "ratio", "pack MB/s", "unpack MB/s");
  struct Setting {
    int32_t order;
    uint32_t mib;
  };
  for (Setting s : {Setting{6, 16}, Setting{4, 16}, Setting{8, 64}, Setting{16, 64}}) {
    PpmEncoderOptions options;
    options.order = s.order;
    options.memoryMiB = s.mib;
    auto t0 = Clock::now();
    Bytes packed = PpmCompress(data.data(), data.size(), options);
    double packSeconds = Seconds(t0, Clock::now());
    DecodeResult d = DecodeOurs(packed, data, 3);
    char label[64];
    snprintf(label, sizeof(label), "ours order %d, %u MiB", s.order, s.mib);
    printf("  %-28s %10zu %6.2f%% %12.2f %12.2f%s\n", label, packed.size(),
           100.0 * packed.size() / std::max<size_t>(1, data.size()), mb / packSeconds,
           mb / d.seconds, d.ok ? "" : "  DECODE MISMATCH");
  }
  const char* tool = SevenZip();
  if (!tool) {
    printf("  7-Zip not found (Debian package 7zip): skipped\n");
    return;
  }
  std::string input = tmp + "/input.txt", archive = tmp + "/ppmd.7z";
  WriteFile(input, data);
  unlink(archive.c_str());
  std::string pack = std::string(tool) + " a -bd -bso0 -bsp0 -m0=PPMd:o=6:mem=16m " + archive +
                     " " + input;
  double packSeconds = TimeCommand(pack, 1);
  std::string unpack = std::string(tool) + " e -bd -so " + archive + " > /dev/null 2>&1";
  double unpackSeconds = TimeCommand(unpack, 3);
  long size = FileSize(archive);
  if (packSeconds < 0 || unpackSeconds < 0 || size < 0) {
    printf("  7-Zip failed\n");
    return;
  }
  printf("  %-28s %10ld %6.2f%% %12.2f %12.2f\n", "7z PPMd o=6 mem=16m", size,
         100.0 * size / std::max<size_t>(1, data.size()), mb / packSeconds, mb / unpackSeconds);
}

int main(int argc, char** argv) {
  BuildCrcTable();
  char tmpl[] = "/tmp/ppm_bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string tmp = tmpl;
  if (argc > 1) {
    for (int i = 1; i < argc; i++) {
      Bytes data;
      if (!ReadFile(argv[i], data)) {
        fprintf(stderr, "cannot read %s\n", argv[i]);
        continue;
      }
      Bench(argv[i], data, tmp);
    }
  } else {
    Bytes text;
    auto notGz = [](const std::string& n) { return !HasSuffix(n, ".gz"); };
    Gather("/usr/include", notGz, text, 8u << 20);
    Gather("/usr/share/common-licenses", notGz, text, 8u << 20);
    if (text.size() > (8u << 20)) text.resize(8u << 20);
    Bench("text corpus (/usr/include, licences)", text, tmp);
  }
  std::string cleanup = "rm -rf " + tmp;
  if (system(cleanup.c_str()) != 0) return 1;
  return 0;
}
