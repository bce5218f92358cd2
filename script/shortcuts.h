// Shortcuts: the Shortcut command creates a shell link to an extracted
// file on the desktop, in the Start menu, its programs menu or the startup
// folder (platform/shell.h writes the link).
//
// The value's six parts are: where (first letter P, S, T, anything else
// the desktop), the target relative to the destination with optional
// arguments, a subfolder, the description, the link name and the icon
// file. The rules that read them are separate functions so that they can
// be checked without a shell.
#pragma once
#include "support/text_types.h"

// The special folder (a ShellFolderId) the first part names.
int ShortcutFolderId(const char* where);

// Splits the target part into the target and its arguments (each kPathSize
// bytes). A leading quote marks a quoted target whose arguments follow the
// closing quote. Otherwise, when the whole text is no existing file or
// folder, the longest leading piece ended by a space or '/' that exists is
// the target: after a space the arguments start past the run of spaces, at
// a '/' they keep it.
void SplitShortcutTarget(const char* text, char* target, char* arguments);

// The link file's path: folder, subfolder (may be empty, may have several
// levels) and the name component of `name`, with ".lnk" appended unless
// the name already ends in it (any case). `link` holds kPathSize bytes;
// false when the result does not fit.
bool BuildShortcutLinkPath(const char* folder, const char* subfolder, const char* name, char* link);

// The working folder of a link: the target's full path without its last
// component (a root keeps its backslash, as in "C:\"). kPathSize bytes.
void ShortcutWorkingFolder(const char* fullTarget, char* folder);

// Creates the link described by the six parts of a Shortcut value (each
// kScriptLineSize bytes). Nothing is reported; a link that cannot be made
// is skipped.
void CreateScriptShortcut(const char (*parts)[kScriptLineSize]);
