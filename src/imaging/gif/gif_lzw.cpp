#include "imaging/gif/gif_lzw.h"

#include <array>
#include <cstring>

#include "base/errors.h"

namespace torlen {
namespace {

// Each table entry is a string already written to the output.
struct LzwEntry {
  std::int32_t start = 0;
  std::int32_t length = 0;
};

}  // namespace

std::int64_t decodeGifLzw(std::span<const std::uint8_t> data, int minCodeSize,
                          std::span<std::uint8_t> out, std::int64_t total,
                          const ProgressFn& progress) {
  const auto room = static_cast<std::int64_t>(out.size());
  const auto size = static_cast<std::int64_t>(data.size());
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  int next = clear + 2;
  int codeSize = minCodeSize + 1;
  int mask = (1 << codeSize) - 1;
  std::array<LzwEntry, 4096> table{};
  bool havePrevious = false;
  std::int64_t prevStart = 0, prevLength = 0;

  std::uint64_t bitBuffer = 0;
  int bitCount = 0;
  std::int64_t in = 0;
  std::int64_t count = 0;

  const std::int64_t step = total > 3276799 ? total / 50 : 65536;
  std::int64_t threshold = step;
  std::int64_t lastSent = -1;

  while (count < room) {
    while (bitCount < 57 && in < size) {
      bitBuffer |= std::uint64_t{data[static_cast<std::size_t>(in++)]} << bitCount;
      bitCount += 8;
    }
    if (bitCount < codeSize) break;
    const int code = static_cast<int>(bitBuffer & static_cast<std::uint64_t>(mask));
    bitBuffer >>= codeSize;
    bitCount -= codeSize;

    if (code == clear) {
      next = clear + 2;
      codeSize = minCodeSize + 1;
      mask = (1 << codeSize) - 1;
      havePrevious = false;
      continue;
    }
    if (code == end) break;

    const std::int64_t start = count;
    if (code < clear) {
      out[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(code);
    } else if (code < next) {
      const LzwEntry& e = table[static_cast<std::size_t>(code)];
      const std::int64_t n = std::min<std::int64_t>(e.length, room - count);
      std::memcpy(out.data() + count, out.data() + e.start, static_cast<std::size_t>(n));
      count += n;
    } else if (code == next && havePrevious) {
      const std::int64_t n = std::min(prevLength, room - count);
      std::memcpy(out.data() + count, out.data() + prevStart, static_cast<std::size_t>(n));
      count += n;
      if (count < room) {
        out[static_cast<std::size_t>(count)] = out[static_cast<std::size_t>(prevStart)];
        ++count;
      }
    } else {
      throw ValueError("GIF: bad LZW code");
    }

    if (next <= 4095 && havePrevious) {
      table[static_cast<std::size_t>(next)] = {static_cast<std::int32_t>(prevStart),
                                               static_cast<std::int32_t>(prevLength + 1)};
      ++next;
      if (next > mask && codeSize < 12) {
        ++codeSize;
        mask = (1 << codeSize) - 1;
      }
    }
    havePrevious = true;
    prevStart = start;
    prevLength = count - start;

    if (progress && count >= threshold) {
      const std::int64_t done = count * 900 / total;
      if (done != lastSent) progress(done, 1000);
      lastSent = done;
      threshold += step;
    }
  }
  return count;
}

}  // namespace torlen
