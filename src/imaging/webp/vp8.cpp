#include "imaging/webp/vp8.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/webp/vp8_header.h"
#include "imaging/webp/vp8_loop_filter.h"
#include "imaging/webp/vp8_macroblock.h"
#include "imaging/webp/webp_fail.h"

namespace torlen {

namespace {

// The chroma of every pixel of an output row, upsampled from the chroma row
// nearest to it and the next nearest: between samples the weights 9, 3, 3
// and 1 of the four nearest, in two rounded steps.
void upsampleChromaRow(const std::uint8_t* nearRow, const std::uint8_t* farRow, int width,
                       std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>((3 * nearRow[0] + farRow[0] + 2) >> 2);
  const int pairs = (width - 1) >> 1;
  for (int x = 1; x <= pairs; ++x) {
    const int a = nearRow[x - 1], b = nearRow[x], l = farRow[x - 1], d = farRow[x];
    const int sum = a + b + l + d + 8;
    const int diagonal1 = (sum + 2 * (b + l)) >> 3;
    const int diagonal2 = (sum + 2 * (a + d)) >> 3;
    out[2 * x - 1] = static_cast<std::uint8_t>((diagonal1 + a) >> 1);
    out[2 * x] = static_cast<std::uint8_t>((diagonal2 + b) >> 1);
  }
  if ((width & 1) == 0) {
    const int last = width / 2 - 1;
    out[width - 1] = static_cast<std::uint8_t>((3 * nearRow[last] + farRow[last] + 2) >> 2);
  }
}

// (v * k) >> 8 for a sample v, as the high half of (v << 8) * k.
inline int scaled(int v, int k) {
  return static_cast<int>((static_cast<std::uint32_t>(v << 8) * static_cast<std::uint32_t>(k)) >>
                          16);
}

// t >> 6 clamped to 0-255 (t has 6 fraction bits).
inline std::uint8_t clipColour(int t) {
  return static_cast<std::uint8_t>(std::clamp(t >> 6, 0, 255));
}

// Studio-range ITU-R BT.601 colour of each pixel, in fixed point.
void convertToRgba(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                   int width, std::uint8_t* out) {
  for (int i = 0; i < width; ++i) {
    const int y = scaled(luma[i], 19077);
    out[4 * i] = clipColour(y + scaled(v[i], 26149) - 14234);
    out[4 * i + 1] = clipColour(y - scaled(u[i], 6419) - scaled(v[i], 13320) + 8708);
    out[4 * i + 2] = clipColour(y + scaled(u[i], 33050) - 17685);
    out[4 * i + 3] = 255;
  }
}

// Converts output rows [first, end) from the plane window, whose row 0 is
// plane row windowTop (luma) or windowTop / 2 (chroma). `chroma` has room
// for two rows of upsampled chroma.
void convertRows(Vp8Decoder& decoder, Image& image, int first, int end, int windowTop,
                 std::vector<std::uint8_t>& chroma) {
  const int chromaHeight = (decoder.height + 1) / 2;
  const auto width = static_cast<std::size_t>(decoder.width);
  const std::size_t rowBytes = 4 * width;
  auto chromaRow = [&decoder, windowTop](const std::vector<std::uint8_t>& plane, int row) {
    return plane.data() + static_cast<std::size_t>(row - windowTop / 2) * decoder.uvStride;
  };
  for (int y = first; y < end; ++y) {
    // The chroma row nearest to this row, and the next nearest.
    const int nearRow = y >> 1;
    int farRow = 0;
    if (y > 0) farRow = (y & 1) ? std::min((y + 1) >> 1, chromaHeight - 1) : (y >> 1) - 1;
    upsampleChromaRow(chromaRow(decoder.uPlane, nearRow), chromaRow(decoder.uPlane, farRow),
                      decoder.width, chroma.data());
    upsampleChromaRow(chromaRow(decoder.vPlane, nearRow), chromaRow(decoder.vPlane, farRow),
                      decoder.width, chroma.data() + width);
    // Each row is zeroed just before it is written, while it is in the cache.
    image.pixels.resize(image.pixels.size() + rowBytes);
    convertToRgba(decoder.yPlane.data() + static_cast<std::size_t>(y - windowTop) * decoder.yStride,
                  chroma.data(), chroma.data() + width, decoder.width,
                  image.pixels.data() + static_cast<std::size_t>(y) * rowBytes);
  }
}

// The picture rows that the rest of the first partition can describe at
// all: the modes of a macroblock take more than 3 bits of it (the 16x16 flag,
// a luma and a chroma mode), of which 2 are counted. The image reserves room
// for these rows only, so a frame whose data ends early never costs the
// memory of its declared size; a picture with more rows grows as they come.
std::size_t describableRows(const Vp8Decoder& decoder) {
  const std::size_t firstBytes =
      static_cast<std::size_t>(decoder.first.end - decoder.first.position) + 8;
  const std::size_t mbRows = firstBytes * 4 / static_cast<std::size_t>(decoder.mbWidth) + 1;
  return std::min(16 * mbRows, static_cast<std::size_t>(decoder.height));
}

}  // namespace

ImagePtr decodeVp8(std::span<const std::uint8_t> payload, const ProgressFn& progress,
                   std::int64_t progressStart, std::int64_t progressEnd, std::int64_t expectedWidth,
                   std::int64_t expectedHeight) {
  // The decoder state is large; it lives on the heap.
  const auto state = std::make_unique<Vp8Decoder>();
  Vp8Decoder& decoder = *state;
  readVp8Header(decoder, payload);
  if (expectedWidth > 0 && (decoder.width != expectedWidth || decoder.height != expectedHeight)) {
    failWebp("VP8 frame size does not match the container");
  }
  if (std::int64_t{decoder.width} * decoder.height > kMaxImagePixels)
    failWebp("VP8 frame too large");
  if (decoder.filterType > 0) precomputeFilterLevels(decoder);
  allocateMacroblockRows(decoder);

  // The image is made like newImage(width, height, 4) would, but filled a
  // row at a time as rows are finished.
  auto image = std::make_shared<Image>();
  image->width = decoder.width;
  image->height = decoder.height;
  image->channels = 4;
  image->pixels.reserve(describableRows(decoder) * 4 * static_cast<std::size_t>(decoder.width));

  const std::int64_t span = progressEnd - progressStart;
  const std::int64_t share = span - span / 10;
  int converted = 0;  // output rows done
  std::vector<std::uint8_t> chroma(2 * static_cast<std::size_t>(decoder.width));
  for (int mbY = 0; mbY < decoder.mbHeight; ++mbY) {
    readModeRow(decoder);
    if (decoder.first.atEnd) failWebp("premature end of VP8 partition 0");
    BoolDecoder& tokens = decoder.tokenPartitions[mbY & decoder.partitionCountMinusOne];
    for (int mbX = 0; mbX < decoder.mbWidth; ++mbX) {
      decodeMacroblock(decoder, mbX, tokens);
      if (tokens.atEnd) failWebp("premature end of VP8 data");
    }
    resetLeftContexts(decoder);
    rebuildMacroblockRow(decoder, mbY);
    if (decoder.filterType > 0) loopFilterRow(decoder, mbY);
    // Output rows before 16 mbY + 8 are final: the next row's loop filter
    // changes only the 3 luma and chroma rows above it, and the upsampling
    // of an output row reads at most the chroma row after its own.
    const bool last = mbY == decoder.mbHeight - 1;
    const int ready = last ? decoder.height : std::min(16 * mbY + 8, decoder.height);
    convertRows(decoder, *image, converted, ready, 16 * (mbY - 1), chroma);
    converted = ready;
    advancePlaneWindow(decoder);
    if (progress && ((mbY & 7) == 7 || last)) {
      progress(progressStart + share * (mbY + 1) / decoder.mbHeight, 1000);
    }
  }
  if (progress) progress(progressEnd, 1000);
  return image;
}

}  // namespace torlen
