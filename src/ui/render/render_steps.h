#pragma once

// Steps of the 2D primitives that tests call on their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// The triangles that fill a simple polygon by ear clipping, three points each, in the order they
// are clipped; a self-intersecting outline ends in a fan over what is left.
std::vector<Vec2> earClipTriangles(const Vec2* points, std::size_t count);

// Distances along a dashed segment of length len: each dash [from, to] starts a gap after the
// end of the previous one, the first at 0. Only dashes that reach into [visibleFrom, visibleTo]
// are listed. A dash or gap that is negative or not a number, or a dash and gap summing to 0 or
// less, make the whole segment one dash; a length below 1e-9 or not a number gives none.
struct DashSpan {
  double from = 0;
  double to = 0;
};
std::vector<DashSpan> dashSpans(double len, double dash, double gap, double visibleFrom,
                                double visibleTo);

// The distances from p0 along the segment p0-p1 between which it lies in the rectangle, or none
// when it misses it.
std::optional<DashSpan> segmentSpanInRect(Vec2 p0, Vec2 p1, const UiRect& rect);

// The GLSL 330 pair of the 2D renderer; the fragment shader has every mode.
const char* renderer2DVertexSource();
const char* renderer2DFragmentSource();
// The fragment shader's groups of modes beside the solid one: the modes that read the texture
// (glyph, texture, picture) and those that shape their coverage by a distance (rounded rects,
// strokes, segments, shadows, rings).
enum ShaderGroup : std::uint32_t {
  sgTextured = 1,
  sgShaped = 2,
};
// The fragment shader with only the modes of the given groups (ShaderGroup bits): the solid
// mode is always there.
std::string renderer2DFragmentSource(std::uint32_t groups);
// On this thread, whether each flush draws every command whole with the shader of every mode,
// blended, as one draw (what the split draws must match pixel for pixel); off at first unless
// TORLEN_UI_DRAWS is "whole".
void setWholeCommandDraws(bool whole);
// On this thread, whether an untinted opaque texture quad standing upright is copied into the
// target where the back end can (on at first), or drawn as every quad is.
void setTextureBlits(bool on);
// The vertex shader of instanced segments and squares in world coordinates that the 2D view's
// kept outlines draw with, beside the same fragment shader.
const char* renderer2DWorldVertexSource();

}  // namespace torlen
