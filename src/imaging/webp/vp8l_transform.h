#pragma once

#include <cstdint>
#include <vector>

namespace torlen {

// One transform of a lossless WebP image, as read from its bitstream.
struct Vp8lTransform {
  enum Type { vtPredictor = 0, vtColour = 1, vtSubtractGreen = 2, vtColourIndexing = 3 };
  int type = 0;
  // Tile size bits (predictor, colour) or pixel bundling bits (colour indexing).
  int bits = 0;
  // Image size when the transform was read: the size it restores.
  int width = 0;
  int height = 0;
  // Tile words (predictor, colour) or the colour table of 2, 4, 16 or 256
  // entries (colour indexing).
  std::vector<std::uint32_t> data;
};

// Undoes one transform on the rows [y0, y1) of the image, held in `rows`
// from row y0 on, rows directly after each other. On entry they are as the
// transform left them (for colour indexing with bundling: of the narrowed
// width), and the buffer has room for (y1 - y0) x width words. The
// predictor reads the row above y0 from `above` (width + 1 words, unused
// when y0 is 0) and leaves the last row it restored there for the next call.
void undoVp8lTransformRows(const Vp8lTransform& transform, int y0, int y1, std::uint32_t* rows,
                           std::uint32_t* above);

}  // namespace torlen
