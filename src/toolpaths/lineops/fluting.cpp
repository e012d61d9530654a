#include "toolpaths/lineops/fluting.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/lineops/line_checks.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// One vector as the tool follows it: open, a closed one with its first point again at the end.
struct Flute {
  Polyline points;
  std::vector<double> along;  // distance of each point from the first
  FluteRamp ramp;
  double step = 0.5;  // spacing of the ramp samples
};

Flute makeFlute(Polyline points, const FlutingParams& params) {
  Flute f;
  f.along.reserve(points.size());
  double s = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) s += length(points[i] - points[i - 1]);
    f.along.push_back(s);
  }
  f.points = std::move(points);
  double L = s, a = 0, b = 0, r = params.rampLength;
  switch (params.ramp) {
    case frNone:
      break;
    case frStart:
      a = std::min(r, L);
      break;
    case frEnd:
      b = std::min(r, L);
      break;
    case frBothEnds:
      a = b = std::min(r, L / 2);
      break;
    case frFullLength:
      a = L;
      break;
  }
  f.ramp = {L, a, b, params.smooth};
  f.step = b > 0 ? std::max(std::min(a, b) / 24, 0.5) : std::max(a / 24, 0.5);
  return f;
}

// The ramp samples a flute asks for; NaN and negative ramps ask for none.
double rampSampleCount(const Flute& f) {
  double n = 0;
  if (f.ramp.rampIn > 0) n += f.ramp.rampIn / f.step;
  if (f.ramp.rampOut > 0) n += f.ramp.rampOut / f.step;
  return n;
}

// Every vertex, both ends, the ramps' inner ends and the ramp samples, ascending, each more than
// 1e-6 past the one before.
std::vector<double> fluteSampleDistances(const Flute& f) {
  const double L = f.ramp.length, a = f.ramp.rampIn, b = f.ramp.rampOut, G = f.step;
  std::vector<double> d = f.along;
  d.push_back(0);
  d.push_back(L);
  if (a > 0 && a < L) d.push_back(a);
  if (b > 0 && L - b > 0 && L - b < L) d.push_back(L - b);
  if (a > 0)
    for (double k = 1; k * G < a; ++k) d.push_back(k * G);
  if (b > 0)
    for (double k = 1; L - b + k * G < L; ++k) d.push_back(L - b + k * G);
  std::sort(d.begin(), d.end());
  std::vector<double> kept;
  kept.reserve(d.size());
  for (double x : d)
    if (kept.empty() || x - kept.back() > 1e-6) kept.push_back(x);
  return kept;
}

// The points at the ascending distances along the flute; a distance at a vertex gives the vertex.
Polyline flutePointsAlong(const Flute& f, const std::vector<double>& at) {
  Polyline out;
  out.reserve(at.size());
  const std::size_t last = f.points.size() - 1;
  std::size_t seg = 0;
  for (double x : at) {
    while (seg + 1 < last && f.along[seg + 1] < x) ++seg;
    double span = f.along[seg + 1] - f.along[seg];
    double t = span > 1e-12 ? (x - f.along[seg]) / span : 0;
    Vec2 a = f.points[seg], b = f.points[seg + 1];
    out.push_back(t <= 0 ? a : t >= 1 ? b : a + t * (b - a));
  }
  return out;
}

}  // namespace

double flutingRampFactor(double x, const FluteRamp& flute) { return flutingDepthFactor(x, flute); }

ToolpathPtr calcFluting(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        const FlutingParams& params, const CutSetup& setup,
                        const std::string& name) {
  checkFiniteSetting(params.startDepth, "Start depth");
  checkFiniteSetting(params.cutDepth, "Cut depth");
  checkSafeZAboveMaterial(setup);
  ToolpathPtr tp = newOperationToolpath(name, "Fluting", tool, setup);

  std::vector<Flute> flutes;
  for (const Path& path : paths) {
    if (path.verts.size() < 2) continue;
    Polyline points = flattenPath(path, setup.tolerance);
    if (path.closed) points.push_back(points.front());
    if (params.direction == cdConventional) std::reverse(points.begin(), points.end());
    if (points.size() >= 2) flutes.push_back(makeFlute(std::move(points), params));
  }
  if (flutes.empty()) return tp;

  double step = params.passDepth > 0 ? params.passDepth : (tool ? tool->passDepth : 0);
  std::vector<double> depths = passDepths(params.startDepth, params.cutDepth, step, params.passes);

  // Each pass of a flute: its samples, up to two rapids and a plunge before them and one after.
  double perPass = 0;
  for (const Flute& f : flutes)
    perPass += static_cast<double>(f.points.size()) + rampSampleCount(f) + 7;
  checkOperationMoves(perPass, "Fluting", "Ramp length");
  checkOperationMoves(perPass * static_cast<double>(depths.size()), "Fluting", "Pass depth");

  std::vector<Vec2> firsts;
  firsts.reserve(flutes.size());
  for (const Flute& f : flutes) firsts.push_back(f.points.front());
  const double top = setup.topZ, start = params.startDepth;
  for (int i : nearestOrder(firsts, {setup.homeX, setup.homeY})) {
    const Flute& f = flutes[i];
    if (f.ramp.length < 1e-6) continue;
    std::vector<double> at = fluteSampleDistances(f);
    Polyline points = flutePointsAlong(f, at);
    std::vector<double> factor(at.size());
    for (std::size_t k = 0; k < at.size(); ++k) factor[k] = flutingRampFactor(at[k], f.ramp);
    for (double depth : depths) {
      auto zAt = [&](std::size_t k) { return top - start - factor[k] * (depth - start); };
      travelAtSafeZ(*tp, points[0].x, points[0].y);
      addPlunge(*tp, points[0].x, points[0].y, zAt(0), 0);
      for (std::size_t k = 1; k < points.size(); ++k)
        addFeed(*tp, points[k].x, points[k].y, zAt(k), 0);
      addRapid(*tp, points.back().x, points.back().y, setup.safeZ);
    }
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
