// LZ benchmark: compression ratio and speed of `vak create -m1/-m3/-m5`'s
// compressor and decode throughput of the module's decoder, side by side
// with gzip -9 / gzip -d, zstd -19 / zstd -d and xz -6 on the same files.
//
// Usage: lz_bench [file...]. Without files a mixed corpus is taken from
// the machine: program sources (text), a large executable, and already
// compressed data. External tools that are missing are skipped. Decode
// speed is MB of output per second, decoding from memory with the output
// CRC formed and the bytes discarded (the same work as gzip -d > /dev/null
// minus file I/O, which the external tools pay for: their figures include
// process start and pipe I/O, so small files favour us; use large files).
// Decode times are user CPU time (best of five, each over repeated runs),
// which keeps the comparison fair on a busy machine; compression speed is
// wall time.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "crypt/crc32.h"
#include "tools/pack/lz_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// User CPU seconds of this process or of its finished children: on a busy
// machine CPU time compares two decoders more fairly than wall time.
static double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6;
}

static bool HaveTool(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Runs a shell command `repeat` times, returns the best wall time.
// Timed runs are repeated until about 40 MB have been decoded, so that
// small files rise above the clock's granularity.
static int Repeats(size_t size) {
  size_t n = (40u << 20) / (size + 1);
  return n < 1 ? 1 : n > 200 ? 200 : (int)n;
}

// Runs a shell command `inner` times per measurement, best of five; the
// user CPU time of one run.
static double TimeCommand(const std::string& cmd, int inner) {
  std::string loop = "for i in $(seq " + std::to_string(inner) + "); do " + cmd + " || exit 1; done";
  double best = 1e9;
  for (int i = 0; i < 5; i++) {
    double t0 = CpuSeconds(RUSAGE_CHILDREN);
    if (system(loop.c_str()) != 0) return -1;
    best = std::min(best, (CpuSeconds(RUSAGE_CHILDREN) - t0) / inner);
  }
  return std::max(best, 1e-6);
}

static std::vector<std::string> DefaultCorpus(const std::string& dir) {
  std::vector<std::string> files;
  Bytes text;
  auto py = [](const std::string& n) { return HasSuffix(n, ".py"); };
  Gather("/usr/lib/python3", py, text, 8u << 20);
  if (text.size() < (1u << 20)) {
    DIR* d = opendir("/usr/lib");
    while (d && text.size() < (1u << 20)) {
      dirent* e = readdir(d);
      if (!e) break;
      if (strncmp(e->d_name, "python3", 7) == 0) Gather(std::string("/usr/lib/") + e->d_name, py, text, 8u << 20);
    }
    if (d) closedir(d);
  }
  if (!text.empty()) {
    WriteFile(dir + "/text.py", text);
    files.push_back(dir + "/text.py");
  }
  for (const char* exe : {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/python3", "/usr/bin/bash"}) {
    Bytes b;
    if (ReadFile(exe, b, 12u << 20) && b.size() > (1u << 20)) {
      WriteFile(dir + "/program.bin", b);
      files.push_back(dir + "/program.bin");
      break;
    }
  }
  if (!text.empty()) {
    std::string cmd = "gzip -6 -c " + dir + "/text.py > " + dir + "/compressed.gz";
    if (system(cmd.c_str()) == 0) files.push_back(dir + "/compressed.gz");
  }
  return files;
}

struct OurResult {
  size_t packed;
  double compressSeconds;
  double decodeSeconds;
  bool ok;
};

static OurResult RunOurs(const Bytes& data, int level) {
  OurResult r{};
  LzEncoderState state(level);
  Bytes packed;
  auto t0 = Clock::now();
  LzCompress(data.data(), data.size(), &state, packed);
  r.compressSeconds = Seconds(t0, Clock::now());
  r.packed = packed.size();

  MemoryIo stream;
  LzDecoder decoder(stream.Io());
  decoder.Setup(nullptr);
  double best = 1e9;
  int inner = Repeats(data.size());
  for (int i = 0; i < 5; i++) {
    double t1 = CpuSeconds(RUSAGE_SELF);
    for (int k = 0; k < inner; k++) {
      stream.Clear();
      stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
      stream.discardOutput = true;
      decoder.expectedSize = (int64_t)data.size();
      decoder.DecodeEntry(29, false);
    }
    best = std::min(best, std::max(CpuSeconds(RUSAGE_SELF) - t1, 1e-4) / inner);
  }
  r.decodeSeconds = best;
  r.ok = ~stream.outputCrc == Crc32(data.data(), data.size()) && stream.unpackedGiven == (int64_t)data.size();
  return r;
}

int main(int argc, char** argv) {
  BuildCrcTable();
  char tmpl[] = "/tmp/lzbenchXXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty()) files = DefaultCorpus(dir);

  std::vector<int> levels = {1, 3, 5};
  if (const char* env = getenv("LZ_BENCH_LEVELS")) {
    levels.clear();
    for (const char* c = env; *c; c++)
      if (*c >= '1' && *c <= '5') levels.push_back(*c - '0');
  }
  bool gzip = HaveTool("gzip"), zstd = HaveTool("zstd"), xz = HaveTool("xz");
  printf("%-14s %9s |", "file", "size");
  for (int level : levels) printf(" vak -m%d ratio c-MB/s d-MB/s |", level);
  printf(" gzip -9 ratio d-MB/s  ours | zstd -19 ratio d-MB/s | xz -6\n");
  double totalBytes = 0, totalOurs = 0, totalGzip = 0;
  for (const std::string& path : files) {
    Bytes data;
    if (!ReadFile(path, data) || data.empty()) continue;
    double mb = (double)data.size() / 1e6;
    std::string name = path.substr(path.find_last_of('/') + 1);
    printf("%-14.14s %9zu |", name.c_str(), data.size());
    OurResult best{};
    best.packed = SIZE_MAX;
    for (int level : levels) {
      OurResult r = RunOurs(data, level);
      printf("   %6.4f %6.2f %6.1f%s |", (double)r.packed / data.size(), mb / r.compressSeconds,
             mb / r.decodeSeconds, r.ok ? "" : " BAD");
      if (r.packed < best.packed) best = r;
    }
    OurResult r5 = best;
    fflush(stdout);
    std::string gz = dir + "/x.gz", zs = dir + "/x.zst";
    if (gzip && system(("gzip -9 -c '" + path + "' > " + gz).c_str()) == 0) {
      double t = TimeCommand("gzip -d -c " + gz + " > /dev/null", Repeats(data.size()));
      totalBytes += (double)data.size();
      totalOurs += r5.decodeSeconds;
      totalGzip += t;
      printf("   %6.4f %6.1f%s x%4.2f |", (double)FileSize(gz) / data.size(), mb / t,
             (size_t)FileSize(gz) < r5.packed ? " <" : "  ", t / r5.decodeSeconds);
    } else {
      printf(" %22s", "-");
    }
    if (zstd && system(("zstd -q -19 -c '" + path + "' > " + zs).c_str()) == 0) {
      double t = TimeCommand("zstd -q -d -c " + zs + " > /dev/null", Repeats(data.size()));
      printf("    %6.4f %6.1f   |", (double)FileSize(zs) / data.size(), mb / t);
    } else {
      printf(" %22s", "-");
    }
    if (xz && system(("xz -6 -c '" + path + "' > " + dir + "/x.xz").c_str()) == 0) {
      printf(" %6.4f", (double)FileSize(dir + "/x.xz") / data.size());
    }
    printf("\n");
    fflush(stdout);
  }
  if (totalGzip > 0)
    printf("whole corpus: decode %.1f MB/s, gzip -d %.1f MB/s, ours x%.2f\n", totalBytes / 1e6 / totalOurs,
           totalBytes / 1e6 / totalGzip, totalGzip / totalOurs);
  printf("(ratio = packed/original; '<' after gzip: gzip -9 beat our best level; 'ours' = our\n"
         " decode speed at the best level as a multiple of gzip -d's)\n");
  std::string cleanup = "rm -rf " + dir;
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
