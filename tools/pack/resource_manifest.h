// The execution level in the module's manifest: whether Windows starts the
// installer as the user (asInvoker), with the user's highest rights
// (highestAvailable) or only as an administrator (requireAdministrator).
//
// The manifest is the module's own text, edited in place: an existing
// requestedExecutionLevel gets the new level, otherwise a trustInfo block
// with it goes just before the closing </assembly>, in the line ending the
// manifest uses. Nothing else of the manifest changes. Without any level
// Windows guesses: an installer-like file name asks for elevation.
#pragma once
#include <string>

namespace vakpack {

bool IsExecutionLevel(const std::string& level);

// Sets the level in `manifest`; false (with `error`) when the text has no
// closing </assembly> or the level is unknown.
bool SetExecutionLevel(std::string* manifest, const std::string& level, std::string* error);

}  // namespace vakpack
