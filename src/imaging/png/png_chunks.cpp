// The PNG container's fixed layouts, read and written in one place.
#include <string>

#include "base/errors.h"
#include "imaging/compress/compress.h"
#include "imaging/png/png_steps.h"

namespace torlen {
void pngFail(std::string_view text) { throw ValueError(std::string(text)); }

// The length counts the data alone, without the type or the CRC, so the chunk walk skips four more
// bytes after it.
PngChunkHeader readPngChunkHeader(ByteReader& in) {
  PngChunkHeader h;
  h.length = in.u32be();
  h.type = in.u32be();
  return h;
}

PngHeader readPngHeader(ByteReader& in) {
  PngHeader h;
  h.width = in.u32be();
  h.height = in.u32be();
  h.depth = in.u8();
  h.colourType = in.u8();
  h.compression = in.u8();
  h.filter = in.u8();
  h.interlace = in.u8();
  return h;
}

void appendPngHeader(Bytes& out, const PngHeader& h) {
  appendU32be(out, h.width);
  appendU32be(out, h.height);
  out.insert(out.end(), {h.depth, h.colourType, h.compression, h.filter, h.interlace});
}

// Both checks come before the first append, so a refused chunk leaves output as it was. data must
// not point into output, which may reallocate as it grows.
void writeChunk(Bytes& output, std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4) pngFail("a PNG chunk type has 4 letters");
  if (data.size() > static_cast<std::size_t>(kMaxPngValue)) pngFail("PNG chunk too large");
  appendU32be(output, static_cast<std::uint32_t>(data.size()));
  const auto typeAt = static_cast<std::int64_t>(output.size());
  output.insert(output.end(), type.begin(), type.end());
  output.insert(output.end(), data.begin(), data.end());
  // The CRC leaves out the length field, hence typeAt; a chunk without data is summed over its 4
  // type bytes alone.
  appendU32be(output, crc32(output, typeAt, 4 + static_cast<std::int64_t>(data.size())));
}

}  // namespace torlen
