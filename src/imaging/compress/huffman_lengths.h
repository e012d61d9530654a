#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace torlen {

// One symbol of the code-length alphabet (RFC 1951 section 3.2.7): 0-15 are
// lengths; 16 repeats the previous length 3-6 times (extra 0-3), 17 and 18
// give 3-10 (extra 0-7) and 11-138 (extra 0-127) zero lengths.
struct CodeLengthSymbol {
  int symbol = 0;
  int extra = 0;
  bool operator==(const CodeLengthSymbol&) const = default;
};

// Huffman code lengths for the frequencies, none above maxLen; unused symbols
// get 0. Fewer than two used symbols still give two codes of length 1, so the
// code is always complete. The alphabet may hold at most 2^maxLen symbols and
// maxLen lies in 1..30, else ValueError "alphabet too large for the code
// length limit".
std::vector<std::int64_t> buildCodeLengths(std::span<const std::int64_t> freq, int maxLen);

// Run-length codes a list of code lengths into code-length symbols.
std::vector<CodeLengthSymbol> encodeCodeLengths(std::span<const std::int64_t> lengths);

// Canonical codes of lengths 0-15, each bit-reversed within its length so
// that it can be sent least significant bit first; length 0 gives code 0.
std::vector<std::uint16_t> canonicalCodes(std::span<const std::int64_t> lengths);

}  // namespace torlen
