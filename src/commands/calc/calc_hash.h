#pragma once

// The 64-bit hash primitives of the toolpath source hash, the stock key and the moves hash.
// Their values are kept in project files, so every step is fixed to the bit.

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace torlen {

inline std::uint64_t hashMix(std::uint64_t h, std::uint64_t v) {
  const std::uint64_t t = (h + v) * 1025u;
  return t ^ (t >> 6);
}

// The final scramble without the replacement of 0.
inline std::uint64_t hashScramble(std::uint64_t h) {
  const std::uint64_t t = h * 9u;
  return (t ^ (t >> 11)) * 32769u;
}

// hashScramble, 0 becoming 1: a finished hash is never 0.
inline std::uint64_t hashFinish(std::uint64_t h) {
  const std::uint64_t u = hashScramble(h);
  return u == 0 ? 1 : u;
}

inline std::uint64_t hashHiXorLo(std::uint64_t p, std::uint64_t q) {
  const unsigned __int128 r = static_cast<unsigned __int128>(p) * q;
  return static_cast<std::uint64_t>(r >> 64) ^ static_cast<std::uint64_t>(r);
}

inline std::uint64_t hashInt(std::uint64_t v) {
  const std::uint64_t a = hashHiXorLo(0xa0761d6478bd642full, v ^ 0xe7037ed1a0b428dbull);
  return hashHiXorLo(a, 0xeb44accab455d16dull);
}

// -0.0 hashes as +0.0; NaN payloads stay apart.
inline std::uint64_t hashFloat(double x) { return hashInt(std::bit_cast<std::uint64_t>(x + 0.0)); }

// FarmHash Hash64 (farmhashna) of the bytes.
std::uint64_t hashText(std::string_view text);

inline std::uint64_t hashBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  std::uint64_t h = 0;
  for (const std::uint8_t b : bytes) h = hashMix(h, b);
  return hashScramble(h);
}

}  // namespace torlen
