// The one place where the program's layers are connected at start-up.
//
// Layers only call down. Where a lower layer must reach something above it
// (the runtime's out-of-memory stop must write its message through the
// error reporter; the core must reach the user through the hook table
// g_ui), it calls through a pointer that is set here, and nowhere else.
// Everything that needs no such detour (the file layer's fatal-stop
// closing, the header cipher, the volume switch) is a direct call.
#pragma once

// The portable connections: the runtime's out-of-memory handler is the
// error reporter's report. The module and the vak tool call it first.
void WireCore();

// The module (Windows only, wiring_win32.cpp): WireCore, then every hook of
// g_ui to the start dialog, the message boxes and the prompt dialogs.
void WireModule();
