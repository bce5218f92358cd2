// The script and catalog checks. See script_check.h.
//
// Lines are cut exactly as the installer cuts them (ReadScriptLine without
// a value buffer: CR, LF or both end a line; nothing is trimmed) and the
// name is the text before the first '='. Values are judged as written,
// before environment expansion, since the expansion happens on the
// installer's machine.
#include "tools/vak/script_check.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include "script/script_reader.h"
#include "support/text_types.h"
#include "tools/vak/console.h"

namespace {

// kKeywords[keyword] names the number FindScriptKeyword returns, so this order follows the
// reader's keyword numbers, as kRepeatRules and firstLine do.
const char* const kKeywords[kScriptKeywordCount] = {
    "Delete", "Text",     "Title",   "Path",     "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath"};

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Letters, digits, '_' and '-' only, and not empty. Only such names get a did-you-mean suggestion.
bool IsWord(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-') return false;
  return true;
}

// Edits (insert, delete, change, swap of neighbours) between two words,
// case ignored; enough to name the keyword a typo was meant to be.
int Distance(const std::string& a0, const std::string& b0) {
  std::string a = Lower(a0), b = Lower(b0);
  // d[i][j] counts the edits between the first i letters of a and the first j letters of b. "Pth"
  // to "path" is 1 (one insert).
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = (int)i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = (int)j;
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Swapping two neighbours counts as one edit, not two: "silnet" to "silent" is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The keyword a mistyped name is closest to, when it is close.
const char* NearestKeyword(const std::string& name) {
  const char* best = nullptr;
  // Starting at 3 suggests only keywords 1 or 2 edits away. The strict < keeps the earlier keyword
  // in table order on a tie.
  int bestDistance = 3;
  for (const char* k : kKeywords) {
    int d = Distance(name, k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// The parts of a value, split as the installer splits them.
std::vector<std::string> Parts(const std::string& value) {
  std::vector<std::string> parts;
  const char* source = value.c_str();
  // The result always holds kScriptValueParts strings, one per part the installer splits.
  for (int i = 0; i < kScriptValueParts; i++) {
    char part[kScriptLineSize];
    source = SplitValuePart(source, part);
    parts.push_back(part);
  }
  return parts;
}

// Keywords whose later line undoes an earlier one, and what the installer
// does with both.
struct RepeatRule {
  int keyword;
  const char* outcome;
};
// Keywords not listed here, such as Text, Delete or Shortcut, are recorded in firstLine but never
// warned about when they are repeated.
const RepeatRule kRepeatRules[] = {
    {KeywordTitle, "the last one counts"},
    {KeywordPath, "the last one counts"},
    {KeywordSilent, "the last one counts, but none undoes Silent=1"},
    {KeywordOverwrite, "the last one counts"},
    {KeywordLicense, "the last one's text is shown"},
};

struct Checker {
  std::vector<ScriptProblem> problems;
  int line = 0;
  // Zero means not yet seen; line numbers start at 1, so 0 is free.
  int firstLine[kScriptKeywordCount] = {};  // where each keyword was first given

  // A keyword given a second time where only one can act.
  void Repeated(int keyword) {
    if (firstLine[keyword] == 0) {
      firstLine[keyword] = line;
      return;
    }
    for (const RepeatRule& rule : kRepeatRules)
      if (rule.keyword == keyword)
        Warn(std::string(kKeywords[keyword]) + " is given again (first on line " +
             std::to_string(firstLine[keyword]) + "): " + rule.outcome);
  }
  // Both take the checker's current line, which FindScriptProblems advances before each call.
  void Error(const std::string& text) { problems.push_back({line, true, text}); }
  void Warn(const std::string& text) { problems.push_back({line, false, text}); }

  // A keyword line's value.
  void Value(int keyword, const std::string& name, const std::string& value, bool hasValue) {
    switch (keyword) {
      case KeywordDelete:
        if (value.empty()) Error("Delete needs a file name or mask (Delete=*.tmp)");
        else if (value[0] == '\\' || value[0] == '/' || value.find(':') != std::string::npos ||
                 value.find("..") != std::string::npos)
          Error("Delete takes a name or mask inside the destination folder, not \"" + value + "\"");
        break;
      case KeywordPath:
        if (value.size() >= kPathSize) Error("Path is 1024 characters or longer; the installer ignores it");
        break;
      // The installer reads only the first character of these values:
      // Silent=10 is Silent=1, Overwrite=12 is Overwrite=1.
      case KeywordSilent:
        // "Silent" alone (hasValue false) passes without a word, while "Silent=" with nothing
        // after it warns.
        if (hasValue && value.empty())
          Warn("\"Silent=\" has nothing after the '=': it shows the dialog and presses Install, as "
               "Silent=2 (write Silent alone for that, or a digit)");
        else if (!value.empty() && (value.size() > 1 || !isdigit((unsigned char)value[0])))
          Error("Silent takes a digit (1 shows nothing, 2 shows the dialog) or no value, not \"" + value + "\"" +
                (isdigit((unsigned char)value[0]) ? std::string(" (the installer reads Silent=") + value[0] + ")" : ""));
        break;
      case KeywordOverwrite:
        if (hasValue && value.empty())
          Warn("\"Overwrite=\" has nothing after the '=': it replaces existing files, as Overwrite=1 "
               "(write that, or 0 or 2)");
        else if (!value.empty() && (value.size() > 1 || !strchr("012", value[0])))
          Error("Overwrite takes 0 (ask), 1 (replace) or 2 (keep existing files), not \"" + value + "\"" +
                (strchr("012", value[0]) ? std::string(" (the installer reads Overwrite=") + value[0] + ")" : ""));
        break;
      case KeywordSetup:
      case KeywordPresetup:
        if (value.empty()) Error(name + " needs a program to start (" + name + "=setup.exe)");
        break;
      case KeywordExtSign:
        Warn("ExtSign has no effect");
        break;
      case KeywordShortcut: {
        std::vector<std::string> p = Parts(value);
        // An empty first part passes. Only the first letter is checked, in either case, so "Dx"
        // passes too.
        if (!p[0].empty() && !strchr("DPSTdpst", p[0][0]))
          Error("a Shortcut's first part says where: D desktop, P programs menu, S Start menu, "
                "T startup folder; not \"" + p[0] + "\"");
        if (p[1].empty()) Error("a Shortcut needs a target as its second part (Shortcut=D,app.exe)");
        break;
      }
      case KeywordSavePath:
        if (hasValue && !value.empty()) Warn("SavePath takes no value; \"" + value + "\" is ignored");
        break;
      default:
        break;
    }
  }

  // A line that names no keyword: a typo, a misplaced space, or text.
  void NotKeyword(const std::string& whole, const std::string& name, bool hasValue) {
    // Spaces and tabs are trimmed at both ends. "Path =C:\x" has the name "Path ", which trims to
    // the keyword Path and so is reported as spaces around it.
    std::string trimmed = name;
    while (!trimmed.empty() && isspace((unsigned char)trimmed.back())) trimmed.pop_back();
    size_t lead = 0;
    while (lead < trimmed.size() && isspace((unsigned char)trimmed[lead])) lead++;
    trimmed = trimmed.substr(lead);
    if (trimmed != name && FindScriptKeyword(trimmed.c_str()) != KeywordNone) {
      Error("spaces around \"" + trimmed + "\": the installer takes \"" + name +
            "\" as the name, which is no keyword, and ignores the line");
      return;
    }
    // Text up to the first space: "Title My setup" has no '=' and starts with the keyword Title,
    // so it is a missing '='. first != whole makes sure a space was there.
    std::string first = whole.substr(0, whole.find(' '));
    if (!hasValue && first != whole && FindScriptKeyword(first.c_str()) != KeywordNone) {
      Error("\"" + whole + "\" has no '=': the installer ignores it (" + first + "=...)");
      return;
    }
    const char* near = IsWord(trimmed) ? NearestKeyword(trimmed) : nullptr;
    // With an '=', any word-like name is an unknown keyword, suggestion or not. Without one, only
    // a close match is an error ("Silnet"); other text ("Hello world") only warns.
    if (hasValue && IsWord(trimmed)) {
      Error("unknown keyword \"" + trimmed + "\"" + (near ? std::string(" (did you mean ") + near + "?)" : ""));
      return;
    }
    if (!hasValue && near) {
      Error("unknown keyword \"" + trimmed + "\" (did you mean " + near + "?)");
      return;
    }
    Warn("\"" + whole + "\" is no command; the installer ignores it (start remarks with ';')");
  }
};

}  // namespace

std::vector<ScriptProblem> FindScriptProblems(const std::string& text) {
  Checker c;
  bool overwrite = false;
  int blockLine = 0;  // the keyword line of the open text block, or 0
  const char* cursor = text.c_str();
  char lineText[kScriptLineSize];
  ScriptLineFlags flags;
  bool continued = false;  // the line before was cut: this is its rest
  // ReadScriptLine returns null at the end. A line longer than the buffer comes in pieces marked
  // lineCut; `continued` keeps the pieces on one line number, but each piece is checked on its
  // own.
  while ((cursor = ReadScriptLine(cursor, lineText, nullptr, kScriptLineSize, &flags)) != nullptr) {
    if (!continued) c.line++;
    continued = flags.lineCut;
    std::string whole = lineText;
    size_t eq = whole.find('=');
    bool hasValue = eq != std::string::npos;
    std::string name = hasValue ? whole.substr(0, eq) : whole;
    std::string value = hasValue ? whole.substr(eq + 1) : "";
    int keyword = FindScriptKeyword(name.c_str());
    // An Overwrite line is noted even inside a text block, before the block test.
    if (keyword == KeywordOverwrite) overwrite = true;
    if (blockLine) {
      // Block text; a block line that names a command is run as one too.
      if (!whole.empty() && whole[0] == '}') blockLine = 0;
      else if (keyword != KeywordNone)
        c.Warn("\"" + whole + "\" lies in the text block of line " + std::to_string(blockLine) +
               " and is also carried out as a command");
      continue;
    }
    size_t lead = whole.find_first_not_of(" \t");
    // Blank lines and remarks are skipped. Spaces or tabs may come before ';' or '#', though
    // spaces before a keyword are an error.
    if (lead == std::string::npos || whole[lead] == ';' || whole[lead] == '#') continue;
    if (keyword == KeywordNone) {
      c.NotKeyword(whole, name, hasValue);
      continue;
    }
    c.Repeated(keyword);
    c.Value(keyword, kKeywords[keyword], value, hasValue);
    // Text without '=' and any License line open a block; Text with a value does not.
    if ((keyword == KeywordText && !hasValue) || keyword == KeywordLicense) blockLine = c.line;
  }
  if (blockLine) {
    // The unclosed block is reported at its opening line.
    c.line = blockLine;
    c.Warn("the text block has no closing '}': it takes the rest of the script");
  }
  if (!overwrite) {
    c.line = 0;
    c.Warn("no Overwrite line: a silent run (/s) still asks before replacing existing files "
           "(Overwrite=1 replaces them, Overwrite=2 keeps them)");
  }
  // The stable sort keeps problems of one line in the order they were found and moves the
  // end-of-script warnings, appended last, to their lines.
  std::stable_sort(c.problems.begin(), c.problems.end(),
                   [](const ScriptProblem& a, const ScriptProblem& b) { return a.line < b.line; });
  return c.problems;
}

bool CheckScript(const std::string& text, const std::string& name) {
  bool ok = true;
  for (const ScriptProblem& p : FindScriptProblems(text)) {
    std::string where = p.line ? name + ":" + std::to_string(p.line) : name;
    if (p.error) Error("%s: %s", where.c_str(), p.text.c_str());
    else Warn("%s: %s", where.c_str(), p.text.c_str());
    // Any error makes the result false; warnings alone leave it true.
    ok &= !p.error;
  }
  if (!ok) Error("%s: the installer would not do what the script says; nothing was built", name.c_str());
  return ok;
}

// ---------------------------------------------------------------------------
// Catalogs
// ---------------------------------------------------------------------------

bool CheckCatalog(const std::string& text, const std::string& name) {
  int line = 0, translations = 0, errors = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    // CRLF is one line end, a lone CR or LF another. For "a\r\nb", `at` moves from 0 to 3 after
    // "a".
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    line++;
    size_t lead = l.find_first_not_of(" \t");
    if (lead == std::string::npos || l[lead] == ';' || l[lead] == '#') continue;
    // The marker is accepted only on the first line, as text starting with "**".
    if (line == 1 && l.rfind("**", 0) == 0) continue;  // the catalog marker
    // Exactly 8 hexadecimal digits at 0–7, '=' at 8 and '"' at 9; isupper turns away A–F. A second
    // '"' must follow from position 10, as in 0a1b2c3d="Hi".
    bool key = l.size() >= 10 && l[8] == '=' && l[9] == '"';
    for (int i = 0; key && i < 8; i++) key = isxdigit((unsigned char)l[i]) && !isupper((unsigned char)l[i]);
    if (!key || l.find('"', 10) == std::string::npos) {
      // Only the first five bad lines are named; the rest are counted in one message.
      if (++errors <= 5)
        Error("%s:%d: not a catalog line (8 lowercase hexadecimal digits, '=', a quoted text)", name.c_str(), line);
      continue;
    }
    translations++;
  }
  if (errors > 5) Error("%s: %d more lines of the same kind", name.c_str(), errors - 5);
  // A file of only blanks, remarks and the marker is refused as well.
  if (errors == 0 && translations == 0) Error("%s: holds no translation", name.c_str());
  if (errors || translations == 0) {
    Error("%s is not a message catalog (vak catalog-template writes one)", name.c_str());
    return false;
  }
  return true;
}
