// Filter benchmark: throughput of the native standard filters and of the
// interpreter (running the byte-code versions of the same filters), and
// what the x86 and delta transforms gain the LZ compressor.
//
// Usage: filter_bench [file...]. Without files it takes the largest
// executables it finds in /usr/bin and /usr/lib as x86 input. The gain is
// measured by compressing the input with and without the forward transform
// (the filter records themselves add a few bytes per 120 KiB block).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "crypt/crc32.h"
#include "tools/pack/filter_assembler.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_encoder.h"
#include "unpack/filter_layout.h"
#include "unpack/filter_machine.h"
#include "unpack/standard_filters.h"

using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

static std::vector<std::string> LargestFiles(const char* dir, size_t count) {
  std::vector<std::pair<off_t, std::string>> found;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) {
      std::string path = std::string(dir) + "/" + e->d_name;
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 200000)
        found.push_back({st.st_size, path});
    }
    closedir(d);
  }
  std::sort(found.rbegin(), found.rend());
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && i < count; i++) out.push_back(found[i].second);
  return out;
}

// Runs `kind` (native, or interpreted from its byte-code version) over
// blocks of `block` bytes; returns MB/s of input.
static double FilterSpeed(int32_t kind, bool native, const Bytes& block, int rounds) {
  FilterMachine m;
  Bytes code = native ? StandardFilterCode(kind) : AssembleFilter(StandardFilterSource(kind)).code;
  FilterRecordFields f;
  f.numberField = 0;
  f.code = code;
  f.blockSize = (uint32_t)block.size();
  f.registerMask = 3;
  f.registers[0] = kind == PixelPredict ? 3 * 640 + 3 : 4;
  f.registers[1] = 0;
  uint8_t first = 0;
  Bytes body = EncodeFilterRecordBody(f, &first);
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    if (!m.AddFilter(first, body.data(), (int32_t)body.size(), 0, 0)) return 0;
    int slot = 0;
    m.LoadMemory(0, block.data(), (uint32_t)block.size());
    uint32_t n = 0;
    m.RunFilter(m.pending[slot], i * (int64_t)block.size(), &n);
    m.RemovePending(slot);
  }
  double s = Seconds(t0, Clock::now());
  return (double)block.size() * rounds / s / 1e6;
}

static size_t Packed(const Bytes& data) {
  Bytes out;
  LzEncoderState state(3);
  LzCompress(data.data(), data.size(), &state, out);
  return out.size();
}

int main(int argc, char** argv) {
  BuildCrcTable();
  std::mt19937 rng(1);
  Bytes block(0x10000);
  for (auto& b : block) b = (uint8_t)(rng() % 7 == 0 ? 0xE8 : rng());

  static const char* names[] = {"", "X86Call", "X86CallJump", "Ia64Branch", "PixelPredict",
                                "SamplePredict", "ByteDelta", "EscapedCase"};
  std::printf("%-14s %12s %14s\n", "filter", "native MB/s", "interpreted MB/s");
  for (int32_t kind = 1; kind <= 7; kind++) {
    double native = FilterSpeed(kind, true, block, 400);
    double interp = FilterSpeed(kind, false, block, 4);
    std::printf("%-14s %12.1f %14.2f\n", names[kind], native, interp);
  }

  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty()) {
    files = LargestFiles("/usr/bin", 2);
    for (const std::string& f : LargestFiles("/usr/lib/x86_64-linux-gnu", 1)) files.push_back(f);
  }
  std::printf("\n%-44s %10s %10s %10s %s\n", "file (first 8 MiB)", "size", "plain", "x86", "detected");
  for (const std::string& path : files) {
    Bytes data;
    if (!ReadFile(path, data, 8u << 20) || data.empty()) continue;
    std::vector<FilteredBlock> blocks;
    Bytes x86 = ApplyFilterPlan(data.data(), (uint32_t)data.size(), 0, FilterPlan{X86CallJump, 0}, &blocks);
    size_t records = 0;
    for (const FilteredBlock& b : blocks) records += b.record.size() + 2;
    std::printf("%-44s %10zu %10zu %10zu %s\n", path.substr(0, 44).c_str(), data.size(), Packed(data),
                Packed(x86) + records, LooksLikeX86(data.data(), data.size()) ? "yes" : "no");
  }

  // Fixed-width records: delta by the record width against plain.
  Bytes table;
  for (uint32_t i = 0; i < 200000; i++) {
    uint32_t fields[4] = {i * 7, 1000000 + i * 3, (uint32_t)(rng() % 16), i / 5};
    table.insert(table.end(), (uint8_t*)fields, (uint8_t*)fields + 16);
  }
  std::vector<FilteredBlock> blocks;
  Bytes delta = ApplyFilterPlan(table.data(), (uint32_t)table.size(), 0, FilterPlan{ByteDelta, 16}, &blocks);
  std::printf("\n16-byte records, %zu bytes: plain %zu, delta:16 %zu\n", table.size(), Packed(table),
              Packed(delta));
  return 0;
}
