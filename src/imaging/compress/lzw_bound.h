#pragma once

#include <cstdint>

namespace torlen {

// The most bytes that `codes` LZW codes can stand for: each code's string is
// at most one byte longer than the one before, and no string is longer than
// the 4096-entry table allows.
constexpr std::int64_t lzwOutputBound(std::int64_t codes) {
  return codes > 4096 ? codes * 4096 : codes * (codes + 1) / 2;
}

}  // namespace torlen
