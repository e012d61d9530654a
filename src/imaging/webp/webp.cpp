/*
 * Turns the bytes of a WebP file into one RGBA image by walking its RIFF chunks and handing the
 * picture payload to the lossy or lossless decoder. decodeWebp checks the file header, lists the
 * chunks and picks one of three layouts: a bare picture chunk, an extended file with a still
 * picture, or an extended file whose first animation frame is decoded. decodeWebpFrame then
 * decodes the chosen chunk list; an animation frame gets there after its nested chunks have been
 * parsed too. Chunk offsets count from the start of the file, so the same data span has to travel
 * with them.
 */
#include "imaging/webp/webp.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/byte_reader.h"
#include "imaging/webp/vp8.h"
#include "imaging/webp/vp8l.h"
#include "imaging/webp/webp_fail.h"
#include "imaging/webp/webp_steps.h"

namespace torlen {
namespace {

constexpr std::uint8_t kAnimationFlag = 0x02;

// The file header: "RIFF", the size of what follows it, and the form "WEBP".
struct RiffHeader {
  std::string_view riff;
  std::uint32_t size = 0;
  std::string_view form;
};

RiffHeader readRiffHeader(ByteReader& in) {
  RiffHeader header;
  header.riff = in.text(4);
  header.size = in.u32le();
  header.form = in.text(4);
  return header;
}

// A chunk header: the four tag bytes and the payload size.
struct ChunkHeader {
  // A view, not a copy: parseWebpChunks copies it into WebpChunk::tag, which may outlive the
  // reader.
  std::string_view tag;
  std::uint32_t size = 0;
};

ChunkHeader readChunkHeader(ByteReader& in) {
  ChunkHeader header;
  header.tag = in.text(4);
  header.size = in.u32le();
  return header;
}

// The "VP8X" payload: feature flags, three reserved bytes, then the canvas
// width and height less one in 24 bits each.
struct ExtendedHeader {
  std::uint8_t flags = 0;
  // Each side is 1 to 2^24, so their product can reach 2^48 and needs 64 bits.
  std::int64_t canvasWidth = 0;
  std::int64_t canvasHeight = 0;
};

ExtendedHeader readExtendedHeader(ByteReader& in) {
  ExtendedHeader header;
  header.flags = in.u8();
  in.skip(3);
  header.canvasWidth = std::int64_t{in.u24le()} + 1;
  header.canvasHeight = std::int64_t{in.u24le()} + 1;
  return header;
}

// The start of an "ANMF" payload: frame X and Y halved, frame width and
// height less one, duration (24 bits each) and the blending and disposal
// flags; the frame's own chunks follow.
struct AnimationFrameHeader {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t duration = 0;
  std::uint8_t flags = 0;
};
// Five 24-bit fields and one flag byte: 5 x 3 + 1 = 16. The frame's nested chunks start this far
// into the payload.
constexpr std::int64_t kAnimationFrameHeaderSize = 16;

AnimationFrameHeader readAnimationFrameHeader(ByteReader& in) {
  AnimationFrameHeader header;
  // Positions are stored halved, so a stored 5 means column 10 and a frame can only start at even
  // coordinates.
  header.x = 2 * std::int64_t{in.u24le()};
  header.y = 2 * std::int64_t{in.u24le()};
  header.width = std::int64_t{in.u24le()} + 1;
  header.height = std::int64_t{in.u24le()} + 1;
  header.duration = in.u24le();
  header.flags = in.u8();
  return header;
}

// The first byte of an "ALPH" payload, from the top bits down: reserved (2
// bits), pre-processing (2), filtering method (2), compression (2).
struct AlphaHeader {
  int reserved = 0;
  int preprocessing = 0;
  int filtering = 0;
  int compression = 0;
};

AlphaHeader readAlphaHeader(ByteReader& in) {
  const std::uint8_t bits = in.u8();
  // For example 0x15 (binary 00 01 01 01) gives reserved 0, pre-processing 1, filtering 1 and
  // compression 1.
  return AlphaHeader{bits >> 6, (bits >> 4) & 0x03, (bits >> 2) & 0x03, bits & 0x03};
}

// Does no range check of its own: it relies on parseWebpChunks having rejected chunks that run
// past the end of the data.
std::span<const std::uint8_t> payloadOf(std::span<const std::uint8_t> data,
                                        const WebpChunk& chunk) {
  return data.subspan(static_cast<std::size_t>(chunk.offset), static_cast<std::size_t>(chunk.size));
}

bool isPicture(const WebpChunk& chunk) { return chunk.tag == "VP8 " || chunk.tag == "VP8L"; }

// Undoes the alpha plane's prediction filter in place (WebP container,
// "Alpha" chunk): the first row from the left, the first column from above,
// the rest by the method's predictor.
void unfilterAlpha(std::uint8_t* plane, int width, int height, int method) {
  if (method == 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  // Runs left to right because each value is added to its already restored neighbour. The sum
  // wraps modulo 256, so a stored 10 after 250 gives 4.
  for (std::size_t x = 1; x < w; ++x) plane[x] = static_cast<std::uint8_t>(plane[x] + plane[x - 1]);
  for (int y = 1; y < height; ++y) {
    std::uint8_t* row = plane + static_cast<std::size_t>(y) * w;
    // The row above is fully restored by now, which the predictors need; rows must therefore be
    // handled from the top down.
    const std::uint8_t* top = row - w;
    row[0] = static_cast<std::uint8_t>(row[0] + top[0]);
    for (std::size_t x = 1; x < w; ++x) {
      int prediction;
      if (method == 1) {
        prediction = row[x - 1];
      } else if (method == 2) {
        prediction = top[x];
      } else {
        // Method 3 extends the gradient of the three neighbours: left 200, above 100 and
        // above-left 30 give 270, clamped to 255.
        prediction = std::clamp(row[x - 1] + top[x] - top[x - 1], 0, 255);
      }
      row[x] = static_cast<std::uint8_t>(row[x] + prediction);
    }
  }
}

// Decodes the frame at its own size and copies it into an image of the canvas size at the frame's
// position. Duration and the blending and disposal flags play no part in the result.
ImagePtr decodeAnimationFrame(std::span<const std::uint8_t> data, const WebpChunk& anmf,
                              std::int64_t canvasWidth, std::int64_t canvasHeight,
                              const ProgressFn& progress) {
  ByteReader in(payloadOf(data, anmf), failWebp, "bad ANMF chunk");
  const AnimationFrameHeader header = readAnimationFrameHeader(in);
  const std::int64_t x = header.x;
  const std::int64_t y = header.y;
  const std::int64_t width = header.width;
  const std::int64_t height = header.height;
  if (x + width > canvasWidth || y + height > canvasHeight) {
    failWebp("ANMF frame outside the canvas");
  }
  // The whole file is passed, not the ANMF payload, so that the nested chunks get file offsets as
  // well.
  const auto chunks =
      parseWebpChunks(data, anmf.offset + kAnimationFrameHeaderSize, anmf.offset + anmf.size);
  // The declared size goes along as the expected one, because the copy below steps through the
  // frame by width x 4 bytes a row.
  const ImagePtr frame = decodeWebpFrame(data, chunks, progress, 0, 1000, width, height);
  ImagePtr canvas = newImage(canvasWidth, canvasHeight, 4);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (std::int64_t row = 0; row < height; ++row) {
    // On a canvas 100 wide, row 1 of a frame at (10, 2) starts at byte ((2 + 1) x 100 + 10) x 4 =
    // 1240.
    std::memcpy(canvas->pixels.data() + ((y + row) * canvasWidth + x) * 4,
                frame->pixels.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
  }
  return canvas;
}

}  // namespace

// Lists the chunks in file order without looking into them; an ANMF chunk is one entry, and its
// content needs a second call.
std::vector<WebpChunk> parseWebpChunks(std::span<const std::uint8_t> data, std::int64_t start,
                                       std::int64_t end) {
  std::vector<WebpChunk> chunks;
  end = std::min(end, static_cast<std::int64_t>(data.size()));
  std::int64_t pos = std::max<std::int64_t>(start, 0);
  ByteReader in(data, failWebp, "truncated chunk header");
  // A remainder of fewer than 8 bytes holds no chunk and is ignored.
  while (pos + 7 < end) {
    in.seek(static_cast<std::size_t>(pos));
    const ChunkHeader header = readChunkHeader(in);
    WebpChunk chunk;
    chunk.tag = header.tag;
    chunk.size = header.size;
    chunk.offset = static_cast<std::int64_t>(in.position());
    // 64-bit positions: a size near 2^32 cannot wrap past the end.
    if (chunk.size > end - chunk.offset) failWebp("truncated " + chunk.tag + " chunk");
    // A payload of odd length is followed by a pad byte that its size leaves out: 5 bytes at
    // offset 20 put the next chunk at 26. A last chunk without its pad byte is accepted, as the
    // loop then simply ends.
    pos = chunk.offset + chunk.size + (chunk.size & 1);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

Bytes decodeAlphaPlane(std::span<const std::uint8_t> payload, int width, int height) {
  if (payload.size() < 2) failWebp("ALPH chunk too short");
  ByteReader in(payload, failWebp, "ALPH chunk too short");
  const AlphaHeader header = readAlphaHeader(in);
  if (header.reserved != 0 || header.preprocessing > 1 || header.compression > 1) {
    failWebp("bad ALPH header");
  }
  const int compression = header.compression;
  const int filtering = header.filtering;
  const std::span<const std::uint8_t> body = in.rest();
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  Bytes plane;
  if (compression == 0) {
    // Uncompressed data is one byte per pixel; surplus bytes are ignored.
    if (body.size() < count) failWebp("ALPH data too short");
    plane.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(count));
  } else {
    const std::vector<std::uint32_t> pixels = decodeVp8lPixels(body, width, height, {}, 0, 1000);
    plane.resize(count);
    // The compressed form is a lossless picture whose bits 8 to 15 hold the alpha value:
    // 0xFF127F34 gives 0x7F.
    for (std::size_t i = 0; i < count; ++i) plane[i] = static_cast<std::uint8_t>(pixels[i] >> 8);
  }
  // Both forms store filtered values, so the filter is undone last.
  unfilterAlpha(plane.data(), width, height, filtering);
  return plane;
}

ImagePtr decodeWebpFrame(std::span<const std::uint8_t> data, const std::vector<WebpChunk>& chunks,
                         const ProgressFn& progress, std::int64_t rangeStart, std::int64_t rangeEnd,
                         std::int64_t expectedWidth, std::int64_t expectedHeight) {
  const WebpChunk* alpha = nullptr;
  for (const WebpChunk& chunk : chunks) {
    if (chunk.tag == "ALPH") {
      // Only remembered here, since the plane's size is known once the picture is decoded. The
      // first ALPH chunk counts, and one after the picture is never reached.
      if (alpha == nullptr) alpha = &chunk;
    } else if (chunk.tag == "VP8 ") {
      if (chunk.size == 0) failWebp("empty VP8 chunk");
      ImagePtr image = decodeVp8(payloadOf(data, chunk), progress, rangeStart, rangeEnd,
                                 expectedWidth, expectedHeight);
      if (alpha != nullptr) {
        if (alpha->size == 0) failWebp("ALPH chunk too short");
        const Bytes plane =
            decodeAlphaPlane(payloadOf(data, *alpha), static_cast<int>(image->width),
                             static_cast<int>(image->height));
        // Alpha is the fourth byte of each RGBA pixel: pixel 3 has its own at byte 15.
        for (std::size_t i = 0; i < plane.size(); ++i) image->pixels[i * 4 + 3] = plane[i];
      }
      return image;
    } else if (chunk.tag == "VP8L") {
      if (chunk.size == 0) failWebp("empty VP8L chunk");
      return decodeVp8l(payloadOf(data, chunk), progress, rangeStart, rangeEnd, expectedWidth,
                        expectedHeight);
    }
  }
  failWebp("no image data");
}

bool isWebp(std::span<const std::uint8_t> data) {
  // The size is tested first, so the comparisons never read past a short input.
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
         std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

ImagePtr decodeWebp(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  ByteReader in(data, failWebp, "not a WebP file");
  const RiffHeader riff = readRiffHeader(in);
  if (riff.riff != "RIFF" || riff.form != "WEBP") failWebp("not a WebP file");
  const std::int64_t riffSize = riff.size;
  // The smallest size covers the form (4 bytes) and one chunk header (8 bytes).
  if (riffSize < 12) failWebp("bad RIFF size");
  // The RIFF size leaves out the tag and the size field: 22 stands for a file of 30 bytes. Bytes
  // beyond this end are ignored.
  const std::int64_t end = riffSize + 8;
  if (end > static_cast<std::int64_t>(data.size())) failWebp("truncated file");
  const std::vector<WebpChunk> chunks = parseWebpChunks(data, 12, end);
  if (chunks.empty()) failWebp("no chunks");
  if (progress) progress(0, 1000);

  const WebpChunk& first = chunks.front();
  if (isPicture(first)) return decodeWebpFrame(data, {first}, progress, 0, 1000, 0, 0);
  if (first.tag != "VP8X") failWebp("unknown first chunk " + first.tag);

  ByteReader vp8x(payloadOf(data, first), failWebp, "bad VP8X chunk");
  const ExtendedHeader extended = readExtendedHeader(vp8x);
  const bool animated = (extended.flags & kAnimationFlag) != 0;
  const std::int64_t canvasWidth = extended.canvasWidth;
  const std::int64_t canvasHeight = extended.canvasHeight;
  // Checked before any decoding, so an animation frame's canvas is allocated only within the
  // limit.
  if (canvasWidth * canvasHeight > kMaxImagePixels) failWebp("canvas too large");
  if (chunks.size() == 1) failWebp("no image data");

  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const WebpChunk& chunk = chunks[i];
    if (chunk.tag == "ANMF") {
      // The first ANMF chunk settles the result; later frames are not decoded.
      return decodeAnimationFrame(data, chunk, canvasWidth, canvasHeight, progress);
    }
    if (isPicture(chunk)) {
      if (animated) failWebp("animation without ANMF frames");
      // Takes the chunks after VP8X up to and including the picture, so that an ALPH chunk in
      // front of it is found: for i = 2, chunks 1 and 2.
      const std::vector<WebpChunk> list(chunks.begin() + 1,
                                        chunks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return decodeWebpFrame(data, list, progress, 0, 1000, canvasWidth, canvasHeight);
    }
  }
  failWebp("no image data");
}

}  // namespace torlen
