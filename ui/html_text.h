// Text conversions of the HTML text view: telling HTML from plain text,
// plain text to HTML, HTML back to plain text, and the document that the
// browser control is fed.
//
// These are plain string processing over caller-supplied buffers, kept
// apart from the browser hosting so that they can be tested and fuzzed
// without a window. Every function bounds its writes by an explicit
// capacity and reads no further than the text's terminator, whatever the
// text holds.
#pragma once
#include <stdint.h>

// A text is HTML when it contains "</" followed, within the next 18
// characters, by '>' ("</>", "</p>" and "</font color>" all count).
bool IsHtmlText(const char* text);

// The room TextToHtml needs for a text of `length` bytes: six bytes for
// every input byte (a space may become "&nbsp;") and 256 for the style
// header and the terminator.
inline int64_t HtmlBufferSize(int64_t length) { return 6 * length + 256; }

// Converts plain text to HTML in place: a style header naming the font,
// runs of two or more CR LF pairs become one "<br>" fewer than the pairs,
// and a space after a space becomes "&nbsp;". `capacity` is the size of
// the buffer. Returns false, leaving the text unchanged, when the result
// would not fit (HtmlBufferSize of the text's length always fits).
bool TextToHtml(char* text, int64_t capacity);

// Renders (HTML) text as plain text for a control that cannot show HTML:
// tags dropped, paragraph ends and line breaks as CR LF, entities of an
// HTML text dropped, runs of spaces collapsed. `output` must hold the
// input's length plus one byte (the result is never longer than the
// input). Returns the length of the result.
int32_t HtmlToPlainText(const char* input, char* output);

// Builds the document for the browser into `block` (`capacity` bytes):
// "<html>", with `declareUtf8` a head declaring the UTF-8 charset, the text
// (after its own "<html>" tag if it begins with one, else the text and a
// closing "</html>"), all converted by TextToHtml when the text is not
// HTML. `charsetAt` receives the offset of "utf-8" in the declaration
// (-1 without one). Returns the document's length, or -1 when it does not
// fit (a block of HtmlBufferSize of the text's length always holds it).
int32_t BuildHtmlDocument(const char* text, bool declareUtf8, char* block, int64_t capacity,
                          int32_t* charsetAt);
