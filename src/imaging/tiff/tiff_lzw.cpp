#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/tiff/tiff_codecs.h"
#include "imaging/tiff/tiff_container.h"

namespace torlen {
namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

// Codes most significant bit first across bytes.
struct MsbBits {
  static constexpr int kEarly = 1;  // widen after entry 2^w - 2
  std::uint64_t buffer = 0;
  int count = 0;
  void put(std::uint8_t byte) {
    buffer = buffer << 8 | byte;
    count += 8;
  }
  int take(int width) {
    count -= width;
    return static_cast<int>((buffer >> count) & ((1u << width) - 1));
  }
};

// Codes least significant bit first.
struct LsbBits {
  static constexpr int kEarly = 0;  // widen after entry 2^w - 1
  std::uint64_t buffer = 0;
  int count = 0;
  void put(std::uint8_t byte) {
    buffer |= std::uint64_t{byte} << count;
    count += 8;
  }
  int take(int width) {
    const int code = static_cast<int>(buffer & ((1u << width) - 1));
    buffer >>= width;
    count -= width;
    return code;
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

template <class Bits>
std::int64_t decodeLzw(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  struct Entry {
    std::int32_t position;
    std::int32_t length;
  };
  std::array<Entry, kTableSize> table;
  const auto n = static_cast<std::int64_t>(out.size());
  const auto inSize = static_cast<std::int64_t>(input.size());
  std::uint8_t* dst = out.data();
  Bits bits;
  std::int64_t in = 0, pos = 0;
  int width = 9;
  int next = kFirstFree;
  bool havePrevious = false;
  std::int64_t prevPos = 0, prevLength = 0;

  while (pos < n) {
    while (bits.count <= 56 && in < inSize) bits.put(input[static_cast<std::size_t>(in++)]);
    if (bits.count < width) break;
    const int code = bits.take(width);
    if (code == kClear) {
      width = 9;
      next = kFirstFree;
      havePrevious = false;
      continue;
    }
    if (code == kEnd) break;

    const std::int64_t start = pos;
    if (code < kClear) {
      dst[pos++] = static_cast<std::uint8_t>(code);
    } else if (!havePrevious || code > next) {
      tiffFail("corrupt LZW data");
    } else if (code < next) {
      const Entry e = table[static_cast<std::size_t>(code)];
      pos = copyEarlier(dst, pos, e.position, e.length, n);
    } else {  // the previous string and its own first byte
      pos = copyEarlier(dst, pos, prevPos, prevLength, n);
      if (pos < n) dst[pos++] = dst[prevPos];
    }

    if (havePrevious && next < kTableSize) {
      table[static_cast<std::size_t>(next)] = {static_cast<std::int32_t>(prevPos),
                                               static_cast<std::int32_t>(prevLength + 1)};
      if (next == (1 << width) - 1 - Bits::kEarly && width < 12) ++width;
      ++next;
    }
    havePrevious = true;
    prevPos = start;
    prevLength = pos - start;
  }
  return pos;
}

}  // namespace

std::int64_t decodeLzwMsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  return decodeLzw<MsbBits>(input, out);
}

std::int64_t decodeLzwLsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  return decodeLzw<LsbBits>(input, out);
}

}  // namespace torlen
