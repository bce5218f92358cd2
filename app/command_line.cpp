// The command-line scan: see command_line.h for the rule.
//
// Only plain byte tests are used: blanks, quotes, '-', '/' and 's' are the
// same byte in every ANSI code page, and no double-byte trail byte can be
// one of them in the code pages that matter (their trail bytes start at 0x40).
#include "app/command_line.h"

namespace {

// The program name ends at the closing quote when the line starts with a
// quote; otherwise the search for the tail starts at the very beginning.
// Null when the opening quote is never closed: then there is no tail.
const char* SkipProgramName(const char* line) {
  if (*line != '"') return line;
  for (const char* p = line + 1; *p != 0; p++) {
    if (*p == '"') return p;
  }
  return nullptr;
}

const char* FindTailStart(const char* p) {
  for (; *p != 0; p++) {
    if (*p == ' ' || *p == '/') return p;
  }
  return nullptr;
}

bool IsSwitchAt(const char* tail, int32_t i) {
  char c = tail[i];
  bool start = c == '/' || (c == '-' && (i == 0 || tail[i - 1] == ' '));
  if (!start) return false;
  char letter = tail[i + 1];
  if (letter != 's' && letter != 'S') return false;
  char after = tail[i + 2];
  return after == 0 || after == ' ';
}

}  // namespace

void ScanCommandLine(const char* commandLine, char* tail, int32_t tailSize, CommandLineScan* scan) {
  if (tailSize <= 0) return;
  tail[0] = 0;
  if (commandLine == nullptr) return;
  const char* p = SkipProgramName(commandLine);
  if (p == nullptr) return;
  const char* q = FindTailStart(p);
  if (q == nullptr) return;

  int32_t n = 0;
  while (q[n] != 0 && n < tailSize - 1) {
    tail[n] = q[n];
    n++;
  }
  tail[n] = 0;

  // The switch is looked for in the whole tail, not in the possibly cut
  // copy, so that cutting "-sx" to "-s" cannot invent a switch.
  bool nonBlank = false;
  int32_t quotes = 0;
  for (int32_t i = 0; q[i] != 0; i++) {
    if (q[i] != ' ') nonBlank = true;
    if (q[i] == '"') quotes++;
    if (quotes % 2 != 0) continue;
    if (IsSwitchAt(q, i)) {
      scan->silentMode = 1;
      scan->silentSwitch = true;
      break;
    }
  }
  if (!nonBlank) tail[0] = 0;
}
