// FormatNumber on Windows: the system's number formatting with a format of
// our own, so that only the grouping follows the user's locale. The
// separator setting is read on first use and kept for the run.
#include "ui/number_format.h"

#include <windows.h>

#include "support/strings.h"

void FormatNumber(int32_t value, char* out) {
  static char separator[2];
  static bool separatorRead;
  if (!separatorRead) {
    char setting[8] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, setting, sizeof(setting));
    separator[0] = setting[0];
    separatorRead = true;
  }
  char digits[20];
  FormatStr(digits, "%d", value);
  NUMBERFMTA format;
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = (char*)".";
  format.lpThousandSep = separator;
  format.NegativeOrder = 0;
  out[0] = 0;
  GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, 20);
}
