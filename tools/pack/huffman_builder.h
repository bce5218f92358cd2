// Length-limited canonical Huffman codes for the encoders.
//
// BuildCodeLengths gives every symbol with a non-zero frequency a code
// length of at most maxLength (a lone used symbol gets length 1); unused
// symbols get 0. Lengths come from an ordinary Huffman tree; when the tree
// is deeper than the limit, the overlong codes are cut to the limit and the
// Kraft sum is brought back to one by lengthening the deepest codes that
// are still short enough, the most frequent symbols keeping the shortest
// lengths. AssignCanonicalCodes numbers codes of equal length in symbol
// order, shorter lengths first: the order the decoder's tables assume.
#pragma once
#include <stdint.h>

void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);
void AssignCanonicalCodes(const uint8_t* lengths, int count, uint32_t* codes);
