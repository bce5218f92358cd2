// The run's work, as the start dialog starts it: reading the comment (the
// installer's script) once during set-up, and per Install the phases of the
// run, from remembering the destination to the shortcuts.
//
// ReadArchiveComment runs once, during the start dialog's set-up;
// ExtractAll once per Install. Both reset the error reporter first, so the
// final exit code reflects the last extraction run and what came after it.
#pragma once

// Opens archivePath and reads its comment. On success *text is a heap copy
// with a terminating 0 (the caller frees it) and *length its byte count;
// without a comment *text is null and *length 0. False when there is none.
bool ReadArchiveComment(const char* archivePath, char** text, int* length);

// One complete extraction run of archivePath into the current directory.
void ExtractAll(const char* archivePath);
// The same run with another command: 'X' extracts (ExtractAll), 'T' tests
// (every entry decoded and checked, nothing written). The vak tool's
// extract and test commands come in here.
void RunExtraction(const char* archivePath, char command);

// The phases of an Install, once the destination folder is the current
// directory: the destination is remembered (SavePath), the pre-setup
// program runs, the files the script names are deleted, every entry is
// extracted from the module's own archive, and the shortcuts are made.
// `window` is the start dialog.
void RunInstallPhases(void* window, const char* destination);
