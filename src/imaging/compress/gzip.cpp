#include "imaging/compress/gzip.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/inflate.h"
#include "imaging/compress/little_endian.h"

namespace torlen {
namespace {

// Header fields and flags of a gzip member (RFC 1952, 2.3.1).
constexpr std::uint8_t kMagic1 = 0x1F;
constexpr std::uint8_t kMagic2 = 0x8B;
constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kFlagHeaderCrc = 2;
constexpr std::uint8_t kFlagExtra = 4;
constexpr std::uint8_t kFlagName = 8;
constexpr std::uint8_t kFlagComment = 16;
constexpr std::size_t kFixedHeader = 10;
constexpr std::size_t kTrailer = 8;

[[noreturn]] void failDamaged() { throw ValueError("a damaged gzip file"); }

// Just past the zero byte that ends a name or comment starting at `at`.
std::size_t skipZeroTerminated(std::span<const std::uint8_t> data, std::size_t at) {
  if (at >= data.size()) failDamaged();
  auto zero = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), 0);
  if (zero == data.end()) failDamaged();
  return static_cast<std::size_t>(zero - data.begin()) + 1;
}

// Where the deflate data starts.
std::size_t skipHeader(std::span<const std::uint8_t> data) {
  const std::uint8_t flags = data[3];
  std::size_t at = kFixedHeader;
  if (flags & kFlagExtra) at += 2 + readLe16(data, kFixedHeader);
  if (flags & kFlagName) at = skipZeroTerminated(data, at);
  if (flags & kFlagComment) at = skipZeroTerminated(data, at);
  if (flags & kFlagHeaderCrc) {
    if (at > data.size() || data.size() - at < 2) failDamaged();
    if (readLe16(data, at) != (crc32(data, 0, static_cast<std::int64_t>(at)) & 0xFFFF))
      failDamaged();
    at += 2;
  }
  if (at >= data.size()) failDamaged();
  return at;
}

}  // namespace

Bytes gunzip(std::span<const std::uint8_t> data, std::int64_t maxOutput) {
  if (data.size() <= 17 || data[0] != kMagic1 || data[1] != kMagic2 || data[2] != kMethodDeflate) {
    throw ValueError("not a gzip file");
  }
  auto rest = data.subspan(skipHeader(data));
  // A single-member file ends with the trailer, whose length field makes a
  // good size hint; the inflater bounds it by its input and maxOutput.
  const std::int64_t hint = readLe32(data, data.size() - 4);
  std::size_t used = 0;
  Bytes content = inflate(rest, false, {}, hint, maxOutput, &used);

  // The trailer follows the deflate data directly: CRC-32 of the content,
  // then its length mod 2^32. More members or padding may come after it.
  if (rest.size() - used < kTrailer) throw ValueError("gzip data does not check out");
  const std::uint32_t crc = crc32(content);
  const auto length = static_cast<std::uint32_t>(content.size());
  if (readLe32(rest, used) == crc && readLe32(rest, used + 4) == length) return content;
  throw ValueError("gzip data does not check out");
}

}  // namespace torlen
