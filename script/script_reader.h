// Script reader: the syntax of the installer script that the archive
// comment carries.
//
// The script is plain text: lines of a keyword, an '=' and a value, and
// multi-line text blocks in braces for the Text and License commands.
// There is no comment syntax: a line whose name is no keyword is ignored,
// which is how remarks, free text and blank lines pass through.
//
// The reader keeps no state. The caller owns the cursor, and every phase of
// the script reads the whole text again from its start, so a phase never
// depends on what an earlier one read. All buffers are fixed at
// kScriptLineSize bytes and every store is bounded there, so no line,
// value or expansion can write past a buffer: an over-long line is cut and
// its rest is read as a line of its own.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

// The keyword table. The order is fixed: the index is what the command
// dispatcher switches on.
enum ScriptKeyword {
  KeywordNone = -1,
  KeywordDelete = 0,
  KeywordText = 1,
  KeywordTitle = 2,
  KeywordPath = 3,
  KeywordSilent = 4,
  KeywordOverwrite = 5,
  KeywordSetup = 6,
  KeywordTempMode = 7,
  KeywordLicense = 8,
  KeywordPresetup = 9,
  KeywordExtSign = 10,
  KeywordShortcut = 11,
  KeywordSavePath = 12,
  kScriptKeywordCount = 13,
};

enum {
  kScriptValueParts = 6,       // parts 0..5 of a value
  kScriptBlockSize = 65536,    // heap buffer of a text block
  kScriptBlockTextLimit = 65531,
};

// Flags of the line last read.
struct ScriptLineFlags {
  bool lineCut;   // the line filled the buffer; its rest is the next line
  bool hasValue;  // the line held an '=' (a line without one has no value)
};

// Reads the line at cursor. Without a value buffer the whole line goes into
// `line`, '=' is an ordinary character and nothing is expanded. With one,
// `line` gets the name (the text before the first '='), and `value` the
// text after it with environment variables expanded, cut at capacity - 1
// characters. Both buffers hold `capacity` bytes. Returns the cursor of the
// next line, or null when the text is exhausted (or cursor is null).
const char* ReadScriptLine(const char* cursor, char* line, char* value, int32_t capacity,
                           ScriptLineFlags* flags);

// Splits one comma-separated, quote-aware part off source into `part`
// (kScriptLineSize bytes). Returns where the next part begins, or null when
// there is no further part; a null or empty source gives an empty part.
const char* SplitValuePart(const char* source, char* part);

// Reads the text block that starts at cursor (the line after the keyword
// line): an optional "{" line, text lines, and a "}" line that ends it.
// Returns a new heap string (kScriptBlockSize bytes) that the caller frees
// with MemFree; null only when memory ran out (after the fatal report).
char* ReadScriptBlock(const char* cursor);

// In place: "\\" becomes '\', "\n" becomes a line feed; anything else,
// including a backslash before any other character, stays.
void UnescapeText(char* text);

// Appends '\' to a path unless its last character already is one; an empty
// path becomes "\". `size` is the buffer size: a path that has no room for
// the backslash is left as it is.
void AddEndSlash(char* path, int32_t size = kPathSize);

// Index of the keyword named `name` (case-insensitive), or KeywordNone.
int FindScriptKeyword(const char* name);
