// hostile_probe: builds a self-extractor whose archive names try to leave
// the destination (parent folders, drives, network roots, rooted paths,
// mixed separators, dot runs, a Unicode name, an "STM" block whose stream
// name climbs out of its file) and afterwards checks that everything the
// module wrote lies inside the destination. Run under Wine by the scenario
// hostile.names (scenarios/hostile.cmake):
//
//   hostile_probe make MODULE OUT   writes OUT = MODULE + the archive, and
//                                   canary.txt and the folder dest next to it
//   hostile_probe check             checks the current folder (the one that
//                                   holds OUT and dest)
//
// Exit status 0 when everything holds, 1 with a message otherwise.
#include <windows.h>
#include <stdio.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "probe_files.h"
#include "tools/pack/archive_writer.h"

using namespace vakpack;

namespace {

int Fail(const std::string& what) {
  fprintf(stderr, "hostile_probe: %s\n", what.c_str());
  return 1;
}

struct Case {
  const char* stored;   // the name as archived
  const char* written;  // where it must land, relative to dest
};

const Case kCases[] = {
    {"..\\..\\escape1.txt", "escape1.txt"},
    {"C:\\escape2.txt", "escape2.txt"},
    {"\\\\srv\\share\\x3\\escape3.txt", "x3\\escape3.txt"},
    {"/abs4/escape4.txt", "abs4\\escape4.txt"},
    {"a/../../escape5.txt", "escape5.txt"},
    {"dir\\..\\../..\\escape6.txt", "escape6.txt"},
    {"...\\escape7.txt", "escape7.txt"},
    {"1:escape8.txt", "escape8.txt"},
    {"..\\/..\\/escape9.txt", "escape9.txt"},
};

// Every file and folder below `folder`, relative, folders ending in '\'.
void Walk(const std::string& folder, const std::string& prefix, std::set<std::string>* out) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->insert(prefix + name + "\\");
      Walk(folder + "\\" + name, prefix + name + "\\", out);
    } else {
      out->insert(prefix + name);
    }
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

int Make(const char* modulePath, const char* outPath) {
  ArchiveWriter w;
  if (!StartInstaller(w, modulePath)) return Fail("no module");
  for (const Case& c : kCases) {
    std::string s = c.stored;
    w.File(s, std::vector<uint8_t>(s.begin(), s.end()));
  }
  EntrySpec wide;
  wide.name = "w10.txt";
  wide.nameW = u"..\\..\\w10.txt";
  wide.encoding = NameEncoding::Utf8;
  wide.data = {'w'};
  w.Entry(wide);
  // A stream whose name is a path: refused (code 3), nothing written.
  w.File("s11.txt", {'s'});
  w.Service("STM", {'e', 'v', 'i', 'l'}, Utf16Bytes(u":x\\..\\..\\..\\stream11.txt"));
  w.End();
  // What the folder held before (the runner's own files), for the check.
  std::set<std::string> before;
  Walk(".", "", &before);
  std::ofstream list("before.lst");
  for (const std::string& p : before) list << p << "\n";
  list.close();
  if (!w.Save(outPath)) return Fail("cannot write the installer");
  std::ofstream("canary.txt") << "canary";
  CreateDirectoryA("dest", nullptr);
  return 0;
}

// The probe's names are ASCII.
std::string ReadFileA(const std::string& path) {
  return ReadSmallFile(std::wstring(path.begin(), path.end()));
}

int Check() {
  for (const Case& c : kCases)
    if (ReadFileA(std::string("dest\\") + c.written) != c.stored)
      return Fail(std::string(c.written) + ": missing or wrong");
  if (ReadFileA("dest\\w10.txt") != "w") return Fail("w10.txt: missing or wrong");
  if (ReadFileA("dest\\s11.txt") != "s") return Fail("s11.txt: missing or wrong");
  if (ReadFileA("canary.txt") != "canary") return Fail("canary.txt changed");
  // Nothing but the installer, the canary and the destination here; and
  // nothing of the archive's in the folders above.
  std::set<std::string> before;
  std::ifstream list("before.lst");
  for (std::string line; std::getline(list, line);) before.insert(line);
  std::set<std::string> here;
  Walk(".", "", &here);
  for (const std::string& p : here) {
    if (before.count(p) || p == "canary.txt" || p == "before.lst" || p.rfind("dest\\", 0) == 0)
      continue;
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".exe") == 0) continue;
    return Fail("outside the destination: " + p);
  }
  for (const char* up : {"..\\", "..\\..\\"}) {
    std::set<std::string> above;
    WIN32_FIND_DATAA found;
    for (const char* pattern : {"escape*", "w10.txt", "stream11*"}) {
      HANDLE h = FindFirstFileA((std::string(up) + pattern).c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return Fail(std::string("above the destination: ") + up + found.cFileName);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
  if (command == "check" && argc == 2) return Check();
  return Fail("usage: hostile_probe make MODULE OUT | check");
}
