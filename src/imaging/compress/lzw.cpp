#include "imaging/compress/lzw.h"

#include <algorithm>
#include <cstring>

namespace torlen {
namespace {

constexpr int kMaxWidth = 12;
constexpr int kTableSize = 1 << kMaxWidth;

// Codes least significant bit first (GIF, old TIFF): wider after entry
// 2^width - 1 is added.
struct LsbBits {
  static constexpr int kEarly = 0;
  static void put(std::uint64_t& buffer, int& count, std::uint8_t byte) {
    buffer |= std::uint64_t{byte} << count;
    count += 8;
  }
  static int take(std::uint64_t& buffer, int& count, int width) {
    const int code = static_cast<int>(buffer & ((1u << width) - 1));
    buffer >>= width;
    count -= width;
    return code;
  }
};

// Codes most significant bit first (TIFF): wider after entry 2^width - 2.
struct MsbBits {
  static constexpr int kEarly = 1;
  static void put(std::uint64_t& buffer, int& count, std::uint8_t byte) {
    buffer = buffer << 8 | byte;
    count += 8;
  }
  static int take(std::uint64_t& buffer, int& count, int width) {
    count -= width;
    return static_cast<int>((buffer >> count) & ((1u << width) - 1));
  }
};

// Appends the earlier output string [from, from + len) at pos, cut at n;
// returns the new end. The string lies wholly before pos, so whole 8-byte
// steps may read past its end (bytes that are about to be overwritten) while
// they stay inside the buffer.
std::int64_t copyEarlier(std::uint8_t* dst, std::int64_t pos, std::int64_t from, std::int64_t len,
                         std::int64_t n) {
  if (len <= n - pos - 8) {
    for (std::int64_t i = 0; i < len; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, dst + from + i, 8);
      std::memcpy(dst + pos + i, &v, 8);
    }
    return pos + len;
  }
  len = std::min(len, n - pos);
  std::memcpy(dst + pos, dst + from, static_cast<std::size_t>(len));
  return pos + len;
}

}  // namespace

LzwDecoder::LzwDecoder(std::span<const std::uint8_t> input, int minCodeSize, LzwStyle style)
    : input_(input),
      style_(style),
      minCodeSize_(minCodeSize),
      clear_(1 << minCodeSize),
      width_(minCodeSize + 1),
      next_(clear_ + 2) {}

LzwStatus LzwDecoder::decode(std::span<std::uint8_t> out, std::int64_t until) {
  return style_ == lzTiff ? run<MsbBits>(out, until) : run<LsbBits>(out, until);
}

template <class Bits>
LzwStatus LzwDecoder::run(std::span<std::uint8_t> out, std::int64_t until) {
  const auto n = static_cast<std::int64_t>(out.size());
  const auto inSize = static_cast<std::int64_t>(input_.size());
  const std::uint8_t* src = input_.data();
  std::uint8_t* dst = out.data();
  const int clear = clear_;
  const int end = clear + 1;
  const std::int64_t stop = std::min(until, n);
  // The loop works on copies of the state; every return stores them back.
  std::uint64_t buffer = bitBuffer_;
  int count = bitCount_;
  std::int64_t in = in_, pos = pos_;
  int width = width_, next = next_;
  bool havePrevious = havePrevious_;
  std::int64_t prevPos = prevPos_, prevLength = prevLength_;
  LzwStatus status = lsEnded;

  while (pos < stop) {
    // 56 bits or more hold the next code (at most 12 bits) for many codes.
    while (count <= 56 && in < inSize) Bits::put(buffer, count, src[in++]);
    if (count < width) break;
    const int code = Bits::take(buffer, count, width);
    if (code == clear) {
      width = minCodeSize_ + 1;
      next = clear + 2;
      havePrevious = false;
      continue;
    }
    if (code == end) break;

    const std::int64_t start = pos;
    if (code < clear) {
      dst[pos++] = static_cast<std::uint8_t>(code);
    } else if (!havePrevious || code > next) {
      status = lsBadCode;
      break;
    } else if (code < next) {
      const Entry e = table_[static_cast<std::size_t>(code)];
      pos = copyEarlier(dst, pos, e.position, e.length, n);
    } else {  // the previous string and its own first byte
      pos = copyEarlier(dst, pos, prevPos, prevLength, n);
      if (pos < n) dst[pos++] = dst[prevPos];
    }

    if (havePrevious && next < kTableSize) {
      table_[static_cast<std::size_t>(next)] = {static_cast<std::int32_t>(prevPos),
                                                static_cast<std::int32_t>(prevLength + 1)};
      // At or past, not at: with one-bit literals the first free entry is already past.
      if (next >= (1 << width) - 1 - Bits::kEarly && width < kMaxWidth) ++width;
      ++next;
    }
    havePrevious = true;
    prevPos = start;
    prevLength = pos - start;
  }
  if (status != lsBadCode && pos >= stop && pos < n) status = lsPaused;

  bitBuffer_ = buffer;
  bitCount_ = count;
  in_ = in;
  pos_ = pos;
  width_ = width;
  next_ = next;
  havePrevious_ = havePrevious;
  prevPos_ = prevPos;
  prevLength_ = prevLength;
  return status;
}

}  // namespace torlen
