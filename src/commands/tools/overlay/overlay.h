#pragma once

// Overlay drawing in world millimetres through a view mapping: polylines, polygons and lines
// cut to what the view can see, the start marker of a path, the angle readout beside the
// pointer while something turns, and the hash the views cache flattened paths by.

#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/tools/pick/pick.h"
#include "geometry/path/path.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// Anti-aliased segments of width px; in a mapping that cannot see every point, the visible runs
// are drawn open, each ending where the view stops seeing.
void drawMappedPolyline(Renderer2D& r, const ViewMapping& m, const Vec2* points, std::size_t count,
                        double width, Color color, bool closed);
// The visible part of the polygon as a convex fan; nothing for fewer than 3 visible points.
void fillMappedPolygon(Renderer2D& r, const ViewMapping& m, const Vec2* points, std::size_t count,
                       Color color);
void drawMappedLine(Renderer2D& r, const ViewMapping& m, Vec2 a, Vec2 b, double width, Color color);
// A 14 x 14 px square at the first vertex and a chevron at the middle of segment 0 pointing the
// way the path runs, rgb (47, 168, 75), lines 2.5 px.
void drawPathStartMarker(Renderer2D& r, const Path& path, const ViewMapping& m);
// The angle of the running turning drag with at most one decimal and "°"; empty without one.
std::string angleReadoutText(const AppState& app);
// That text in a small box at the pointer + (14, 14); nothing when it is empty.
void drawAngleReadout(AppState& app, Renderer2D& r);
// Equal paths hash equal within one run; never stored.
std::uint64_t pathHash(const Path& path);

}  // namespace torlen
