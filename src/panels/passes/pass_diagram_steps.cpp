/*
 * Works out the geometry of the pass picture and the edits made by dragging in it. The frame holds
 * the scales and sizes that the depth, height and cut width conversions read, so those calls must
 * share one frame. A drag goes from pointer depth through a clamp to a move, which returns a new
 * list of depths and leaves the one passed in unchanged.
 */
#include <algorithm>
#include <cmath>

#include "panels/passes/passes_steps.h"
#include "tools/tool_shape.h"

namespace torlen {

PassDiagramFrame passDiagramFrame(const UiRect& rect, double scale, double cutDepth,
                                  double materialThickness, const Tool* tool) {
  PassDiagramFrame f;
  const double s = scale;
  const double c = std::isfinite(cutDepth) ? cutDepth : 0;
  const double m = std::isfinite(materialThickness) ? materialThickness : 0;
  f.top = rect.y;
  f.topMargin = 30 * s;
  f.cutDepth = c;
  f.thickness = m;
  // A cut depth at or above the top would make the range 0 and the scale infinite.
  f.range = std::max({1.18 * c, c + 1, 1.0});
  // The underside of the material shows only when the cut goes no deeper than it and it lies near
  // enough: a cut of 10 gives a range of 11.8, so a thickness of 12 passes (below 15.34) and
  // widens the range to 12.96.
  if (m > c - 1e-6 && m < 1.3 * f.range) {
    f.showBottom = true;
    f.range = std::max(f.range, 1.08 * m);
  }
  // The floor keeps k above zero in a very low rectangle, since passYDepth divides by it.
  f.k = std::max((rect.h - f.topMargin - 16 * s) / f.range, 1e-6);
  f.drawX = rect.x + 10 * s;
  f.drawW = std::max(rect.w - 86 * s - 16 * s, 1.0);
  f.cx = f.drawX + f.drawW / 2;
  const double angle = tool ? tool->includedAngle : 0;
  if (tool && (tool->kind == tkVBit || tool->kind == tkEngraving) && angle > 0 && angle < 179) {
    f.vTool = true;
    f.tanHalf = std::tan(halfAngle(*tool));
    const double tip = std::max(tool->tipDiameter, 0.0) / 2;
    // Sideways scale: never above k, and reduced when the sloped sides would spread past 0.42 of
    // the drawing width.
    f.v = std::min(f.k, 0.42 * f.drawW / std::max(f.tanHalf * std::max(c, 0.0) + tip, 1e-6));
    f.tipHalf = std::max(tip * f.v, 1 * s);
  } else {
    const double r = tool ? toolRadius(*tool) : 0;
    f.flatHalf = clampPassValue(r * f.k, 0.1 * f.drawW, 0.26 * f.drawW);
  }
  return f;
}

double passDepthY(const PassDiagramFrame& frame, double depth) {
  return frame.top + frame.topMargin + depth * frame.k;
}

double passYDepth(const PassDiagramFrame& frame, double y) {
  return (y - frame.top - frame.topMargin) / frame.k;
}

double passCutHalfWidth(const PassDiagramFrame& frame, double depth) {
  if (!frame.vTool) return frame.flatHalf;
  return std::max(frame.cutDepth - depth, 0.0) * frame.v * frame.tanHalf + frame.tipHalf;
}

std::vector<double> stackPassLabels(std::span<const double> lineYs, double depth0Y, double h) {
  std::vector<double> out;
  out.reserve(lineYs.size());
  double previous = depth0Y + 0.2 * h;
  for (double y : lineYs) {
    previous = std::max(previous + 1.3 * h, y);
    out.push_back(previous);
  }
  return out;
}

double roundPassDepth(double depth, bool inches, bool fine) {
  if (fine) return depth;
  const double step = inches ? 0.127 : 0.1;
  return std::round(depth / step) * step;
}

// Moves pass i and keeps the list sorted: depth 5 for the first of 2, 4, 6, 10 gives 4, 5, 6, 10
// with index 1. The last pass cannot move, and a depth within 0.001 of another pass leaves moved
// false.
PassDrag movePassTo(std::span<const double> depths, std::int64_t i, double d) {
  PassDrag out;
  const auto n = static_cast<std::int64_t>(depths.size());
  if (i < 0 || i >= n - 1 || !std::isfinite(d)) return out;
  for (std::int64_t j = 0; j < n; ++j)
    if (j != i && std::abs(depths[static_cast<std::size_t>(j)] - d) <= 0.001) return out;
  out.depths.assign(depths.begin(), depths.end());
  out.depths.erase(out.depths.begin() + i);
  const auto at = std::lower_bound(out.depths.begin(), out.depths.end(), d);
  out.index = at - out.depths.begin();
  out.depths.insert(at, d);
  out.moved = true;
  return out;
}

PassDrag passDragStep(std::span<const double> depths, std::int64_t dragged, double pointerDepth,
                      double startDepth, double cutDepth) {
  const auto n = static_cast<std::int64_t>(depths.size());
  const double lo = startDepth + 0.01, hi = cutDepth - 0.01;
  // The negated comparison also refuses limits that are NaN.
  if (dragged < 0 || dragged >= n - 1 || !(lo <= hi) || !std::isfinite(pointerDepth)) return {};
  const double d = clampPassValue(pointerDepth, lo, hi);
  if (std::abs(d - depths[static_cast<std::size_t>(dragged)]) <= 1e-9) return {};
  return movePassTo(depths, dragged, d);
}

}  // namespace torlen
