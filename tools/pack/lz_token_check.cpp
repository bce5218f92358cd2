// CheckTokens; see lz_token_check.h.
#include "tools/pack/lz_token_check.h"

#include <stdio.h>

namespace lzenc {

namespace {

std::string Describe(size_t index, int32_t pos, const Token& t, const char* what) {
  char text[160];
  snprintf(text, sizeof text, "token %zu at %d (kind %u, length %u, value %u): %s", index, pos,
           (unsigned)t.kind, (unsigned)t.length, (unsigned)t.value, what);
  return text;
}

}  // namespace

// Replays the tokens from buffer index pos against the input, checking each as the decoder would
// see it; history is a copy, so the caller's stays unchanged. The first failing token ends the
// check with its description.
std::string CheckTokens(const uint8_t* buf, int32_t pos, int32_t limit, History history,
                        const Token* tokens, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    // A filter record takes no input bytes and leaves pos and the history as they are.
    if (t.kind == kFilter) {
      if (t.length != 0) return Describe(i, pos, t, "a filter record covers no bytes");
      continue;
    }
    if (t.kind == kLiteral) {
      if (t.length != 1 || t.value > 255) return Describe(i, pos, t, "not one byte");
      if (pos >= limit) return Describe(i, pos, t, "past the end of the input");
      if (buf[pos] != t.value) return Describe(i, pos, t, "a literal that is not the input byte");
      pos++;
      continue;
    }
    const uint32_t d = t.value, length = t.length;
    switch (t.kind) {
      case kLong:
        if (length < LongMinLength(d) || length > kMaxMatch)
          return Describe(i, pos, t, "a length the long-match symbols cannot express");
        break;
      case kShort:
        if (length != 2 || d > 256) return Describe(i, pos, t, "not a short match");
        break;
      case kRep:
        // The index is checked before it selects an entry of history.dist.
        if (t.repIndex > 3 || history.dist[t.repIndex] != d)
          return Describe(i, pos, t, "a repeated distance the history does not hold");
        if (length < 2 || length > kMaxMatch)
          return Describe(i, pos, t, "a length the repeat symbols cannot express");
        break;
      case kLast:
        // Symbol 258 carries no distance or length of its own, so both must equal what the history
        // holds.
        if (d != history.dist[0] || length != history.repeatLength || length < 2)
          return Describe(i, pos, t, "not the last match");
        break;
      default:
        return Describe(i, pos, t, "an unknown kind");
    }
    // The source must start inside the buffer: at pos 5 a distance of 5 copies from index 0, a
    // distance of 6 is rejected.
    if (d == 0 || d > kMaxDistance || (int64_t)d > pos)
      return Describe(i, pos, t, "a distance outside the data already coded");
    if ((int64_t)pos + length > limit) return Describe(i, pos, t, "a match past the end of the input");
    // Byte by byte: a match may overlap the bytes it produces.
    for (uint32_t k = 0; k < length; k++)
      if (buf[pos + k] != buf[pos + k - d]) return Describe(i, pos, t, "copies other bytes");
    // Applied only after all checks pass, so later repeat and last-match tokens are checked
    // against the history the decoder will hold.
    history.Apply(t);
    pos += (int32_t)length;
  }
  return std::string();
}

}  // namespace lzenc
