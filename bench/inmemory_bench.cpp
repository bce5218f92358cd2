// In-memory benchmark of the hot routines against the peer libraries, for
// bench/run: CRC32 against libdeflate_crc32, AES-128-CBC decryption and
// SHA-1 against OpenSSL, the key derivation against the SHA-1 floor (the
// same 262,144 updates fed to OpenSSL's SHA-1), and the LZ decoder against
// libdeflate's decompressor on the same data.
//
// The peers are loaded at run time (libdeflate.so.0, libcrypto.so.3), so
// the build needs neither; a missing peer only drops its rows. Each row is
// timed in interleaved rounds (ours, peer, ours, peer ...) as thread CPU
// time, and the medians are printed as tab-separated lines:
//   row  GROUP  LABEL  OURS_SECONDS  PEER_SECONDS  BYTES  PEER
// Usage: inmemory_bench [-n ROUNDS] [--mib N] [--lz-level L] [FILE...]
// (FILEs: the corpus sets for the LZ rows).
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "tools/pack/lz_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/memory_io.h"

using Bytes = std::vector<uint8_t>;

// Timed rounds per row, set by -n; an odd count makes Median pick one middle sample, e.g. 7 rounds
// take the 4th fastest.
static int g_rounds = 7;

// Counts CPU time of the calling thread only, so waiting on a busy machine and work on other
// threads stay out of the figures.
static double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Takes the vector by value so sorting leaves the caller's samples alone; with 6 samples it
// returns (v[2] + v[3]) / 2.
static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times ours and peer in alternation after one warm-up of each.
static void Row(const char* group, const std::string& label, size_t bytes, const char* peerName,
                const std::function<void()>& ours, const std::function<void()>& peer) {
  // One untimed call of each first, so page faults, lazy symbol binding and cold caches fall on
  // neither side's samples.
  ours();
  peer();
  std::vector<double> a, b;
  // Ours and peer alternate within each round, so a slow spell on the machine tends to hit both
  // sides instead of one whole series.
  for (int i = 0; i < g_rounds; i++) {
    double t0 = ThreadSeconds();
    ours();
    double t1 = ThreadSeconds();
    peer();
    double t2 = ThreadSeconds();
    a.push_back(t1 - t0);
    b.push_back(t2 - t1);
  }
  // One tab-separated line per row, flushed at once so a reader of the pipe sees each row as it
  // finishes.
  printf("row\t%s\t%s\t%.6f\t%.6f\t%zu\t%s\n", group, label.c_str(), Median(a), Median(b), bytes, peerName);
  fflush(stdout);
}

// ---------------------------------------------------------------------------
// Peers, loaded at run time
// ---------------------------------------------------------------------------

struct Deflate {
  // Pointers typed to the libdeflate entry points that LoadDeflate resolves; ok is true only when
  // all six resolved.
  void* (*allocCompressor)(int);
  size_t (*compress)(void*, const void*, size_t, void*, size_t);
  size_t (*bound)(void*, size_t);
  void* (*allocDecompressor)();
  int (*decompress)(void*, const void*, size_t, void*, size_t, size_t*);
  uint32_t (*crc32)(uint32_t, const void*, size_t);
  bool ok = false;
};

// The OpenSSL entry points for EVP AES-CBC decryption and the low-level SHA1 calls; the rows use
// them only when ok is true.
struct Crypto {
  void* (*cipherNew)();
  const void* (*aes128cbc)();
  int (*decryptInit)(void*, const void*, void*, const uint8_t*, const uint8_t*);
  int (*setPadding)(void*, int);
  int (*decryptUpdate)(void*, uint8_t*, int*, const uint8_t*, int);
  int (*shaInit)(void*);
  int (*shaUpdate)(void*, const void*, size_t);
  int (*shaFinal)(uint8_t*, void*);
  bool ok = false;
};

// A null library handle makes the lookup fail without calling dlsym, so a missing library only
// yields ok false.
template <typename T>
static bool Load(void* lib, const char* name, T* out) {
  *out = lib ? (T)dlsym(lib, name) : nullptr;
  return *out != nullptr;
}

static Deflate LoadDeflate() {
  Deflate d;
  void* lib = dlopen("libdeflate.so.0", RTLD_NOW);
  // The && chain stops at the first symbol that is not found, leaving ok false for the whole peer.
  d.ok = Load(lib, "libdeflate_alloc_compressor", &d.allocCompressor) &&
         Load(lib, "libdeflate_deflate_compress", &d.compress) &&
         Load(lib, "libdeflate_deflate_compress_bound", &d.bound) &&
         Load(lib, "libdeflate_alloc_decompressor", &d.allocDecompressor) &&
         Load(lib, "libdeflate_deflate_decompress", &d.decompress) && Load(lib, "libdeflate_crc32", &d.crc32);
  return d;
}

static Crypto LoadCrypto() {
  Crypto c;
  void* lib = dlopen("libcrypto.so.3", RTLD_NOW);
  c.ok = Load(lib, "EVP_CIPHER_CTX_new", &c.cipherNew) && Load(lib, "EVP_aes_128_cbc", &c.aes128cbc) &&
         Load(lib, "EVP_DecryptInit_ex", &c.decryptInit) && Load(lib, "EVP_CIPHER_CTX_set_padding", &c.setPadding) &&
         Load(lib, "EVP_DecryptUpdate", &c.decryptUpdate) && Load(lib, "SHA1_Init", &c.shaInit) &&
         Load(lib, "SHA1_Update", &c.shaUpdate) && Load(lib, "SHA1_Final", &c.shaFinal);
  return c;
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

static void CrcRows(const Deflate& d, const Bytes& data) {
  if (!d.ok) return;
  // The volatile sink keeps the compiler from dropping a CRC whose result is never read.
  volatile uint32_t sink = 0;
  auto peer = [&] { sink = d.crc32(0, data.data(), data.size()); };
  Row("crc32", "CRC32 (fast path)", data.size(), "libdeflate_crc32",
      [&] { sink = CrcUpdate(0xFFFFFFFFu, data.data(), data.size()); }, peer);
  Row("crc32", "CRC32 (table fallback)", data.size(), "libdeflate_crc32", [&] {
    // Masking PCLMUL out of the detected features sends CrcUpdate down its table path; restoring
    // ~0u inside the lambda keeps later rows on the full feature set, and both calls count in the
    // timing.
    CpuFeaturesLimit(~(uint32_t)CpuPclmul);
    sink = CrcUpdate(0xFFFFFFFFu, data.data(), data.size());
    CpuFeaturesLimit(~0u);
  }, peer);
}

static void AesRows(const Crypto& c, Bytes& data) {
  if (!c.ok) return;
  uint8_t key[16], iv[16];
  // Fixed key and IV; the bytes are random anyway, so only the work done is measured, not a
  // meaningful plaintext.
  for (int i = 0; i < 16; i++) key[i] = (uint8_t)(i * 7 + 1), iv[i] = (uint8_t)(i * 13 + 5);
  void* ctx = c.cipherNew();
  Bytes out(data.size() + 32);
  auto peer = [&] {
    int n = 0;
    c.decryptInit(ctx, c.aes128cbc(), nullptr, key, iv);
    // With padding off, EVP does no final-block padding check, and the input, a whole number of
    // MiB, is already a multiple of 16 bytes.
    c.setPadding(ctx, 0);
    c.decryptUpdate(ctx, out.data(), &n, data.data(), (int)data.size());
  };
  AesDecryptor ours;
  AesSetupDecrypt(ours, key, iv);
  Row("aes", "AES-128-CBC decryption (AES-NI)", data.size(), "OpenSSL EVP",
      [&] { DecryptBlocks(ours, data.data(), (int32_t)data.size()); }, peer);
  Row("aes", "AES-128-CBC decryption (T-tables)", data.size(), "OpenSSL EVP", [&] {
    CpuFeaturesLimit(~(uint32_t)CpuAesNi);
    DecryptBlocks(ours, data.data(), (int32_t)data.size());
    CpuFeaturesLimit(~0u);
  }, peer);
}

static void ShaRows(const Crypto& c, Bytes& data) {
  if (!c.ok) return;
  // ctx is a plain byte buffer handed to SHA1_Init and friends as their context.
  uint8_t ctx[256], digest[20];
  auto peerSha = [&] {
    c.shaInit(ctx);
    c.shaUpdate(ctx, data.data(), data.size());
    c.shaFinal(digest, ctx);
  };
  auto oursSha = [&] {
    Sha1Hasher h;
    HashStart(h);
    HashData(h, data.data(), data.size(), true);
    uint32_t words[5];
    HashFinish(h, words, true);
  };
  Row("sha1", "SHA-1 (SHA-NI)", data.size(), "OpenSSL SHA1", oursSha, peerSha);
  Row("sha1", "SHA-1 (scalar)", data.size(), "OpenSSL SHA1", [&] {
    CpuFeaturesLimit(~(uint32_t)CpuShaNi);
    oursSha();
    CpuFeaturesLimit(~0u);
  }, peerSha);

  // The derivation's floor: a 10-character password is 20 bytes of UTF-16
  // plus 8 of salt; each pass adds the 3-byte counter (31 bytes a pass),
  // and every 16,384th pass takes a digest of a copy.
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto floor = [&] {
    // The counter is 3 bytes, low byte first; pass 70000 (0x011170) feeds 0x70, 0x11, 0x01.
    uint8_t raw[28] = {}, counter[3], copy[256];
    c.shaInit(ctx);
    for (uint32_t i = 0; i < kKeyDerivationPasses; i++) {
      c.shaUpdate(ctx, raw, 28);
      counter[0] = (uint8_t)i, counter[1] = (uint8_t)(i >> 8), counter[2] = (uint8_t)(i >> 16);
      c.shaUpdate(ctx, counter, 3);
      // Digesting a copy leaves ctx running; this fires at i = 0, 16384, 32768, and so on, 16
      // times in all.
      if (i % (kKeyDerivationPasses / 16) == 0) {
        memcpy(copy, ctx, sizeof copy);
        c.shaFinal(digest, copy);
      }
    }
    c.shaFinal(digest, ctx);
  };
  for (bool keepInput : {true, false}) {
    auto derive = [&] {
      uint8_t key[16], iv[16];
      // Clearing the key cache is part of the timed lambda, so every derive round pays for it
      // along with DeriveKey.
      ClearKeyCache();
      DeriveKey("passwd1234", salt, keepInput, key, iv);
    };
    // The derivation rows report 0 bytes: the work is a fixed number of hash passes, not a data
    // size.
    Row("kdf", keepInput ? "key derivation (SHA-NI)" : "key derivation, older variant (SHA-NI)",
        0, "SHA-1 floor", derive, floor);
    Row("kdf", keepInput ? "key derivation (scalar)" : "key derivation, older variant (scalar)", 0,
        "SHA-1 floor", [&] {
          CpuFeaturesLimit(~(uint32_t)CpuShaNi);
          derive();
          CpuFeaturesLimit(~0u);
        }, floor);
  }
}

static void LzRow(const Deflate& d, const std::string& path, int level) {
  std::ifstream f(path, std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Without libdeflate there is no peer to set beside the decoder, so the file is skipped
  // entirely.
  if (data.empty() || !d.ok) return;
  LzEncoderState state(level);
  Bytes packed;
  LzCompress(data.data(), data.size(), &state, packed);
  // The peer's data is compressed once, at libdeflate level 9, into a buffer sized by its bound
  // and then cut to the real length.
  void* comp = d.allocCompressor(9);
  Bytes deflated(d.bound(comp, data.size()));
  deflated.resize(d.compress(comp, data.data(), data.size(), deflated.data(), deflated.size()));
  void* dec = d.allocDecompressor();
  Bytes out(data.size());

  MemoryIo stream;
  LzDecoder decoder(stream.Io());
  decoder.Setup(nullptr);
  bool ok = true;
  auto ours = [&] {
    // Each round resets the stream and attaches the packed bytes again, so every round decodes the
    // whole entry from its start; output is discarded and only its CRC kept.
    stream.Clear();
    stream.AttachMemorySource(packed.data(), (int64_t)packed.size());
    stream.discardOutput = true;
    decoder.expectedSize = (int64_t)data.size();
    decoder.DecodeEntry(29, false);
    // ok, once false, stays false over all rounds, so one bad decode is reported after the row.
    ok = ok && ~stream.outputCrc == Crc32(data.data(), data.size());
  };
  auto peer = [&] {
    size_t actual = 0;
    d.decompress(dec, deflated.data(), deflated.size(), out.data(), out.size(), &actual);
  };
  // With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is used.
  std::string name = path.substr(path.find_last_of('/') + 1);
  Row("lz", "LZ decoder in memory, " + name, data.size(), "libdeflate", ours, peer);
  if (!ok) printf("error\tLZ decoder output differs for %s\n", name.c_str());
}

int main(int argc, char** argv) {
  size_t mib = 64;
  int level = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Options take the following argument only when one exists; any other word, including a
    // trailing option, becomes a corpus file.
    if (a == "-n" && i + 1 < argc) g_rounds = atoi(argv[++i]);
    else if (a == "--mib" && i + 1 < argc) mib = (size_t)atoi(argv[++i]);
    else if (a == "--lz-level" && i + 1 < argc) level = atoi(argv[++i]);
    else files.push_back(a);
  }
  // The CRC table is built before any row that forms CRCs, LzRow's Crc32 included.
  BuildCrcTable();
  Deflate d = LoadDeflate();
  Crypto c = LoadCrypto();
  // A missing library is reported but the run goes on; its rows are skipped by the ok checks.
  if (!d.ok) printf("error\tlibdeflate.so.0 not found (bench/setup.sh)\n");
  if (!c.ok) printf("error\tlibcrypto.so.3 not found (bench/setup.sh)\n");
  printf("cpu\t%s%s%s\n", CpuFeatures() & CpuPclmul ? "pclmul " : "", CpuFeatures() & CpuAesNi ? "aes " : "",
         CpuFeatures() & CpuShaNi ? "sha" : "");
  // Default 64 MiB is 67,108,864 random bytes from a fixed seed, so every run times the same
  // input.
  Bytes data(mib << 20);
  std::mt19937 rng(42);
  for (auto& x : data) x = (uint8_t)rng();
  CrcRows(d, data);
  AesRows(c, data);
  ShaRows(c, data);
  for (const std::string& path : files) LzRow(d, path, level);
  return 0;
}
