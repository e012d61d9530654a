#include "imaging/compress/huffman_lengths.h"

#include <algorithm>
#include <stdexcept>

namespace torlen {

std::vector<std::int64_t> buildCodeLengths(std::span<const std::int64_t> freq, int maxLen) {
  const std::size_t size = freq.size();
  if (maxLen < 1 || maxLen > 30 || size > (std::size_t{1} << maxLen)) {
    throw std::logic_error("alphabet too large for the code length limit");
  }
  std::vector<std::int64_t> lengths(size, 0);

  // Leaves sorted by (frequency, symbol).
  std::vector<std::pair<std::int64_t, std::int32_t>> leaves;
  leaves.reserve(size);
  for (std::size_t s = 0; s < size; ++s) {
    if (freq[s] > 0) leaves.emplace_back(freq[s], static_cast<std::int32_t>(s));
  }
  const std::size_t n = leaves.size();

  if (n <= 1) {
    int ones = 0;
    if (n == 1) {
      lengths[static_cast<std::size_t>(leaves[0].second)] = 1;
      ++ones;
    }
    for (std::size_t s = 0; s < size && ones < 2; ++s) {
      if (freq[s] <= 0) {
        lengths[s] = 1;
        ++ones;
      }
    }
    return lengths;
  }
  std::sort(leaves.begin(), leaves.end());

  // Nodes 0..n-1 are the leaves, n..2n-2 the internal nodes in order of
  // creation; both queues are sorted, so each step takes the smaller head,
  // the leaf on a tie.
  const std::size_t nodes = 2 * n - 1;
  std::vector<std::int64_t> weight(nodes);
  std::vector<std::int32_t> parent(nodes, 0);
  for (std::size_t i = 0; i < n; ++i) weight[i] = leaves[i].first;
  std::size_t nextLeaf = 0;
  std::size_t nextInternal = n;
  auto take = [&](std::size_t created) {
    if (nextLeaf < n && (nextInternal >= created || weight[nextLeaf] <= weight[nextInternal])) {
      return nextLeaf++;
    }
    return nextInternal++;
  };
  for (std::size_t k = n; k < nodes; ++k) {
    const std::size_t a = take(k);
    const std::size_t b = take(k);
    weight[k] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<std::int32_t>(k);
  }

  // Depths from the root down (parents come after their children), clamped.
  std::vector<std::int32_t> depth(nodes, 0);
  std::int64_t overflow = 0;
  for (std::size_t i = nodes - 1; i-- > 0;) {
    std::int32_t d = depth[static_cast<std::size_t>(parent[i])] + 1;
    if (d > maxLen) {
      d = maxLen;
      ++overflow;
    }
    depth[i] = d;
  }

  if (overflow == 0) {
    for (std::size_t i = 0; i < n; ++i) {
      lengths[static_cast<std::size_t>(leaves[i].second)] = depth[i];
    }
    return lengths;
  }

  // Repair on counts per length: each step moves one leaf from the deepest
  // length below the limit one level down with a leaf from the limit as its
  // sibling, which frees room for two clamped nodes.
  std::vector<std::int64_t> blCount(static_cast<std::size_t>(maxLen) + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++blCount[static_cast<std::size_t>(depth[i])];
  while (overflow > 0) {
    std::size_t bits = static_cast<std::size_t>(maxLen) - 1;
    while (blCount[bits] == 0) --bits;
    --blCount[bits];
    blCount[bits + 1] += 2;
    --blCount[static_cast<std::size_t>(maxLen)];
    overflow -= 2;
  }
  // The longest codes go to the rarest symbols.
  std::size_t leaf = 0;
  for (int len = maxLen; len >= 1; --len) {
    for (std::int64_t c = blCount[static_cast<std::size_t>(len)]; c > 0 && leaf < n; --c) {
      lengths[static_cast<std::size_t>(leaves[leaf++].second)] = len;
    }
  }
  return lengths;
}

std::vector<CodeLengthSymbol> encodeCodeLengths(std::span<const std::int64_t> lengths) {
  std::vector<CodeLengthSymbol> out;
  const std::size_t size = lengths.size();
  std::int64_t previous = -1;  // none
  std::size_t i = 0;
  while (i < size) {
    const std::int64_t v = lengths[i];
    std::size_t r = 1;
    while (i + r < size && lengths[i + r] == v) ++r;
    if (v == 0 && r >= 11) {
      const std::size_t run = std::min<std::size_t>(r, 138);
      out.push_back({18, static_cast<int>(run - 11)});
      i += run;
      previous = 0;
    } else if (v == 0 && r >= 3) {
      out.push_back({17, static_cast<int>(r - 3)});
      i += r;
      previous = 0;
    } else if (v == previous && r >= 3) {
      const std::size_t run = std::min<std::size_t>(r, 6);
      out.push_back({16, static_cast<int>(run - 3)});
      i += run;
    } else {
      out.push_back({static_cast<int>(v), 0});
      ++i;
      previous = v;
    }
  }
  return out;
}

std::vector<std::uint16_t> canonicalCodes(std::span<const std::int64_t> lengths) {
  // RFC 1951 section 3.2.2.
  constexpr int kMaxBits = 15;
  std::int64_t count[kMaxBits + 1] = {};
  for (std::int64_t len : lengths) {
    if (len > 0) ++count[len];
  }
  std::uint32_t next[kMaxBits + 1] = {};
  std::uint32_t code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + static_cast<std::uint32_t>(count[bits - 1])) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const std::int64_t len = lengths[s];
    if (len == 0) continue;
    std::uint32_t c = next[len]++;
    std::uint32_t reversed = 0;
    for (std::int64_t b = 0; b < len; ++b) {
      reversed = (reversed << 1) | (c & 1);
      c >>= 1;
    }
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

}  // namespace torlen
