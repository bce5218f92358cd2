// look_probe: reads an installer's look back through the Windows API, as
// Explorer and the loader see it, for the Wine scenarios look.*
// (scenarios/look.cmake):
//
//   look_probe INSTALLER CHECK...
//
//   version:KEY=TEXT   the version resource's text KEY (GetFileVersionInfoW,
//                      VerQueryValueW through the translation it lists)
//   fixed=A.B.C.D      the fixed file version numbers
//   no-version         no version resource at all
//   icon=S[:RRGGBB],.. for each size S, the icon group (resource 100) holds
//                      an image of exactly S pixels (LookupIconIdFromDirectoryEx),
//                      LoadImageW gives an icon of that size, and where a
//                      colour is given the image's centre has it
//   level=LEVEL|none   the manifest's requestedExecutionLevel (FindResource
//                      of the manifest), or none at all
//   logo=WxH           the logo bitmap's size (resource 101)
//   logo2x=WxH|none    the double-size logo (resource 102), or none
//
// Exit status 0 when every check holds, 1 with a message otherwise.
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Resource ids of the icon group, the logo and the double-size logo. The version checks read the
// file by its path instead.
const int kIconGroup = 100, kLogo = 101, kLogo2x = 102;
// Fail only counts, so every check on the command line runs and reports before main turns the
// count into exit status 1.
int g_failures = 0;

void Fail(const std::string& what) {
  fprintf(stderr, "look_probe: %s\n", what.c_str());
  g_failures++;
}

std::wstring Wide(const std::string& s) {
  std::wstring w(s.size() + 1, L'\0');
  // With -1 as the length, the count includes the terminator. For example "abc" yields n = 4 and
  // the string is cut to 3 characters; a failed conversion (n = 0) leaves it empty.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], (int)w.size());
  w.resize(n > 0 ? n - 1 : 0);
  return w;
}

std::string Narrow(const wchar_t* w) {
  char buffer[1024];
  // The text and its terminator must fit in 1024 bytes; otherwise n is 0 and the result is empty.
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, buffer, sizeof(buffer), nullptr, nullptr);
  return n > 0 ? std::string(buffer, n - 1) : std::string();
}

std::vector<BYTE> VersionBlock(const std::wstring& path) {
  // A size of zero means the file yields no version resource, and the block is returned empty.
  // Every caller reads an empty block as "no version".
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) block.clear();
  return block;
}

void CheckVersionText(const std::wstring& path, const std::string& keyText) {
  size_t eq = keyText.find('=');
  std::string key = keyText.substr(0, eq), want = keyText.substr(eq + 1);
  std::vector<BYTE> block = VersionBlock(path);
  if (block.empty()) return Fail("no version resource for " + key);
  WORD* translation = nullptr;
  UINT length = 0;
  // The Translation value is pairs of WORDs, language then code page. Fewer than 4 bytes means not
  // even one pair, and only the first pair is ever used.
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4)
    return Fail("no translation in the version resource");
  wchar_t query[128];
  // For example, language 0x0409 and code page 0x04b0 give \StringFileInfo\040904b0\ProductName
  // for the key ProductName.
  swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], Wide(key).c_str());
  wchar_t* text = nullptr;
  if (!VerQueryValueW(block.data(), query, (void**)&text, &length)) return Fail("no version text " + key);
  std::string got = Narrow(text);
  if (got != want) Fail("version text " + key + " is \"" + got + "\", not \"" + want + "\"");
}

void CheckFixed(const std::wstring& path, const std::string& want) {
  std::vector<BYTE> block = VersionBlock(path);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (block.empty() || !VerQueryValueW(block.data(), L"\\", (void**)&fixed, &length) || !fixed)
    return Fail("no fixed file information");
  char got[64];
  snprintf(got, sizeof(got), "%u.%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
           (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
           (unsigned)LOWORD(fixed->dwFileVersionLS));
  if (want != got) Fail(std::string("file version is ") + got + ", not " + want);
}

// The colour (0xRRGGBB) of the icon's centre pixel, from its colour bitmap.
DWORD CentreColour(HICON icon, int size) {
  ICONINFO info;
  if (!GetIconInfo(icon, &info)) return 0xFFFFFFFF;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = size;
  // A negative height asks for a top-down DIB, so row size / 2 counts from the top. biCompression
  // stays zero, which is BI_RGB.
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<DWORD> pixels((size_t)size * size);
  HDC dc = GetDC(nullptr);
  // GetIconInfo hands over bitmaps of its own, which are deleted just below.
  int rows = GetDIBits(dc, info.hbmColor, 0, size, pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // A 32-bit BI_RGB pixel read as a DWORD is 0x00RRGGBB, so the mask gives RRGGBB directly; for
  // size 32 the index is 16 * 32 + 16 = 528. 0xFFFFFFFF never equals a 24-bit colour, so a failure
  // reads as a mismatch.
  return rows == size ? pixels[(size_t)(size / 2) * size + size / 2] & 0xFFFFFF : 0xFFFFFFFF;
}

int IconWidth(HICON icon) {
  ICONINFO info;
  BITMAP bm = {};
  if (!GetIconInfo(icon, &info)) return 0;
  // A monochrome icon has no colour bitmap, only the mask, so the width then comes from the mask.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bm.bmWidth;
}

void CheckIcon(HMODULE module, int size, long colour) {
  std::string at = std::to_string(size) + " px icon: ";
  // Resource type 14 is RT_GROUP_ICON; its directory lists the images and their sizes.
  HRSRC groupInfo = FindResourceW(module, MAKEINTRESOURCEW(kIconGroup), MAKEINTRESOURCEW(14));
  BYTE* group = groupInfo ? (BYTE*)LockResource(LoadResource(module, groupInfo)) : nullptr;
  if (!group) return Fail("no icon group 100");
  // Gives the id of the directory entry that best fits size x size, or 0 when none is chosen. That
  // id is then looked up as an RT_ICON (type 3) resource.
  int id = LookupIconIdFromDirectoryEx(group, TRUE, size, size, LR_DEFAULTCOLOR);
  HRSRC imageInfo = id ? FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)) : nullptr;
  if (!imageInfo) return Fail(at + "no image chosen");
  BYTE* image = (BYTE*)LockResource(LoadResource(module, imageInfo));
  // 0x00030000 is the format version CreateIconFromResourceEx takes. The icon is made at the
  // requested size, so its centre pixel lies at size / 2.
  HICON icon = CreateIconFromResourceEx(image, SizeofResource(module, imageInfo), TRUE, 0x00030000, size, size, 0);
  if (!icon) return Fail(at + "the chosen image does not load");
  // The chosen image has this very size (not a neighbour scaled).
  bool png = image[0] == 0x89 && image[1] == 'P';
  // A PNG image keeps its width big-endian at bytes 16 to 19, inside the IHDR chunk after the
  // 8-byte signature. Any other image starts with a BITMAPINFOHEADER whose biWidth is at offset 4.
  int natural = png ? (int)(image[16] << 24 | image[17] << 16 | image[18] << 8 | image[19]) : *(int*)(image + 4);
  if (natural != size) Fail(at + "the group's best image is " + std::to_string(natural) + " px");
  // colour is -1 when the item had no ":RRGGBB" part.
  if (colour >= 0) {
    DWORD got = CentreColour(icon, size);
    if (got != (DWORD)colour) {
      char text[64];
      snprintf(text, sizeof(text), "centre colour %06lx, not %06lx", (unsigned long)got, colour);
      Fail(at + text);
    }
  }
  DestroyIcon(icon);
  // This goes through the group by its id rather than through a chosen image, so it checks what a
  // caller asking for this size is given.
  HICON loaded = (HICON)LoadImageW(module, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON, size, size, 0);
  if (!loaded || IconWidth(loaded) != size) Fail(at + "LoadImageW does not give it");
  if (loaded) DestroyIcon(loaded);
}

void CheckIcons(HMODULE module, const std::string& list) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    size_t colon = item.find(':');
    // For "32:FF0000", atoi reads 32 and strtol reads 0xFF0000 after the colon; for "16" the
    // colour is -1. at steps past each comma, so "16,32" checks 16 and then 32.
    long colour = colon == std::string::npos ? -1 : strtol(item.c_str() + colon + 1, nullptr, 16);
    CheckIcon(module, atoi(item.c_str()), colour);
    at = end + 1;
  }
}

void CheckLevel(HMODULE module, const std::string& want) {
  // The manifest is resource 1 of type 24 (RT_MANIFEST).
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (!info) return Fail("no manifest");
  const char* text = (const char*)LockResource(LoadResource(module, info));
  std::string manifest(text, SizeofResource(module, info));
  // A plain text search: the level attribute is then looked for anywhere from the element's start
  // on.
  size_t element = manifest.find("<requestedExecutionLevel");
  if (want == "none") {
    if (element != std::string::npos) Fail("the manifest has an execution level");
    return;
  }
  if (element == std::string::npos || manifest.find("level=\"" + want + "\"", element) == std::string::npos)
    Fail("the manifest does not request " + want);
  // Reached only when a level is expected: the manifest must also still name the common controls.
  if (manifest.find("Microsoft.Windows.Common-Controls") == std::string::npos)
    Fail("the manifest lost the common controls");
}

void CheckLogo(HMODULE module, int id, const std::string& want) {
  // Type 2 is RT_BITMAP; its data starts directly with a BITMAPINFOHEADER, with no file header
  // before it.
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2));
  std::string name = "logo " + std::to_string(id);
  if (want == "none") {
    if (info) Fail(name + " is there");
    return;
  }
  if (!info) return Fail(name + " is missing");
  const BITMAPINFOHEADER* h = (const BITMAPINFOHEADER*)LockResource(LoadResource(module, info));
  // The text compared is the width, "x", then the height as stored, e.g. "164x314".
  std::string got = std::to_string(h->biWidth) + "x" + std::to_string(h->biHeight);
  if (got != want) Fail(name + " is " + got + ", not " + want);
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  if (!bitmap) Fail(name + " does not load");
  DeleteObject(bitmap);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: look_probe INSTALLER CHECK...\n");
    return 2;
  }
  std::wstring path = Wide(argv[1]);
  // As a data file the image is mapped for its resources only; its code does not run.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    fprintf(stderr, "look_probe: cannot load %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; i++) {
    // value is everything after the first '=' or ':'. So "version:ProductName=Foo" gives
    // "ProductName=Foo" and "icon=16,32" gives "16,32"; no-version ignores it.
    std::string check = argv[i], value = check.substr(check.find_first_of("=:") + 1);
    // rfind(prefix, 0) == 0 only tests whether check starts with prefix.
    if (check.rfind("version:", 0) == 0) CheckVersionText(path, value);
    else if (check.rfind("fixed=", 0) == 0) CheckFixed(path, value);
    else if (check == "no-version") { if (!VersionBlock(path).empty()) Fail("a version resource is there"); }
    else if (check.rfind("icon=", 0) == 0) CheckIcons(module, value);
    else if (check.rfind("level=", 0) == 0) CheckLevel(module, value);
    else if (check.rfind("logo=", 0) == 0) CheckLogo(module, kLogo, value);
    else if (check.rfind("logo2x=", 0) == 0) CheckLogo(module, kLogo2x, value);
    else { fprintf(stderr, "look_probe: unknown check %s\n", check.c_str()); return 2; }
  }
  FreeLibrary(module);
  if (g_failures == 0) printf("look_probe: %d checks hold\n", argc - 2);
  // Exit 2 is used only for a usage error or an unknown check, and 1 for any failed check.
  return g_failures ? 1 : 0;
}
