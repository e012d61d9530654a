#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/bytes.h"

namespace torlen {

// A bounds-checked cursor over bytes. Every read checks that its bytes lie
// inside the data; when they do not, the reader passes its message to its
// fail function, which raises the format's own error and does not return, so
// each format keeps its messages ("truncated PNG chunk", "JPEG: ..."). Reads
// never allocate.
//
//   ByteReader in(data, pngFail, "truncated PNG chunk");
//   std::uint32_t length = in.u32be();
class ByteReader {
 public:
  // Raises the caller's error with the given text; must not return.
  using FailFn = void (*)(std::string_view text);

  // The message is kept as a view: pass a literal or text that outlives the reader.
  ByteReader(std::span<const std::uint8_t> data, FailFn fail, std::string_view message)
      : data_(data), fail_(fail), message_(message) {}

  std::size_t size() const { return data_.size(); }
  std::size_t position() const { return at_; }
  std::size_t remaining() const { return data_.size() - at_; }
  bool atEnd() const { return at_ == data_.size(); }
  // True when n more bytes can be read.
  bool has(std::size_t n) const { return n <= remaining(); }
  std::span<const std::uint8_t> data() const { return data_; }
  // The bytes from the cursor to the end, without moving it.
  std::span<const std::uint8_t> rest() const { return data_.subspan(at_); }

  // Moves to an absolute position; a position past the end fails.
  void seek(std::size_t position) {
    if (position > data_.size()) fail();
    at_ = position;
  }
  void skip(std::size_t n) { at_ += need(n); }

  std::uint8_t u8() {
    need(1);
    return data_[at_++];
  }
  std::uint8_t peekU8() const {
    need(1);
    return data_[at_];
  }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(be(2)); }
  std::uint32_t u24be() { return static_cast<std::uint32_t>(be(3)); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(be(4)); }
  std::uint64_t u64be() { return be(8); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u24le() { return static_cast<std::uint32_t>(le(3)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64le() { return le(8); }
  std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
  std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
  std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }

  // The next n bytes as a view into the data.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    std::size_t start = at_;
    at_ += need(n);
    return data_.subspan(start, n);
  }
  std::string_view text(std::size_t n) {
    std::span<const std::uint8_t> b = bytes(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  // A reader over the next n bytes with the same failure.
  ByteReader sub(std::size_t n) { return ByteReader(bytes(n), fail_, message_); }

  // Raises the reader's error: its own message, or another text of the format.
  [[noreturn]] void fail() const { fail(message_); }
  [[noreturn]] void fail(std::string_view text) const {
    fail_(text);
    __builtin_unreachable();
  }

 private:
  // Checks that n bytes remain and returns n.
  std::size_t need(std::size_t n) const {
    if (n > remaining()) fail();
    return n;
  }
  std::uint64_t be(std::size_t n) {
    const std::uint8_t* p = data_.data() + at_;
    at_ += need(n);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }
  std::uint64_t le(std::size_t n) {
    const std::uint8_t* p = data_.data() + at_;
    at_ += need(n);
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }

  std::span<const std::uint8_t> data_;
  FailFn fail_;
  std::string_view message_;
  std::size_t at_ = 0;
};

// Unchecked reads at a known-good position, for fixed layouts whose length
// the caller has already checked and for hot loops.
inline std::uint16_t loadU16be(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t loadU32be(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
inline std::uint16_t loadU16le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadU32le(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t loadU64le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Appends fields in the given byte order, for the writers of the same layouts.
inline void appendU16be(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void appendU32be(Bytes& out, std::uint32_t v) {
  appendU16be(out, v >> 16);
  appendU16be(out, v & 0xFFFF);
}
inline void appendU16le(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void appendU32le(Bytes& out, std::uint32_t v) {
  appendU16le(out, v & 0xFFFF);
  appendU16le(out, v >> 16);
}

}  // namespace torlen
