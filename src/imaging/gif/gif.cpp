/*
 * Decodes the first image of a GIF onto a canvas of four-byte pixels. decodeGif moves one
 * ByteReader through the data, so its steps must keep the file order: signature, screen, global
 * colours, extensions, image descriptor, local colours, image data. Extensions are skipped except
 * for the transparent index, which becomes an all-zero entry of the chosen colour table. The
 * joined sub-blocks are decoded to indices and copied through that table, row by row, to the
 * frame's place. Image data that ends early still gives a picture, while broken structure throws
 * through gifFail.
 */
#include "imaging/gif/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/compress/compress.h"

namespace torlen {
namespace {

// At 4 bytes a pixel this allows a canvas of 1 GiB. It is tested before newImage, as the
// dimensions come straight from the file.
constexpr std::int64_t kMaxGifCanvasPixels = std::int64_t{1} << 28;

using ColourTable = std::array<std::array<std::uint8_t, 4>, 256>;

[[noreturn]] void gifFail(std::string_view text) { throw ValueError("GIF: " + std::string(text)); }

// Block introducers and extension labels (GIF89a, sections 20 to 25).
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kPlainTextLabel = 0x01;

constexpr std::size_t kSignatureBytes = 6;

// The logical screen descriptor, after the signature.
struct GifScreen {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t flags = 0;
  std::uint8_t background = 0;
  std::uint8_t aspect = 0;
  bool hasColourTable() const { return flags & 0x80; }
  // The low three bits n stand for 2^(n+1) entries: 0 gives 2 and 7 gives 256, so the count cannot
  // exceed a ColourTable.
  std::int64_t colourTableSize() const { return std::int64_t{2} << (flags & 7); }
};

GifScreen readGifScreen(ByteReader& in) {
  GifScreen s;
  s.width = in.u16le();
  s.height = in.u16le();
  s.flags = in.u8();
  s.background = in.u8();
  s.aspect = in.u8();
  return s;
}

// An image descriptor, its separator first.
struct GifImageDescriptor {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t flags = 0;
  bool hasColourTable() const { return flags & 0x80; }
  bool interlaced() const { return flags & 0x40; }
  std::int64_t colourTableSize() const { return std::int64_t{2} << (flags & 7); }
};
// One separator byte, four 16-bit fields and the flags.
constexpr std::size_t kImageDescriptorBytes = 10;

GifImageDescriptor readGifImageDescriptor(ByteReader& in) {
  GifImageDescriptor d;
  in.skip(1);  // the separator
  d.left = in.u16le();
  d.top = in.u16le();
  d.width = in.u16le();
  d.height = in.u16le();
  d.flags = in.u8();
  return d;
}

// The data block of a graphic control extension.
struct GifGraphicControl {
  std::uint8_t flags = 0;
  std::uint16_t delay = 0;  // hundredths of a second
  std::uint8_t transparentIndex = 0;
  // transparentIndex has a meaning only when this bit is set.
  bool hasTransparency() const { return flags & 1; }
};
// A longer block is accepted too; its first four bytes are used.
constexpr std::size_t kGraphicControlBytes = 4;

GifGraphicControl readGifGraphicControl(ByteReader& in) {
  GifGraphicControl c;
  c.flags = in.u8();
  c.delay = in.u16le();
  c.transparentIndex = in.u8();
  return c;
}

// Serves as the base of a table, so that an index beyond the entries in the file still finds a
// defined colour.
ColourTable opaqueBlack() {
  ColourTable t;
  t.fill({0, 0, 0, 255});
  return t;
}

// Entries 0..count-1 from the file, the rest opaque black.
void readColourTable(ByteReader& in, std::int64_t count, ColourTable& table) {
  const auto bytes = static_cast<std::size_t>(count) * 3;
  // Asked before reading, so that the message names the colour table and not the text the reader
  // was built with.
  if (!in.has(bytes)) gifFail("truncated colour table");
  const std::uint8_t* entry = in.bytes(bytes).data();
  table = opaqueBlack();
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i, entry += 3) {
    table[i] = {entry[0], entry[1], entry[2], 255};
  }
}

// Skips one extension from its label byte on; returns the transparent index
// in force after it.
std::int64_t readExtension(ByteReader& in, std::int64_t transparent) {
  // Covers the label and the first size byte, which are both read without a further test.
  if (!in.has(2)) gifFail("truncated extension");
  const std::uint8_t label = in.u8();
  std::int64_t candidate = transparent;
  bool first = true;
  // Each sub-block must leave at least one byte after it: the next block's size.
  for (std::size_t n = in.u8(); n != 0; n = in.u8()) {
    if (!in.has(n + 1)) gifFail("truncated extension");
    ByteReader block = in.sub(n);
    // Later sub-blocks, and a first one too short for the fields, are passed over and leave the
    // index as it was.
    if (first && label == kGraphicControlLabel && n >= kGraphicControlBytes) {
      const GifGraphicControl control = readGifGraphicControl(block);
      // A control without the flag clears an index set by an earlier one, so the last control
      // before the image decides.
      candidate = control.hasTransparency() ? control.transparentIndex : -1;
    }
    first = false;
  }
  // A graphic control applies to the next block that draws something. Plain text is such a block
  // and uses the control up, so the image after it starts without a transparent index.
  return label == kPlainTextLabel ? -1 : candidate;
}

// The data sub-blocks joined, up to the empty one; the last may be cut by
// the end of the file.
Bytes readSubBlocks(ByteReader& in) {
  Bytes joined;
  while (!in.atEnd()) {
    const std::size_t n = in.u8();
    if (n == 0) break;
    const std::span<const std::uint8_t> block = in.bytes(std::min(n, in.remaining()));
    joined.insert(joined.end(), block.begin(), block.end());
  }
  return joined;
}

// Frame row of the i-th decoded row of an interlaced image.
std::int64_t interlacedRow(std::int64_t i, std::int64_t height) {
  constexpr std::array<std::array<std::int64_t, 2>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [first, stepY] : kPasses) {
    // Rows in this pass, rounded up. For height 10 the passes hold 2, 1, 2 and 5 rows; i = 4 drops
    // to 2, then to 1, and lands in the third pass at row 2 + 1*4 = 6.
    const std::int64_t rows = first < height ? (height - first + stepY - 1) / stepY : 0;
    if (i < rows) return first + i * stepY;
    i -= rows;
  }
  return height;  // not reached for i < height
}

// Decodes the image data into out, the first indices of a frame of `total`
// indices; returns how many were written (fewer when the data ends early).
// progress, when given, receives (done, 1000) up to 900.
std::int64_t decodeIndices(std::span<const std::uint8_t> data, int minCodeSize,
                           std::span<std::uint8_t> out, std::int64_t total,
                           const ProgressFn& progress) {
  LzwDecoder lzw(data, minCodeSize, lzGif);
  const auto room = static_cast<std::int64_t>(out.size());
  // Limits the reports to about 50. At 3276800 indices total / 50 is 65536, so the two cases meet
  // there.
  const std::int64_t step = total > 3276799 ? total / 50 : 65536;
  std::int64_t threshold = step;
  std::int64_t lastSent = -1;
  for (;;) {
    // With progress wanted, decoding pauses at the next threshold to report; otherwise the whole
    // buffer is the limit.
    const LzwStatus status = lzw.decode(out, progress ? threshold : room);
    if (status == lsBadCode) gifFail("bad LZW code");
    if (progress && lzw.size() >= threshold) {
      // Measured against the full frame, not the buffer, so data cut short stops below 900. 65536
      // indices of a 640 by 480 frame give 192.
      const std::int64_t done = lzw.size() * 900 / total;
      if (done != lastSent) progress(done, 1000);
      lastSent = done;
      threshold += step;
    }
    if (status == lsEnded) return lzw.size();
  }
}

}  // namespace

bool isGif(std::span<const std::uint8_t> data) {
  return data.size() >= kSignatureBytes &&
         (std::memcmp(data.data(), "GIF87a", kSignatureBytes) == 0 ||
          std::memcmp(data.data(), "GIF89a", kSignatureBytes) == 0);
}

ImagePtr decodeGif(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (!isGif(data)) gifFail("not a GIF");
  ByteReader in(data, gifFail, "truncated header");
  in.skip(kSignatureBytes);
  const GifScreen screen = readGifScreen(in);
  ColourTable global = opaqueBlack();
  // Read even if the frame brings its own table, because this also moves the reader on to the
  // first block.
  if (screen.hasColourTable()) readColourTable(in, screen.colourTableSize(), global);
  if (in.atEnd()) gifFail("no image (truncated)");

  // -1 stands for no transparent index.
  std::int64_t transparent = -1;
  for (;;) {
    // Peeked, not taken, since readGifImageDescriptor skips the separator itself.
    const std::uint8_t block = in.peekU8();
    if (block == kImageSeparator) break;
    if (block == kTrailer) gifFail("no image before trailer");
    if (block != kExtensionIntroducer) gifFail("bad block type " + std::to_string(block));
    in.skip(1);
    transparent = readExtension(in, transparent);
    if (in.atEnd()) gifFail("no image (truncated)");
  }

  if (!in.has(kImageDescriptorBytes)) gifFail("truncated image descriptor");
  const GifImageDescriptor frame = readGifImageDescriptor(in);
  const std::int64_t left = frame.left;
  const std::int64_t top = frame.top;
  const std::int64_t width = frame.width;
  const std::int64_t height = frame.height;

  ColourTable table;
  if (frame.hasColourTable()) {
    readColourTable(in, frame.colourTableSize(), table);
  } else if (screen.hasColourTable()) {
    table = global;
  } else {
    gifFail("no colour table");
  }
  // Done after the choice of table so that it works for both kinds. The index came from a single
  // byte and so fits the 256 entries.
  if (transparent >= 0) table[static_cast<std::size_t>(transparent)] = {0, 0, 0, 0};

  // The canvas grows around a frame that sticks out of the screen: screen width 100 with left 20
  // and width 90 gives 110. The pixel offsets below rely on this to stay inside the canvas.
  const std::int64_t canvasWidth = std::max<std::int64_t>(left + width, screen.width);
  const std::int64_t canvasHeight = std::max<std::int64_t>(top + height, screen.height);
  if (canvasWidth == 0 || canvasHeight == 0) gifFail("empty image");
  if (canvasWidth * canvasHeight > kMaxGifCanvasPixels) gifFail("image too large");

  if (in.atEnd()) gifFail("truncated image data");
  const int minCodeSize = in.u8();
  if (minCodeSize == 0 || minCodeSize > 8) {
    gifFail("bad LZW code size " + std::to_string(minCodeSize));
  }

  const Bytes imageData = readSubBlocks(in);

  ImagePtr canvas = newImage(canvasWidth, canvasHeight, 4);
  // A frame without area skips the divisions by width and returns the canvas as newImage made it.
  if (width * height > 0) {
    // The indices the data can stand for bound the buffer, not the frame size.
    const auto codes = static_cast<std::int64_t>(imageData.size()) * 8 / (minCodeSize + 1) + 1;
    // Codes start at minCodeSize + 1 bits and do not get narrower, so codes is an upper estimate.
    // Ten data bytes at size 8 give 80 / 9 + 1 = 9 codes, hence at most 45 indices, however large
    // the frame claims to be.
    Bytes indices(static_cast<std::size_t>(std::min(width * height, lzwOutputBound(codes))));
    const std::int64_t decoded =
        decodeIndices(imageData, minCodeSize, indices, width * height, progress);
    const bool interlaced = frame.interlaced();
    const std::int64_t fullRows = decoded / width;
    // Adds a last, partial row: 25 indices at width 10 make 2 full rows and one of 5 pixels.
    const std::int64_t rows = fullRows + (decoded % width != 0 ? 1 : 0);
    for (std::int64_t i = 0; i < rows; ++i) {
      // i counts rows in the order of the data, y is the row within the frame; they differ when
      // the image is interlaced.
      const std::int64_t y = interlaced ? interlacedRow(i, height) : i;
      const std::int64_t n = i < fullRows ? width : decoded % width;
      const std::uint8_t* src = indices.data() + i * width;
      std::uint8_t* out = canvas->pixels.data() + ((top + y) * canvasWidth + left) * 4;
      for (std::int64_t x = 0; x < n; ++x, out += 4) std::memcpy(out, table[src[x]].data(), 4);
    }
  }
  // Sent even for an empty frame or data cut short, so the listener hears the end whenever an
  // image is returned.
  if (progress) progress(1000, 1000);
  return canvas;
}

}  // namespace torlen
