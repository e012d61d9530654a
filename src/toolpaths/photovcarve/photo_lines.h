#pragma once

#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// The lines a Photo V-Carve samples the picture along, as polylines of points about one step
// apart, covering the region's bounding rectangle. Each call appends to lines. The centre is
// the bounds' centre and the half diagonal half the length of their diagonal.

// The sideways swing of wave lines; none when amplitude is 0 or length not above 0.
struct PhotoWave {
  double amplitude = 0;
  double length = 0;
};

// The interval [t0, t1] of p + t d inside the rectangle, slab by slab; hit when t1 > t0.
struct LineClip {
  bool hit = false;
  double t0 = 0;
  double t1 = 0;
};
LineClip clipLineToRect(const Rect& rect, Vec2 p, Vec2 d);

// Rows spacing apart across the angle (degrees), through the centre and every spacing from it
// up to the half diagonal of the bounds grown by |amplitude|, each clipped to that grown
// rectangle; waves share one phase. With bidirectional every row whose running counter is odd
// is reversed; the counter starts at counter and counts the rows made. Returns the counter.
std::int64_t parallelLines(const Rect& bounds, double angle, double spacing, double step,
                           PhotoWave wave, std::int64_t counter, bool bidirectional,
                           std::vector<Polyline>& lines);

// Anticlockwise rings from +X at radii spacing, 2 spacing ... up to the half diagonal +
// spacing / 2, each of at least 12 segments and closed on its start.
void ringLines(const Rect& bounds, double spacing, double step, std::vector<Polyline>& lines);

// One anticlockwise spiral from the centre with turns spacing apart, out past the half diagonal
// + spacing.
void spiralLine(const Rect& bounds, double spacing, double step, std::vector<Polyline>& lines);

// Each path of at least 2 vertices flattened within tolerance (closed ones back to their
// start), its segments cut into equal parts no longer than step.
void vectorLines(std::span<const Path> paths, double step, double tolerance,
                 std::vector<Polyline>& lines);

}  // namespace torlen
