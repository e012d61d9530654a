#include "imaging/compress/tar.h"

#include <algorithm>
#include <string>

#include "base/errors.h"

namespace torlen {
namespace {

// Header fields of a tar archive (POSIX.1-2001 ustar, pax "ustar Interchange
// Format"); the older form has no prefix field and zeros in its place.
constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameAt = 0, kNameSize = 100;
constexpr std::size_t kSizeAt = 124, kSizeSize = 12;
constexpr std::size_t kChecksumAt = 148, kChecksumSize = 8;
constexpr std::size_t kTypeAt = 156;
constexpr std::size_t kPrefixAt = 345, kPrefixSize = 155;

std::string_view zeroEnded(const std::uint8_t* field, std::size_t size) {
  auto text = reinterpret_cast<const char*>(field);
  return std::string_view(text,
                          static_cast<std::size_t>(std::find(text, text + size, '\0') - text));
}

// An octal number field; zero bytes and spaces at either end are ignored.
std::uint64_t readOctal(const std::uint8_t* field, std::size_t size) {
  std::size_t first = 0, last = size;
  auto blank = [](std::uint8_t c) { return c == 0 || c == ' '; };
  while (first < last && blank(field[first])) ++first;
  while (last > first && blank(field[last - 1])) --last;
  std::uint64_t value = 0;  // at most 12 digits: below 2^36
  for (std::size_t i = first; i < last; ++i) {
    if (field[i] < '0' || field[i] > '7') throw ValueError("bad octal number in tar header");
    value = value * 8 + (field[i] - '0');
  }
  return value;
}

// The header checksum counts the checksum field as spaces; old writers
// summed signed bytes, so either sum is accepted.
bool checksumMatches(const std::uint8_t* header) {
  std::uint64_t stored = readOctal(header + kChecksumAt, kChecksumSize);
  std::int64_t unsignedSum = 0, signedSum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    bool inField = i >= kChecksumAt && i < kChecksumAt + kChecksumSize;
    std::uint8_t c = inField ? ' ' : header[i];
    unsignedSum += c;
    signedSum += static_cast<std::int8_t>(c);
  }
  return static_cast<std::int64_t>(stored) == unsignedSum ||
         static_cast<std::int64_t>(stored) == signedSum;
}

}  // namespace

Bytes tarFile(std::span<const std::uint8_t> data, std::string_view name) {
  std::size_t at = 0;
  while (data.size() - at >= kBlock) {
    const std::uint8_t* header = data.data() + at;
    std::string fullName(zeroEnded(header + kNameAt, kNameSize));
    if (fullName.empty()) break;  // the zero blocks that end the archive
    if (!checksumMatches(header)) throw ValueError("damaged tar header");
    std::string_view prefix = zeroEnded(header + kPrefixAt, kPrefixSize);
    if (!prefix.empty()) fullName = std::string(prefix) + "/" + fullName;
    const std::uint64_t size = readOctal(header + kSizeAt, kSizeSize);
    const bool regular = header[kTypeAt] == '0' || header[kTypeAt] == 0;
    at += kBlock;
    if (regular && fullName == name) {
      if (size > data.size() - at) throw ValueError("truncated tar member " + fullName);
      auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
      return Bytes(first, first + static_cast<std::ptrdiff_t>(size));
    }
    const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    if (padded > data.size() - at) break;  // a cut last member: nothing follows
    at += padded;
  }
  throw ValueError("the archive has no " + std::string(name));
}

}  // namespace torlen
