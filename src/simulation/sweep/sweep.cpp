/*
 * Builds a triangle mesh of the space a revolved outline sweeps along tool segments, and finds how
 * much of it to draw at a given moment of playback. buildUndercutSweep walks the segments in path
 * order, places outline rings at their ends and joins them with strips, caps and joints, all
 * appended to the shared vertex and index lists of one UndercutSweep. A segment hands its last two
 * rings to the next, so the order of appending matters, and the index counts noted on the way
 * become the draw limits that sweepCutAt returns. The moving cutter's front half goes in last,
 * behind the indices of the path.
 */
#include "simulation/sweep/sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "simulation/sweep/sweep_steps.h"

namespace torlen {
namespace {

// Vertices a segment can add, in rings: two start rings and a back half of 12 steps, two end
// rings and a front half, or a joint of two rings a side, a corner fan and two closing walls.
constexpr std::int64_t kMaxRingsPerSegment = 48;
constexpr std::int64_t kMaxSweepVertices = std::numeric_limits<std::uint32_t>::max();
constexpr double kSweepStep = kPi / 12;

Vec3 sweepPosition(const SweepVertex& v) { return {v.pos[0], v.pos[1], v.pos[2]}; }
Vec3 sweepNormal(const SweepVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

bool samePosition(const SweepVertex& a, const SweepVertex& b) {
  return a.pos[0] == b.pos[0] && a.pos[1] == b.pos[1] && a.pos[2] == b.pos[2];
}

Vec2 turnedBy(Vec2 d, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

// The horizontal direction of a segment and its left normal; (1, 0) and (-0, 1) when it has
// none.
struct SegmentFrame {
  Vec2 dir{1, 0};
  Vec2 left{-0.0, 1};
  double length = 0;
};

SegmentFrame segmentFrame(const ToolSegment& s) {
  Vec2 d{s.end.x - s.start.x, s.end.y - s.start.y};
  SegmentFrame f;
  f.length = length(d);
  // A plunge from (5, 5, 10) to (5, 5, 0) has no horizontal part and keeps the default frame. Its
  // length near 0 also rules out a mitre on the inner side of a joint with it.
  if (f.length > 1e-12) {
    f.dir = d / f.length;
    f.left = {-f.dir.y, f.dir.x};
  }
  return f;
}

bool sameSweepPoint(const Vec3& a, const Vec3& b) { return length(a - b) < 1e-6; }

Vec2 unitOf(Vec2 v) {
  double len = length(v);
  return len > 0 ? v / len : v;
}

// Vertices and indices are measured separately, each against the limit of one buffer, and dividing
// the limit avoids an overflowing product. With 2^31 bytes that allows 53,687,091 vertices of 40
// bytes or 536,870,912 indices.
bool sweepFits(const UndercutSweep& sweep, std::int64_t bufferBytes) {
  auto vertexCount = static_cast<std::int64_t>(sweep.vertices.size());
  auto indexCount = static_cast<std::int64_t>(sweep.indices.size());
  return vertexCount <= bufferBytes / static_cast<std::int64_t>(sizeof(SweepVertex)) &&
         indexCount <= bufferBytes / static_cast<std::int64_t>(sizeof(std::uint32_t));
}

// Room for another segment's (or the cutter's) rings without passing the uint32 index range.
bool sweepHasRoom(const UndercutSweep& sweep) {
  auto ringSize = static_cast<std::int64_t>(sweep.outline.vertices.size());
  return static_cast<std::int64_t>(sweep.vertices.size()) <=
         kMaxSweepVertices - kMaxRingsPerSegment * ringSize;
}

// Thirteen rings 15° apart run from the left (ring 0) through forward (ring 6) to the right (ring
// 12). Positions use a frame with the tip at the origin, forward along +x and left along +y, which
// gives connectRings real triangles to orient; local holds the same offsets in the order across,
// along, up.
void addCutterHalf(UndercutSweep& sweep) {
  sweep.cutterFirst = static_cast<std::int64_t>(sweep.indices.size());
  std::int64_t previous = -1;
  for (int ringIndex = 0; ringIndex <= 12; ++ringIndex) {
    double sinT = 0, cosT = 1;
    // The last ring gets exact values because the sine of the rounded angle is not quite 0, which
    // would put the ring slightly off the plane of the body's open end.
    if (ringIndex == 12) {
      cosT = -1;
    } else if (ringIndex > 0) {
      sinT = std::sin(ringIndex * kSweepStep);
      cosT = std::cos(ringIndex * kSweepStep);
    }
    auto ring = static_cast<std::int64_t>(sweep.vertices.size());
    for (const SweepOutlineVertex& o : sweep.outline.vertices) {
      double len = std::hypot(o.nr, o.nz);
      double inv = len > 0 ? 1 / len : 0;
      SweepVertex v{};
      v.pos[0] = static_cast<float>(o.r * sinT);
      v.pos[1] = static_cast<float>(o.r * cosT);
      v.pos[2] = static_cast<float>(o.z);
      v.normal[0] = static_cast<float>(o.nr * sinT * inv);
      v.normal[1] = static_cast<float>(o.nr * cosT * inv);
      v.normal[2] = static_cast<float>(o.nz * inv);
      v.local[0] = static_cast<float>(o.r * cosT);
      v.local[1] = static_cast<float>(o.r * sinT);
      v.local[2] = static_cast<float>(o.z);
      v.seg = kCutterStep;
      sweep.vertices.push_back(v);
    }
    if (previous >= 0) connectRings(sweep, previous, ring);
    previous = ring;
  }
  sweep.cutterCount = static_cast<std::int64_t>(sweep.indices.size()) - sweep.cutterFirst;
}

// A single pass is enough because the segments are in order of their moves. Segments of moves 0, 0
// and 2 with moveCount 3 give 2, 2, 3: a move without segments repeats the count before it.
void countSegmentsThroughMoves(UndercutSweep& sweep, std::int64_t moveCount) {
  sweep.segmentsThroughMove.assign(static_cast<std::size_t>(moveCount), 0);
  std::size_t at = 0;
  for (std::int64_t m = 0; m < moveCount; ++m) {
    while (at < sweep.segments.size() && sweep.segments[at].move <= m) ++at;
    sweep.segmentsThroughMove[static_cast<std::size_t>(m)] = static_cast<std::int64_t>(at);
  }
}

// The empty sweep: no segments, no geometry, every move with zero segments.
void emptySweep(UndercutSweep& sweep, std::int64_t moveCount) {
  sweep.vertices = {};
  sweep.indices = {};
  sweep.segments = {};
  sweep.bodyEnd = {};
  sweep.capEnd = {};
  sweep.hasEndCap = {};
  sweep.cutterFirst = sweep.cutterCount = 0;
  sweep.segmentsThroughMove.assign(static_cast<std::size_t>(moveCount), 0);
}

}  // namespace

std::int64_t addOutlineRing(UndercutSweep& sweep, const Vec3& point, Vec2 direction, double scale,
                            double side, float step) {
  auto first = static_cast<std::int64_t>(sweep.vertices.size());
  for (const SweepOutlineVertex& o : sweep.outline.vertices) {
    double len = std::hypot(o.nr, o.nz);
    double inv = len > 0 ? 1 / len : 0;
    SweepVertex v{};
    // scale stretches the position but neither the normal nor local: a mitred ring must reach
    // further out to meet both strips, while local keeps the cutter's own radius for when the ring
    // follows the tip.
    v.pos[0] = static_cast<float>(point.x + o.r * direction.x * scale);
    v.pos[1] = static_cast<float>(point.y + o.r * direction.y * scale);
    v.pos[2] = static_cast<float>(point.z + o.z);
    v.normal[0] = static_cast<float>(o.nr * direction.x * inv);
    v.normal[1] = static_cast<float>(o.nr * direction.y * inv);
    v.normal[2] = static_cast<float>(o.nz * inv);
    v.local[0] = static_cast<float>(o.r * side);
    v.local[1] = 0;
    v.local[2] = static_cast<float>(o.z);
    v.seg = step;
    sweep.vertices.push_back(v);
  }
  return first;
}

void addOrientedTriangle(UndercutSweep& sweep, std::int64_t i, std::int64_t j, std::int64_t k,
                         const Vec3& reference) {
  const SweepVertex& a = sweep.vertices.at(static_cast<std::size_t>(i));
  const SweepVertex& b = sweep.vertices.at(static_cast<std::size_t>(j));
  const SweepVertex& c = sweep.vertices.at(static_cast<std::size_t>(k));
  // Outline points on the axis coincide in rings around the same point, so a quad there shrinks to
  // one triangle. The exact comparison works because those positions come from identical sums.
  if (samePosition(a, b) || samePosition(b, c) || samePosition(a, c)) return;
  Vec3 pa = sweepPosition(a);
  Vec3 n = cross(sweepPosition(b) - pa, sweepPosition(c) - pa);
  auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
  if (dot(n, reference) >= 0)
    sweep.indices.insert(sweep.indices.end(), {u(i), u(j), u(k)});
  else
    sweep.indices.insert(sweep.indices.end(), {u(i), u(k), u(j)});
}

void connectRings(UndercutSweep& sweep, std::int64_t ringA, std::int64_t ringB) {
  for (const SweepOutlineEdge& e : sweep.outline.edges) {
    std::int64_t a0 = ringA + e.first, a1 = ringA + e.second;
    std::int64_t b0 = ringB + e.first, b1 = ringB + e.second;
    auto at = [&](std::int64_t v) {
      return sweepNormal(sweep.vertices.at(static_cast<std::size_t>(v)));
    };
    // Both halves of the quad use the sum of its four corner normals, so they face the same way
    // whatever order the two rings are passed in.
    Vec3 reference = at(a0) + at(a1) + at(b1) + at(b0);
    addOrientedTriangle(sweep, a0, a1, b1, reference);
    addOrientedTriangle(sweep, a0, b1, b0, reference);
  }
}

void revolveRings(UndercutSweep& sweep, const Vec3& point, std::int64_t ringA, std::int64_t ringB,
                  Vec2 direction, double angle) {
  // The small subtraction keeps rounding from adding a step: 180° gives 12 steps, not 13, while
  // 20° gives 2 steps of 10°.
  auto steps = static_cast<std::int64_t>(std::ceil(std::abs(angle) / kSweepStep - 1e-9));
  steps = std::max<std::int64_t>(steps, 1);
  std::int64_t previous = ringA;
  // Both end rings exist already, so only the ones between are added. Finishing on ringB itself
  // rather than on a recomputed copy leaves no crack.
  for (std::int64_t s = 1; s < steps; ++s) {
    Vec2 d = turnedBy(direction, static_cast<double>(s) * angle / static_cast<double>(steps));
    std::int64_t ring = addOutlineRing(sweep, point, d, 1, 1, -1);
    connectRings(sweep, previous, ring);
    previous = ring;
  }
  connectRings(sweep, previous, ringB);
}

void closeRingToAxis(UndercutSweep& sweep, const Vec3& point, std::int64_t ring,
                     const Vec3& reference) {
  auto ringSize = static_cast<std::int64_t>(sweep.outline.vertices.size());
  auto copy = static_cast<std::int64_t>(sweep.vertices.size());
  for (std::int64_t v = 0; v < ringSize; ++v) {
    // Taken by value, since push_back may reallocate the list that the source vertex lives in.
    SweepVertex c = sweep.vertices.at(static_cast<std::size_t>(ring + v));
    c.normal[0] = c.normal[1] = c.normal[2] = 0;
    c.seg = -1;
    sweep.vertices.push_back(c);
  }
  auto axis = static_cast<std::int64_t>(sweep.vertices.size());
  for (const SweepOutlineVertex& o : sweep.outline.vertices) {
    SweepVertex x{};
    x.pos[0] = static_cast<float>(point.x);
    x.pos[1] = static_cast<float>(point.y);
    x.pos[2] = static_cast<float>(point.z + o.z);
    x.seg = -1;
    sweep.vertices.push_back(x);
  }
  for (const SweepOutlineEdge& e : sweep.outline.edges) {
    // On the horizontal floor and roof edges two corners of each triangle coincide, so these are
    // dropped and the wall comes from the outer edges alone.
    addOrientedTriangle(sweep, copy + e.first, copy + e.second, axis + e.second, reference);
    addOrientedTriangle(sweep, copy + e.first, axis + e.second, axis + e.first, reference);
  }
}

UndercutSweep buildUndercutSweep(const ProfileSamples& profile,
                                 std::span<const ToolSegment> segments, std::int64_t moveCount,
                                 std::int64_t bufferBytes) {
  if (moveCount < 0)
    throw ValueError("the move count " + std::to_string(moveCount) + " is negative");
  UndercutSweep sweep;
  sweep.outline = undercutOutline(profile);
  sweep.segments.assign(segments.begin(), segments.end());
  // A floor, a roof and at least one outer edge are needed to enclose a volume.
  if (sweep.outline.edges.size() < 3 || segments.empty()) {
    emptySweep(sweep, moveCount);
    return sweep;
  }

  const double maxRadius = sweep.outline.maxRadius;
  const std::size_t count = segments.size();
  std::int64_t leftStart = -1, rightStart = -1;  // the rings the previous segment left
  for (std::size_t j = 0; j < count; ++j) {
    // The room for a whole segment is tested before its rings are added, so their numbers still
    // fit the uint32 indices. The byte test sees just what is already there; the last segment's
    // growth is caught after the loop.
    if (!sweepHasRoom(sweep) || !sweepFits(sweep, bufferBytes)) {
      emptySweep(sweep, moveCount);
      sweep.tooLarge = true;
      return sweep;
    }
    const ToolSegment& seg = segments[j];
    const auto step = static_cast<float>(j);
    SegmentFrame f = segmentFrame(seg);
    Vec2 w = f.left, v = -f.left;
    bool startCap = j == 0 || !sameSweepPoint(seg.start, segments[j - 1].end);
    bool endCap = j + 1 == count || !sameSweepPoint(seg.end, segments[j + 1].start);
    // At the start of the path or after a break there are no rings to take over. Turning +180°
    // from the left leads round behind the tool.
    if (startCap) {
      leftStart = addOutlineRing(sweep, seg.start, w, 1, 1, -1);
      rightStart = addOutlineRing(sweep, seg.start, v, 1, -1, -1);
      revolveRings(sweep, seg.start, leftStart, rightStart, w, kPi);
    }

    // The joint with the next segment, when the path turns there.
    SegmentFrame next;
    double turn = 0;
    if (!endCap) {
      next = segmentFrame(segments[j + 1]);
      // The signed angle between the two directions, positive for a left turn: from (1, 0) to (0,
      // 1) it is +90°.
      turn = std::atan2(cross(f.dir, next.dir), dot(f.dir, next.dir));
    }
    bool joint = !endCap && std::abs(turn) >= 0.001;
    std::int64_t leftEnd = -1, rightEnd = -1, nextLeft = -1, nextRight = -1;
    std::int64_t outerEnd = -1, outerNext = -1, innerEnd = -1, innerNext = -1;
    double s = 1;
    bool outerFan = false, innerWalls = false;
    // Straight on, or at the end of a run, both sides of the junction use the same two rings.
    // After an end cap the next segment replaces them with those of its own start cap.
    if (!joint) {
      leftEnd = nextLeft = addOutlineRing(sweep, seg.end, w, 1, 1, step);
      rightEnd = nextRight = addOutlineRing(sweep, seg.end, v, 1, -1, step);
    } else {
      s = turn > 0 ? -1 : 1;  // the outer side: right on a left turn
      Vec2 m = next.left;
      double a = std::abs(turn);
      // An inner mitre cuts back into both segments by tan(a / 2) times the radius. Allowing at
      // most half of the shorter one keeps the mitres at a segment's two ends from crossing: a 40°
      // turn with radius 10 needs 3.64, so both must be at least 7.28 long.
      bool mitreFits =
          a < kPi / 3 && std::tan(a / 2) * maxRadius <= std::min(f.length, next.length) * 0.5;
      double mitre = 1 / std::cos(turn / 2);
      // Up to 12° one stretched ring serves the outer side, at most 1 / cos 6° or about 0.55 %
      // beyond the radius. Sharper turns get two rings with a fan between them, which keeps the
      // radius.
      if (a <= kPi / 15) {
        outerEnd = outerNext = addOutlineRing(sweep, seg.end, unitOf((w + m) * s), mitre, s, step);
      } else {
        outerFan = true;
        outerEnd = addOutlineRing(sweep, seg.end, w * s, 1, s, step);
        // Just the ring that ends this segment carries its step and can follow the cutter; this
        // one begins the next segment and stays in place.
        outerNext = addOutlineRing(sweep, seg.end, m * s, 1, s, -1);
      }
      if (mitreFits) {
        innerEnd = innerNext =
            addOutlineRing(sweep, seg.end, unitOf((w + m) * -s), mitre, -s, step);
      } else {
        // Without a mitre the two strips overlap on the inner side, and each ends in a wall of its
        // own.
        innerWalls = true;
        innerEnd = addOutlineRing(sweep, seg.end, w * -s, 1, -s, step);
        innerNext = addOutlineRing(sweep, seg.end, m * -s, 1, -s, -1);
      }
      if (s > 0) {
        leftEnd = outerEnd, nextLeft = outerNext, rightEnd = innerEnd, nextRight = innerNext;
      } else {
        leftEnd = innerEnd, nextLeft = innerNext, rightEnd = outerEnd, nextRight = outerNext;
      }
    }

    connectRings(sweep, leftStart, leftEnd);
    connectRings(sweep, rightStart, rightEnd);
    // Noted before the cap goes in, so that a segment under way can be drawn with its far end
    // open.
    sweep.bodyEnd.push_back(static_cast<std::int64_t>(sweep.indices.size()));
    // Turning -180° from the left leads round the front, opposite to the start cap.
    if (endCap) revolveRings(sweep, seg.end, leftEnd, rightEnd, w, -kPi);
    sweep.capEnd.push_back(static_cast<std::int64_t>(sweep.indices.size()));
    sweep.hasEndCap.push_back(endCap);

    // Counted in the next segment's body.
    if (outerFan) revolveRings(sweep, seg.end, outerEnd, outerNext, w * s, turn);
    if (innerWalls) {
      // Each wall faces away from the body it closes: forward at the end of this segment, backward
      // at the start of the next.
      closeRingToAxis(sweep, seg.end, innerEnd, {f.dir.x, f.dir.y, 0});
      closeRingToAxis(sweep, seg.end, innerNext, {-next.dir.x, -next.dir.y, 0});
    }
    leftStart = nextLeft;
    rightStart = nextRight;
  }

  if (!sweepHasRoom(sweep) || !sweepFits(sweep, bufferBytes)) {
    emptySweep(sweep, moveCount);
    sweep.tooLarge = true;
    return sweep;
  }
  addCutterHalf(sweep);
  // The room test above covers the cutter's thirteen rings, but the byte test ran before they were
  // added, so it is repeated.
  if (!sweepFits(sweep, bufferBytes)) {
    emptySweep(sweep, moveCount);
    sweep.tooLarge = true;
    return sweep;
  }
  countSegmentsThroughMoves(sweep, moveCount);
  return sweep;
}

SweepCut sweepCutAt(const UndercutSweep& sweep, std::int64_t movesDone, bool underWay,
                    const Vec3& cutter) {
  SweepCut cut;
  if (movesDone < 1 || sweep.segments.empty() || sweep.segmentsThroughMove.empty()) return cut;
  auto moves = static_cast<std::int64_t>(sweep.segmentsThroughMove.size());
  // movesDone counts from 1, and a number beyond the list is treated as its last move.
  std::int64_t m = std::min(movesDone, moves) - 1;
  std::int64_t last = sweep.segmentsThroughMove[static_cast<std::size_t>(m)];
  std::int64_t g = last - 1;
  // Segments first to last - 1 belong to move m. With the counts 2, 2, 3, move 2 has segment 2 and
  // move 1 has none.
  std::int64_t first = m == 0 ? 0 : sweep.segmentsThroughMove[static_cast<std::size_t>(m - 1)];
  // A finished move, or one without segments, is shown up to the far end of the last segment so
  // far.
  double t = 1;
  if (underWay && first < last) {
    double best = kInf;
    for (std::int64_t i = first; i < last; ++i) {
      const ToolSegment& seg = sweep.segments.at(static_cast<std::size_t>(i));
      Vec3 d = seg.end - seg.start;
      double len2 = dot(d, d);
      // The cutter's projection on the segment, held between its ends: on a segment from x = 0 to
      // 10, x = 4 gives 0.4 and x = 12 gives 1. A segment without length gives 0 instead of a
      // division by zero.
      double u = len2 <= 1e-18 ? 0 : std::clamp(dot(cutter - seg.start, d) / len2, 0.0, 1.0);
      double dist = length(cutter - (seg.start + d * u));
      // The margin lets the earlier segment win a tie, as when the cutter stands on the corner two
      // segments share.
      if (i == first || dist < best - 1e-9) {
        best = dist;
        g = i;
        t = u;
      }
    }
  } else if (g < 0) {
    return cut;
  }
  auto at = static_cast<std::size_t>(g);
  // At the far end the fixed cap already closes the mesh, so the cutter's half is left out.
  if (t >= 0.999999999 && sweep.hasEndCap.at(at)) {
    cut.indexLimit = sweep.capEnd.at(at);
    return cut;
  }
  const ToolSegment& seg = sweep.segments.at(at);
  // The body alone is open at its far end, and the cutter's front half closes it. This also
  // applies to a completed segment whose path goes on, with cutPos at its end.
  cut.indexLimit = sweep.bodyEnd.at(at);
  cut.cutStep = static_cast<double>(g);
  cut.cutPos = seg.start + (seg.end - seg.start) * t;
  SegmentFrame f = segmentFrame(seg);
  cut.cutLeft = {f.left.x, f.left.y, 0};
  cut.cutFwd = {f.dir.x, f.dir.y, 0};
  cut.showCutter = true;
  return cut;
}

}  // namespace torlen
