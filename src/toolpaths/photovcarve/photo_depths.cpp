/*
 * Converts darkness to cutting depth so that the groove's width, not its depth, grows evenly with
 * darkness. The two depth settings are put in order first, then a table is filled by inverting the
 * tool's depth-to-radius function between them, and lookups interpolate in that table. Line
 * spacing and the varying-width test use the same radius function and depth range, so they agree
 * with the table.
 */
#include "toolpaths/photovcarve/photo_depths.h"

#include <algorithm>
#include <cmath>

#include "tools/tool_shape.h"

namespace torlen {
namespace {

bool isBallKind(ToolKind kind) { return kind == tkBallNose || kind == tkTaperedBallNose; }

}  // namespace

double grooveRadiusAt(const Tool& tool, double depth) {
  if (!(depth > 0)) {
    if (tool.kind == tkVBit || tool.kind == tkEngraving || tool.kind == tkDrill)
      return tool.tipDiameter / 2;
    if (isBallKind(tool.kind)) return 0;
    return toolRadius(tool);
  }
  if (tool.kind == tkBallNose) {
    double r = toolRadius(tool);
    // From the ball's centre down the groove is as wide as the tool; above it the chord counts, so
    // r = 3 at depth 1 gives sqrt(5), about 2.24.
    if (depth >= r) return r;
    double sq = depth * (2 * r - depth);
    return sq > 0 ? std::sqrt(sq) : 0;
  }
  return cutterRadiusAt(tool, depth);
}

std::pair<double, double> photoDepthRange(const PhotoVCarveParams& params) {
  double a = params.maxDepth, b = params.minDepth;
  // std::max and std::min keep their first argument against a NaN second one.
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  if (std::isnan(a)) return {0, 0};
  return {std::max(std::min(a, b), 0.0), std::max({a, b, 0.0})};
}

DepthTable buildDepthTable(const Tool& tool, const PhotoVCarveParams& params) {
  auto [s, e] = photoDepthRange(params);
  double c = grooveRadiusAt(tool, s);
  double diff = grooveRadiusAt(tool, e) - c;
  DepthTable table;
  for (int i = 0; i <= 256; ++i) {
    double f = i / 256.0;
    // With no width to invert, depth itself is spread evenly; the negated test sends a NaN
    // difference here too.
    if (!(diff > 1e-4)) {
      table[i] = s + (e - s) * f;
      continue;
    }
    double target = c + f * diff;
    // Bisection relies on a radius that does not shrink with depth.
    double low = s, high = e;
    for (int step = 0; step < 40; ++step) {
      double m = 0.5 * (low + high);
      if (grooveRadiusAt(tool, m) < target)
        low = m;
      else
        high = m;
    }
    table[i] = 0.5 * (low + high);
  }
  return table;
}

double depthFromTable(const DepthTable& table, double t) {
  double p = 256 * std::clamp(t, 0.0, 1.0);
  // A NaN darkness reads as white.
  if (std::isnan(p)) p = 0;
  // The cap keeps k + 1 inside the table: t = 1 gives p = 256, k = 255 and fraction 1, the last
  // entry.
  int k = std::min(255, static_cast<int>(p));
  return table[k] + (p - k) * (table[k + 1] - table[k]);
}

double photoLineSpacing(const Tool& tool, const PhotoVCarveParams& params) {
  double deep = photoDepthRange(params).second;
  double w = 2 * grooveRadiusAt(tool, deep);
  if (deep == 0 && isBallKind(tool.kind)) return 0.05;
  if (tool.kind == tkBallNose && w == 0) return 0.05;
  double spacing = std::isnan(params.spacing) ? 10 : std::max(params.spacing, 10.0);
  double s = spacing * w / 100;
  return s >= 0.05 ? s : 0.05;
}

bool photoWidthVaries(const Tool& tool, const PhotoVCarveParams& params) {
  auto [s, e] = photoDepthRange(params);
  return grooveRadiusAt(tool, e) - grooveRadiusAt(tool, s) > 1e-4;
}

}  // namespace torlen
