/*
 * Fills closed vectors with burnt lines, as hatch rows or as inset rings, and can trace the
 * outlines afterwards. The burn context is shared by the whole run: it holds the toolpath, height,
 * powers and ramp edges, and must be filled in before the first line is burnt. Rows, flooded
 * sections and rings all end in burnLine, which travels to the line's start and appends feeds,
 * split up where the power ramps near edges. Move counts are checked as the moves are added, so an
 * excessive request fails during generation.
 */
#include "toolpaths/laser/laser_fill.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolpaths/generators/generators.h"
#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

constexpr const char* kFillOp = "Laser Fill";
constexpr std::int64_t kPiecesPerStopTest = 4096;
// A limit for insets that do not run out; at the smallest interval of 0.01 it reaches 1000
// inwards.
constexpr std::int64_t kMaxRingGenerations = 100000;
// More ramp pieces in one line than this could never be burnt within the move bound.
constexpr double kMaxRampPieces = 1e15;

void appendBurn(FillBurnContext& cx, Vec2 to, double power) {
  addFeed(*cx.toolpath, to.x, to.y, cx.z, 0);
  cx.toolpath->moves.back().power = power;
  if (cx.toolpath->moves.size() > static_cast<std::size_t>(kMaxOperationMoves))
    failOperationMoves(kFillOp, cx.movesSetting);
}

// Counts pieces rather than moves, since burnLine merges pieces of equal power and a long ramped
// line may add few moves.
void countPieceForStop(FillBurnContext& cx) {
  if (++cx.piecesSinceStopTest >= kPiecesPerStopTest) {
    cx.piecesSinceStopTest = 0;
    checkOpStopRequest();
  }
}

// The polygons whose edges the power ramps from: every one with rampOuter, else those whose
// first point lies inside a polygon of strictly larger size (holes and what lies in them).
PolygonSet rampEdgePolygons(const PolygonSet& polygons, bool outer) {
  if (outer) return polygons;
  PolygonSet edges;
  for (const Polyline& p : polygons) {
    if (p.empty()) continue;
    double size = std::abs(polygonArea(p));
    for (const Polyline& q : polygons)
      if (&q != &p && std::abs(polygonArea(q)) > size && pointInPolygon(q, p.front())) {
        edges.push_back(p);
        break;
      }
  }
  return edges;
}

Vec2 fillCursor(const Toolpath& tp) {
  Vec3 at = lastToolpathPoint(tp);
  return {at.x, at.y};
}

void burnRings(const PolygonSet& group, double w, double tol, FillBurnContext& cx) {
  // The first inset is half an interval and the later ones a whole one, each taken from the ring
  // before: with w = 0.2 the rings lie 0.1, 0.3 and 0.5 inside the outline.
  PolygonSet rings = offsetPolygons(group, -w / 2, tol, jkRound, {});
  for (std::int64_t gen = 0; !rings.empty() && gen < kMaxRingGenerations; ++gen) {
    checkOpStopRequest();
    for (const Polyline& ring : rings) {
      if (ring.size() < 2) continue;
      travelTo(*cx.toolpath, ring.front(), cx.z);
      for (std::size_t i = 0; i < ring.size(); ++i)
        burnLine(ring[i], ring[(i + 1) % ring.size()], cx);
    }
    rings = offsetPolygons(rings, -w, tol, jkRound, {});
  }
}

void burnFlooded(std::span<const RasterRow> rows, double angle, double w, FillBurnContext& cx) {
  double rad = angle * std::numbers::pi / 180;
  std::vector<std::vector<RasterRow>> sections =
      floodSections(rows, {std::cos(rad), std::sin(rad)}, w);
  std::vector<bool> burnt(sections.size(), false);
  for (std::size_t n = 0; n < sections.size(); ++n) {
    // Read again each round, because burning a section moves the beam.
    Vec2 at = fillCursor(*cx.toolpath);
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    bool found = false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (burnt[i]) continue;
      const RasterRow& row = sections[i].front();
      for (Vec2 p : {row.front().a, row.back().b}) {
        double d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
        // Testing found as well takes the first unburnt section even when its distance is not a
        // number; otherwise best could stay on a section already burnt.
        if (!found || d < bestD) best = i, bestD = d, found = true;
      }
    }
    burnt[best] = true;
    burnRows(sections[best], cx);
  }
}

}  // namespace

void burnLine(Vec2 a, Vec2 b, FillBurnContext& cx) {
  travelTo(*cx.toolpath, a, cx.z);
  if (!cx.ramping) {
    countPieceForStop(cx);
    appendBurn(cx, b, cx.power);
    return;
  }
  double ramp = cx.params.rampLength;
  // Ten pieces per ramp length but none aimed shorter than 0.02: a ramp of 1 cuts a line of 10
  // into 100 pieces.
  double s = std::max(ramp / 10, 0.02);
  double pieces = std::max(1.0, std::ceil(length(b - a) / s));
  if (!(pieces <= kMaxRampPieces)) failOperationMoves(kFillOp, "rampLength");
  auto n = static_cast<std::int64_t>(pieces);
  double last = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    countPieceForStop(cx);
    Vec2 mid = a + ((static_cast<double>(i) + 0.5) / pieces) * (b - a);
    double d = gridDistance(cx.edges, mid, ramp);
    double power = cx.power;
    if (std::isfinite(d))
      power = std::round(2 * ((cx.power - cx.edgePower) * d / ramp + cx.edgePower)) / 2;
    Vec2 end = a + (static_cast<double>(i + 1) / pieces) * (b - a);
    std::vector<Move>& moves = cx.toolpath->moves;
    // Only pieces of the same line are merged, hence i > 0: stretching the feed of an earlier line
    // would lose the corner between them.
    if (i > 0 && power == last && moves.back().kind == mkFeed) {
      moves.back().x = end.x;
      moves.back().y = end.y;
    } else {
      appendBurn(cx, end, power);
    }
    last = power;
  }
}

void burnRows(std::span<const RasterRow> rows, FillBurnContext& cx) {
  bool forward = true;
  for (const RasterRow& row : rows) {
    if (forward)
      for (const LineSegment& seg : row) burnLine(seg.a, seg.b, cx);
    else
      for (auto it = row.rbegin(); it != row.rend(); ++it) burnLine(it->b, it->a, cx);
    // Going back, both the order of the segments and their ends are swapped. Without bidirectional
    // each row runs forward.
    if (cx.params.bidirectional) forward = !forward;
  }
}

// Each section takes at most one segment per row, from rows that must come in ascending order
// across the hatch. If a row 0..10 is followed by 0..4 and 6..10, the first piece continues the
// section and the second opens a new one. A following 0..10 goes to the newer section, since the
// search runs from the back, and the older one ends.
std::vector<std::vector<RasterRow>> floodSections(std::span<const RasterRow> rows, Vec2 direction,
                                                  double interval) {
  struct Section {
    std::vector<RasterRow> rows;
    double lastRow = 0;  // whole numbers: the row's place across the hatch in intervals
    double lo = 0, hi = 0;
    std::size_t takenFrom = 0;  // 1 + the index of the input row it last took from
  };
  double c = direction.x, s = direction.y;
  std::vector<Section> sections;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const RasterRow& row = rows[r];
    if (row.empty()) continue;
    Vec2 p = row.front().a;
    // The distance across the hatch in whole intervals. Rounding absorbs floating-point error, so
    // that the test against f - 1 can be exact: y = 0.3 at interval 0.1 gives row 3.
    double f = std::round((-p.x * s + p.y * c) / interval);
    for (const LineSegment& seg : row) {
      double pa = seg.a.x * c + seg.a.y * s, pb = seg.b.x * c + seg.b.y * s;
      double lo = std::min(pa, pb), hi = std::max(pa, pb);
      Section* taker = nullptr;
      for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        if (it->takenFrom != r + 1 && it->lastRow == f - 1 && lo <= it->hi && hi >= it->lo) {
          taker = &*it;
          break;
        }
      if (!taker) {
        sections.push_back({});
        taker = &sections.back();
        taker->lastRow = f - 1;
      }
      taker->takenFrom = r + 1;
      if (taker->lastRow != f || taker->rows.empty()) taker->rows.emplace_back();
      taker->rows.back().push_back(seg);
      taker->lastRow = f;
      // Replaced, not widened, so the next row is compared with this segment alone.
      taker->lo = lo;
      taker->hi = hi;
    }
  }
  std::vector<std::vector<RasterRow>> out;
  out.reserve(sections.size());
  for (Section& sec : sections) out.push_back(std::move(sec.rows));
  return out;
}

ToolpathPtr laserFillToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                              const LaserFillParams& params, const CutSetup& setup,
                              const std::string& name) {
  ToolpathPtr tp = newOperationToolpath(name, kFillOp, tool, setup);
  FillBurnContext cx;
  cx.toolpath = tp.get();
  cx.z = setup.topZ + tool->focalLength + params.zOffset;
  cx.power = tool->power > 0 ? std::min(tool->power, 100.0) : 0;
  // A NaN must go before std::min, which would otherwise return the full power as the edge power.
  double minPower = std::isnan(params.minPower) ? 0 : params.minPower;
  cx.edgePower = std::clamp(std::min(cx.power, minPower), 0.0, 100.0);
  cx.params = params;
  cx.ramping = params.rampLength > 0;

  double w = tool->stepover > 0.01 ? tool->stepover : 0.01;
  PolygonSet polygons = closedPathsToPolygons(paths, setup.tolerance);
  if (cx.ramping)
    cx.edges = buildSegmentGrid(rampEdgePolygons(polygons, params.rampOuter), params.rampLength);

  std::int64_t passes = std::max<std::int64_t>(1, params.passes);
  for (std::int64_t p = 0; p < passes && !polygons.empty(); ++p) {
    checkOpStopRequest();
    if (p == 1) {
      // Passes at one angle repeat the first: its moves tell what they all ask for.
      double first = static_cast<double>(tp->moves.size());
      // An empty first pass at an unchanging angle would only repeat itself. Otherwise its count
      // is scaled up: 3,000,000 moves in 7 passes make 21,000,000, past the bound. With an angle
      // step this is an estimate, and appendBurn still checks the real count.
      if (first == 0 && params.angleStep == 0) break;
      checkOperationMoves(first * static_cast<double>(passes), kFillOp, "passes");
      cx.movesSetting = "passes";
    }
    double a = params.angle + static_cast<double>(p) * params.angleStep;
    std::vector<PolygonSet> groups;
    if (params.eachShape) {
      std::vector<PolygonSet> shapes = groupIslands(polygons);
      std::vector<Vec2> starts;
      // One start per shape, in the same order, so that the indices from nearestOrder also select
      // the shapes.
      for (const PolygonSet& shape : shapes) starts.push_back(shape.front().front());
      for (int i : nearestOrder(starts, fillCursor(*tp))) groups.push_back(shapes[i]);
    } else {
      groups.push_back(polygons);
    }
    for (const PolygonSet& group : groups) {
      if (params.pattern == lfRings) {
        burnRings(group, w, setup.tolerance, cx);
        continue;
      }
      std::vector<double> angles = {a};
      if (params.crosshatch) angles.push_back(a + 90);
      for (double angle : angles) {
        std::vector<RasterRow> rows = rasterRows(group, w, angle);
        if (params.floodFill)
          burnFlooded(rows, angle, w, cx);
        else
          burnRows(rows, cx);
      }
    }
  }

  if (params.outline) {
    cx.movesSetting = "the line interval";
    for (const Path& path : paths) {
      if (path.verts.size() < 2) continue;
      travelTo(*tp, firstPoint(path), cx.z);
      // Taken after the travel, so that the rapid to the path stays without power and only the
      // emitted moves receive it. These moves bypass appendBurn, so their count is checked below.
      std::size_t from = tp->moves.size();
      emitPathAtZ(*tp, path, cx.z, setup.tolerance);
      for (std::size_t i = from; i < tp->moves.size(); ++i) {
        tp->moves[i].power = cx.power;
        tp->moves[i].feed = 0;
      }
      if (tp->moves.size() > static_cast<std::size_t>(kMaxOperationMoves))
        failOperationMoves(kFillOp, cx.movesSetting);
    }
  }

  tp->burnDepth = params.simDepth;
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
