// vak sfx: joins a self-extractor module and a bare archive into one
// executable (the module's image, then the archive, unchanged). With
// --catalog, a message catalog goes between the two: the module looks for
// it after its image and before the archive's marker.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/error_reporter.h"
#include "archive/block_headers.h"
#include "tools/vak/command.h"
#include "ui/message_catalog.h"

extern const VakCommand kSfx;

static bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

// The catalog block as the module reads it: beginning with the catalog
// marker (added when the file lacks it) and ended by a zero byte, so that
// the block stops before the archive.
static bool ReadCatalog(const std::string& path, std::vector<uint8_t>* block) {
  std::vector<uint8_t> text;
  if (!ReadFile(path, &text)) return false;
  char marker[kCatalogMarkerSize];
  CatalogMarker(marker);
  if (text.size() < kCatalogMarkerSize || memcmp(text.data(), marker, kCatalogMarkerSize) != 0) {
    block->assign(marker, marker + kCatalogMarkerSize);
    block->push_back('\r');
    block->push_back('\n');
  }
  block->insert(block->end(), text.begin(), text.end());
  for (size_t i = 0; i < block->size(); i++)
    if ((*block)[i] == 0) {
      fprintf(stderr, "vak: warning: %s holds a zero byte; the catalog ends there\n", path.c_str());
      break;
    }
  if (block->size() > kCatalogMaxSize)
    fprintf(stderr, "vak: warning: %s is longer than 64 KB; the module reads only its start\n", path.c_str());
  block->push_back(0);
  return true;
}

static int RunSfx(const std::vector<std::string>& allArgs) {
  std::vector<std::string> args;
  std::string catalogPath;
  for (size_t i = 0; i < allArgs.size(); i++) {
    if (allArgs[i] == "--catalog") {
      if (i + 1 >= allArgs.size()) return UsageError(&kSfx, "--catalog needs a file");
      catalogPath = allArgs[++i];
    } else {
      args.push_back(allArgs[i]);
    }
  }
  if (args.size() != 3) return UsageError(&kSfx, "three names needed");
  const std::string &module = args[0], &archive = args[1], &output = args[2];
  std::vector<uint8_t> image, data, catalog;
  if (!catalogPath.empty() && !ReadCatalog(catalogPath, &catalog)) {
    fprintf(stderr, "vak: Cannot open %s\n", catalogPath.c_str());
    return ExitOpen;
  }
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
  out.write((const char*)catalog.data(), (std::streamsize)catalog.size());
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
         image.size() + catalog.size());
  return 0;
}

const VakCommand kSfx = {
    "sfx", "[--catalog FILE] MODULE ARCHIVE OUTPUT",
    "Join a self-extractor module and an archive into one executable",
    "The archive must be a bare archive (beginning with the marker); the\n"
    "module should be at least 7 bytes long, as the module finds its archive\n"
    "at offset 0 or from offset 7 to about half a megabyte.\n"
    "\n"
    "  --catalog FILE   place a message catalog (see vak catalog-template)\n"
    "                   between the module and the archive\n",
    RunSfx};
VAK_COMMAND(kSfx);
