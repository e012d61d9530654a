/*
 * Turns a boundary and a height grid into finishing moves that follow the tool-tip surface.
 * calcFinishing3d builds that surface and fills a FinishingState, which the later steps share:
 * cutFinishingLines chooses rows or rings, dropLineOnSurface gives each line its heights, and
 * emitSurfacePath joins it to the previous one along the surface or through safe Z. The state's
 * position has to match the toolpath's last point, because links and ring order are measured from
 * it. The JSON functions stand apart and only store and restore the parameters.
 */
#include "toolpaths/machining3d/finishing3d.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "geometry/core/core.h"
#include "geometry/polygon/polygon.h"
#include "relief/height_sampling.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining3d/finishing3d_steps.h"
#include "toolpaths/machining3d/tool_tip_surface.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Paths are thinned to this before they become moves (mm).
constexpr double kSurfaceSimplify = 0.005;
// A link to the next path follows the surface when it is at most this many stepovers long.
constexpr double kLinkStepovers = 2.5;

// mm/min as mm/s; 1/60 for a rate of 1 mm/min or less or not a number.
double perSecond(double rate) { return rate > 1 ? rate / 60 : 1.0 / 60; }

double distanceXY(Vec3 a, Vec3 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Odd rows take their segments last to first and swap the ends of each, so the tool zigzags.
// Segments 0 to 10 and 20 to 30 are run back as 30 to 20, then 10 to 0.
void runRaster(const PolygonSet& boundary, FinishingState& state) {
  std::vector<RasterRow> rows = rasterRows(boundary, state.stepover, state.params.rasterAngle);
  const auto n = static_cast<double>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    progressLerp(0.4, 1.0, static_cast<double>(i) / n);
    const RasterRow& row = rows[i];
    const bool back = i % 2 == 1;
    for (std::size_t s = 0; s < row.size(); ++s) {
      const LineSegment& seg = back ? row[row.size() - 1 - s] : row[s];
      const Vec2 line[2] = {back ? seg.b : seg.a, back ? seg.a : seg.b};
      emitSurfacePath(dropLineOnSurface(state, line), state);
    }
  }
}

// The ring started at its vertex nearest the point (squared distance, the first of equal ones)
// and closed by that vertex again.
Polyline ringFrom(const Polyline& ring, Vec2 at) {
  std::size_t start = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ring.size(); ++i) {
    Vec2 d = ring[i] - at;
    double q = d.x * d.x + d.y * d.y;
    if (q < best) {
      best = q;
      start = i;
    }
  }
  Polyline out;
  out.reserve(ring.size() + 1);
  // One step past the end wraps round to close the ring: four vertices with start 2 give 2, 3, 0,
  // 1, 2. The ring must not be empty, or the modulo would divide by zero; runOffset skips empty
  // ones.
  for (std::size_t i = 0; i <= ring.size(); ++i) out.push_back(ring[(start + i) % ring.size()]);
  return out;
}

void runOffset(const PolygonSet& boundary, FinishingState& state) {
  std::vector<PolygonSet> levels =
      offsetLevels(boundary, state.stepover, state.setup.tolerance, kMaxOffsetLevels);
  const auto n = static_cast<std::int64_t>(levels.size());
  for (std::int64_t k = n - 1; k >= 0; --k) {
    progressLerp(0.4, 0.99, static_cast<double>(n - 1 - k) / static_cast<double>(n));
    const PolygonSet& level = levels[static_cast<std::size_t>(k)];
    std::vector<Vec2> firsts;
    // An empty ring still gets a placeholder, so that the indexes nearestOrder returns also fit
    // level.
    for (const Polyline& ring : level) firsts.push_back(ring.empty() ? Vec2{} : ring.front());
    // The order within a level is fixed from where the tool stands before its first ring, while
    // ringFrom picks each start from the position reached by then.
    for (int r : nearestOrder(firsts, {state.at.x, state.at.y})) {
      Polyline ring = level[static_cast<std::size_t>(r)];
      if (ring.empty()) continue;
      if (state.params.direction == cdConventional) std::reverse(ring.begin(), ring.end());
      Polyline closed = ringFrom(ring, {state.at.x, state.at.y});
      emitSurfacePath(dropLineOnSurface(state, closed), state);
    }
  }
}

}  // namespace

// Enumerations are stored as their integers, so renumbering one changes the meaning of saved
// records.
Json finishingParamsToJson(const FinishingParams& p) {
  Json j = Json::object();
  j["boundary"] = static_cast<int>(p.boundary);
  j["boundaryOffset"] = realToJson(p.boundaryOffset);
  j["allowance"] = realToJson(p.allowance);
  j["strategy"] = static_cast<int>(p.strategy);
  j["rasterAngle"] = realToJson(p.rasterAngle);
  j["direction"] = static_cast<int>(p.direction);
  j["pastBase"] = realToJson(p.pastBase);
  return j;
}

FinishingParams finishingParamsFromJson(const Json& node) {
  FinishingParams p;
  if (!node.is_object()) return p;
  p.boundary = jsonClampedEnum<std::uint8_t>(node, "boundary", p.boundary, 2);
  p.boundaryOffset = jsonReal(node, "boundaryOffset", p.boundaryOffset);
  p.allowance = jsonReal(node, "allowance", p.allowance);
  p.strategy = jsonClampedEnum(node, "strategy", p.strategy, 1);
  p.rasterAngle = wrapDegrees(jsonReal(node, "rasterAngle", p.rasterAngle));
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  double past = jsonReal(node, "pastBase", 0);
  // Written as a test for above 0 so that NaN becomes 0 as well as negative depths.
  p.pastBase = past > 0 ? past : 0;
  return p;
}

std::vector<Vec3> dropLineOnSurface(const FinishingState& state, std::span<const Vec2> line) {
  Polyline dense = densifyPolyline(line, state.step, false);
  std::vector<Vec3> out;
  out.reserve(dense.size());
  for (Vec2 p : dense) {
    double z = sampleHeightGrid(*state.tip, p) + state.params.allowance;
    // The allowance is added before the clamp, so it cannot lift the tool above the top: with top
    // 20 and allowance 1, a sample of 19.5 gives 20. The clamp requires bottom to be no higher
    // than top.
    out.push_back({p.x, p.y, std::clamp(z, state.bottom, state.top)});
  }
  return out;
}

bool linkWorthIt(std::span<const Vec3> link, Vec3 next, const FinishingState& state) {
  if (link.empty()) return true;
  double travel = length(link.front() - state.at);
  for (std::size_t i = 1; i < link.size(); ++i) travel += length(link[i] - link[i - 1]);
  double lift = std::max(state.top + state.setup.cutOrder.gap - next.z, 0.0);
  // Both sides are seconds. At a feed of 20 mm/s and a plunge of 5 mm/s, a 60 mm link takes 3 s
  // and a 10 mm lift counts as 2 s plus 1, so the link is just accepted. perSecond keeps both
  // divisors above zero.
  return travel / state.feed <= lift / state.plunge + 1;
}

void emitSurfacePath(std::span<const Vec3> points, FinishingState& state) {
  if (points.empty()) return;
  std::vector<Vec3> q = simplifyPolyline3d(points, kSurfaceSimplify);
  const Vec3 f = q.front();
  Toolpath& tp = *state.toolpath;
  std::vector<Vec3> link;
  bool linked = false;
  // A tool already at safe Z has no lift to save, so it goes straight to the travel and plunge.
  if (state.at.z < tp.safeZ - 1e-9) {
    const double d = distanceXY(state.at, f);
    const bool close = d <= kLinkStepovers * state.stepover;
    // With a stepover of 1 mm, links up to 2.5 mm count as close and are taken without comparing
    // times. Longer ones need stayDown and must also pass linkWorthIt; both kinds must stay inside
    // the link region.
    if ((close || state.setup.cutOrder.stayDown) &&
        segmentInsideRegion(state.linkRegion, {state.at.x, state.at.y}, {f.x, f.y})) {
      const Vec2 line[2] = {{state.at.x, state.at.y}, {f.x, f.y}};
      link = dropLineOnSurface(state, line);
      linked = close || linkWorthIt(link, f, state);
    }
  }
  if (linked) {
    for (const Vec3& p : link) {
      // The link begins at the tool's own XY, so a point that would not move the tool is left out.
      if (length(p - lastToolpathPoint(tp)) > 1e-9) addFeed(tp, p, 0);
    }
  } else {
    travelAtSafeZ(tp, f.x, f.y);
    addPlunge(tp, f, 0);
  }
  // Starts at 1 because both branches above have already brought the tool to the first point.
  for (std::size_t i = 1; i < q.size(); ++i) addFeed(tp, q[i], 0);
  // The next path's link and the next ring's start are measured from here, so this must follow the
  // last move.
  state.at = lastToolpathPoint(tp);
}

// Any strategy other than fsOffset is run as raster.
void cutFinishingLines(const PolygonSet& boundary, FinishingState& state) {
  if (state.params.strategy == fsOffset)
    runOffset(boundary, state);
  else
    runRaster(boundary, state);
}

ToolpathPtr calcFinishing3d(const SurfaceGrid& surface, const std::shared_ptr<Tool>& tool,
                            const FinishingParams& params, const PolygonSet& boundary,
                            const CutSetup& setup, std::string name) {
  ToolpathPtr tp = newOperationToolpath(std::move(name), "3D Finishing", tool, setup);
  // Returns before the stepover check, which reads the tool.
  if (boundary.empty() || !surface.grid || !tool) return tp;
  checkStepover(tool->stepover);

  FinishingState state;
  state.setup = copyCutSetup(setup);
  state.params = params;
  // The closing 0.4 is also the figure from which runRaster and runOffset start their progress.
  state.tip = toolTipSurface(*surface.grid, *tool, 0, 0, 0.4);
  const double cell = surface.grid->cell;
  // Samples lie closer than the cells, 0.15 apart for a cell of 0.2; the floor limits the number
  // of points on very fine grids.
  state.step = std::max(0.75 * cell, 0.05);
  state.bottom = surface.bottom;
  state.top = surface.top;
  state.stepover = tool->stepover;
  state.feed = perSecond(feedRateMmMin(*tool));
  state.plunge = perSecond(plungeRateMmMin(*tool));
  const double t = setup.tolerance;
  // Grown a little so that links running along the boundary's edge still count as inside:
  // tolerance 0.01 and cell 0.2 give 0.1.
  state.linkRegion = offsetPolygons(boundary, std::max(2 * t, cell / 2), t, jkRound, {});
  state.at = lastToolpathPoint(*tp);
  // Borrowed pointer: tp owns the toolpath and outlives the state here.
  state.toolpath = tp.get();

  cutFinishingLines(boundary, state);
  if (!tp->moves.empty()) {
    Vec3 at = lastToolpathPoint(*tp);
    if (at.z < tp->safeZ - 1e-9) addRapid(*tp, at.x, at.y, tp->safeZ);
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
