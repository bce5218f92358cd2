// Texts of the string table, obtained only through LoadText.
//
// Each call fills the next of eight 256-byte buffers, so a text stays valid
// until eight further calls; that is enough for a message with its caption
// and a few arguments that are texts themselves. An id without a text
// gives an empty string, which writes no line when used as a format.
#pragma once

const char* LoadText(int id);
