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
//   hostile_probe make-links MODULE OUT
//                                   OUT and dest with a folder link inside
//                                   it to the folder "outside" next to dest
//                                   (Wine 8 shows a Linux link to a file as
//                                   a plain file, attributes 0x20, so only
//                                   folder links can be seen under Wine)
//   hostile_probe check-links       nothing was written through them
//   hostile_probe make-dots MODULE OUT
//                                   OUT and dest, whose attributes, time
//                                   and access list are noted; the archive
//                                   holds entries named "." and "sub\.."
//                                   with attributes and an ACL block
//   hostile_probe check-dots        dest is as it was noted
//
// Exit status 0 when everything holds, 1 with a message otherwise.
#include <windows.h>
#include <sddl.h>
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
  EntryDesc wide;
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

// ---------------------------------------------------------------------------
// Links inside the destination
// ---------------------------------------------------------------------------

// A symbolic link. CreateSymbolicLinkW where the system makes one; Wine
// 8 answers it without making anything, but shows a link of its Linux
// file system as a reparse point, so under Wine the link is made with the
// Linux call itself (the probe runs as a Linux process there).
typedef char*(CDECL* UnixFileNameFn)(LPCWSTR);

// symlink(2): call 88 on x86_64, 83 through int 0x80 on i386 (the i686
// probe runs under 32-bit Wine, whose calls the emulator passes on).
long LinuxSymlink(const char* target, const char* link) {
  long result;
#if defined(__x86_64__)
  asm volatile("syscall" : "=a"(result) : "a"(88L), "D"(target), "S"(link) : "rcx", "r11", "memory");
#else
  asm volatile("int $0x80" : "=a"(result) : "a"(83L), "b"(target), "c"(link) : "memory");
#endif
  return result;
}

// Declared here: the headers show it only to builds for newer systems. The
// declaration gives the looked-up pointer its type, WINAPI included.
extern "C" __declspec(dllimport) BOOLEAN WINAPI CreateSymbolicLinkW(LPCWSTR, LPCWSTR, DWORD);
typedef decltype(&CreateSymbolicLinkW) CreateLinkFn;

bool MakeLink(const wchar_t* link, const wchar_t* target, bool folder) {
  // Looked up: the build targets systems older than the call.
  auto createLink =
      (CreateLinkFn)(void*)GetProcAddress(GetModuleHandleA("kernel32"), "CreateSymbolicLinkW");
  if (createLink) createLink(link, target, folder ? 1 : 0);  // 1: a folder link
  if (GetFileAttributesW(link) != INVALID_FILE_ATTRIBUTES) return true;
  auto unixName =
      (UnixFileNameFn)(void*)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
  if (!unixName) return false;
  char* linkPath = unixName(link);
  char* targetPath = unixName(target);
  bool made = linkPath && targetPath && LinuxSymlink(targetPath, linkPath) == 0;
  HeapFree(GetProcessHeap(), 0, linkPath);
  HeapFree(GetProcessHeap(), 0, targetPath);
  return made && (GetFileAttributesW(link) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int MakeLinks(const char* modulePath, const char* outPath) {
  CreateDirectoryA("dest", nullptr);
  CreateDirectoryA("outside", nullptr);
  std::ofstream("outside\\target.txt") << "keep";
  wchar_t outside[MAX_PATH];
  GetFullPathNameW(L"outside", MAX_PATH, outside, nullptr);
  if (!MakeLink(L"dest\\dirlink", outside, true)) return Fail("cannot make the link");
  ArchiveWriter w;
  if (!StartInstaller(w, modulePath)) return Fail("no module");
  w.Service("CMT", {'O', 'v', 'e', 'r', 'w', 'r', 'i', 't', 'e', '=', '1', '\r', '\n'});
  w.File("dirlink\\new.txt", {'e', 's', 'c', 'a', 'p', 'e'});
  w.File("dirlink\\deep\\x.txt", {'d', 'e', 'e', 'p'});
  w.File("dirlink\\target.txt", {'o', 'v', 'e', 'r'});
  w.Folder("dirlink\\sub");
  w.File("fine.txt", {'f', 'i', 'n', 'e'});
  w.End();
  return w.Save(outPath) ? 0 : Fail("cannot write the installer");
}

int CheckLinks() {
  if (ReadFileA("dest\\fine.txt") != "fine") return Fail("fine.txt: missing or wrong");
  if (ReadFileA("outside\\target.txt") != "keep") return Fail("target.txt replaced through the link");
  std::set<std::string> outside;
  Walk("outside", "", &outside);
  if (outside != std::set<std::string>{"target.txt"}) return Fail("written through the folder link");
  return 0;
}

// ---------------------------------------------------------------------------
// Names of the destination itself
// ---------------------------------------------------------------------------

const uint32_t kOldTime = 0x21210000;  // 1996-09-01, as an MS-DOS time

// Attributes, last write time and the access list of dest, one per line.
std::string FolderState() {
  DWORD attributes = GetFileAttributesA("dest");
  FILETIME written = {};
  HANDLE h = CreateFileA("dest", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
  }
  std::string dacl = "<none>";
  DWORD needed = 0;
  GetFileSecurityA("dest", DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<uint8_t> sd(needed ? needed : 1);
  LPSTR text = nullptr;
  if (GetFileSecurityA("dest", DACL_SECURITY_INFORMATION, sd.data(), needed, &needed) &&
      ConvertSecurityDescriptorToStringSecurityDescriptorA(sd.data(), SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text, nullptr)) {
    dacl = text;
    LocalFree(text);
  }
  SYSTEMTIME y2000 = {2000, 1, 6, 1, 0, 0, 0, 0};
  FILETIME limit;
  SystemTimeToFileTime(&y2000, &limit);
  const char* age = CompareFileTime(&written, &limit) > 0 ? "recent" : "old";
  return std::to_string(attributes) + "\n" + age + "\n" + dacl + "\n";
}

int MakeDots(const char* modulePath, const char* outPath) {
  // Everyone denied everything: applied to dest, no file could be made in it.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG sdSize = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:WDG:WDD:(D;;FA;;;WD)", 1, &sd, &sdSize))
    return Fail("no security descriptor");
  std::vector<uint8_t> descriptor((uint8_t*)sd, (uint8_t*)sd + sdSize);
  LocalFree(sd);
  CreateDirectoryA("dest", nullptr);
  ArchiveWriter w;
  if (!StartInstaller(w, modulePath)) return Fail("no module");
  w.Service("CMT", {'O', 'v', 'e', 'r', 'w', 'r', 'i', 't', 'e', '=', '1', '\r', '\n'});
  for (const char* name : {".", "sub\\..", "..\\.", "x\\. ."}) {
    EntryDesc folder;
    folder.name = name;
    folder.flags = 0x00E0;  // a folder
    folder.attrib = 0x17;   // read-only, hidden, system
    folder.dosTime = kOldTime;
    folder.unpackVersion = 20;
    w.Entry(folder);
    w.Service("ACL", descriptor);
    w.Service("STM", {'s'}, Utf16Bytes(u":note"));
  }
  EntryDesc file;
  file.name = ".";
  file.data = {'o', 'v', 'e', 'r'};
  file.attrib = 0x07;
  w.Entry(file);
  w.File("kept.txt", {'k', 'e', 'p', 't'});
  w.End();
  std::ofstream("dest.state", std::ios::binary) << FolderState();
  return w.Save(outPath) ? 0 : Fail("cannot write the installer");
}

int CheckDots() {
  if (ReadFileA("dest\\kept.txt") != "kept") return Fail("kept.txt: missing or wrong");
  std::string before = ReadFileA("dest.state");
  std::string after = FolderState();
  // The folder's own time moves on as kept.txt is made in it: compared
  // are the attributes, whether the time is recent (not the archived 1996)
  // and the access list.
  if (after != before) {
    fprintf(stderr, "hostile_probe: dest was\n%snow\n%s", before.c_str(), after.c_str());
    return Fail("the destination folder changed");
  }
  if (GetFileAttributesA("dest:note") != INVALID_FILE_ATTRIBUTES) return Fail("a stream on dest");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
  if (command == "check" && argc == 2) return Check();
  if (command == "make-links" && argc == 4) return MakeLinks(argv[2], argv[3]);
  if (command == "check-links" && argc == 2) return CheckLinks();
  if (command == "make-dots" && argc == 4) return MakeDots(argv[2], argv[3]);
  if (command == "check-dots" && argc == 2) return CheckDots();
  return Fail("usage: hostile_probe make|make-links|make-dots MODULE OUT | check|check-links|check-dots");
}
