#pragma once

// A stable sort of values by float64 keys, for the large sorts of the
// triangulation and the winding sweep: least-significant-digit radix passes
// over the keys' bits, a pass whose digits are all alike skipped. The values
// travel with their keys, so that the sorted sequence is read in order.

#include <cstdint>
#include <cstring>
#include <vector>

namespace torlen {

template <class T>
struct Keyed {
  std::uint64_t key;  // orderedBits of the sort key
  T value;
};

// Bits that order as the values do, for any double but NaN (-0.0 comes just
// before +0.0).
inline std::uint64_t orderedBits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Sorts by key; equal keys keep their order.
template <class T>
void radixSort(std::vector<Keyed<T>>& items) {
  std::size_t n = items.size();
  if (n < 2) return;
  // 8-bit digits for small inputs, 11 for large ones: few enough buckets for
  // the scatter to stay in cache.
  const int bits = n < 65536 ? 8 : 11;
  const int passes = (64 + bits - 1) / bits;
  const std::uint64_t buckets = std::uint64_t{1} << bits, mask = buckets - 1;
  std::vector<std::size_t> counts(passes * buckets, 0);
  for (const Keyed<T>& k : items)
    for (int d = 0; d < passes; ++d) ++counts[d * buckets + ((k.key >> (bits * d)) & mask)];
  std::vector<Keyed<T>> spare(n);
  for (int d = 0; d < passes; ++d) {
    std::size_t* count = &counts[d * buckets];
    if (count[(items[0].key >> (bits * d)) & mask] == n) continue;
    std::size_t sum = 0;
    for (std::uint64_t v = 0; v < buckets; ++v) {
      std::size_t c = count[v];
      count[v] = sum;
      sum += c;
    }
    for (const Keyed<T>& k : items) spare[count[(k.key >> (bits * d)) & mask]++] = k;
    items.swap(spare);
  }
}

}  // namespace torlen
