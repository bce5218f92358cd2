// vak sfx: joins a self-extractor module and a bare archive into one
// executable (the module's image, then the archive, unchanged).
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/error_reporter.h"
#include "archive/block_headers.h"
#include "tools/vak/command.h"

extern const VakCommand kSfx;

static bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

static int RunSfx(const std::vector<std::string>& args) {
  if (args.size() != 3) return UsageError(&kSfx, "three names needed");
  const std::string &module = args[0], &archive = args[1], &output = args[2];
  std::vector<uint8_t> image, data;
  if (!ReadFile(module, &image)) {
    fprintf(stderr, "vak: Cannot open %s\n", module.c_str());
    return ExitOpen;
  }
  if (!ReadFile(archive, &data)) {
    fprintf(stderr, "vak: Cannot open %s\n", archive.c_str());
    return ExitOpen;
  }
  if (data.size() < kMarkerSize || !IsMarker(data.data())) {
    fprintf(stderr, "vak: %s does not begin with an archive marker\n", archive.c_str());
    return ExitFatal;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write((const char*)image.data(), (std::streamsize)image.size());
  out.write((const char*)data.data(), (std::streamsize)data.size());
  out.close();
  if (!out) {
    fprintf(stderr, "vak: Cannot create %s\n", output.c_str());
    return ExitCreate;
  }
#ifndef _WIN32
  chmod(output.c_str(), 0755);
#endif
  printf("%s: %zu bytes of module, archive at offset %zu\n", output.c_str(), image.size(),
         image.size());
  return 0;
}

const VakCommand kSfx = {
    "sfx", "MODULE ARCHIVE OUTPUT",
    "Join a self-extractor module and an archive into one executable",
    "The archive must be a bare archive (beginning with the marker); the\n"
    "module should be at least 7 bytes long, as the module finds its archive\n"
    "at offset 0 or from offset 7 to about half a megabyte.\n",
    RunSfx};
VAK_COMMAND(kSfx);
