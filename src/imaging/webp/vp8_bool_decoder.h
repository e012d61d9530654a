#pragma once

// The boolean entropy decoder through which every coded bit of a VP8 frame
// is read. Bits are taken into a 64-bit window 56 at a time, so most reads
// touch no memory; the bit arithmetic is that of the standard decoder.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torlen {

struct BoolDecoder {
  const std::uint8_t* position = nullptr;  // next byte not yet in the window
  const std::uint8_t* end = nullptr;       // one past the decoder's last byte
  std::uint64_t value = 0;                 // bits taken ahead
  std::uint32_t rangeMinusOne = 254;
  int bitCount = -8;   // window bits below the 8 under comparison
  bool atEnd = false;  // set once a byte at or past `end` was needed
};

// Starts a decoder over data[start, start + length); a range of length 0 is
// at its end at once.
void initBoolDecoder(BoolDecoder& decoder, const std::uint8_t* data, std::size_t start,
                     std::size_t length);

// Refill of the last bytes of the range; past the end one zero byte is
// supplied and atEnd set.
void refillBoolDecoderTail(BoolDecoder& decoder);

inline void refillBoolDecoder(BoolDecoder& decoder) {
  if (decoder.end - decoder.position >= 8) {
    std::uint64_t word;
    std::memcpy(&word, decoder.position, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    decoder.value = (decoder.value << 56) | (word >> 8);
    decoder.position += 7;
    decoder.bitCount += 56;
  } else {
    refillBoolDecoderTail(decoder);
  }
}

// One bit whose chance of being 0 is probability / 256 (probability 0-255).
inline int readBit(BoolDecoder& decoder, int probability) {
  if (decoder.bitCount < 0) refillBoolDecoder(decoder);
  const std::uint32_t split =
      (decoder.rangeMinusOne * static_cast<std::uint32_t>(probability)) >> 8;
  const auto v = static_cast<std::uint32_t>(decoder.value >> decoder.bitCount);
  std::uint32_t range;
  int bit;
  if (v > split) {
    range = decoder.rangeMinusOne - split;
    decoder.value -= static_cast<std::uint64_t>(split + 1) << decoder.bitCount;
    bit = 1;
  } else {
    range = split + 1;
    bit = 0;
  }
  const int shift = std::countl_zero(range) - 24;  // brings range back to 128-255
  decoder.rangeMinusOne = (range << shift) - 1;
  decoder.bitCount -= shift;
  return bit;
}

// n bits at probability 128, most significant first.
inline std::uint32_t readLiteral(BoolDecoder& decoder, int n) {
  std::uint32_t v = 0;
  while (n-- > 0) v = (v << 1) | static_cast<std::uint32_t>(readBit(decoder, 128));
  return v;
}

// A magnitude of n bits followed by a sign bit (1 negates).
inline int readSigned(BoolDecoder& decoder, int n) {
  const int v = static_cast<int>(readLiteral(decoder, n));
  return readBit(decoder, 128) ? -v : v;
}

}  // namespace torlen
