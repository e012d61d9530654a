#include "imaging/compress/checksum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/errors.h"

namespace torlen {
namespace {

// The reflected CRC-32 of ISO 3309, as PNG (ISO/IEC 15948 annex D) uses it.
// Built by the compiler, so there is nothing to initialise at run time.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

// Slicing by eight: row k gives the CRC of a byte followed by k zero bytes, so eight bytes are
// folded in with eight lookups and no chain from one byte to the next.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcSlices = [] {
  std::array<std::array<std::uint32_t, 256>, 8> rows{};
  rows[0] = kCrcTable;
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n)
      rows[k][n] = (rows[k - 1][n] >> 8) ^ kCrcTable[rows[k - 1][n] & 0xFF];
  return rows;
}();

// The largest n with 255 n (n + 1) / 2 + (n + 1) (65521 - 1) below 2^32
// (RFC 1950 section 9): sums of that many bytes cannot overflow.
constexpr std::size_t kAdlerChunk = 5552;
constexpr std::uint32_t kAdlerBase = 65521;

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::int64_t start, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(data.size());
  if (start < 0 || start > size || count > size - start) {
    throw ValueError("checksum range outside the data");
  }
  if (count < 0) count = size - start;
  std::uint32_t c = 0xFFFFFFFFu;
  const std::uint8_t* p = data.data() + start;
  const std::uint8_t* end = p + count;
  if constexpr (std::endian::native == std::endian::little) {
    const auto& t = kCrcSlices;
    for (; end - p >= 8; p += 8) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + 4, 4);
      low ^= c;
      c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
    }
  }
  for (; p != end; ++p) c = kCrcTable[(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t end = std::min(data.size(), i + kAdlerChunk);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return (b << 16) | a;
}

}  // namespace torlen
