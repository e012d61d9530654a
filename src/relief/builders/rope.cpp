/*
 * Turns drive paths into a rope-shaped height field that passes over and under itself where curves
 * cross. Paths are flattened and rounded into curves, their crossings are found and decided, and a
 * field of pattern lengths and height bumps is derived for each curve. The grid builder then maps
 * a cell to a position along a curve and a sideways offset, asks the field for the height there,
 * and keeps the highest pass. Segments, crossings and field refer to curves by index, so they must
 * all come from the same curve list.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "relief/builders/builders_steps.h"
#include "relief/new_component.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Joints and fillets start at a turn of 10 degrees.
constexpr double kRopeTurnMin = 0.17453292519943295;
// A pick controls the crossing within this distance of it.
constexpr double kRopePickReach = 0.05;

// The distance between two positions along a curve, the shorter way round a closed one.
double ropeAlongGap(double a, double b, bool closed, double length) {
  const double d = std::abs(a - b);
  // On a closed curve of length 10, positions 1 and 9 are 2 apart, not 8.
  return closed ? std::min(d, length - d) : d;
}

// A straight piece of a curve and how it ends. A flat end is cut square, a mitred end meets its
// neighbour on a slanted line, and an end with neither flag is rounded.
struct RopeSegment {
  Vec2 start;
  Vec2 dir;
  double length = 0;
  double along = 0;  // of the start, along the curve
  std::int64_t curve = 0;
  bool flatStart = false;
  bool flatEnd = false;
  bool mitreStart = false;
  bool mitreEnd = false;
  double m0 = 0;  // along-offset per unit of side offset of the mitred joints
  double m1 = 0;
};

// m = dot(d, n) / cross(d, n), n the normal of the two directions' sum.
double ropeMitreFactor(Vec2 d, Vec2 a, Vec2 b) {
  const Vec2 n = normalisedOrZero(leftNormal(a + b));
  // A left turn of 8 degrees gives about -0.07 for the segment going in and +0.07 for the one
  // coming out. Opposite directions would sum to zero and leave nothing to divide by, so callers
  // check for a small turn first.
  return dot(d, n) / cross(d, n);
}

bool ropeTurnIsSmall(Vec2 a, Vec2 b) {
  return std::abs(std::atan2(cross(a, b), dot(a, b))) < kRopeTurnMin;
}

std::vector<RopeSegment> ropeSegments(std::span<const DriveCurve> curves) {
  std::vector<RopeSegment> out;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const DriveCurve& curve = curves[c];
    const std::size_t first = out.size();
    for (std::size_t i = 0; i + 1 < curve.points.size(); ++i) {
      const Vec2 d = curve.points[i + 1] - curve.points[i];
      const double len = length(d);
      // Skipping tiny pieces keeps the direction finite. Positions come from the cumulative list
      // by point index, so a skip does not shift later segments.
      if (len < 1e-12) continue;
      RopeSegment s;
      s.start = curve.points[i];
      s.dir = d / len;
      s.length = len;
      s.along = curve.cumulative[i];
      s.curve = static_cast<std::int64_t>(c);
      out.push_back(s);
    }
    const std::size_t n = out.size() - first;
    if (n == 0) continue;
    if (!curve.closed) {
      out[first].flatStart = true;
      out.back().flatEnd = true;
    }
    // A closed curve has one more joint, from its last segment back to its first, reached by the
    // index wrapping round.
    const std::size_t joints = curve.closed ? n : n - 1;
    for (std::size_t k = 0; k < joints; ++k) {
      RopeSegment& a = out[first + k];
      RopeSegment& b = out[first + (k + 1) % n];
      // Sharper turns set no mitre flag, so ropeCandidate rounds them by distance instead.
      if (!ropeTurnIsSmall(a.dir, b.dir)) continue;
      a.mitreEnd = true;
      a.m1 = ropeMitreFactor(a.dir, a.dir, b.dir);
      b.mitreStart = true;
      b.m0 = ropeMitreFactor(b.dir, a.dir, b.dir);
    }
  }
  return out;
}

// One reading of a grid point as rope: the curve, the distance along it, and the side offset,
// positive to the left of the direction of travel.
struct RopeCandidate {
  std::int64_t curve = 0;
  double along = 0;
  double offset = 0;
};

// The segment's candidate for point p, when p lies within the rope's half width of it.
bool ropeCandidate(const RopeSegment& s, Vec2 p, double hw, RopeCandidate& out) {
  const Vec2 w = p - s.start;
  const double a = dot(w, s.dir);
  const double v = cross(s.dir, w);
  // Nothing lies beyond the cut end of an open curve, so this goes ahead of the rounded test,
  // which would add a cap there.
  if ((s.flatStart && a < 0) || (s.flatEnd && a > s.length)) return false;
  if (s.mitreStart || s.mitreEnd) {
    const double m0 = s.mitreStart ? s.m0 : 0;
    const double m1 = s.mitreEnd ? s.m1 : 0;
    // The segment's length as measured at side offset v, between its slanted ends. With length 10,
    // m1 = -0.07 and v = 2 it is 9.86, shorter on the inside of the bend. Scaling by it makes the
    // pattern of both neighbours meet at the joint.
    const double den = s.length + (m1 - m0) * v;
    // Far enough inside a bend the slanted ends meet and no length is left, so the point falls
    // through to the distance test.
    if (den > 1e-9) {
      const double t = (a - m0 * v) / den;
      // Past a mitred end the point belongs to the neighbour. The small tolerance lets both
      // segments claim points on the joint, so rounding opens no gap.
      if ((s.mitreStart && t < -1e-6) || (s.mitreEnd && t > 1.000001)) return false;
      if (t >= -1e-6 && t <= 1.000001) {
        if (!(std::abs(v) <= hw)) return false;
        out = {s.curve, s.along + std::clamp(t, 0.0, 1.0) * s.length, v};
        return true;
      }
    }
  }
  // For unmitred ends, the nearest point on the segment decides. Around a sharp corner the offset
  // is then the distance to the corner, which gives a round outside.
  const double ac = std::clamp(a, 0.0, s.length);
  const double dist = length(p - (s.start + ac * s.dir));
  if (!(dist <= hw)) return false;
  out = {s.curve, s.along + ac, v < 0 ? -dist : dist};
  return true;
}

void ropeLinkBox(const Component& link, RopeLinkSampler& sampler) {
  const HeightGrid& g = *link.field;
  // A mask whose size differs from the grid's is ignored, and all cells count.
  const bool masked = link.mask.size() == static_cast<std::size_t>(g.w * g.h);
  std::int64_t x0 = g.w, y0 = g.h, x1 = -1, y1 = -1;
  double base = kInf;
  for (std::int64_t y = 0; y < g.h; ++y) {
    for (std::int64_t x = 0; x < g.w; ++x) {
      const auto at = static_cast<std::size_t>(x + y * g.w);
      if (masked && link.mask[at] == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
      const double v = g.data[at];
      if (v < base) base = v;
    }
  }
  // With no cell set, the sampler is left untouched; newRopeField takes a missing grid as an
  // unusable link.
  if (x1 < 0) return;
  // The sampler holds plain pointers into the link, so the link must outlive the field built from
  // it.
  sampler.grid = &g;
  sampler.mask = masked ? &link.mask : nullptr;
  sampler.col0 = x0;
  sampler.row0 = y0;
  sampler.cols = x1 - x0 + 1;
  sampler.rows = y1 - y0 + 1;
  // NaN heights fail the comparison above and do not affect the base; if no finite minimum was
  // found, 0 stands in.
  sampler.base = std::isfinite(base) ? base : 0;
}

// The link's height at (along, across) in rope millimetres, or -1 off the link.
double ropeLinkSample(const RopeLinkSampler& s, double along, double across) {
  const double cell = s.grid->cell;
  // Dividing by the scale returns to the link's own size: along 1.02 at scale 0.5 with cell 0.1
  // gives 20.4, so column 20 of the box.
  const double col = std::floor(along / s.scale / cell) + static_cast<double>(s.col0);
  const double row = std::floor(across / s.scale / cell) + static_cast<double>(s.row0);
  // The range is tested on doubles before the casts, so a NaN or huge position returns -1 and is
  // not converted to an invalid index.
  if (!(col >= static_cast<double>(s.col0) && col < static_cast<double>(s.col0 + s.cols) &&
        row >= static_cast<double>(s.row0) && row < static_cast<double>(s.row0 + s.rows))) {
    return -1;
  }
  const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(col) +
                                           static_cast<std::int64_t>(row) * s.grid->w);
  if (s.mask && (*s.mask)[at] == 0) return -1;
  return (static_cast<double>(s.grid->data[at]) - s.base) * s.scale;
}

Json ropePicksJson(const std::vector<RopePick>& picks) {
  Json list = Json::array();
  for (const RopePick& p : picks) {
    list.push_back(Json{{"x", p.x}, {"y", p.y}, {"laterOver", p.laterOver}});
  }
  return list;
}

}  // namespace

std::string ropeLinkName(RopeLink v) {
  switch (v) {
    case rlTwistedStrands:
      return "Twisted strands";
    case rlComponent:
      return "Component";
    case rlBraided:
      return "Braided";
  }
  // Reached by a value that none of the cases lists.
  return "";
}

std::string ropeTwistName(RopeTwist v) {
  switch (v) {
    case rtRightHand:
      return "Right hand (Z)";
    case rtLeftHand:
      return "Left hand (S)";
  }
  return "";
}

std::string crossingModeName(CrossingMode v) {
  switch (v) {
    case cxAlternate:
      return "Alternate (knot)";
    case cxLaterOnTop:
      return "Later pass on top";
    case cxEarlierOnTop:
      return "Earlier pass on top";
  }
  return "";
}

RopeParams ropeDefaults() { return RopeParams{}; }

Json ropeToJson(const RopeParams& params, std::span<const Path> drives) {
  // Enum choices are stored under their display names, so rewording a name also changes what is
  // recorded.
  return Json{{"link", ropeLinkName(params.link)},
              {"width", params.width},
              {"height", params.height},
              {"strands", params.strands},
              {"layLength", params.layLength},
              {"twist", ropeTwistName(params.twist)},
              {"grooveDepth", params.grooveDepth},
              {"roundCorners", params.roundCorners},
              {"linkSpacing", params.linkSpacing},
              {"crossings", crossingModeName(params.crossings)},
              {"crossingHeight", params.crossingHeight},
              {"picks", ropePicksJson(params.picks)},
              {"baseHeight", params.baseHeight},
              {"drive", pathsToJson(drives)}};
}

Polyline filletCorners(std::span<const Vec2> points, bool closed, double radius, double tolerance) {
  const std::size_t n = points.size();
  // Two points have no corner to round, and a zero, negative or NaN radius returns the points
  // unchanged.
  if (n < 3 || !(radius > 0)) return Polyline(points.begin(), points.end());
  Polyline out;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i];
    if (!closed && (i == 0 || i == n - 1)) {
      out.push_back(p);
      continue;
    }
    const Vec2 prev = points[(i + n - 1) % n];
    const Vec2 next = points[(i + 1) % n];
    const double lin = length(p - prev);
    const double lout = length(next - p);
    // A side of no length has no direction to turn from, so the point is passed through.
    if (!(lin >= 1e-9) || !(lout >= 1e-9)) {
      out.push_back(p);
      continue;
    }
    const Vec2 din = (p - prev) / lin;
    const Vec2 dout = (next - p) / lout;
    const double turn = std::atan2(cross(din, dout), dot(din, dout));
    const double e = std::abs(turn);
    if (!(e >= kRopeTurnMin)) {
      out.push_back(p);
      continue;
    }
    const double tanHalf = std::tan(e / 2);
    // t is the length cut from both sides of the corner. Capping it at half a side keeps
    // neighbouring fillets from overlapping, and the radius shrinks to match. A right angle with
    // radius 4 and sides 6 and 10 gives t = 3 and r = 3.
    const double t = std::min({radius * tanHalf, lin / 2, lout / 2});
    const double r = t / tanHalf;
    const Vec2 start = p - t * din;
    // The centre lies on the inner side: left of the way in for a left turn.
    const Vec2 inner = turn > 0 ? leftNormal(din) : rightNormal(din);
    const Vec2 centre = start + r * inner;
    // The angle at which a chord strays from the arc by the tolerance. For r = 3 and tolerance
    // 0.01 it is about 0.163, so a right angle takes 10 pieces. The lower bound keeps the division
    // below finite for very large radii.
    const double step =
        std::max(2 * std::acos(std::clamp(1 - tolerance / std::max(r, 1e-9), -1.0, 1.0)), 0.001);
    const auto pieces = static_cast<std::int64_t>(std::clamp(std::ceil(e / step), 1.0, 64.0));
    const Vec2 from = start - centre;
    // Both tangent points are emitted. Fillets that meet in the middle of a side therefore repeat
    // a point, which prepareRopeCurves drops afterwards.
    for (std::int64_t k = 0; k <= pieces; ++k) {
      // The angle keeps the sign of the turn, so one rotation serves left and right corners.
      const double a = turn * static_cast<double>(k) / static_cast<double>(pieces);
      const double ca = std::cos(a);
      const double sa = std::sin(a);
      out.push_back(centre + Vec2{from.x * ca - from.y * sa, from.x * sa + from.y * ca});
    }
  }
  return out;
}

std::vector<DriveCurve> prepareRopeCurves(std::span<const Path> drives, const RopeParams& params) {
  std::vector<DriveCurve> curves;
  for (const Path& path : drives) {
    Polyline pts = dropDuplicatePoints(flattenPath(path, 0.01), 1e-7, path.closed);
    if (params.roundCorners) {
      pts = dropDuplicatePoints(filletCorners(pts, path.closed, params.width, 0.01), 1e-7,
                                path.closed);
    }
    const bool finite = std::all_of(pts.begin(), pts.end(), isFinitePoint);
    // A path is dropped whole if a single point is not finite. Dropped paths leave no slot, so a
    // curve's index can differ from its drive's.
    if (pts.size() < 2 || !finite) continue;
    DriveCurve curve;
    curve.closed = path.closed;
    // Repeating the first point makes the closing side an ordinary edge, and the last cumulative
    // value the full way round.
    if (path.closed) pts.push_back(pts.front());
    curve.cumulative.assign(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      curve.cumulative[i] = curve.cumulative[i - 1] + length(pts[i] - pts[i - 1]);
    }
    curve.length = curve.cumulative.back();
    curve.points = std::move(pts);
    if (!(curve.length > 1e-9)) continue;
    curves.push_back(std::move(curve));
  }
  return curves;
}

// Sweeps the edges from left to right, tests pairs whose boxes overlap, and records where they
// cross as positions along both curves. The decision on which pass lies on top comes last, on the
// sorted list.
std::vector<RopeCrossing> ropeCurveCrossings(std::span<const DriveCurve> curves,
                                             const RopeParams& params) {
  struct Edge {
    std::int64_t curve;
    std::int64_t index;
    double minX, minY, maxX, maxY;
  };
  std::vector<Edge> edges;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const Polyline& p = curves[c].points;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      edges.push_back({static_cast<std::int64_t>(c), static_cast<std::int64_t>(i),
                       std::min(p[i].x, p[i + 1].x), std::min(p[i].y, p[i + 1].y),
                       std::max(p[i].x, p[i + 1].x), std::max(p[i].y, p[i + 1].y)});
    }
  }
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Edge& a, const Edge& b) { return a.minX < b.minX; });
  std::vector<RopeCrossing> found;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    // Edges are sorted by their left side, so the first one starting right of e ends the search.
    // Starting at i + 1 tests a pair once.
    for (std::size_t k = i + 1; k < edges.size() && edges[k].minX <= e.maxX; ++k) {
      const Edge& f = edges[k];
      if (f.minY > e.maxY || f.maxY < e.minY) continue;
      const DriveCurve& ce = curves[static_cast<std::size_t>(e.curve)];
      if (e.curve == f.curve) {
        const std::int64_t last = static_cast<std::int64_t>(ce.points.size()) - 2;
        // Neighbouring edges share a point, which would count as a crossing. The first and last
        // edges of a closed curve do so as well.
        if (std::abs(e.index - f.index) < 2) continue;
        if (ce.closed && std::min(e.index, f.index) == 0 && std::max(e.index, f.index) == last) {
          continue;
        }
      }
      const DriveCurve& cf = curves[static_cast<std::size_t>(f.curve)];
      const Vec2 p1 = ce.points[static_cast<std::size_t>(e.index)];
      const Vec2 p2 = ce.points[static_cast<std::size_t>(e.index) + 1];
      const Vec2 p3 = cf.points[static_cast<std::size_t>(f.index)];
      const Vec2 p4 = cf.points[static_cast<std::size_t>(f.index) + 1];
      const SegmentCrossing x = segmentsCross(p1, p2, p3, p4);
      if (!x.found) continue;
      const Vec2 a = p2 - p1;
      const Vec2 b = p4 - p3;
      // Scaling by both lengths makes this a test on the sine of the angle, so near-parallel edges
      // are rejected whatever their size.
      if (!(std::abs(cross(a, b)) > 1e-9 * length(a) * length(b))) continue;
      RopeCrossing r;
      r.point = p1 + x.t * a;
      r.curveA = e.curve;
      r.curveB = f.curve;
      // The edge's start plus the fraction crossed: an edge starting at 12, 4 long and crossed at
      // 0.25, gives 13.
      r.alongA = ce.cumulative[static_cast<std::size_t>(e.index)] + x.t * length(a);
      r.alongB = cf.cumulative[static_cast<std::size_t>(f.index)] + x.u * length(b);
      r.dirA = normalisedOrZero(a);
      r.dirB = normalisedOrZero(b);
      // A becomes the earlier pass: the lower curve index, or the smaller position on the same
      // curve. The meaning of laterOver rests on this order.
      if (r.curveB < r.curveA || (r.curveA == r.curveB && r.alongB < r.alongA)) {
        std::swap(r.curveA, r.curveB);
        std::swap(r.alongA, r.alongB);
        std::swap(r.dirA, r.dirB);
      }
      // Both positions are the same place on the curve, such as the two sides of the seam, so
      // nothing crosses.
      if (r.curveA == r.curveB && ropeAlongGap(r.alongA, r.alongB, ce.closed, ce.length) < 1e-6) {
        continue;
      }
      // A crossing that falls on a shared point is found by several edge pairs; the first one
      // found is kept.
      const bool repeated = std::any_of(found.begin(), found.end(), [&](const RopeCrossing& o) {
        return o.curveA == r.curveA && o.curveB == r.curveB && length(o.point - r.point) < 1e-6;
      });
      if (repeated) continue;
      found.push_back(r);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const RopeCrossing& a, const RopeCrossing& b) {
    return a.curveA < b.curveA || (a.curveA == b.curveA && a.alongA < b.alongA);
  });
  decideRopeCrossings(found, params);
  return found;
}

void decideRopeCrossings(std::vector<RopeCrossing>& crossings, const RopeParams& params) {
  if (params.crossings == cxLaterOnTop || params.crossings == cxEarlierOnTop) {
    for (RopeCrossing& c : crossings) c.laterOver = params.crossings == cxLaterOnTop;
  } else {
    // One visit to a crossing. Alternating needs the order met while walking the curves, so a
    // crossing is entered twice, once for its earlier and once for its later pass.
    struct Pass {
      std::int64_t curve;
      double along;
      std::size_t crossing;
      bool later;
    };
    std::vector<Pass> passes;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      passes.push_back({crossings[i].curveA, crossings[i].alongA, i, false});
      passes.push_back({crossings[i].curveB, crossings[i].alongB, i, true});
    }
    std::stable_sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) {
      return a.curve < b.curve || (a.curve == b.curve && a.along < b.along);
    });
    std::vector<bool> decided(crossings.size(), false);
    bool over = true;
    for (std::size_t k = 0; k < passes.size(); ++k) {
      const Pass& p = passes[k];
      const bool firstOfCurve = k == 0 || passes[k - 1].curve != p.curve;
      RopeCrossing& c = crossings[p.crossing];
      if (!decided[p.crossing]) {
        // A curve starts by going over, then swaps. A trefoil meets crossings a, b, c, a, b, c:
        // the first three visits go over, under, over, and the rest follow as under, over, under
        // from the decisions already made.
        over = firstOfCurve ? true : !over;
        // The later pass lies on top when it is this pass going over, or the other pass going
        // under.
        c.laterOver = p.later == over;
        decided[p.crossing] = true;
      } else {
        // The other visit has settled this crossing, so the walk takes over what this pass really
        // does there and alternates from that.
        over = p.later == c.laterOver;
      }
    }
  }
  // Picks come after the mode so that they override it. If several lie within reach, the last in
  // the list wins.
  for (RopeCrossing& c : crossings) {
    for (const RopePick& pick : params.picks) {
      if (length(Vec2{pick.x, pick.y} - c.point) <= kRopePickReach) {
        c.laterOver = pick.laterOver;
        c.picked = true;
      }
    }
  }
}

std::vector<RopeCrossing> findRopeCrossings(std::span<const Path> drives,
                                            const RopeParams& params) {
  // Uses the same preparation as makeRopeComponent, so these points match the crossings of the
  // built rope for the same drives and parameters.
  const std::vector<DriveCurve> curves = prepareRopeCurves(drives, params);
  return ropeCurveCrossings(curves, params);
}

void togglePick(RopeParams& params, const RopeCrossing& crossing) {
  bool matched = false;
  for (RopePick& pick : params.picks) {
    if (length(Vec2{pick.x, pick.y} - crossing.point) <= kRopePickReach) {
      // All picks in reach get the same new value, so it does not matter which of them wins later.
      // The crossing itself is not changed; the result shows once crossings are decided again.
      pick.laterOver = !crossing.laterOver;
      matched = true;
    }
  }
  if (!matched) params.picks.push_back({crossing.point.x, crossing.point.y, !crossing.laterOver});
}

// Works out once what ropeHeightAt needs at many points. The lay, spacing, closed, length and bump
// lists all have one entry per curve, in curve order.
RopeField newRopeField(std::span<const DriveCurve> curves, const RopeParams& params,
                       const Component* link) {
  RopeField f;
  f.params = params;
  f.halfWidth = params.width / 2;
  // A braid is held to 2 or 3 strands, the two weaves that ropeHeightAt forms; a twisted rope
  // needs at least one.
  f.strands = params.link == rlBraided ? std::clamp<std::int64_t>(params.strands, 2, 3)
                                       : std::max<std::int64_t>(params.strands, 1);
  f.twistSign = params.twist == rtLeftHand ? -1 : 1;
  f.grooveFraction = std::clamp(params.grooveDepth / 100, 0.0, 1.0);
  f.strandRadius = 0.2 * params.width;
  // Swing and strand radius add up to the half width, so the outermost strand just touches the
  // rope's edge: width 10 gives 3 + 2 = 5.
  f.swing = f.halfWidth - 0.2 * params.width;
  f.bumpHalfLength = 1.5 * params.width;
  f.ropeHeight = params.height;
  if (params.link == rlComponent) {
    // A component rope counts as unusable until a link with set cells is found; makeRopeComponent
    // then places an empty field.
    f.usable = false;
    if (link && link->field && link->field->w >= 1 && link->field->h >= 1) {
      ropeLinkBox(*link, f.link);
    }
    if (f.link.grid) {
      const double cell = f.link.grid->cell;
      // The link's rows are fitted to the rope's width. A link of 40 rows and 100 columns with
      // cell 0.1, on a rope 8 wide, gets scale 2 and length 20.
      f.link.scale = params.width / (static_cast<double>(f.link.rows) * cell);
      f.link.length = static_cast<double>(f.link.cols) * cell * f.link.scale;
      // Starting just above zero keeps the rope height positive for a flat link, since
      // ropeHeightAt divides by it.
      double top = 1e-6;
      const HeightGrid& g = *f.link.grid;
      for (std::size_t i = 0; i < g.data.size(); ++i) {
        if (f.link.mask && (*f.link.mask)[i] == 0) continue;
        const double v = (static_cast<double>(g.data[i]) - f.link.base) * f.link.scale;
        if (v > top) top = v;
      }
      f.ropeHeight = top;
      f.usable = std::isfinite(f.link.scale) && f.link.scale > 0;
    }
  }
  for (const DriveCurve& curve : curves) {
    double lay = std::max(params.layLength, 0.1);
    // Negative spacing overlaps the links, but the pitch stays at a tenth of the link or more:
    // length 20 with spacing -19 gives 2, not 1.
    double spacing = params.link == rlComponent
                         ? std::max(0.1 * f.link.length, f.link.length + params.linkSpacing)
                         : 1.0;
    if (curve.closed) {
      // A closed curve should hold a whole number of lays so the pattern meets at the seam: length
      // 100 and lay 7 become 14 lays of about 7.14. The link spacing is fitted the same way.
      const double n = std::round(curve.length / lay);
      if (n > 1) lay = curve.length / n;
      const double k = std::round(curve.length / spacing);
      if (k > 1) spacing = curve.length / k;
    }
    f.layLength.push_back(lay);
    f.linkSpacing.push_back(spacing);
    f.closed.push_back(curve.closed);
    f.curveLength.push_back(curve.length);
  }
  f.bumps.resize(curves.size());
  const double lift = f.ropeHeight * std::max(params.crossingHeight, 0.0) / 100;
  for (const RopeCrossing& c : ropeCurveCrossings(curves, params)) {
    // The upper pass rises by 0.4 of the lift and the lower sinks by 0.6, so they end up one full
    // lift apart: a lift of 5 gives +2 and -3.
    f.bumps[static_cast<std::size_t>(c.curveA)].push_back(
        {c.alongA, c.laterOver ? -0.6 * lift : 0.4 * lift});
    f.bumps[static_cast<std::size_t>(c.curveB)].push_back(
        {c.alongB, c.laterOver ? 0.4 * lift : -0.6 * lift});
  }
  return f;
}

double ropeHeightAt(const RopeField& f, std::int64_t c, double along, double v) {
  const auto ci = static_cast<std::size_t>(c);
  const double lay = f.layLength[ci];
  const double H = f.ropeHeight;
  double height = 0;
  if (f.params.link == rlBraided) {
    const double omega = kTwoPi / lay;
    // Stays at -1 if no strand covers the point, which marks a gap in the rope.
    height = -1;
    for (std::int64_t i = 0; i < f.strands; ++i) {
      const double g =
          static_cast<double>(i) * kTwoPi / static_cast<double>(f.strands) + omega * along;
      const double y = f.swing * std::sin(g);
      const double slope = omega * f.swing * std::cos(g);
      // The slope term turns the sideways distance into one square to the slanted strand, counted
      // in strand radii.
      const double m = (v - y) / (std::sqrt(1 + slope * slope) * f.strandRadius);
      if (!(std::abs(m) < 1)) continue;
      // The weave moves a strand between half and full height. With two strands, which meet at the
      // middle where the cosine is 1 and -1, one is at full height and the other at half. Three
      // strands meet off the middle, so the doubled angle is used.
      const double k = f.strands == 2 ? std::cos(g) * f.twistSign : std::sin(2 * g);
      height = std::max(height, (0.75 + 0.25 * k) * H * std::sqrt(1 - m * m));
    }
  } else if (f.params.link == rlComponent) {
    const double p = f.linkSpacing[ci];
    const double len = f.link.length;
    // Link i covers i * p to i * p + len. With len 20, p 15 and along 32, links 1 and 2 both reach
    // the point, and the higher one shows.
    double first = std::floor((along - len) / p) + 1;
    // An open curve has no link before its start. On a closed one a negative index is a link
    // reaching across the seam.
    if (!f.closed[ci]) first = std::max(first, 0.0);
    const double last = std::floor(along / p);
    height = -1;
    for (double i = first; i <= last; ++i) {
      // Row 0 of the link lies along the rope's left edge, where v equals the half width.
      height = std::max(height, ropeLinkSample(f.link, along - i * p, f.halfWidth - v));
    }
  } else {
    const double e = std::clamp(v / f.halfWidth, -1.0, 1.0);
    const double q0 = 1 - e * e;
    const double arch = q0 > 0 ? std::sqrt(q0) : 0;
    // The arcsine turns the side offset into an angle round the rope, so grooves run slanted and
    // crowd together towards the edges as on a real cylinder.
    const double phase =
        (std::asin(e) * f.twistSign / kTwoPi + along / lay) * static_cast<double>(f.strands);
    const double frac = phase - std::floor(phase);
    const double q = 1 - (2 * frac - 1) * (2 * frac - 1);
    // Zero at a strand's crest, halfway through its phase, and 1 in the groove between strands.
    const double dip = q <= 0 ? 1 : 1 - std::sqrt(q);
    height = (1 - dip * f.grooveFraction) * arch * H;
  }
  // Leaving before the bumps are added keeps a raised crossing from filling a gap with rope.
  if (height < 0) return height;
  const double found = height;
  for (const RopeBump& b : f.bumps[ci]) {
    const double o = ropeAlongGap(along, b.along, f.closed[ci], f.curveLength[ci]);
    if (!(o < f.bumpHalfLength)) continue;
    // A cosine hump: the full amount at the crossing, half of it midway, and zero at the bump's
    // end, so the rope bends without a step.
    double u = b.amount * 0.5 * (std::cos(kPi * o / f.bumpHalfLength) + 1);
    if (u < 0 && (f.params.link == rlBraided || f.params.link == rlComponent)) {
      // Sinking is scaled by the height here, so low parts keep their shape and one bump does not
      // push below zero: -3 on a rope 5 high lowers a height of 2 by 1.2.
      u = std::max(u / H, -1.0) * found;
    }
    height += u;
  }
  // A sunk point is held at 0, not below, so it still counts as rope and stays in the mask.
  return height > 0 ? height : 0;
}

ComponentRef makeRopeComponent(Relief& relief, std::span<const Path> drives,
                               const RopeParams& params, const Component* link, std::string name) {
  const double cell = relief.cell;
  Json record = ropeToJson(params, drives);
  const std::vector<DriveCurve> curves = prepareRopeCurves(drives, params);
  // The field and the segments below must share this curve list, since candidates look up field
  // entries by curve index.
  const RopeField field = newRopeField(curves, params, link);
  const double hw = field.halfWidth;
  const std::vector<RopeSegment> segments = ropeSegments(curves);
  // An unusable input still yields a component with its parameters recorded, on an empty field.
  if (curves.empty() || !field.usable || !(hw > 1e-9) || segments.empty()) {
    ComponentRef empty = newComponent(relief, std::move(name), "rope");
    empty->params.set(std::move(record));
    placeEmptyField(*empty, relief);
    return empty;
  }

  Rect box;
  for (const DriveCurve& curve : curves) {
    for (const Vec2& p : curve.points) box = includePoint(box, p);
  }
  const double grow = 2 * cell + hw;
  const CellWindow win =
      cellWindow(relief, {box.minX - grow, box.minY - grow, box.maxX + grow, box.maxY + grow});

  // Buckets of at least 8 cells a side, each listing the segments whose box, grown by the half
  // width, touches it.
  const double side = std::max(params.width, 8 * cell);
  const auto bucketsX =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(win.w) * cell / side));
  const auto bucketsY =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(win.h) * cell / side));
  const auto bucketOf = [&](double v, double origin, std::int64_t count) {
    // Positions outside the window land in an edge bucket, so the index is valid for segments
    // whose grown box sticks out.
    return static_cast<std::int64_t>(
        std::clamp(std::floor((v - origin) / side), 0.0, static_cast<double>(count - 1)));
  };
  // Segment lists are packed end to end in one array; bucket b owns the entries from start[b] up
  // to start[b + 1].
  std::vector<std::int64_t> start(static_cast<std::size_t>(bucketsX * bucketsY) + 1, 0);
  const auto eachBucket = [&](const RopeSegment& s, auto&& visit) {
    const Vec2 e = s.start + s.length * s.dir;
    const std::int64_t bx0 = bucketOf(std::min(s.start.x, e.x) - hw, win.origin.x, bucketsX);
    const std::int64_t bx1 = bucketOf(std::max(s.start.x, e.x) + hw, win.origin.x, bucketsX);
    const std::int64_t by0 = bucketOf(std::min(s.start.y, e.y) - hw, win.origin.y, bucketsY);
    const std::int64_t by1 = bucketOf(std::max(s.start.y, e.y) + hw, win.origin.y, bucketsY);
    for (std::int64_t by = by0; by <= by1; ++by) {
      for (std::int64_t bx = bx0; bx <= bx1; ++bx) visit(bx + by * bucketsX);
    }
  };
  for (const RopeSegment& s : segments) {
    // Counting one place up lets the running sum turn counts into starts: 2, 0 and 3 segments give
    // 0, 2, 2, 5.
    eachBucket(s, [&](std::int64_t b) { ++start[static_cast<std::size_t>(b) + 1]; });
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::int32_t> listed(static_cast<std::size_t>(start.back()));
  // A moving copy of the starts, because the originals are still needed for lookups. Both passes
  // must visit the same buckets, or entries would spill into the next list.
  std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    eachBucket(segments[k], [&](std::int64_t b) {
      listed[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] =
          static_cast<std::int32_t>(k);
    });
  }

  HeightGridRef grid = newHeightGrid(win.w, win.h, win.origin, cell, 0);
  std::vector<std::uint8_t> mask(grid->data.size(), 0);
  std::vector<RopeCandidate> candidates;
  std::vector<RopeCandidate> kept;
  for (std::int64_t j = 0; j < win.h; ++j) {
    const double y = win.origin.y + (static_cast<double>(j) + 0.5) * cell;
    const std::int64_t by = bucketOf(y, win.origin.y, bucketsY);
    for (std::int64_t i = 0; i < win.w; ++i) {
      const Vec2 p{win.origin.x + (static_cast<double>(i) + 0.5) * cell, y};
      const std::int64_t b = bucketOf(p.x, win.origin.x, bucketsX) + by * bucketsX;
      candidates.clear();
      // One bucket is enough: segments were listed with their box grown by the half width, the
      // furthest a candidate may lie.
      for (std::int64_t e = start[static_cast<std::size_t>(b)];
           e < start[static_cast<std::size_t>(b) + 1]; ++e) {
        RopeCandidate cand;
        if (ropeCandidate(segments[static_cast<std::size_t>(listed[static_cast<std::size_t>(e)])],
                          p, hw, cand)) {
          candidates.push_back(cand);
        }
      }
      if (candidates.empty()) continue;
      // Nearest first, so the candidate kept for a pass is the one closest to the rope's centre
      // line.
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const RopeCandidate& a, const RopeCandidate& b) {
                         return std::abs(a.offset) < std::abs(b.offset);
                       });
      kept.clear();
      for (const RopeCandidate& cand : candidates) {
        const auto ci = static_cast<std::size_t>(cand.curve);
        // Candidates within 1.5 widths along the same curve are one pass seen from neighbouring
        // segments. With width 8, positions 20 and 30 merge, while 20 and 60 stay two passes.
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const RopeCandidate& k) {
          return k.curve == cand.curve && ropeAlongGap(k.along, cand.along, curves[ci].closed,
                                                       curves[ci].length) < 1.5 * params.width;
        });
        if (!near) kept.push_back(cand);
      }
      double best = -kInf;
      for (const RopeCandidate& k : kept) {
        // The highest pass shows, which is how the crossing bumps decide what lies on top.
        best = std::max(best, ropeHeightAt(field, k.curve, k.along, k.offset));
      }
      // Gaps between strands or links return -1 and leave the cell outside the mask.
      if (!(best >= 0)) continue;
      const auto at = static_cast<std::size_t>(i + j * win.w);
      mask[at] = 1;
      grid->data[at] = static_cast<float>(best);
    }
  }

  ComponentRef rope = newComponent(relief, std::move(name), "rope");
  rope->params.set(std::move(record));
  // Grid heights are measured from the rope's own bottom; the base height is handed over
  // separately here.
  placeComponentGrid(*rope, std::move(grid), std::move(mask), win.x0, win.y0, params.baseHeight);
  return rope;
}

}  // namespace torlen
