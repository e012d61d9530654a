#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/webp/vp8l_bit_reader.h"

namespace torlen {

// Prefix codes of a lossless WebP image stream as two-level lookup tables of
// 32-bit entries: code length in the upper 16 bits, symbol in the lower 16.
// A root entry whose length is above kPrefixRootBits leads to a second-level
// table: its symbol field is that table's offset from the root and its
// length field is kPrefixRootBits plus the second level's index bits.
inline constexpr int kPrefixRootBits = 8;

// Appends the tables of one code built from its code lengths (lengths.size()
// is the alphabet size) to `tables` and returns the offset of its root.
// Raises "bad code length", "empty prefix code", "bad prefix code" or
// "incomplete prefix code".
std::uint32_t buildPrefixTable(std::span<const std::uint8_t> lengths, int rootBits,
                               std::vector<std::uint32_t>& tables);

// Reads one prefix code of an alphabet of `alphabetSize` symbols from the
// bitstream and appends its tables; returns the root's offset.
std::uint32_t readPrefixCode(Vp8lBitReader& reader, int alphabetSize,
                             std::vector<std::uint32_t>& tables);

// Decodes one symbol; the reader must hold at least 15 valid bits (fill()).
inline int readSymbol(const std::uint32_t* table, Vp8lBitReader& reader) {
  const std::uint64_t window = reader.peek();
  std::uint32_t entry = table[window & ((1u << kPrefixRootBits) - 1)];
  int length = static_cast<int>(entry >> 16);
  if (length > kPrefixRootBits) {
    const int subBits = length - kPrefixRootBits;
    entry = table[(entry & 0xFFFF) +
                  ((window >> kPrefixRootBits) & ((std::uint64_t{1} << subBits) - 1))];
    length = static_cast<int>(entry >> 16);
  }
  reader.skip(length);
  return static_cast<int>(entry & 0xFFFF);
}

// True when the code has a single symbol (decoded with zero bits).
inline bool isSingleSymbol(const std::uint32_t* table) { return (table[0] >> 16) == 0; }

}  // namespace torlen
