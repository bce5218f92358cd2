// The command-line scan of the program entry: the tail after the program
// name and the silent switch.
//
// Kept apart from the Win32 entry so that the rule can be tested natively.
// The tail is everything from the first blank or '/' after the program name
// (so it keeps its leading blank); a "-s" after a blank or a "/s" anywhere,
// outside double quotes and followed by a blank or the end, selects silent
// mode 1. A tail of blanks only is emptied.
#pragma once
#include <stdint.h>

struct CommandLineScan {
  int silentMode;     // 1 when the switch was found, else left as it was
  bool silentSwitch;  // the switch was on the command line
};

// Scans commandLine (the whole line, program name first) into tail, a
// buffer of tailSize bytes (a tail that does not fit is cut, always
// terminated), and sets scan->silentMode / scan->silentSwitch when the
// switch is present. The other fields of scan are not touched.
void ScanCommandLine(const char* commandLine, char* tail, int32_t tailSize, CommandLineScan* scan);
