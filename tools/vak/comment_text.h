// The archive comment as text: how a script or comment file is read, in
// which form the text is stored, and how a stored comment is shown.
//
// Reading. A file is taken as UTF-8. Editors on Windows begin files with a
// byte order mark: the UTF-8 one (EF BB BF) is dropped, since the
// installer would read it as three ANSI characters in front of the first
// keyword and pass over the whole first line; a UTF-16 one (FF FE or
// FE FF) says the file is UTF-16, which is turned into UTF-8.
//
// Storing. The installer reads a byte comment in the ANSI code page of the
// machine it runs on, and a UTF-16 comment (Attrib bit 0 of the CMT block)
// as written, converted to that code page. So ASCII text is stored as its
// bytes; UTF-8 text beyond ASCII as UTF-16, which shows right wherever the
// code page has the characters; text that is no UTF-8 (a file saved in a
// legacy code page) as its bytes, with a warning. -zu stores any text as
// UTF-16, and refuses text that is no UTF-8.
//
// Showing. vak prints UTF-8: a UTF-16 comment is decoded as it is, a byte
// comment converted from the ANSI code page, as the installer would show it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

class ArchiveReader;

// A whole file as text of at most 64 MiB, without its byte order mark
// ("-" reads standard input): 0, or the exit code, reported with the
// reason (6 when it cannot be opened, 2 when it cannot be read or is
// longer).
int ReadTextFile(const std::string& path, std::string* text);

// True when the text is valid UTF-8 (ASCII included).
bool IsUtf8(const std::string& text);
// The 1-based line of the first byte that is no UTF-8; 0 when there is none.
int FirstNonUtf8Line(const std::string& text);

// Reports a text that is no UTF-8: with `forceUnicode` (-zu) an error
// (false), else a warning that its bytes are stored as they are. `name`
// says where the text came from.
bool CheckCommentEncoding(const std::string& text, const std::string& name, bool forceUnicode);

struct StoredComment {
  std::vector<uint8_t> bytes;
  bool unicode = false;  // UTF-16 little-endian
};
// The stored form of a comment (see above); `forceUnicode` is -zu.
StoredComment StoreComment(const std::string& text, bool forceUnicode);

// After FindArchiveStart: the archive's comment in UTF-8, as the installer
// would show it. False when the archive has none (or it cannot be read:
// the reader has reported why). *unicode tells how it is stored.
bool ReadStoredComment(ArchiveReader* reader, std::string* text, bool* unicode);
