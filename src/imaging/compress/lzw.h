#pragma once

// The LZW decoder of GIF image data and TIFF strips and tiles.

#include <array>
#include <cstdint>
#include <span>

namespace torlen {

// How codes are packed and when they widen. Both start one bit wider than
// the literals and grow to 12 bits.
enum LzwStyle {
  lzGif,   // least significant bit first; wider once the table holds 2^width entries
  lzTiff,  // most significant bit first; wider one entry early, as TIFF writers do
};

// Why decode returned.
enum LzwStatus {
  lsPaused,   // `until` bytes are written and the stream goes on
  lsEnded,    // an end code, the end of the input or a full output
  lsBadCode,  // a code that is neither in the table nor the next one to be added
};

// The most bytes that `codes` LZW codes can stand for: each code's string is
// at most one byte longer than the one before, and no string is longer than
// the 4096-entry table allows.
constexpr std::int64_t lzwOutputBound(std::int64_t codes) {
  return codes > 4096 ? codes * 4096 : codes * (codes + 1) / 2;
}

// Decodes one LZW stream into one output buffer, in as many calls as the
// caller likes (a caller that reports progress stops at each step). The
// literals are 0 .. 2^minCodeSize - 1 (minCodeSize 1 to 8); the clear and end
// codes follow them. The table holds positions in the output, so every call
// gets the same buffer.
class LzwDecoder {
 public:
  LzwDecoder(std::span<const std::uint8_t> input, int minCodeSize, LzwStyle style);

  // Decodes into out until at least `until` bytes are written in all (or the
  // stream ends or fails); strings are cut at the end of out.
  LzwStatus decode(std::span<std::uint8_t> out, std::int64_t until);

  // Bytes written so far.
  std::int64_t size() const { return pos_; }

 private:
  struct Entry {
    std::int32_t position;
    std::int32_t length;
  };
  template <class Bits>
  LzwStatus run(std::span<std::uint8_t> out, std::int64_t until);

  std::span<const std::uint8_t> input_;
  std::int64_t in_ = 0;
  std::uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  LzwStyle style_;
  int minCodeSize_;
  int clear_;
  int width_;
  int next_;
  bool havePrevious_ = false;
  std::int64_t prevPos_ = 0;
  std::int64_t prevLength_ = 0;
  std::int64_t pos_ = 0;
  std::array<Entry, 4096> table_;
};

}  // namespace torlen
