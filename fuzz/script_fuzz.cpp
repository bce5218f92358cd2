// libFuzzer target for the installer script: the input is the archive
// comment. It is read line by line with buffers of exactly the given
// capacity (heap blocks, so AddressSanitizer sees the first byte past
// them), the value parts are split, the text blocks read and unescaped,
// and the whole script runs in the phases whose commands touch only the
// run record and the (absent) windows: start dialog, temporary folder
// choice, licence, shortcuts (through a do-nothing service) and prepare.
// The Delete, Setup and Presetup phases are left out: they delete files
// and start programs, and their parsing is the same line reading.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "extract/overwrite.h"
#include "io/error_reporter.h"
#include "io/run_state.h"
#include "io/ui_hooks.h"
#include "script/script_commands.h"
#include "script/script_reader.h"
#include "script/sfx_state.h"
#include "support/codepage.h"
#include "support/memory.h"
#include "support/text_types.h"

namespace {

void NoSetup(char*, bool, void*) {}
void NoShortcut(const char (*)[kScriptLineSize]) {}

// Every line of the text with buffers of `capacity` bytes; value parts of
// each line. Returns the number of lines.
int ReadAllLines(const char* text, int32_t capacity, bool withValue) {
  std::vector<char> line((size_t)capacity), value((size_t)capacity);
  std::vector<char> part(kScriptLineSize);
  ScriptLineFlags flags;
  int lines = 0;
  const char* cursor = text;
  while ((cursor = ReadScriptLine(cursor, line.data(), withValue ? value.data() : nullptr,
                                  capacity, &flags)) != nullptr) {
    if (strlen(line.data()) >= (size_t)capacity) abort();
    if (withValue) {
      const char* source = value.data();
      for (int i = 0; i < kScriptValueParts && source; i++) source = SplitValuePart(source, part.data());
      FindScriptKeyword(line.data());
    }
    if (++lines > 1000000) abort();  // the cursor must always move on
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    InitLeadByteTable();
    g_ui = UiHooks{};
    g_scriptServices.runSetupProgram = NoSetup;
    g_scriptServices.createShortcut = NoShortcut;
    ready = true;
  }
  if (size < 1) return 0;
  uint8_t mode = data[0];
  // The script as the comment reader leaves it: text up to a terminator.
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);

  static const int32_t kCapacities[4] = {2, 17, 256, kScriptLineSize};
  ReadAllLines(text.data(), kCapacities[mode & 3], (mode & 4) != 0);

  // A text block from every line start up to a few, as the Text and
  // License commands read them.
  const char* cursor = text.data();
  ScriptLineFlags flags;
  std::vector<char> line(kScriptLineSize);
  for (int i = 0; i < 4 && cursor; i++) {
    char* block = ReadScriptBlock(cursor);
    if (block) {
      if (strlen(block) >= kScriptBlockSize) abort();
      UnescapeText(block);
      MemFree(block);
    }
    cursor = ReadScriptLine(cursor, line.data(), nullptr, kScriptLineSize, &flags);
  }

  // AddEndSlash at the edge of its buffer.
  std::vector<char> path(16);
  size_t n = strnlen(text.data(), 15);
  memcpy(path.data(), text.data(), n);
  path[n] = 0;
  AddEndSlash(path.data(), 16);

  if (mode & 8) {
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
    g_sfx.commentText = text.data();
    static const int kPhases[] = {PhasePrepare, PhaseStartDialog, PhaseTempFolder, PhaseLicense,
                                  PhaseShortcut};
    for (int phase : kPhases) RunScript(nullptr, text.data(), phase);
    // The texts the Text and License commands left in the run record.
    MemFree(g_sfx.startText);
    MemFree(g_sfx.licenseText);
    g_sfx = SfxState{};
    g_runState = Running;
    g_errorReporter.errorLineCount = 0;
    g_answersToAll = AnswersToAll{};
  }
  return 0;
}
