#pragma once

// What some side-panel forms will do on the selected vectors, drawn through a view mapping so
// that both views show it: the Moulding form's rails with the profile's direction and width and
// the kind of each corner, the Chamfer form's cut-side marks, the Rope form's drive curves and
// crossings, and the grabber that slides text along its curve. Nothing is kept between calls.

#include "commands/tools/pick/pick.h"
#include "geometry/path/path.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// The mapping's flattening tolerance: 0.3 screen px in mm, at least 0.002 mm; no subdivision
// (3e8 mm) when it has no scale.
double mappingTolerance(const ViewMapping& m);
// The path flattened at that tolerance, segment by segment through drawMappedLine.
void drawMappedPath(Renderer2D& r, const ViewMapping& m, const Path& path, double width,
                    Color color);
void drawMouldingOverlay(AppState& app, Renderer2D& r, const ViewMapping& m);
void drawChamferOverlay(AppState& app, Renderer2D& r, const ViewMapping& m);
void drawRopeOverlay(AppState& app, Renderer2D& r, const ViewMapping& m);
// centre: the knob; anchor: its point on the curve; direction: the curve's unit screen
// direction there.
void drawTextCurveGrabber(Renderer2D& r, Vec2 centre, Vec2 anchor, Vec2 direction, Color color,
                          bool hot);

}  // namespace torlen
