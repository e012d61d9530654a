#include "imaging/compress/huffman_lengths.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"
#include "imaging/compress/deflate_tables.h"

namespace torlen {
namespace {

// A used symbol: (frequency, symbol), which sorts the rarest first and
// symbols of equal frequency in their order.
using Leaf = std::pair<std::int64_t, std::int32_t>;

// Fewer than two used symbols: the used one, if any, and the first unused
// ones get length 1, two in all.
void setTwoOnes(std::span<const std::int64_t> freq, const std::vector<Leaf>& leaves,
                std::vector<std::int64_t>& lengths) {
  int ones = 0;
  if (leaves.size() == 1) {
    lengths[static_cast<std::size_t>(leaves[0].second)] = 1;
    ++ones;
  }
  for (std::size_t s = 0; s < freq.size() && ones < 2; ++s) {
    if (freq[s] <= 0) {
      lengths[s] = 1;
      ++ones;
    }
  }
}

// The parent of every node of the Huffman tree over the sorted leaves. Nodes
// 0..n-1 are the leaves, n..2n-2 the internal nodes in order of creation;
// both queues are sorted, so each step takes the smaller head, the leaf on a
// tie.
std::vector<std::int32_t> huffmanTree(const std::vector<Leaf>& leaves) {
  const std::size_t n = leaves.size();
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
  return parent;
}

// Depths from the root down (parents come after their children), clamped to
// maxLen; `clamped` counts the nodes that were deeper.
std::vector<std::int32_t> clampedDepths(const std::vector<std::int32_t>& parent, int maxLen,
                                        std::int64_t& clamped) {
  std::vector<std::int32_t> depth(parent.size(), 0);
  clamped = 0;
  for (std::size_t i = parent.size() - 1; i-- > 0;) {
    std::int32_t d = depth[static_cast<std::size_t>(parent[i])] + 1;
    if (d > maxLen) {
      d = maxLen;
      ++clamped;
    }
    depth[i] = d;
  }
  return depth;
}

// Repair on counts per length: each step moves one leaf from the deepest
// length below the limit one level down with a leaf from the limit as its
// sibling, which frees room for two clamped nodes. The longest codes then go
// to the rarest symbols.
void setRepairedLengths(const std::vector<Leaf>& leaves, const std::vector<std::int32_t>& depth,
                        int maxLen, std::int64_t clamped, std::vector<std::int64_t>& lengths) {
  const std::size_t n = leaves.size();
  std::vector<std::int64_t> blCount(static_cast<std::size_t>(maxLen) + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++blCount[static_cast<std::size_t>(depth[i])];
  while (clamped > 0) {
    std::size_t bits = static_cast<std::size_t>(maxLen) - 1;
    while (blCount[bits] == 0) --bits;
    --blCount[bits];
    blCount[bits + 1] += 2;
    --blCount[static_cast<std::size_t>(maxLen)];
    clamped -= 2;
  }
  std::size_t leaf = 0;
  for (int len = maxLen; len >= 1; --len) {
    for (std::int64_t c = blCount[static_cast<std::size_t>(len)]; c > 0 && leaf < n; --c) {
      lengths[static_cast<std::size_t>(leaves[leaf++].second)] = len;
    }
  }
}

}  // namespace

std::vector<std::int64_t> buildCodeLengths(std::span<const std::int64_t> freq, int maxLen) {
  const std::size_t size = freq.size();
  if (maxLen < 1 || maxLen > 30 || size > (std::size_t{1} << maxLen)) {
    throw ValueError("alphabet too large for the code length limit");
  }
  std::vector<std::int64_t> lengths(size, 0);
  std::vector<Leaf> leaves;
  leaves.reserve(size);
  for (std::size_t s = 0; s < size; ++s) {
    if (freq[s] > 0) leaves.emplace_back(freq[s], static_cast<std::int32_t>(s));
  }
  if (leaves.size() <= 1) {
    setTwoOnes(freq, leaves, lengths);
    return lengths;
  }
  std::sort(leaves.begin(), leaves.end());

  std::int64_t clamped = 0;
  const std::vector<std::int32_t> depth = clampedDepths(huffmanTree(leaves), maxLen, clamped);
  if (clamped == 0) {
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      lengths[static_cast<std::size_t>(leaves[i].second)] = depth[i];
    }
  } else {
    setRepairedLengths(leaves, depth, maxLen, clamped, lengths);
  }
  return lengths;
}

std::vector<CodeLengthSymbol> encodeCodeLengths(std::span<const std::int64_t> lengths) {
  const CodeLengthRepeat& previousRun = codeLengthRepeat(kRepeatPrevious);
  const CodeLengthRepeat& zeroRun = codeLengthRepeat(kRepeatZeros);
  const CodeLengthRepeat& longZeroRun = codeLengthRepeat(kRepeatManyZeros);
  std::vector<CodeLengthSymbol> out;
  const std::size_t size = lengths.size();
  std::int64_t previous = -1;  // none
  std::size_t i = 0;
  while (i < size) {
    const std::int64_t v = lengths[i];
    std::size_t r = 1;
    while (i + r < size && lengths[i + r] == v) ++r;
    if (v == 0 && r >= static_cast<std::size_t>(longZeroRun.shortest)) {
      const std::size_t run = std::min<std::size_t>(r, longZeroRun.longest);
      out.push_back({kRepeatManyZeros, static_cast<int>(run) - longZeroRun.shortest});
      i += run;
      previous = 0;
    } else if (v == 0 && r >= static_cast<std::size_t>(zeroRun.shortest)) {
      // Runs of 11 or more took the branch above.
      out.push_back({kRepeatZeros, static_cast<int>(r) - zeroRun.shortest});
      i += r;
      previous = 0;
    } else if (v == previous && r >= static_cast<std::size_t>(previousRun.shortest)) {
      const std::size_t run = std::min<std::size_t>(r, previousRun.longest);
      out.push_back({kRepeatPrevious, static_cast<int>(run) - previousRun.shortest});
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
  constexpr int kMaxBits = kDeflateMaxCodeBits;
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
