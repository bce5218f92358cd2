// Seed corpora for the fuzz targets, made by our own writer and encoders:
// archives with every block form, LZ, PPM and filtered streams, solid
// groups, filter records, scripts, catalogs, start texts, archived names,
// and the resource editor's icons, logos and module images. Each seed is a small valid (or nearly valid) input from which the
// fuzzer's mutations reach deep code at once. Nothing binary is kept in the
// repository; `fuzz/run` calls this program before every run.
//
//   make_seeds OUTPUT_DIR      writes OUTPUT_DIR/<target>/<n>
#include <stdio.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "crypt/crc32.h"
#include "io/message_catalog.h"
#include "module_image.h"
#include "platform/runtime.h"
#include "tools/pack/aes_encryptor.h"
#include "tools/pack/archive_writer.h"
#include "tools/pack/bit_writer.h"
#include "tools/pack/filter_assembler.h"
#include "tools/pack/filter_encoder.h"
#include "tools/pack/lz_encoder.h"
#include "tools/pack/ppm_encoder.h"
#include "tools/pack/resource_bitmap.h"
#include "tools/pack/resource_bytes.h"
#include "unpack/lz_constants.h"
#include "unpack/standard_filters.h"

using namespace vakpack;
using Bytes = std::vector<uint8_t>;

namespace {

std::string g_dir;

void Seed(const std::string& target, const Bytes& bytes) {
  static std::vector<std::pair<std::string, int>> counts;
  int n = 0;
  for (auto& c : counts)
    if (c.first == target) n = ++c.second;
  if (n == 0) counts.push_back({target, n = 1});
  std::string dir = g_dir + "/" + target;
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/seed" + std::to_string(n);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Text-like and code-like sample data.
Bytes Text(size_t size, uint32_t seed) {
  static const char* words[] = {"the ", "archive ", "entry ", "window ", "filter ", "model ",
                                "\r\n", "data ", "of ", "and "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % 10];
  s.resize(size);
  return B(s);
}

Bytes Code(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(i % 7 == 0 ? 0xE8 : rng() % 64);
  return b;
}

Bytes Lz(const Bytes& data, LzEncoderState* state = nullptr) {
  Bytes out;
  LzCompress(data.data(), data.size(), state, out);
  return out;
}

// ---------------------------------------------------------------------------
// Hand-made LZ streams with flat tables (every main symbol a 9-bit code
// equal to the symbol), so filter records sit exactly before their blocks.
// ---------------------------------------------------------------------------

struct FlatStream {
  Bytes bytes;
  BitWriter bits{&bytes};

  FlatStream() {
    bits.Put(0, 2);  // LZ block, absolute lengths
    for (int i = 0; i < kLevelSymbols; i++) bits.Put(i < 16 ? 5 : 0, 4);
    for (int i = 0; i < kAllLengths; i++)
      bits.Put(i < kMainSymbols ? 9 : i < kMainSymbols + kDistSymbols ? 6 : 5, 5);
  }
  void Literals(const Bytes& data) {
    for (uint8_t b : data) bits.Put(b, 9);
  }
  void Record(const FilterRecordFields& f) {
    bits.Put(kSymFilter, 9);
    for (uint8_t b : EncodeFilterRecord(f)) bits.Put(b, 8);
  }
  Bytes Finish() {
    bits.Put(kSymEndOfBlock, 9);
    bits.Put(0, 2);
    bits.Put(0, 32);
    return bytes;
  }
};

FilterRecordFields StandardRecord(int32_t kind, uint32_t size, uint32_t channels = 0) {
  FilterRecordFields f;
  f.numberField = 0;
  f.code = StandardFilterCode(kind);
  f.blockSize = size;
  if (channels) {
    f.registerMask = 1;
    f.registers[0] = channels;
  }
  return f;
}

// A stream with one filtered block of `size` bytes of the given kind.
Bytes FilteredStream(int32_t kind, const Bytes& block, uint32_t channels = 0) {
  FlatStream s;
  s.Record(StandardRecord(kind, (uint32_t)block.size(), channels));
  s.Literals(block);
  return s.Finish();
}

Bytes ProgramStream(const std::string& source, const Bytes& block) {
  FlatStream s;
  FilterRecordFields f;
  f.numberField = 0;
  f.code = AssembleFilter(source).code;
  f.blockSize = (uint32_t)block.size();
  s.Record(f);
  s.Literals(block);
  return s.Finish();
}

// ---------------------------------------------------------------------------
// Decoder seeds
// ---------------------------------------------------------------------------

Bytes PpmEntry(const Bytes& data, int32_t order) {
  PpmEncoderOptions options;
  options.order = order;
  options.memoryMiB = 1;
  return PpmCompress(data.data(), data.size(), options);
}

// lz_decoder_fuzz: mode byte (1: version 36, 4: two entries as halves, bits
// 3-4 the expected size) and the packed bytes.
void DecoderSeeds() {
  const uint8_t kSmall = 1 << 3, kMid = 2 << 3, kLarge = 3 << 3;
  Bytes text = Text(3000, 1);
  Seed("lz_decoder_fuzz", Cat({{kLarge}, Lz(text)}));
  Seed("lz_decoder_fuzz", Cat({{(uint8_t)(kMid | 1)}, Lz(Code(5000, 2))}));
  Seed("lz_decoder_fuzz", Cat({{kSmall}, Lz(Text(200, 3))}));
  // A solid pair: both halves the same length.
  LzEncoderState state(3);
  Bytes first = Lz(Text(2000, 4), &state), second = Lz(Text(2500, 5), &state);
  size_t half = std::max(first.size(), second.size());
  first.resize(half);
  second.resize(half);
  Seed("lz_decoder_fuzz", Cat({{(uint8_t)(kLarge | 4)}, first, second}));
  // Filtered streams and a PPM entry.
  Seed("lz_decoder_fuzz", Cat({{kLarge}, FilteredStream(X86CallJump, Code(600, 6))}));
  Seed("lz_decoder_fuzz", Cat({{kLarge}, FilteredStream(ByteDelta, Code(300, 7), 3)}));
  Seed("lz_decoder_fuzz", Cat({{kLarge}, FilteredStream(PixelPredict, Code(400, 8))}));
  Seed("lz_decoder_fuzz", Cat({{kLarge}, FilteredStream(SamplePredict, Code(400, 9))}));
  Seed("lz_decoder_fuzz", Cat({{kLarge}, FilteredStream(EscapedCase, Text(400, 9))}));
  Seed("lz_decoder_fuzz",
       Cat({{kLarge}, ProgramStream("mov r1, 0\nloop: add [r1], 1\ninc r1\ncmp r1, 64\njb loop\nret\n",
                                    Text(64, 10))}));
  Seed("lz_decoder_fuzz", Cat({{kLarge}, PpmEntry(text, 4)}));

  // ppm_fuzz: the order byte (and escape flag), then the stream after the
  // model header's memory byte.
  for (int32_t order : {2, 4, 6, 16}) {
    Bytes ppm = PpmEntry(Text(2000 + order * 100, order), order);
    if (ppm.size() < 3) continue;
    Bytes seed = {(uint8_t)(ppm[0] & 0x5F)};
    seed.insert(seed.end(), ppm.begin() + 2, ppm.end());
    Seed("ppm_fuzz", seed);
  }

  // filter_machine_fuzz: a script of steps. Step 0 adds a record (first
  // byte, 16-bit body length, body, two positions), step 1 runs a pending
  // filter over a block (slot, 16-byte units of block, produced count).
  auto record = [](const FilterRecordFields& f) {
    uint8_t first = 0;
    Bytes body = EncodeFilterRecordBody(f, &first);
    Bytes step = {0, first, (uint8_t)body.size(), (uint8_t)(body.size() >> 8)};
    step.insert(step.end(), body.begin(), body.end());
    step.insert(step.end(), 8, 0);
    return step;
  };
  auto run = [](const Bytes& block) {
    Bytes step = {1, 0, (uint8_t)(block.size() / 16)};
    step.insert(step.end(), block.begin(), block.end());
    step.insert(step.end(), 4, 0);
    return step;
  };
  for (int32_t kind = X86Call; kind <= EscapedCase; kind++)
    Seed("filter_machine_fuzz", Cat({record(StandardRecord(kind, 256, 3)), run(Code(256, kind))}));
  FilterRecordFields program;
  program.numberField = 0;
  program.code = AssembleFilter(
                     "mov r0, 0\nloop: xor [r0], 0x55\ninc r0\ncmp r0, r4\njb loop\n"
                     "push r0\ncall sub\npop r1\nret\nsub: mov [0x100], r1\nret\n")
                     .code;
  program.blockSize = 128;
  program.withData = true;
  program.data = B("global data");
  Seed("filter_machine_fuzz", Cat({record(program), run(Text(128, 3)), {2}}));
}

// ---------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------

EntryDesc MakeEntry(const std::string& name, const Bytes& data, uint8_t method = '0') {
  EntryDesc s;
  s.name = name;
  s.data = data;
  s.method = method;
  return s;
}

Compressor LzCompressor(LzEncoderState* state) {
  return [state](const Bytes& data, uint8_t, bool solid, Bytes* packed, uint8_t* version) {
    if (!solid) state->Reset();
    packed->clear();
    LzCompress(data.data(), data.size(), state, *packed);
    *version = 29;
    return true;
  };
}

Compressor PpmCompressor(PpmEntryPacker* packer) {
  return [packer](const Bytes& data, uint8_t, bool solid, Bytes* packed, uint8_t* version) {
    packed->clear();
    *version = 29;
    return packer->Pack(data.data(), data.size(), solid, packed);
  };
}

// Seeds for both archive targets: a leading mode byte 1 (the input as it
// is; for extract_fuzz 3, the comment read too) and a second byte the
// targets ignore in that mode.
void ArchiveSeed(const Bytes& archive, bool forExtract = true) {
  Seed("archive_reader_fuzz", Cat({{1, 0}, archive}));
  if (forExtract) Seed("extract_fuzz", Cat({{3, 0}, archive}));
}

void ArchiveSeeds() {
  {  // Stored entries of every header form, service blocks, an end block.
    ArchiveWriter w;
    w.Marker();
    w.MainHeader(MainHasComment);
    w.Service("CMT", B("Title=Fuzz\r\nPath=C:\\Fuzz\r\n"));
    w.Folder("dir");
    w.File("dir\\a.txt", B("hello"));
    EntryDesc u = MakeEntry("name?.txt", B("unicode"));
    u.nameW = u"n\u0101me\u0462.txt";
    u.encoding = NameEncoding::NarrowEncoded;
    w.Entry(u);
    u.name = "utf8.txt";
    u.encoding = NameEncoding::Utf8;
    w.Entry(u);
    EntryDesc big = MakeEntry("big.bin", B("large sizes"));
    big.largeSizes = true;
    big.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
    big.times[0].present = true;
    big.times[0].remainder = 12345;
    big.times[1].present = true;
    big.times[1].dosTime = 0x5A2E6C00;
    w.Entry(big);
    EntryDesc v = MakeEntry("ver.txt;3", B("versioned"));
    v.flags = EntryHasVersion;
    w.Entry(v);
    w.Service("STM", B("stream"), Bytes{':', 0, 's', 0});
    w.Service("ACL", Bytes(20, 1));
    w.Other(0x75, 0x8000, B("other"), B("area"));
    w.End();
    ArchiveSeed(w.Bytes());
  }
  {  // LZ entries, non-solid and a solid group.
    LzEncoderState state(3);
    ArchiveWriter w;
    w.compressor = LzCompressor(&state);
    w.Marker();
    w.MainHeader(MainSolid);
    for (int i = 0; i < 3; i++) {
      EntryDesc s = MakeEntry("f" + std::to_string(i), Text(1500 + 700 * i, 20 + i), '3');
      if (i > 0) s.flags = EntrySolid;
      w.Entry(s);
    }
    w.End();
    ArchiveSeed(w.Bytes());
  }
  {  // PPM entries, one continuing the model.
    PpmEntryPacker packer;
    ArchiveWriter w;
    w.compressor = PpmCompressor(&packer);
    w.Marker();
    w.MainHeader(MainSolid);
    EntryDesc a = MakeEntry("a.txt", Text(3000, 30), '5'), b = MakeEntry("b.txt", Text(2000, 31), '5');
    b.flags = EntrySolid;
    w.Entry(a);
    w.Entry(b);
    w.End();
    ArchiveSeed(w.Bytes());
  }
  {  // A filtered stream as an entry, behind an executable-like prefix.
    ArchiveWriter w;
    w.Prefix(Bytes(64, 'M'));
    w.Marker();
    w.MainHeader();
    Bytes code = Code(600, 40);
    Bytes packed = FilteredStream(X86Call, code);
    EntryDesc s = MakeEntry("code.exe", code, '3');
    w.compressor = [packed](const Bytes&, uint8_t, bool, Bytes* out, uint8_t* version) {
      *out = packed;
      *version = 29;
      return true;
    };
    w.Entry(s);
    w.End();
    ArchiveSeed(w.Bytes());
  }
  {  // Encrypted headers (the reader's password is "fuzz").
    ArchiveWriter w;
    w.headerEncryptor = MakeHeaderEncryptor("fuzz", true);
    w.Marker();
    w.MainHeader(MainEncryptedHeaders | MainHasCryptVersion, 36);
    w.File("secret.txt", B("secret"));
    w.End();
    ArchiveSeed(w.Bytes(), false);
  }
  // Blocks behind the targets' own marker and main header (mode 0).
  {
    ArchiveWriter w;
    w.File("x.txt", B("x"));
    w.Folder("d");
    w.End();
    Seed("archive_reader_fuzz", Cat({{0, 0}, w.Bytes()}));
    Seed("extract_fuzz", Cat({{0, 0}, w.Bytes()}));
  }
}

// ---------------------------------------------------------------------------
// Text inputs
// ---------------------------------------------------------------------------

void ScriptSeeds() {
  const char* scripts[] = {
      "Path=%ProgramFiles%\\Fuzz App\r\nSavePath\r\nSetup=setup.exe /q\r\n"
      "Presetup=\"pre setup.exe\",arg\r\nSilent=1\r\nOverwrite=1\r\nTitle=Fuzz\r\n"
      "Text\r\n{\r\nWelcome\\nto <b>the</b> installer\r\n}\r\n"
      "License=Licence\r\n{\r\nTerms \\\\ and conditions\r\n}\r\n"
      "Shortcut=D, \"app.exe\", \"\", \"The app\", \"App\"\r\n"
      "Delete=old\\*.tmp\r\nTempMode=Install now?@Question\r\nExtSign=x\r\n",
      "TempMode\r\nSilent=2\r\nOverwrite=2\r\nText=one line\r\nPath=\"a,b\",\"\"\"q\"\"\"\r\n",
      "Text\n{\nno closing brace\n",
      "Shortcut=P,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\rLicense\r{\r}\r",
  };
  for (const char* s : scripts)
    for (uint8_t mode : {3, 7, 12, 14}) Seed("script_fuzz", Cat({{mode}, B(s)}));
}

void HtmlSeeds() {
  const char* texts[] = {
      "Plain text\r\n\r\n\r\nwith  runs   of spaces",
      "<html><body><p>Para</p><br>&amp; &lt;x&gt; &#65; &nbsp;</body></html>",
      "   <HTML>upper</font color>",
      "</>",
      "a\r\nb\r\n\r\n</p  >&;& &x",
  };
  for (const char* t : texts) {
    Seed("html_fuzz", Cat({{0}, B(t)}));
    Seed("html_fuzz", Cat({{7}, B(t)}));
  }
}

void CatalogSeeds() {
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  std::string lines = std::string(marker, kCatalogMarkerSize) + "\r\n";
  for (int id = 100; id <= 155; id++) {
    char text[256] = {0}, key[9];
    PlatformLoadString(id, text, sizeof(text));
    CatalogKey(ResourceText, nullptr, text, key);
    lines += std::string(key) + "=\"\\\"T" + std::to_string(id) + "\\n" + text + "\"\r\n";
  }
  char key[9];
  CatalogKey(DialogText, "STARTDLG", "", key);
  lines += std::string(key) + "=\"150*100\"\r\n";
  CatalogKey(DialogText, "STARTDLG", "Install", key);
  lines += std::string(key) + "=\"Installer\"\n";
  CatalogKey(DialogText, "LTR", "LTR", key);
  lines += std::string(key) + "=\"RTL\"\n";
  lines += "junk line\r\n12345678=\"\r\n\t\\\\\\r\\t";
  Seed("catalog_fuzz", Cat({{0}, B(lines)}));
  // A module: image bytes, the block, its terminator, then an archive.
  Bytes module = Cat({{1}, Bytes(9000, 'M'), B(lines), {0}, {'V', 'a', 'k', '!', 0x1A, 7, 0}});
  Seed("catalog_fuzz", module);
}

void NameSeeds() {
  const char* names[] = {
      "dir\\file.txt", "..\\..\\etc\\passwd", "C:\\Windows\\x", "\\\\server\\share\\x\\y",
      "/abs/path", "a/../..\\b", "...\\x", ".. \\.. \\x", "x:stream:$DATA", "CON", "aux.txt",
      "dir\\name. . ", "\\\\?\\C:\\x", "*.txt|A.TXT", "readme.*|readme", "ver.txt;12",
      "C:dir\\a:b?*",
  };
  for (const char* n : names) Seed("names_fuzz", B(n));
  // Thirty '*' against a long name that almost matches.
  std::string stars;
  for (int i = 0; i < 30; i++) stars += "*a";
  Seed("names_fuzz", B(stars + "b|" + std::string(900, 'a')));
  std::u16string wide = u"..\\\u2215..\\x";
  Bytes w;
  for (char16_t c : wide) {
    w.push_back((uint8_t)c);
    w.push_back((uint8_t)(c >> 8));
  }
  Seed("names_fuzz", w);
}

// The resource editor: a mode byte (0 .ico, 1 logo, 2 one icon image, 3
// module), a choice byte, then the file.
void ResourceSeeds() {
  using namespace fuzzimage;
  using vakpack::le::Add32;
  auto seed = [](uint8_t mode, uint8_t choice, const Bytes& file) {
    Seed("resource_fuzz", Cat({Bytes{mode, choice}, file}));
  };
  // Icons: a 32-bit and a 4-bit bitmap and a PNG; a 1-bit bitmap alone.
  Bytes png = PngFile(16, 16, 8, 6, Bytes(16 * (1 + 64), 0x40));
  seed(0, 0, IconFile({IconDib(16, 16, 32), IconDib(32, 32, 4), png}));
  seed(2, 0, IconDib(48, 48, 1));
  seed(2, 0, IconDib(24, 24, 8));
  seed(2, 0, png);
  seed(2, 0, PngFile(8, 8, 4, 3, Bytes(8 * (1 + 4), 0x12), Bytes(3 * 16, 0x80)));
  // Logos: palette bitmaps from pixels (3 colours: 4 bits; 300: 24 bits).
  Bytes bgra;
  for (uint32_t i = 0; i < 6; i++) bgra.insert(bgra.end(), {(uint8_t)(i % 3 * 90), 0, 0, 255});
  Bytes dib = DibFromPixels(bgra, 3, 2);
  seed(1, 0, BmpFile(dib, 40 + 4 * 3));
  Bytes many;
  for (uint32_t i = 0; i < 300; i++) many.insert(many.end(), {(uint8_t)i, (uint8_t)(i >> 8), 0, 255});
  seed(1, 1, BmpFile(DibFromPixels(many, 20, 15), 40));
  // 32 bits with colour masks after a 40-byte header, top-down.
  Bytes fields;
  for (uint32_t v : {40u, 2u, (uint32_t)-2, 1u | 32u << 16, 3u, 16u, 0u, 0u, 0u, 0u}) Add32(&fields, v);
  for (uint32_t v : {0xFF0000u, 0xFF00u, 0xFFu}) Add32(&fields, v);
  fields.resize(fields.size() + 16, 0x33);
  seed(1, 0, BmpFile(fields, 52));
  // RLE8: two runs and an end of bitmap.
  Bytes rle;
  for (uint32_t v : {40u, 4u, 2u, 1u | 8u << 16, 1u, 8u, 0u, 0u, 2u, 0u}) Add32(&rle, v);
  Add32(&rle, 0);
  Add32(&rle, 0xFFFFFF);
  rle.insert(rle.end(), {4, 1, 0, 0, 4, 0, 0, 1});
  seed(1, 0, BmpFile(rle, 48));
  // PNG logos: RGBA, 16-bit grey, a palette.
  seed(1, 0, PngFile(4, 3, 8, 6, Bytes(3 * (1 + 16), 0x90)));
  seed(1, 1, PngFile(3, 2, 16, 0, Bytes(2 * (1 + 6), 0x07)));
  seed(1, 0, PngFile(5, 5, 2, 3, Bytes(5 * (1 + 2), 0x1B), Bytes(3 * 4, 0x55)));
  // Modules: PE32 and PE32+, with and without relocations, with bytes
  // appended, each with every look change and with none.
  for (bool plus : {false, true})
    for (bool relocations : {false, true})
      for (uint8_t choice : {0x00, 0x3F, 0x0A})
        seed(3, choice, MinimalModule(plus, relocations));
  seed(3, 0x09, Cat({MinimalModule(false, true), B("catalog"), {0}, {'V', 'a', 'k', '!', 0x1A, 7, 0}}));
}

}  // namespace

// The round trip: options, then entries (2-byte length, data; a length
// with the top bit set repeats the previous entry). Text, code and random
// bytes (which are stored and taken back out of a solid stream), at every
// level, solid or not, each coder and filter.
void RoundTripSeeds() {
  std::mt19937 rng(29);
  Bytes random(3000);
  for (uint8_t& b : random) b = (uint8_t)rng();
  auto entry = [](const Bytes& data) {
    return Cat({Bytes{(uint8_t)data.size(), (uint8_t)(data.size() >> 8)}, data});
  };
  Bytes body = Cat({entry(Text(6000, 1)), entry(random), entry(Code(5000, 2)), Bytes{0, 0x80},
                    entry(Text(3000, 3))});
  for (int level = 0; level < 5; level++)
    for (uint8_t solid : {0, 8}) Seed("roundtrip_fuzz", Cat({Bytes{(uint8_t)(level | solid), 0}, body}));
  Seed("roundtrip_fuzz", Cat({Bytes{0x18 | 2, 0}, body}));         // PPM, solid
  Seed("roundtrip_fuzz", Cat({Bytes{0x28 | 4, 0}, body}));         // auto, solid
  Seed("roundtrip_fuzz", Cat({Bytes{0x88 | 3, 0x05}, body}));      // x86 on every block
  Seed("roundtrip_fuzz", Cat({Bytes{0x88 | 4, 0x1A}, body}));      // delta:4
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
    return 2;
  }
  g_dir = argv[1];
  mkdir(g_dir.c_str(), 0755);
  BuildCrcTable();
  DecoderSeeds();
  ArchiveSeeds();
  ScriptSeeds();
  HtmlSeeds();
  CatalogSeeds();
  NameSeeds();
  RoundTripSeeds();
  ResourceSeeds();
  return 0;
}
