#pragma once

#include <array>
#include <cstdint>

#include "ui/render/color.h"

namespace torlen {

// The fragment shader's mode for a vertex.
enum DrawMode : std::uint16_t {
  dmSolid = 0,
  dmGlyph = 1,
  dmRoundRect = 2,
  dmRoundRectStroke = 3,
  dmTexture = 4,
  dmSegment = 5,
  dmShadow = 6,
  dmRing = 7,
  dmPicture = 8,        // a texture holding colour already multiplied by its coverage
  dmOpaqueTexture = 9,  // a texture whose every pixel is opaque, drawn without blending
};

// The vertex handed to the GPU: position, colour bytes, the shape parameters P and Q and the
// mode. The glyph and texture modes read no shape, so P.xy carries their texture coordinate
// (interpolated; the shape modes take P flat from the last vertex of the triangle). Vertices
// come in fours, each drawn as the triangles 0-1-2 and 0-2-3.
struct Vertex2D {
  float x = 0, y = 0;
  std::array<std::uint8_t, 4> rgba{};
  std::array<float, 4> p{};
  std::array<float, 2> q{};
  DrawMode mode = dmSolid;
  std::uint16_t unused = 0;
};
static_assert(sizeof(Vertex2D) == 40);

// Each channel clamped to 0..1, times 255 in float32, truncated; a channel that is not a number
// becomes 0.
std::array<std::uint8_t, 4> colorBytes(Color c);

}  // namespace torlen
