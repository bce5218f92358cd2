// LoadText: string-table texts in a ring of eight 256-byte buffers.
//
// A caller often needs several texts at once (a message and its caption,
// a format and a text argument), so each call takes the next buffer rather
// than reusing one; after the eighth the first is used again.
#include "ui/message_catalog.h"
#include "platform/runtime.h"

enum { kRingSize = 8, kTextSize = 256 };

static char g_textRing[kRingSize][kTextSize];
static int g_textNext;

const char* LoadText(int id) {
  char* text = g_textRing[g_textNext];
  g_textNext = (g_textNext + 1) % kRingSize;
  text[0] = 0;
  PlatformLoadString(id, text, kTextSize);
  return text;
}
