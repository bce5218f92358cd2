// Shortcuts: the Shortcut command of the shortcut phase, which runs right
// after extraction with the destination as the current folder, so targets
// are named relative to it.
//
// The target part may carry arguments after the file. An unquoted target
// has no marked end, so it is found by asking the file system: the longest
// leading piece, cut at a space or a '/', that names an existing file or
// folder is the target ("tools\run.exe -fast" when tools\run.exe exists).
// The link goes into the special folder's subfolder, named after the link
// name part or else the target, always ending in ".lnk"; its folders are
// created first and the shell is told that the folder changed, so an open
// desktop or menu shows the new link at once.
#include "script/shortcuts.h"

#include "extract/file_system.h"
#include "platform/shell.h"
#include "script/script_reader.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"

// ---------------------------------------------------------------------------
// Reading the value
// ---------------------------------------------------------------------------

int ShortcutFolderId(const char* where) {
  switch (where[0]) {
    case 'P':
    case 'p':
      return ShellFolderPrograms;
    case 'S':
    case 's':
      return ShellFolderStartMenu;
    case 'T':
    case 't':
      return ShellFolderStartup;
    default:
      return ShellFolderDesktop;
  }
}

// Copies at most size - 1 bytes and always terminates.
static void CopyBounded(char* dst, const char* src, int32_t size) {
  int32_t i = 0;
  for (; src[i] && i < size - 1; i++) dst[i] = src[i];
  dst[i] = 0;
}

static bool PieceExists(const char* text, int32_t length) {
  char piece[kPathSize];
  if (length >= kPathSize) return false;
  MemCopy(piece, text, (size_t)length);
  piece[length] = 0;
  return PathExists(piece, nullptr);
}

void SplitShortcutTarget(const char* text, char* target, char* arguments) {
  arguments[0] = 0;
  if (text[0] == '"') {
    CopyBounded(target, text + 1, kPathSize);
    char* close = target[0] ? StrChrDbcs(target + 1, '"') : nullptr;
    if (close) {
      CopyBounded(arguments, close + 1, kPathSize);
      *close = 0;
    }
    return;
  }
  CopyBounded(target, text, kPathSize);
  if (PathExists(target, nullptr)) return;
  // Every cut point whose leading piece exists replaces the one before:
  // the longest existing piece wins.
  int32_t cut = -1;
  const char* rest = nullptr;
  for (const char* p = target; *p; p = CharNextDbcs(p)) {
    if (*p != ' ' && *p != '/') continue;
    int32_t at = (int32_t)(p - target);
    if (!PieceExists(target, at)) continue;
    cut = at;
    rest = p;
    if (*rest == ' ')
      while (*rest == ' ') rest++;
  }
  if (cut < 0) return;
  CopyBounded(arguments, rest, kPathSize);
  target[cut] = 0;
}

bool BuildShortcutLinkPath(const char* folder, const char* subfolder, const char* name, char* link) {
  if (StrLen(folder) >= kPathSize) return false;
  StrCopy(link, folder);
  AddEndSlash(link);
  if (subfolder[0]) {
    if (StrLen(link) + StrLen(subfolder) >= kPathSize) return false;
    StrAppend(link, subfolder);
    AddEndSlash(link);
  }
  // The name component: the text after the last '\' or '/'.
  const char* component = name;
  for (const char* p = name; *p; p = CharNextDbcs(p))
    if (IsPathSeparator(*p)) component = p + 1;
  if (StrLen(link) + StrLen(component) >= kPathSize) return false;
  StrAppend(link, component);
  const char* extension = FindExtension(component);
  if (extension && StrCmpI(extension, ".lnk") == 0) return true;
  if (StrLen(link) + 4 >= kPathSize) return false;
  StrAppend(link, ".lnk");
  return true;
}

void ShortcutWorkingFolder(const char* fullTarget, char* folder) {
  CopyBounded(folder, fullTarget, kPathSize);
  CutNamePart(folder);
}

// ---------------------------------------------------------------------------
// The command
// ---------------------------------------------------------------------------

void CreateScriptShortcut(const char (*parts)[kScriptLineSize]) {
  const char* where = parts[0];
  const char* targetPart = parts[1];
  const char* subfolder = parts[2];
  const char* description = parts[3];
  const char* linkName = parts[4];
  const char* iconFile = parts[5];
  if (StrLen(targetPart) >= kPathSize) return;

  char target[kPathSize];
  char arguments[kPathSize];
  SplitShortcutTarget(targetPart, target, arguments);
  char fullTarget[kPathSize];
  FullPathName(target, fullTarget);

  // Without its special folder the link has no place: it is skipped.
  char folder[kPathSize];
  if (!g_shellApi.specialFolder(ShortcutFolderId(where), folder, kPathSize)) return;
  char link[kPathSize];
  if (!BuildShortcutLinkPath(folder, subfolder, linkName[0] ? linkName : target, link)) return;
  // The folder that receives the link: the link path up to its name.
  char notify[kPathSize];
  CopyDirPart(link, notify);

  CreateParentDirs(link, nullptr, true);
  char workingFolder[kPathSize];
  ShortcutWorkingFolder(fullTarget, workingFolder);
  ShellLinkRequest request;
  request.target = fullTarget;
  request.linkPath = link;
  request.description = description[0] ? description : nullptr;
  request.arguments = arguments[0] ? arguments : nullptr;
  request.iconFile = iconFile[0] ? iconFile : nullptr;
  request.workingFolder = workingFolder;
  g_shellApi.createLink(&request);

  if (notify[0]) g_shellApi.folderChanged(notify);
}
