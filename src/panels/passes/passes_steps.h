#pragma once

// The steps of the pass views that tests call: the diagram's depth scale, the cut's half-width,
// the label stack and the drag of a pass line; the Edit Passes window's notes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;
struct PassContext;

// max(lo, min(hi, v)): an empty range (lo above hi) gives lo, never undefined behaviour.
inline double clampPassValue(double v, double lo, double hi) {
  return v < hi ? (v > lo ? v : lo) : (hi > lo ? hi : lo);
}

// The diagram's frame for one rectangle, scale, cut depth, material thickness and tool.
struct PassDiagramFrame {
  double top = 0;        // the rectangle's top
  double topMargin = 0;  // 30 s above depth 0
  double range = 1;      // R, mm shown; at least 1
  double k = 1;          // pixels per mm
  bool showBottom = false;
  double thickness = 0;  // M
  double cutDepth = 0;   // C
  double drawX = 0, drawW = 0, cx = 0;
  bool vTool = false;
  double v = 0;         // pixels per mm across a V tool
  double tanHalf = 0;   // of the V's half angle
  double tipHalf = 0;   // pixels
  double flatHalf = 0;  // pixels, a flat tool's constant half-width
};

PassDiagramFrame passDiagramFrame(const UiRect& rect, double scale, double cutDepth,
                                  double materialThickness, const Tool* tool);
double passDepthY(const PassDiagramFrame& frame, double depth);
double passYDepth(const PassDiagramFrame& frame, double y);
// The cut's half-width in pixels at a depth.
double passCutHalfWidth(const PassDiagramFrame& frame, double depth);

// Label baselines, one per line y: each at least 1.3 h below the one before, the first 1.3 h
// below depth 0's y + 0.2 h, and never above its own line.
std::vector<double> stackPassLabels(std::span<const double> lineYs, double depth0Y, double h);

// A pointer depth for dragging and adding: without fine, the nearest step of 0.1 mm (0.127 mm
// with inches).
double roundPassDepth(double depth, bool inches, bool fine);

// One frame of a drag: the pointer depth clamped 0.01 inside the start and cut depths; when it
// moves the pass by more than 1e-9 and lies 0.001 or more from every other pass, the list with
// the pass moved and its new index. dragged must be a pass other than the last, and the range
// not empty; otherwise, and for a move refused, moved is false.
struct PassDrag {
  bool moved = false;
  std::vector<double> depths;
  std::int64_t index = -1;
};
PassDrag passDragStep(std::span<const double> depths, std::int64_t dragged, double pointerDepth,
                      double startDepth, double cutDepth);

// The depth list with pass i moved to d at its sorted place; refused (moved false) when d lies
// within 0.001 of another pass or i is not a pass above the last.
PassDrag movePassTo(std::span<const double> depths, std::int64_t i, double d);

// The dimmed notes under the Edit Passes controls, in order: how to edit, then the start depth,
// projection, rest machining (with the count of cleared passes) and finishing pass notes that
// apply.
std::vector<std::string> passEditorNotes(const AppState& app, const PassContext& pass,
                                         const std::vector<bool>& cleared);

}  // namespace torlen
