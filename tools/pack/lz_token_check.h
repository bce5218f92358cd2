// The LZ compressor's own invariants, checked on every token a parser
// produces: a token that the decoder would turn into other bytes than the
// input must stop the compressor, not reach an archive.
//
// A match must reach back into data already coded (0 < distance <= bytes
// before it in the buffer, and no further than the format's window), have
// a length its symbol can express, end inside the input it was allowed to
// cover, and copy bytes that equal the ones it replaces. Repeated
// distances and symbol 258 must say what the decoder's history holds.
//
// Debug and sanitizer builds run the check on every parse step (see
// lz_encoder.cpp); it costs one comparison per input byte.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/pack/lz_tokens.h"

namespace lzenc {

// Checks tokens[0..count) as the coding of buf[pos..) with the decoder's
// history `history` before them; no token may reach past buf[limit].
// Returns an empty string when every token is right, or what is wrong
// with the first that is not.
std::string CheckTokens(const uint8_t* buf, int32_t pos, int32_t limit, History history,
                        const Token* tokens, size_t count);

}  // namespace lzenc
