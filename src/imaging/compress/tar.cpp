#include "imaging/compress/tar.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"

namespace torlen {
namespace {

constexpr std::size_t kBlock = 512;

// A header block of a tar archive (POSIX.1-2001 ustar, pax "ustar Interchange
// Format"); the older form has no prefix field and zeros in its place. Names
// end at their first zero byte; numbers keep their whole octal field.
struct TarHeader {
  std::string_view name;
  std::string_view size;
  std::string_view checksum;
  std::uint8_t type = 0;
  std::string_view prefix;
  // Sums of the block's bytes with the checksum field counted as spaces, as
  // unsigned and as signed bytes.
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
};

[[noreturn]] void tarFail(std::string_view text) { throw ValueError(std::string(text)); }

std::string_view zeroEnded(std::string_view field) { return field.substr(0, field.find('\0')); }

TarHeader readTarHeader(ByteReader& in) {
  const std::span<const std::uint8_t> block = in.bytes(kBlock);
  ByteReader b(block, tarFail, "damaged tar header");
  TarHeader h;
  h.name = zeroEnded(b.text(100));
  b.skip(8 + 8 + 8);  // mode, uid, gid
  h.size = b.text(12);
  b.skip(12);  // mtime
  const std::size_t checksumAt = b.position();
  h.checksum = b.text(8);
  h.type = b.u8();
  b.skip(100 + 6 + 2 + 32 + 32 + 8 + 8);  // link name, magic, version, user, group, devices
  h.prefix = zeroEnded(b.text(155));
  for (std::size_t i = 0; i < kBlock; ++i) {
    const bool inChecksum = i >= checksumAt && i < checksumAt + h.checksum.size();
    const std::uint8_t c = inChecksum ? ' ' : block[i];
    h.unsignedSum += c;
    h.signedSum += static_cast<std::int8_t>(c);
  }
  return h;
}

// An octal number field; zero bytes and spaces at either end are ignored.
std::uint64_t readOctal(std::string_view field) {
  std::size_t first = 0, last = field.size();
  auto blank = [](char c) { return c == 0 || c == ' '; };
  while (first < last && blank(field[first])) ++first;
  while (last > first && blank(field[last - 1])) --last;
  std::uint64_t value = 0;  // at most 12 digits: below 2^36
  for (std::size_t i = first; i < last; ++i) {
    if (field[i] < '0' || field[i] > '7') tarFail("bad octal number in tar header");
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return value;
}

// Old writers summed signed bytes, so either sum is accepted.
bool checksumMatches(const TarHeader& h) {
  const auto stored = static_cast<std::int64_t>(readOctal(h.checksum));
  return stored == h.unsignedSum || stored == h.signedSum;
}

template <typename Matches>
Bytes firstTarFile(std::span<const std::uint8_t> data, std::string_view name, Matches matches) {
  ByteReader in(data, tarFail, "damaged tar header");
  while (in.remaining() >= kBlock) {
    const TarHeader header = readTarHeader(in);
    std::string fullName(header.name);
    if (fullName.empty()) break;  // the zero blocks that end the archive
    if (!checksumMatches(header)) tarFail("damaged tar header");
    if (!header.prefix.empty()) fullName = std::string(header.prefix) + "/" + fullName;
    const std::uint64_t size = readOctal(header.size);
    const bool regular = header.type == '0' || header.type == 0;
    if (regular && matches(fullName)) {
      if (size > in.remaining()) tarFail("truncated tar member " + fullName);
      const std::span<const std::uint8_t> member = in.bytes(size);
      return Bytes(member.begin(), member.end());
    }
    const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    if (padded > in.remaining()) break;  // a cut last member: nothing follows
    in.skip(padded);
  }
  tarFail("the archive has no " + std::string(name));
}

}  // namespace

Bytes tarFile(std::span<const std::uint8_t> data, std::string_view name) {
  return firstTarFile(data, name, [name](std::string_view full) { return full == name; });
}

Bytes tarFileEndingWith(std::span<const std::uint8_t> data, std::string_view ending) {
  return firstTarFile(data, ending, [ending](std::string_view full) {
    return full.size() >= ending.size() && full.substr(full.size() - ending.size()) == ending;
  });
}

}  // namespace torlen
