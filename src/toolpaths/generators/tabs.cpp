/*
 * Lifts one pass around a loop over its holding tabs. applyTabs first decides whether tabs matter
 * at this depth, then fills a TabPass with the tab positions and widths. It gathers the distances
 * where the height may change, and asks tabZAt for the height at each one. Distances run along the
 * loop from its first point, and both functions must use the same marks, or a slope would start
 * between two output points.
 */
#include "toolpaths/generators/tabs.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"

namespace torlen {
namespace {

double frac(double x) { return x - std::floor(x); }

// The point at distance k on segment seg, whose ends lie at cum[seg] and cum[seg + 1].
Vec2 pointOnSegment(const Polyline& points, std::size_t seg, const std::vector<double>& cum,
                    double k) {
  Vec2 a = points[seg], b = points[(seg + 1) % points.size()];
  double len = cum[seg + 1] - cum[seg];
  double t = len > 0 ? std::clamp((k - cum[seg]) / len, 0.0, 1.0) : 0.0;
  return a + t * (b - a);
}

}  // namespace

double tabZAt(double x, const TabPass& pass) {
  double z = pass.passZ;
  double h = pass.half, u = pass.halfWidth, L = pass.loopLength;
  for (double start : pass.starts) {
    double m = start + h;
    // The copies one loop length away let a tab that straddles the start of the loop be found from
    // both sides.
    for (double centre : {m - L, m, m + L}) {
      double q = std::abs(x - centre);
      if (q > u) continue;
      if (!pass.tabs.ramped) return pass.tabTop;
      // Outside the plateau the ramp falls by the tab height over h; max with passZ keeps it from
      // dipping below the pass.
      z = std::max(
          z, pass.tabTop - std::max(q - pass.plateau, 0.0) * pass.tabs.height / std::max(h, 1e-9));
    }
  }
  return z;
}

TabbedPass applyTabs(const Polyline& points, bool closed, double passZ, double tabTop,
                     const TabSettings& tabs, const std::vector<double>& handPositions,
                     bool againstSource, double startFraction, double plateau) {
  TabbedPass out;
  double L = polylineLength(points, closed);
  bool hand = !handPositions.empty();
  std::int64_t n = hand ? static_cast<std::int64_t>(handPositions.size()) : tabs.count;
  // A pass already at or above the tab tops needs no lift, and tabs that would fill the whole loop
  // are dropped.
  bool apply = tabs.enabled && (hand || tabs.count > 0) && tabs.length > 0 &&
               passZ < tabTop - 1e-9 && L > static_cast<double>(n) * tabs.length;
  if (!apply || points.empty()) {
    out.points = points;
    out.heights.assign(points.size(), passZ);
    return out;
  }
  checkedCount(static_cast<double>(n), kMaxTabsPerLoop, "Tabs", "tabs on one loop");
  TabPass pass;
  pass.passZ = passZ;
  pass.loopLength = L;
  pass.tabs = tabs;
  pass.tabTop = tabTop;
  double h = tabs.length / 2;
  pass.half = h;
  if (!tabs.ramped) {
    pass.plateau = h;
    pass.halfWidth = h;
  } else {
    pass.plateau = std::max(plateau, 0.0);
    // The share of the ramp that stands above this pass. With tabTop -2, passZ -5, height 6, h 5
    // and plateau 1, r is 0.5 and halfWidth 3.5, exactly where the slope meets passZ.
    double r = (tabTop - passZ) / std::max(tabs.height, 1e-9);
    pass.halfWidth = r < 1 ? pass.plateau + h * r : pass.plateau + h;
  }
  if (hand) {
    for (double t : handPositions)
      pass.starts.push_back(
          (againstSource ? frac(startFraction - t) : frac(t - startFraction)) * L - h);
  } else {
    // For L = 100 and n = 4 the centres lie at 12.5, 37.5, 62.5 and 87.5; starts hold the centre
    // less h, which tabZAt adds back.
    for (std::int64_t i = 0; i < n; ++i) pass.starts.push_back(L / n * (i + 0.5) - h);
  }
  // Break points: every vertex and the five marks of each tab.
  std::vector<double> breaks;
  breaks.reserve(points.size() + 1 + pass.starts.size() * 5);
  double cum = 0;
  breaks.push_back(0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    cum += length(points[i] - points[i - 1]);
    breaks.push_back(cum);
  }
  if (closed) breaks.push_back(L);
  double p = pass.plateau, u = pass.halfWidth;
  for (double start : pass.starts) {
    double m = start + h;
    for (double mark : {m - u, m - p, m, m + p, m + u}) {
      // Marks of a tab across the loop's start are brought back into 0 .. L, since the walk below
      // covers only that range.
      if (mark < 0) mark += L;
      if (mark > L) mark -= L;
      breaks.push_back(mark);
    }
  }
  std::sort(breaks.begin(), breaks.end());
  std::vector<double> kept;
  kept.reserve(breaks.size());
  for (double b : breaks)
    if (kept.empty() || b - kept.back() > 1e-6) kept.push_back(b);
  // On a closed loop distance L is the first point again, already present as 0.
  if (closed && kept.size() > 1 && std::abs(kept.back() - L) <= 1e-6) kept.pop_back();
  // The break points are sorted: one walk along the loop finds them all.
  std::vector<double> along(points.size() + 1, 0.0);
  for (std::size_t i = 1; i <= points.size(); ++i)
    along[i] = along[i - 1] + length(points[i % points.size()] - points[i - 1]);
  std::size_t segments = closed ? points.size() : points.size() - 1;
  std::size_t seg = 0;
  for (double k : kept) {
    while (seg + 1 < segments && along[seg + 1] < k) ++seg;
    Vec2 at = points.size() < 2 ? points[0] : pointOnSegment(points, seg, along, k);
    // Probing just before and after the break reveals a vertical step, which needs two points at
    // the same place, one per height. On a ramp both probes nearly agree and one point is enough.
    double before = tabZAt(k - 1e-7, pass), after = tabZAt(k + 1e-7, pass);
    if (std::abs(before - after) > 1e-4) {
      out.points.push_back(at);
      out.heights.push_back(before);
      out.points.push_back(at);
      out.heights.push_back(after);
    } else {
      out.points.push_back(at);
      out.heights.push_back(tabZAt(k, pass));
    }
  }
  return out;
}

}  // namespace torlen
