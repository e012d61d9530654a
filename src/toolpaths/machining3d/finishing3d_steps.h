#pragma once

#include <span>
#include <vector>

#include "toolpaths/machining3d/finishing3d.h"

namespace torlen {

// The working record of one finishing calculation.
struct FinishingState {
  CutSetup setup;
  FinishingParams params;
  HeightGridRef tip;
  double step = 0;  // sample spacing along a line
  double bottom = 0;
  double top = 0;
  double stepover = 0;
  double feed = 1.0 / 60;    // mm/s
  double plunge = 1.0 / 60;  // mm/s
  PolygonSet linkRegion;
  Vec3 at;  // the tool's position
  Toolpath* toolpath = nullptr;
};

// The polyline cut into pieces of at most the sample step, every point at the tip surface plus
// the allowance, held to bottom .. top.
std::vector<Vec3> dropLineOnSurface(const FinishingState& state, std::span<const Vec2> line);
// Whether following the link at feed takes no longer than lifting to the material top plus gap
// and plunging again, plus a second.
bool linkWorthIt(std::span<const Vec3> link, Vec3 next, const FinishingState& state);
// Appends the simplified path, linked along the surface from the tool's position when that is
// short (or stayDown allows it and it pays) and stays inside the link region, else by a travel
// at safe Z and a plunge.
void emitSurfacePath(std::span<const Vec3> points, FinishingState& state);
// Lays the strategy's lines over the boundary and emits them, from the state's position.
void cutFinishingLines(const PolygonSet& boundary, FinishingState& state);

}  // namespace torlen
