// SHA-1 (FIPS 180-1) for the password key derivation, its only user.
//
// With keepInput set the hasher is plain SHA-1. With keepInput clear it
// still returns the SHA-1 of the bytes it was given, but it works in place:
// every whole 64-byte block that HashData takes straight from the caller's
// buffer (rather than through the hasher's own buffer) is left holding the
// block function's last sixteen schedule words W[64..79], each stored
// little-endian. The key derivation hashes one buffer many times, so for
// long passwords later passes see the rewritten bytes. Keys of archives made
// with the older derivation depend on this, so it is reproduced exactly and
// the data given to HashData must be writable.
//
// The hasher is a plain value: it may be copied to take an intermediate
// digest without disturbing the running one.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct Sha1Hasher {
  uint32_t state[5];   // h0..h4
  uint32_t countLow;   // number of bits fed so far, low word
  uint32_t countHigh;  // and high word
  uint8_t buffer[64];  // bytes of the block not yet complete
};

void HashStart(Sha1Hasher& hasher);
// Feeds length bytes. With keepInput clear, whole 64-byte blocks of data
// may be rewritten (see above).
void HashData(Sha1Hasher& hasher, uint8_t* data, size_t length, bool keepInput);
// Pads, stores h0..h4 as 32-bit words and wipes the hasher. The standard
// 20-byte digest is the five words each written big-endian.
void HashFinish(Sha1Hasher& hasher, uint32_t words[5], bool keepInput);
// The compression function over one 64-byte block. With keepInput set it
// works on a copy in a process-wide work area; with keepInput clear it
// rewrites block itself.
void HashBlock(uint32_t state[5], uint8_t block[64], bool keepInput);

// The standard digest bytes of five state words.
void Sha1DigestBytes(const uint32_t words[5], uint8_t digest[20]);
