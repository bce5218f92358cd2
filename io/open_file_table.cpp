// OpenFileTable. See open_file_table.h.
#include "io/open_file_table.h"

OpenFileTable g_openFiles;

bool RegisterOpenFile(DiskFile* file) {
  // A file already in the table counts as registered, so registering it twice never takes a second
  // slot.
  for (int i = 0; i < kOpenFileSlots; i++) {
    if (g_openFiles.slots[i] == file) return true;
  }
  for (int i = 0; i < kOpenFileSlots; i++) {
    if (!g_openFiles.slots[i]) {
      g_openFiles.slots[i] = file;
      return true;
    }
  }
  return false;
}

void UnregisterOpenFile(DiskFile* file) {
  // Scans all slots; a file that was never entered changes nothing.
  for (int i = 0; i < kOpenFileSlots; i++) {
    if (g_openFiles.slots[i] == file) g_openFiles.slots[i] = nullptr;
  }
}
