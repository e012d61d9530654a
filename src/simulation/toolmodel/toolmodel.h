#pragma once

// Tool models for the 3D views: a form tool's section turned about its axis into a solid, and
// the flute shading the views draw on cutting parts.

#include <array>
#include <cstdint>
#include <vector>

#include "simulation/scene/batches.h"
#include "tools/tool.h"

namespace torlen {

// r, g, b, a (the same alias as the height-field drawing's).
using Rgba8 = std::array<std::uint8_t, 4>;

// Steps of every ring around the axis (7.5 degrees each).
inline constexpr int kCutterRingSteps = 48;
// Colour of the parts that do not cut: neck, shank and top.
inline constexpr Rgba8 kUncutShade{120, 124, 132, 255};

// RGBA8 packed with r in the first byte, as the mesh batches take it.
std::uint32_t packRgba8(Rgba8 colour);

// The colour of the flute shading at a phase counted in turns; only its fractional part
// matters. Full brightness over most of the turn, darkest in the flute at 0.5 and a narrow
// highlight near 0.23.
Rgba8 fluteShade(double phase);
// fluteShade((z × helix + q / 48) × flutes): the colour at height z and ring step q.
Rgba8 fluteShadeAt(double z, double q, double helix, double flutes);

// (radius cos(2πq/48), radius sin(2πq/48), z).
Vec3 ringPoint(double radius, double z, int q);

// One entry of the turned outline: a point (r, z) and whether it belongs to the cutting part.
struct CutterRing {
  double r = 0;
  double z = 0;
  bool cutting = false;
};

// The turned outline of the tool: its section from the tip (closed at the axis), subdivided
// so the flute spiral reads, then the neck, the shank and the flat top. Without a section of
// 2 points or more the tool's plain cylinder of its radius and flute length stands in.
std::vector<CutterRing> cutterRings(const Tool& tool);
// The helix factor and flute count the mesh shades with.
double cutterHelix(const Tool& tool);
int cutterShadedFlutes(const Tool& tool);

// The solid of revolution of cutterRings in mm, in the cutter's frame (tip at z = 0, axis +Z),
// 48 quads per band and none along the axis itself. Refills mesh when given, else makes a new
// batch; the caller owns the result.
MeshBatch buildCutterMesh(const Tool& tool, MeshBatch mesh = nullptr);

}  // namespace torlen
