// Character types. Narrow strings are bytes in the ANSI (or, for archived
// names, OEM) code page; wide strings are UTF-16 units on every platform,
// so `wchar16` is char16_t here and is cast to wchar_t only at the Win32
// platform layer, where the two have the same representation.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef char16_t wchar16;

// Paths and names live in fixed buffers of this many characters; a typed
// password in one of kPasswordSize bytes.
enum { kPathSize = 1024, kScriptLineSize = 4096, kPasswordSize = 128 };

template <typename T, size_t N>
constexpr size_t CountOf(T (&)[N]) { return N; }
