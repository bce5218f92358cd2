// REPLACEFILEDLG and RENAMEDLG: see replace_dialogs.h.
//
// The replace dialog shows both files the way the shell and the user's
// locale would: the existing file's icon (also standing for the archived
// one, which has the same name), sizes with grouped digits, and dates and
// times in the default formats. The existing file's time is a file time
// in UTC and is turned into local time; the archived file's MS-DOS time is
// already local and is only converted. Nothing that fails here is
// reported: a missing icon, size or date only leaves its place empty.
#include "ui/replace_dialogs.h"

#include <windows.h>
#include <shellapi.h>

#include "io/error_reporter.h"
#include "io/message_catalog.h"
#include "io/ui_hooks.h"
#include "resources/resource_ids.h"
#include "support/memory.h"
#include "support/path_names.h"
#include "support/strings.h"
#include "ui/dialog_common.h"
#include "ui/number_format.h"
#include "ui/sfx_windows.h"

namespace {

// The archived file of the question being shown, read by the dialog
// procedure; and the name buffer the rename dialog fills.
struct PendingQuestion {
  uint32_t size;
  uint32_t dosTime;
  char* renameBuffer;
};
PendingQuestion s_question;

// The typed name is read with a limit of 80 characters, terminator
// included.
const int kRenameLimit = 80;

// ---------------------------------------------------------------------------
// REPLACEFILEDLG
// ---------------------------------------------------------------------------

// "modified on <date> <time>" into control id.
void SetDateLine(HWND dialog, int id, const SYSTEMTIME* time) {
  char date[50] = "", clock[50] = "", line[256];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, time, nullptr, date, sizeof(date));
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, time, nullptr, clock, sizeof(clock));
  FormatStrN(line, sizeof(line), "%s %s %s", LoadText(MsgModifiedOn), date, clock);
  SetDlgItemTextA(dialog, id, line);
}

// "<grouped number> bytes" into control id.
void SetSizeLine(HWND dialog, int id, uint32_t size) {
  char number[32], line[128];
  FormatNumber((int32_t)size, number);
  FormatStrN(line, sizeof(line), "%s %s", number, LoadText(MsgBytes));
  SetDlgItemTextA(dialog, id, line);
}

void ShowReplaceQuestion(HWND dialog, const char* name) {
  char shown[kPathSize];
  StrCopyN(shown, name, kPathSize - 1);
  shown[kPathSize - 1] = 0;
  SlashesToBackslashes(shown, nullptr, 0);
  SetDlgItemTextA(dialog, IDC_REPLACE_NAME, shown);

  SHFILEINFOA info;
  MemFill(&info, 0, sizeof(info));
  SHGetFileInfoA(shown, 0, &info, sizeof(info), SHGFI_ICON);
  SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);

  WIN32_FIND_DATAA existing;
  HANDLE search = FindFirstFileA(shown, &existing);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&existing.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time))
    SetDateLine(dialog, IDC_REPLACE_OLD_DATE, &time);
  bool folder = (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder) SetSizeLine(dialog, IDC_REPLACE_OLD_SIZE, existing.nFileSizeLow);

  SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);
  FILETIME archived;
  if (DosDateTimeToFileTime((WORD)(s_question.dosTime >> 16), (WORD)s_question.dosTime, &archived) &&
      FileTimeToSystemTime(&archived, &time))
    SetDateLine(dialog, IDC_REPLACE_NEW_DATE, &time);
  if (!folder || s_question.size != 0) SetSizeLine(dialog, IDC_REPLACE_NEW_SIZE, s_question.size);
}

// The dialog's result for a command, 0 for commands it does not handle.
int ReplaceResultOf(int command) {
  switch (command) {
    case IDC_REPLACE_YES: return 1;
    case IDC_REPLACE_NO: return 2;
    case IDC_REPLACE_YES_ALL: return 3;
    case IDC_REPLACE_RENAME: return 4;
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: return 5;
    case IDC_REPLACE_NO_ALL: return 6;
  }
  return 0;
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "REPLACEFILEDLG");
  switch (message) {
    case WM_INITDIALOG:
      ShowReplaceQuestion(dialog, (const char*)lParam);
      return TRUE;
    case WM_COMMAND: {
      int result = ReplaceResultOf(LOWORD(wParam));
      if (result == 0) break;
      // Both icon controls show the one icon the shell gave.
      HICON icon = (HICON)SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0);
      if (icon != nullptr) DestroyIcon(icon);
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// RENAMEDLG
// ---------------------------------------------------------------------------

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogCommon(dialog, message, wParam, lParam, "RENAMEDLG");
  switch (message) {
    case WM_INITDIALOG:
      s_question.renameBuffer = (char*)lParam;
      SetDlgItemTextA(dialog, IDC_RENAME_OLD, s_question.renameBuffer);
      SetDlgItemTextA(dialog, IDC_RENAME_NEW, s_question.renameBuffer);
      // Typing starts in the new name, over the whole old one.
      SetFocus(GetDlgItem(dialog, IDC_RENAME_NEW));
      SendDlgItemMessageA(dialog, IDC_RENAME_NEW, EM_SETSEL, 0, -1);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          SendDlgItemMessageA(dialog, IDC_RENAME_NEW, WM_GETTEXT, kRenameLimit, (LPARAM)s_question.renameBuffer);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

int AskReplaceFile(const char* name, uint32_t size, uint32_t dosTime) {
  s_question.size = size;
  s_question.dosTime = dosTime;
  INT_PTR result = DialogBoxParamA((HINSTANCE)g_windows.instance, "REPLACEFILEDLG", (HWND)g_windows.mainDialog,
                                   ReplaceDialogProc, (LPARAM)name);
  return result >= 1 && result <= 6 ? (int)result : 2;
}

bool AskRenameFile(char* name) {
  return DialogBoxParamA((HINSTANCE)g_windows.instance, "RENAMEDLG", (HWND)g_windows.mainDialog, RenameDialogProc,
                         (LPARAM)name) == 1;
}

