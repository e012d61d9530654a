/*
 * Settles where a closed cut starts and how long its leads are, so that they stay in the waste.
 * placeLead takes the start placed by hand if there is one; otherwise it keeps the given start,
 * looks for another along the vector or shortens the lead. Each trial goes through leadsClear,
 * which samples both leads and asks the WasteRegion about the points. The region works on its own
 * copy of the loops, but its const queries share the scratch list near_, so one region must not be
 * queried from two threads at once.
 */
#include "toolpaths/profile/lead_placement.h"

#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"

namespace torlen {
namespace {

// An empty ring still gets a box, so that box k belongs to ring k.
std::vector<Rect> ringBounds(const PolygonSet& rings) {
  std::vector<Rect> boxes;
  boxes.reserve(rings.size());
  for (const Polyline& r : rings) {
    Rect b;
    for (Vec2 p : r) b = includePoint(b, p);
    boxes.push_back(b);
  }
  return boxes;
}

// The nearest segment of the closed loop and its parameter; the first of equally near ones.
SegmentParam nearestOnLoop(const Polyline& loop, Vec2 point, int& segment) {
  int n = static_cast<int>(loop.size());
  double best = INFINITY;
  SegmentParam at{};
  segment = 0;
  for (int i = 0; i < n; ++i) {
    SegmentParam s = closestOnSegment(loop[i], loop[(i + 1) % n], point);
    double d = lengthSquared(s.point - point);
    if (d < best) best = d, at = s, segment = i;
  }
  return at;
}

bool clearAlong(const Polyline& line, Vec2 p0, const WasteRegion& waste, double tolerance) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    for (int k = 0; k <= 8; ++k) {
      Vec2 p = line[i] + (k / 8.0) * (line[i + 1] - line[i]);
      // The start lies on the loop, the border of the waste, and tells nothing about the room for
      // a lead; with a tolerance of 0.01 samples within 0.04 of it are passed over.
      if (length(p - p0) <= 4 * tolerance) continue;
      if (!waste.onWasteSide(p)) return false;
    }
  }
  return true;
}

// The first loop, rotated to a point 0.5 mm steps ahead of or behind the vector's first point,
// whose leads clear; its fraction along the vector.
bool searchStart(const LeadPlacementInput& in, const LeadSettings& lead, const Polyline& loop,
                 double perimeter, Polyline& found, double& fraction) {
  // Candidates 0.5 mm apart each way; a vector longer than 10 km is searched over its first 10.
  if (!(perimeter > 0)) return false;
  // Steps of 0.5 both ways cover half the vector each: on 100 mm k runs to 100, which is 50 mm
  // ahead and 50 mm behind.
  auto n = static_cast<std::int64_t>(std::floor(std::min(perimeter, 1e7)));
  for (std::int64_t k = 1; k <= n; ++k) {
    for (int s : {1, -1}) {
      double f = s * k * 0.5 / perimeter;
      // Brings the fraction into 0 to 1: 5 mm back on a vector of 100 mm is -0.05 and becomes
      // 0.95.
      f -= std::floor(f);
      Polyline candidate =
          rotateLoopNearest(loop, pointAtLoopLength(*in.source, perimeter * f, true));
      if (leadsClear(candidate, in.leadOnRight, lead, *in.waste, in.tolerance)) {
        found = std::move(candidate);
        fraction = f;
        return true;
      }
    }
  }
  return false;
}

std::vector<std::pair<int, int>> loopSegments(const PolygonSet& loops) {
  std::vector<std::pair<int, int>> out;
  for (std::size_t r = 0; r < loops.size(); ++r)
    for (std::size_t i = 0; i < loops[r].size(); ++i)
      out.push_back({static_cast<int>(r), static_cast<int>(i)});
  return out;
}

// Growing the boxes lets a lookup at p return every segment that can be within the tolerance of p.
std::vector<Rect> segmentBounds(const PolygonSet& loops,
                                const std::vector<std::pair<int, int>>& segments, double grow) {
  std::vector<Rect> boxes;
  boxes.reserve(segments.size());
  for (auto [r, i] : segments) {
    const Polyline& ring = loops[r];
    Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
    boxes.push_back({std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow,
                     std::max(a.x, b.x) + grow, std::max(a.y, b.y) + grow});
  }
  return boxes;
}

}  // namespace

// Members are built in the order the class declares them, and that order matters: rings_ and
// segments_ read loops_, and segmentIndex_ reads segments_.
WasteRegion::WasteRegion(const PolygonSet& loops, CutSide side, double tolerance)
    : loops_(loops),
      side_(side),
      tolerance_(tolerance),
      rings_(ringBounds(loops_)),
      segments_(loopSegments(loops_)),
      segmentIndex_(segmentBounds(loops_, segments_, tolerance)) {}

bool WasteRegion::nearLoop(Vec2 p) const {
  segmentIndex_.itemsAt(p, near_);
  for (int k : near_) {
    auto [r, i] = segments_[k];
    const Polyline& ring = loops_[r];
    if (distToSegment(ring[i], ring[(i + 1) % ring.size()], p) < tolerance_) return true;
  }
  return false;
}

bool WasteRegion::onWasteSide(Vec2 p) const {
  if (loops_.empty()) return side_ != csInside;
  // Only loops whose bounds hold p can wind about it.
  rings_.itemsAt(p, near_);
  int sum = 0;
  // Within a hole the outer loop's +1 and the hole's -1 add up to 0, so the point counts as
  // outside.
  for (int i : near_) sum += windingNumber(loops_[i], p);
  // nearLoop refills near_, so it may run only after the sum above is complete.
  if (side_ == csInside) return sum != 0 || nearLoop(p);
  return sum == 0 || nearLoop(p);
}

bool leadPosition(const LeadSettings& lead, std::int64_t id, LeadPosition& found) {
  if (lead.kind == lkNone || id == 0) return false;
  for (const LeadPosition& p : lead.positions)
    if (p.id == id) {
      found = p;
      return true;
    }
  return false;
}

Polyline rotateLoopNearest(const Polyline& loop, Vec2 point) {
  if (loop.empty()) return loop;
  int segment = 0;
  SegmentParam at = nearestOnLoop(loop, point, segment);
  return rotateLoopAt(loop, segment, at.t);
}

double lengthAlongToNearest(const Polyline& loop, Vec2 point) {
  if (loop.empty()) return 0;
  int segment = 0;
  SegmentParam at = nearestOnLoop(loop, point, segment);
  double s = 0;
  // i + 1 needs no wrap, since segment is at most n - 1; of the closing edge only the part up to
  // the nearest point is added below.
  for (int i = 0; i < segment; ++i) s += length(loop[i + 1] - loop[i]);
  return s + length(at.point - loop[segment]);
}

bool leadsClear(const Polyline& loop, bool leadOnRight, const LeadSettings& lead,
                const WasteRegion& waste, double tolerance) {
  if (loop.size() <= 2) return true;
  Vec2 p0 = loop[0];
  Vec2 t = unitDirection(p0, loop[1]);
  // The cut comes back to p0 over the closing edge, so the lead-out follows that edge's direction
  // and the lead-in that of the first edge.
  Vec2 u = unitDirection(loop.back(), p0);
  Vec2 nIn = leadOnRight ? rightNormal(t) : leftNormal(t);
  Vec2 nOut = leadOnRight ? rightNormal(u) : leftNormal(u);
  std::vector<Vec2> in = leadInPoints(p0, t, nIn, lead);
  in.push_back(p0);
  std::vector<Vec2> out = {p0};
  for (Vec2 p : leadOutPoints(p0, u, nOut, lead)) out.push_back(p);
  return clearAlong(in, p0, waste, tolerance) && clearAlong(out, p0, waste, tolerance);
}

LeadPlacement placeLead(const LeadPlacementInput& in) {
  LeadPlacement out;
  out.loop = *in.loop;
  out.lead = *in.lead;
  const Polyline& src = *in.source;
  double perimeter = polylineLength(src, true);
  // Allows two halvings: a lead of 8 is tried at 8, 4 and 2 and then left off. The 1e-9 absorbs
  // rounding.
  double shortest = 0.25 * in.lead->length + 1e-9;
  LeadPosition hand;
  if (leadPosition(*in.lead, in.id, hand) && src.size() > 2) {
    out.startFraction = hand.in - std::floor(hand.in);
    out.loop =
        rotateLoopNearest(out.loop, pointAtLoopLength(src, perimeter * out.startFraction, true));
    // The way from entry to exit in the direction of the cut: in 0.9 and out 0.1 give 0.2 along
    // the vector and 0.8 against it. Near 0 or 1 both are the same point and nothing is cut twice.
    double a = hand.out - hand.in;
    if (in.againstSource) a = -a;
    double fa = a - std::floor(a);
    if (fa > 1e-6 && fa < 0.999999) {
      Vec2 target = pointAtLoopLength(src, perimeter * (hand.out - std::floor(hand.out)), true);
      // Measured on the loop itself, as an offset loop and its vector differ in length.
      out.overlap = lengthAlongToNearest(out.loop, target);
      if (!(out.overlap < polylineLength(out.loop, true) - 1e-6)) out.overlap = 0;
    }
    // A start placed by hand is kept even without room; only the lead gives way.
    if (in.side != csOnLine) {
      while (out.lead.kind != lkNone &&
             !leadsClear(out.loop, in.leadOnRight, out.lead, *in.waste, in.tolerance)) {
        if (out.lead.length > shortest)
          out.lead.length /= 2;
        else
          out.lead.kind = lkNone;
      }
    }
  } else if (out.lead.kind != lkNone && in.side != csOnLine && src.size() > 2) {
    const Polyline aligned = out.loop;
    if (!leadsClear(aligned, in.leadOnRight, out.lead, *in.waste, in.tolerance)) {
      // A longer lead at another start is preferred to a shorter one at the given start. After
      // each halving the given start is tried first, then the search runs again.
      for (;;) {
        Polyline found;
        double fraction = 0;
        if (searchStart(in, out.lead, aligned, perimeter, found, fraction)) {
          out.loop = std::move(found);
          // Hand-placed tabs stay where the user put them on the vector.
          out.startFraction = fraction;
          break;
        }
        if (out.lead.length <= shortest) {
          out.lead.kind = lkNone;
          break;
        }
        out.lead.length /= 2;
        if (leadsClear(aligned, in.leadOnRight, out.lead, *in.waste, in.tolerance)) break;
      }
    }
  }
  out.dropped = in.lead->kind != lkNone && in.side != csOnLine && out.lead.kind == lkNone;
  return out;
}

}  // namespace torlen
