// Length-limited Huffman code construction; see huffman_builder.h.
#include "tools/pack/huffman_builder.h"

#include <algorithm>
#include <vector>

void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
  std::vector<int> used;
  for (int i = 0; i < count; i++) {
    lengths[i] = 0;
    if (freqs[i] != 0) used.push_back(i);
  }
  if (used.empty()) return;
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return;
  }
  // Sort by frequency (ties by symbol) and build the tree with two queues.
  std::sort(used.begin(), used.end(), [&](int a, int b) {
    return freqs[a] != freqs[b] ? freqs[a] < freqs[b] : a < b;
  });
  size_t n = used.size();
  std::vector<uint64_t> weight(2 * n);
  std::vector<int> parent(2 * n, -1);
  for (size_t i = 0; i < n; i++) weight[i] = freqs[used[i]];
  // Two-queue merge: leaves sit sorted at [0, n), and each new inner node at [n, next) weighs at
  // least as much as the one before, so the lighter of the two queue fronts is the lightest node.
  // inner >= next means the inner queue is empty, and ties take the leaf.
  size_t leaf = 0, inner = n, next = n;
  auto take = [&]() -> size_t {
    if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (next < 2 * n - 1) {
    size_t a = take();
    size_t b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = (int)next;
    next++;
  }
  std::vector<int> depth(2 * n - 1, 0);
  // Parents have higher indices than their children and the root is 2n - 2 with depth 0, so
  // walking down from the root sets each parent's depth before its children need it.
  for (size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;

  // Count codes per length, folding overlong ones into maxLength, then
  // repair the Kraft sum.
  std::vector<uint32_t> perLength(maxLength + 1, 0);
  for (size_t i = 0; i < n; i++) perLength[std::min(depth[i], maxLength)]++;
  uint64_t kraft = 0;
  for (int k = 1; k <= maxLength; k++) kraft += (uint64_t)perLength[k] << (maxLength - k);
  while (kraft > (1ull << maxLength)) {
    // Each pass removes one code at maxLength and splits one shorter code at length k into two at
    // k + 1. This keeps the number of codes and lowers the sum by exactly one unit of
    // 2^-maxLength.
    perLength[maxLength]--;
    for (int k = maxLength - 1; k > 0; k--) {
      if (perLength[k] != 0) {
        perLength[k]--;
        perLength[k + 1] += 2;
        break;
      }
    }
    kraft--;
  }
  // Hand out the lengths: most frequent symbols (end of `used`) shortest.
  size_t pos = n;
  for (int k = 1; k <= maxLength; k++) {
    for (uint32_t j = 0; j < perLength[k]; j++) lengths[used[--pos]] = (uint8_t)k;
  }
}

void AssignCanonicalCodes(const uint8_t* lengths, int count, uint32_t* codes) {
  uint32_t perLength[17] = {0};
  for (int i = 0; i < count; i++) perLength[lengths[i]]++;
  perLength[0] = 0;
  uint32_t nextCode[17] = {0};
  uint32_t code = 0;
  for (int k = 1; k <= 16; k++) {
    // Worked example: lengths {2, 1, 3, 3} give counts 1, 1, 2 and first codes 0, 2 and 6 for
    // lengths 1, 2 and 3, so the four symbols get codes 2, 0, 6 and 7.
    code = (code + perLength[k - 1]) << 1;
    nextCode[k] = code;
  }
  for (int i = 0; i < count; i++) codes[i] = lengths[i] ? nextCode[lengths[i]]++ : 0;
}
