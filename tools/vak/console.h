// The console as the vak tool's "user": message lines go to stderr,
// questions get their negative answer unless an option answered them in
// advance, and the fatal stop ends the process with its code.
#pragma once
#include <string>

// Fills g_ui with the console versions. Lines are prefixed with "vak: ".
void InstallConsoleHooks();
// The password given on the command line, for encrypted headers and data.
void SetConsolePassword(const std::string& password);

// Text of the program (narrow OEM or wide names) for a UTF-8 terminal.
std::string WideToUtf8(const char16_t* wide);
std::string OemToUtf8(const char* oem);
