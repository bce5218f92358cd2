// Checking an installer script before it goes into an archive, and
// checking a message catalog before it goes into an installer.
//
// The installer never complains about its script: a line whose name is no
// keyword is passed over, a value it cannot use changes nothing. A typo
// (Pth=, Silnet) therefore makes an installer that quietly does something
// else. The check reads the script as the installer does (the core's own
// line reader and keyword table) and reports, with line numbers:
//   errors    an unknown keyword, spaces around a keyword, a missing '=',
//             a value the keyword cannot take (Silent=x, Silent=10,
//             Overwrite=5, Shortcut=Q,..., an empty Setup=), a Path too
//             long
//   warnings  no Overwrite line (a silent run still asks about existing
//             files), a text block without '}', a command inside a text
//             block (the installer runs it too), free text outside blocks,
//             keywords that have no effect, Silent= or Overwrite= with
//             nothing after the '=', a Title, Path, Silent, Overwrite or
//             License given twice
// Remarks may start with ';' or '#'. docs/script.md describes the language.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct ScriptProblem {
  int line;  // 1-based
  bool error;
  std::string text;
};

// The problems of a script, in line order (the Overwrite warning has line 0).
std::vector<ScriptProblem> FindScriptProblems(const std::string& text);

// Reports the problems of the script `name`; false when any is an error.
bool CheckScript(const std::string& text, const std::string& name);

// A message catalog as `vak catalog-template` writes it: the marker line,
// then lines of 8 hexadecimal digits, '=' and a quoted text; blank lines
// and lines starting with ';' or '#' pass. Reports what is not; false on
// any error, and when the file holds no translation at all.
bool CheckCatalog(const std::string& text, const std::string& name);
