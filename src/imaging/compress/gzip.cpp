#include "imaging/compress/gzip.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/inflate.h"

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
constexpr std::size_t kFixedHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;

// The fixed part of a member header; optional fields follow as the flags say.
struct GzipHeader {
  std::uint8_t magic1 = 0;
  std::uint8_t magic2 = 0;
  std::uint8_t method = 0;
  std::uint8_t flags = 0;
  std::uint32_t mtime = 0;
  std::uint8_t extraFlags = 0;
  std::uint8_t os = 0;
};

// Follows a member's deflate data: CRC-32 of the content, then its length
// mod 2^32.
struct GzipTrailer {
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};

[[noreturn]] void gzipFail(std::string_view text) { throw ValueError(std::string(text)); }

GzipHeader readGzipHeader(ByteReader& in) {
  GzipHeader h;
  h.magic1 = in.u8();
  h.magic2 = in.u8();
  h.method = in.u8();
  h.flags = in.u8();
  h.mtime = in.u32le();
  h.extraFlags = in.u8();
  h.os = in.u8();
  return h;
}

GzipTrailer readGzipTrailer(ByteReader& in) {
  GzipTrailer t;
  t.crc = in.u32le();
  t.size = in.u32le();
  return t;
}

// Moves past the zero byte that ends a name or comment.
void skipZeroTerminated(ByteReader& in) {
  const std::span<const std::uint8_t> rest = in.rest();
  const auto zero = std::find(rest.begin(), rest.end(), 0);
  if (zero == rest.end()) in.fail();
  in.skip(static_cast<std::size_t>(zero - rest.begin()) + 1);
}

// Moves past the optional header fields to the deflate data.
void skipOptionalFields(ByteReader& in, std::uint8_t flags) {
  if (flags & kFlagExtra) in.skip(in.u16le());
  if (flags & kFlagName) skipZeroTerminated(in);
  if (flags & kFlagComment) skipZeroTerminated(in);
  if (flags & kFlagHeaderCrc) {
    const std::uint32_t crc = crc32(in.data(), 0, static_cast<std::int64_t>(in.position()));
    if (in.u16le() != (crc & 0xFFFF)) in.fail();
  }
  if (in.atEnd()) in.fail();
}

}  // namespace

Bytes gunzip(std::span<const std::uint8_t> data, std::int64_t maxOutput) {
  if (data.size() < kFixedHeaderSize + kTrailerSize) gzipFail("not a gzip file");
  ByteReader in(data, gzipFail, "a damaged gzip file");
  const GzipHeader header = readGzipHeader(in);
  if (header.magic1 != kMagic1 || header.magic2 != kMagic2 || header.method != kMethodDeflate) {
    gzipFail("not a gzip file");
  }
  skipOptionalFields(in, header.flags);
  const std::span<const std::uint8_t> rest = in.rest();
  // A single-member file ends with the trailer, whose length field makes a
  // good size hint; the inflater bounds it by its input and maxOutput.
  ByteReader last(data.last(kTrailerSize), gzipFail, "not a gzip file");
  const std::int64_t hint = readGzipTrailer(last).size;
  std::size_t used = 0;
  Bytes content = inflate(rest, false, {}, hint, maxOutput, &used);

  // The trailer follows the deflate data directly. More members or padding
  // may come after it.
  ByteReader tail(rest.subspan(used), gzipFail, "gzip data does not check out");
  const GzipTrailer trailer = readGzipTrailer(tail);
  if (trailer.crc != crc32(content) || trailer.size != static_cast<std::uint32_t>(content.size())) {
    tail.fail();
  }
  return content;
}

}  // namespace torlen
