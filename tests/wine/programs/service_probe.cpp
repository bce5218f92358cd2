// service_probe: builds a self-extractor whose archive carries what only
// Windows can check — an "ACL" block, an "STM" block, a read-only file, a
// sub-second modification time and Unicode names — and afterwards checks
// what the module extracted from it. Run under Wine by the scenario
// extract.services (scenarios/extract.cmake):
//
//   service_probe make MODULE OUT    writes OUT = MODULE + the archive
//   service_probe check              checks the current folder
//   service_probe make-damaged MODULE OUT
//                                    an installer with a damaged entry and
//                                    one of an unknown method among good ones
//
// Exit status 0 when everything holds, 1 with a message otherwise.
#include <windows.h>
#include <sddl.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "probe_files.h"
#include "tools/pack/archive_writer.h"

using namespace vakpack;

namespace {

const uint32_t kDosTime = 0x52A46B39;  // 2021-05-04 13:25:50
const uint32_t kRemainder = 1234567;   // 0.1234567 s

int Fail(const char* what) {
  fprintf(stderr, "service_probe: %s\n", what);
  return 1;
}

int Make(const char* modulePath, const char* outPath) {
  // Owner and group Everyone, one ACE: Everyone, full access.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG sdSize = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:WDG:WDD:(A;;FA;;;WD)", 1, &sd,
                                                            &sdSize))
    return Fail("no security descriptor");
  std::vector<uint8_t> descriptor((uint8_t*)sd, (uint8_t*)sd + sdSize);
  LocalFree(sd);

  ArchiveWriter w;
  if (!StartInstaller(w, modulePath)) return Fail("no module");
  w.Folder("dir");
  EntryDesc file;
  file.name = "dir\\f.txt";
  file.data = {'f', 'i', 'l', 'e'};
  file.dosTime = kDosTime;
  file.times[0].present = true;
  file.times[0].remainder = kRemainder;
  w.Entry(file);
  w.Service("STM", {'s', 't', 'r', 'e', 'a', 'm'}, Utf16Bytes(u":note"));
  w.Service("ACL", descriptor);
  EntryDesc readOnly;
  readOnly.name = "ro.txt";
  readOnly.data = {'r', 'o'};
  readOnly.attrib = 0x21;
  w.Entry(readOnly);
  EntryDesc wide;
  wide.name = "u.txt";
  wide.nameW = u"\u00dcn\u00ef\\\u540d\u524d.txt";
  wide.encoding = NameEncoding::NarrowEncoded;
  wide.data = {'u'};
  w.Entry(wide);
  w.End();
  return w.Save(outPath) ? 0 : Fail("cannot write the installer");
}

// Damaged entries among good ones: a CRC mismatch and an unknown method.
int MakeDamaged(const char* modulePath, const char* outPath) {
  ArchiveWriter w;
  if (!StartInstaller(w, modulePath)) return Fail("no module");
  w.File("good.txt", {'g', 'o', 'o', 'd'});
  EntryDesc bad;
  bad.name = "bad.txt";
  bad.data = {'b', 'a', 'd'};
  bad.dataCrcOverride = 0x12345678;
  w.Entry(bad);
  EntryDesc old;
  old.name = "old.txt";
  old.data = {'o', 'l', 'd'};
  old.unpackVersion = 20;
  w.PatchByte(w.Entry(old), 25, '3', true);  // the method byte: "compressed"
  w.File("after.txt", {'a', 'f', 't', 'e', 'r'});
  w.End();
  return w.Save(outPath) ? 0 : Fail("cannot write the installer");
}

int Check() {
  if (ReadSmallFile(L"dir\\f.txt") != "file") return Fail("dir\\f.txt: wrong contents");
  if (ReadSmallFile(L"dir\\f.txt:note") != "stream") return Fail("dir\\f.txt:note: wrong stream");
  if (ReadSmallFile(L"ro.txt") != "ro") return Fail("ro.txt: wrong contents");
  if (ReadSmallFile(L"\u00dcn\u00ef\\\u540d\u524d.txt") != "u") return Fail("Unicode name missing");

  DWORD attributes = GetFileAttributesW(L"ro.txt");
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
    return Fail("ro.txt is not read-only");
  attributes = GetFileAttributesW(L"dir\\f.txt");
  if (attributes & FILE_ATTRIBUTE_READONLY) return Fail("dir\\f.txt is read-only");

  // The modification time: the MS-DOS time as local time, plus the
  // sub-second part, in UTC. Writing the stream must not have changed it.
  FILETIME local, expected, actual;
  DosDateTimeToFileTime((WORD)(kDosTime >> 16), (WORD)kDosTime, &local);
  ULARGE_INTEGER v;
  v.LowPart = local.dwLowDateTime;
  v.HighPart = local.dwHighDateTime;
  v.QuadPart += kRemainder;
  local.dwLowDateTime = v.LowPart;
  local.dwHighDateTime = v.HighPart;
  LocalFileTimeToFileTime(&local, &expected);
  HANDLE h = CreateFileW(L"dir\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE || !GetFileTime(h, nullptr, nullptr, &actual))
    return Fail("dir\\f.txt: no times");
  CloseHandle(h);
  if (CompareFileTime(&expected, &actual) != 0) {
    fprintf(stderr, "service_probe: expected %08lx%08lx, got %08lx%08lx\n",
            expected.dwHighDateTime, expected.dwLowDateTime, actual.dwHighDateTime,
            actual.dwLowDateTime);
    return Fail("dir\\f.txt: wrong modification time");
  }

  // The descriptor: the DACL lets Everyone write.
  DWORD needed = 0;
  GetFileSecurityW(L"dir\\f.txt", DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed ? needed : 1);
  if (!GetFileSecurityW(L"dir\\f.txt", DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed))
    return Fail("dir\\f.txt: no security descriptor");
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted);
  if (!present || !dacl) return Fail("dir\\f.txt: no DACL");
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  bool found = false;
  for (DWORD i = 0; i < dacl->AceCount; i++) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, (void**)&ace) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // Full access: a file without the archived descriptor would let
    // everyone read at most.
    if (EqualSid(&ace->SidStart, everyone) && (ace->Mask & FILE_WRITE_DATA)) found = true;
  }
  FreeSid(everyone);
  if (!found) return Fail("dir\\f.txt: Everyone may not write: the descriptor was not applied");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") return Make(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "make-damaged") return MakeDamaged(argv[2], argv[3]);
  if (argc == 2 && std::string(argv[1]) == "check") return Check();
  fprintf(stderr, "usage: service_probe make|make-damaged MODULE OUT | service_probe check\n");
  return 2;
}
