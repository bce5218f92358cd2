// The temporary folder of a TempMode run: removed with everything in it
// once the run is over (after the setup program, or after a fatal stop).
#pragma once

// The name every temporary extraction folder begins with.
extern const char kTempFolderPrefix[7];

// Removes the current folder with everything in it when it is the
// temporary folder this run chose (g_sfx.tempFolder) and its name begins
// with kTempFolderPrefix, and leaves the parent folder current. When the
// run never entered its folder (or the TempMode question was declined),
// only removes that folder if it is empty. Nothing is reported.
void RemoveTempFolder();
