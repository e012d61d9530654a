#pragma once

#include <cstdint>
#include <span>

#include "base/byte_reader.h"

namespace torlen {

// Least-significant-bit-first reader of a lossless WebP bitstream. Reading
// past the end never fails by itself: the window is topped up with zero bytes
// and those bits are counted, so that callers can test exhausted() at the
// points where running out is an error.
class Vp8lBitReader {
 public:
  explicit Vp8lBitReader(std::span<const std::uint8_t> data)
      : data_(data.data()), size_(data.size()) {
    fill();
  }

  // Tops the window up to at least 32 valid bits; every symbol decode and
  // its extra bits fit in that without a refill in between.
  void fill() {
    if (bits_ >= 32) return;
    if (size_ - pos_ >= 8) {
      // Load eight bytes; the bytes that do not fit whole are loaded again
      // later at the same place, so the partial bits above bits_ agree.
      window_ |= loadU64le(data_ + pos_) << bits_;
      const int take = (63 - bits_) >> 3;
      pos_ += static_cast<std::size_t>(take);
      bits_ += take * 8;
      return;
    }
    while (bits_ <= 56) {
      std::uint64_t byte = 0;
      if (pos_ < size_) {
        byte = data_[pos_++];
      } else {
        zeroBits_ += 8;
      }
      window_ |= byte << bits_;
      bits_ += 8;
    }
  }

  // The next valid bits of the window, least significant first.
  std::uint64_t peek() const { return window_; }
  void skip(int n) {
    window_ >>= n;
    bits_ -= n;
  }
  std::uint32_t readBits(int n) {
    if (bits_ < n) fill();
    const auto v = static_cast<std::uint32_t>(window_ & ((std::uint64_t{1} << n) - 1));
    skip(n);
    return v;
  }
  bool readBit() { return readBits(1) != 0; }

  // True once a zero bit supplied beyond the end of the data was consumed.
  bool exhausted() const { return zeroBits_ > static_cast<std::uint64_t>(bits_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint64_t window_ = 0;
  int bits_ = 0;
  std::uint64_t zeroBits_ = 0;
};

}  // namespace torlen
