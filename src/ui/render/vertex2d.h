#pragma once

#include <array>
#include <cstdint>

#include "ui/render/color.h"

namespace torlen {

// The fragment shader's mode for a vertex, stored as a float in Q.z.
enum DrawMode : int {
  dmSolid = 0,
  dmGlyph = 1,
  dmRoundRect = 2,
  dmRoundRectStroke = 3,
  dmTexture = 4,
  dmSegment = 5,
  dmShadow = 6,
  dmRing = 7,
};

// The vertex handed to the GPU: position, texture coordinate, colour bytes and the shape
// parameters P and Q (Q.z the mode, Q.w 0).
struct Vertex2D {
  float x = 0, y = 0;
  float u = 0, v = 0;
  std::array<std::uint8_t, 4> rgba{};
  std::array<float, 4> p{};
  std::array<float, 4> q{};
};
static_assert(sizeof(Vertex2D) == 52);

// Each channel clamped to 0..1, times 255 in float32, truncated; a channel that is not a number
// becomes 0.
std::array<std::uint8_t, 4> colorBytes(Color c);

}  // namespace torlen
