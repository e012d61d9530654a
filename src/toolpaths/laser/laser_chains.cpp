/*
 * Builds chains of laser segments from moves, and measures, splits, rotates and reverses them. A
 * segment stores only its end; its start is the previous segment's end, or the chain start for the
 * first, so most functions walk the chain carrying a "from" point. Positions along a chain are
 * distances from its start: nearestOnChain returns one and splitChainAt takes a list of them.
 * Lengths and sweeps come from the shared move helpers, with each segment turned into a flat move.
 */
#include "toolpaths/laser/laser_chains.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"

#include "geometry/polygon/polygon.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

bool isArcKind(MoveKind kind) { return kind == mkArcCW || kind == mkArcCCW; }

Move segMove(const LaserSeg& seg) {
  Move m;
  m.kind = seg.kind;
  m.x = seg.end.x;
  m.y = seg.end.y;
  m.cx = seg.centre.x;
  m.cy = seg.centre.y;
  return m;
}

double segSweep(Vec2 from, const LaserSeg& seg) {
  return arcSweep(Vec3{from.x, from.y, 0}, segMove(seg));
}

}  // namespace

void checkLaserMoveCount(double count, const char* setting) {
  checkOperationMoves(count, "Laser Cut", setting);
}

// A rapid ends the current chain and starts the next at its target, and chains without segments
// are discarded. Moves before the first rapid are dropped because their start is unknown.
std::vector<LaserChain> movesToChains(std::span<const Move> moves) {
  std::vector<LaserChain> chains;
  LaserChain current;
  bool started = false;
  for (const Move& m : moves) {
    if (m.kind == mkRapid) {
      if (started && !current.segs.empty()) chains.push_back(std::move(current));
      current = LaserChain{{m.x, m.y}, {}};
      started = true;
      continue;
    }
    if (!started || m.kind == mkPlunge) continue;
    if (m.kind == mkFeed) {
      // Zero-length feeds have no direction and are dropped. Arcs skip this test, since a full
      // circle ends where it began.
      if (length(Vec2{m.x, m.y} - chainEnd(current)) <= 1e-9) continue;
    } else if (!isArcKind(m.kind)) {
      continue;
    }
    current.segs.push_back({m.kind, {m.x, m.y}, {m.cx, m.cy}, m.power, false});
  }
  if (started && !current.segs.empty()) chains.push_back(std::move(current));
  return chains;
}

Vec2 chainEnd(const LaserChain& chain) {
  return chain.segs.empty() ? chain.start : chain.segs.back().end;
}

// At least two segments are required, so a lone full-circle arc does not count as closed.
bool chainIsClosed(const LaserChain& chain) {
  return chain.segs.size() >= 2 && length(chainEnd(chain) - chain.start) <= 1e-6;
}

double segLength(Vec2 from, const LaserSeg& seg) {
  return moveLength(Vec3{from.x, from.y, 0}, segMove(seg));
}

double chainLength(const LaserChain& chain) {
  double total = 0;
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    total += segLength(from, seg);
    from = seg.end;
  }
  return total;
}

// Here t is the fraction of the segment covered. On an arc it scales the signed sweep: a
// counterclockwise quarter turn at t 0.5 stops at 45 degrees.
Vec2 pointOnSeg(Vec2 from, const LaserSeg& seg, double t) {
  if (!isArcKind(seg.kind)) return from + t * (seg.end - from);
  Vec2 r = from - seg.centre;
  double angle = std::atan2(r.y, r.x) + t * segSweep(from, seg);
  return pointOnCircle(seg.centre, length(r), angle);
}

std::vector<Vec2> chainPolygon(const LaserChain& chain) {
  std::vector<Vec2> points{chain.start};
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    // Arcs add seven inner points at eighths of the turn, then the exact end.
    if (isArcKind(seg.kind))
      for (int k = 1; k < 8; ++k) points.push_back(pointOnSeg(from, seg, k / 8.0));
    points.push_back(seg.end);
    from = seg.end;
  }
  return points;
}

// Returns the distance along the chain and the gap to p. Arcs are measured as 16 chords, so their
// gap is approximate. After a line of 10, a hit halfway along the third chord of an arc of length
// 8 gives 10 + 2.5 * 8 / 16 = 11.25. An empty chain gives 0 and infinity, and the earlier spot
// wins a tie.
std::pair<double, double> nearestOnChain(const LaserChain& chain, Vec2 p) {
  std::pair<double, double> best{0, std::numeric_limits<double>::infinity()};
  double before = 0;
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    double len = segLength(from, seg);
    int pieces = isArcKind(seg.kind) ? 16 : 1;
    Vec2 a = from;
    for (int j = 1; j <= pieces; ++j) {
      Vec2 b = j == pieces ? seg.end : pointOnSeg(from, seg, static_cast<double>(j) / pieces);
      SegmentParam c = closestOnSegment(a, b, p);
      double d = length(p - c.point);
      if (d < best.second) best = {(j - 1 + c.t) * len / pieces + before, d};
      a = b;
    }
    before += len;
    from = seg.end;
  }
  return best;
}

// Distances must be ascending, as the index only moves forward. Cuts at an existing joint or
// outside the chain add nothing: segments of 4 and 6 split at 4 and 7 become 4, 3 and 3.
LaserChain splitChainAt(const LaserChain& chain, std::span<const double> distances) {
  LaserChain out{chain.start, {}};
  out.segs.reserve(chain.segs.size() + distances.size());
  std::size_t i = 0;
  double a = 0;
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    double len = segLength(from, seg);
    double l = a + len;
    while (i < distances.size() && distances[i] <= a + 1e-9) ++i;
    bool arc = isArcKind(seg.kind);
    // An arc piece must stay a real arc: long enough in length and in turn.
    double radius = length(from - seg.centre);
    double shortest = arc ? std::max(1e-9, radius * 1e-9) : 0;
    double last = a;
    while (i < distances.size() && distances[i] < l - 1e-9) {
      double d = distances[i++];
      if (arc && (d - last < shortest || l - d < shortest)) continue;
      LaserSeg piece = seg;
      // The fraction is taken over the whole original segment, so "from" must not advance between
      // cuts.
      piece.end = pointOnSeg(from, seg, (d - a) / len);
      out.segs.push_back(piece);
      last = d;
    }
    // The unchanged segment serves as the last piece, because its start is implied by the cut
    // before it.
    out.segs.push_back(seg);
    a = l;
    from = seg.end;
  }
  return out;
}

// Entry i belongs to segment i: lengths 4 and 6 give 2 and 7.
std::vector<double> segMidDistances(const LaserChain& chain) {
  std::vector<double> mids;
  mids.reserve(chain.segs.size());
  double before = 0;
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    double len = segLength(from, seg);
    mids.push_back(before + len / 2);
    before += len;
    from = seg.end;
  }
  return mids;
}

Vec2 segTangent(Vec2 from, const LaserSeg& seg, bool atEnd) {
  Vec2 v;
  if (!isArcKind(seg.kind)) {
    v = seg.end - from;
  } else {
    Vec2 r = (atEnd ? seg.end : from) - seg.centre;
    // The tangent is the radius turned a quarter: counterclockwise at (1, 0) it points to (0, 1).
    v = seg.kind == mkArcCCW ? Vec2{-r.y, r.x} : Vec2{r.y, -r.x};
  }
  double len = length(v);
  return len <= 1e-9 ? Vec2{} : v / len;
}

// Index i names the joint where segment i starts; index 0 compares the last segment with the
// first, as on a closed chain. The limit is the cosine of 30 degrees, so sharper turns count. A
// zero tangent gives a dot of 0 and counts too.
std::vector<int> chainCorners(const LaserChain& chain) {
  std::vector<int> corners;
  int n = static_cast<int>(chain.segs.size());
  if (n == 0) return corners;
  std::vector<Vec2> starts(n);
  starts[0] = chain.start;
  for (int i = 1; i < n; ++i) starts[i] = chain.segs[i - 1].end;
  for (int i = 0; i < n; ++i) {
    int prev = (i + n - 1) % n;
    Vec2 in = segTangent(starts[prev], chain.segs[prev], true);
    Vec2 out = segTangent(starts[i], chain.segs[i], false);
    if (dot(in, out) < 0.8660254037844387) corners.push_back(i);
  }
  return corners;
}

// Meant for a closed chain: the old first segment now starts at the old last end, so the two must
// coincide. An index out of range, or 0, returns the chain unchanged.
LaserChain rotateChain(const LaserChain& chain, int index) {
  int n = static_cast<int>(chain.segs.size());
  if (index <= 0 || index >= n) return chain;
  LaserChain out{chain.segs[index - 1].end, {}};
  out.segs.reserve(n);
  out.segs.insert(out.segs.end(), chain.segs.begin() + index, chain.segs.end());
  out.segs.insert(out.segs.end(), chain.segs.begin(), chain.segs.begin() + index);
  return out;
}

LaserChain reverseChain(const LaserChain& chain) {
  LaserChain out{chainEnd(chain), {}};
  out.segs.reserve(chain.segs.size());
  for (std::size_t k = chain.segs.size(); k-- > 0;) {
    LaserSeg seg = chain.segs[k];
    // Reversed, a segment ends where it used to start, and an arc must also swap direction to
    // trace the same curve.
    seg.end = k == 0 ? chain.start : chain.segs[k - 1].end;
    if (seg.kind == mkArcCW)
      seg.kind = mkArcCCW;
    else if (seg.kind == mkArcCCW)
      seg.kind = mkArcCW;
    out.segs.push_back(seg);
  }
  return out;
}

// Skips the rapid when the last move already ends at this point and height; an empty toolpath gets
// one regardless.
void travelTo(Toolpath& toolpath, Vec2 point, double z) {
  if (!toolpath.moves.empty()) {
    const Move& last = toolpath.moves.back();
    if (length(Vec2{last.x, last.y} - point) <= 1e-9 && std::abs(last.z - z) <= 1e-9) return;
  }
  addRapid(toolpath, point.x, point.y, z);
}

}  // namespace torlen
