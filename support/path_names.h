// Path syntax and the routines that split, test and repair paths.
//
// Both '\' and '/' separate components; ':' separates a drive. Narrow walks
// follow the double-byte rule (CharNextDbcs / StrChrDbcs) when the ANSI
// code page is multi-byte, except where a routine is said to work byte by
// byte. MakeRelativePath is the guard that keeps every archived name inside
// the destination folder.
#pragma once
#include <stdint.h>
#include "support/text_types.h"

inline bool IsPathSeparator(int ch) { return ch == '\\' || ch == '/'; }
inline bool IsDriveColon(int ch) { return ch == ':'; }

// Position after the last separator, or after a leading "X:", else path.
const char* NamePart(const char* path);
const wchar16* NamePart(const wchar16* path);
inline char* NamePart(char* path) { return (char*)NamePart((const char*)path); }
inline wchar16* NamePart(wchar16* path) { return (wchar16*)NamePart((const wchar16*)path); }
// Position of the last character (a double-byte character's first byte).
const char* LastCharPos(const char* path);
// The text before NamePart(path), keeping its final separator.
void CopyDirPart(const char* path, char* out);
// Cuts the name part off in place; see the .cpp for when the separator goes too.
void CutNamePart(char* path);
// Last '.' inside the name part, or null.
const char* FindExtension(const char* path);
bool HasExtension(const char* path, const char* ext);
bool HasWildcards(const char* name, const wchar16* wideName);
bool StartsWithDrive(const char* path);
void RootOfPath(const char* path, char* out);
char* SlashesToBackslashes(char* src, char* dst, int dstSize);

// Turns an archived path into one that stays inside the destination:
// drops everything up to the last "\..\", drive prefixes, network roots and
// leading separators and dots. Returns where the safe path begins in src;
// with dst it also copies it (at most 1023 characters).
const char* MakeRelativePath(const char* src, char* dst);
const wchar16* MakeRelativePath(const wchar16* src, wchar16* dst);

bool IsValidFileName(const char* name);
void SanitizeFileName(char* name, bool full);
uint32_t SplitVersionSuffix(char* name, wchar16* wideName, bool cut);
bool IsPrintableAscii(const char* name);
bool IsPrintableAscii(const wchar16* name);
