// File masks: wildcard matching and the selection rule of an extraction run.
//
// Matching is case-insensitive throughout. Names whose last component
// begins with "__vak_" (any case) are never selected by a mask: the archiver
// keeps its own working files under that prefix.
#pragma once

// True for a name whose last component begins with "__vak_" (any case):
// no mask selects it, so no run extracts or tests it.
bool IsWorkingName(const char* name);

// '*' and '?' wildcards, with the DOS-style rules for dots: "*." selects
// names without an extension and "name.*" also selects "name".
bool WildcardMatch(const char* mask, const char* name);
// The run's matching mode: a mask naming a folder selects everything in it;
// otherwise folders must agree and the name parts are wildcard-matched.
bool MaskMatchesName(const char* mask, const char* name);
