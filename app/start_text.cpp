// The default start text, built from the string table so that a catalog
// translates it like every other text.
#include "app/start_text.h"

#include "io/error_reporter.h"
#include "io/message_catalog.h"

void BuildDefaultStartText(char* buffer, int size) {
  if (size <= 0) return;
  int used = 0;
  for (int id = MsgStartText1; id <= MsgStartText1 + 5; id++) {
    const char* part = LoadText(id);
    if (used < size - 1) buffer[used++] = ' ';
    for (; *part != 0 && used < size - 1; part++) buffer[used++] = *part;
  }
  buffer[used] = 0;
}
