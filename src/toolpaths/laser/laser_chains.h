#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Burn paths: continuous runs of laser segments cut from a move list, flat (the height is chosen
// when they are written out again). Distances along a chain run from its start through the
// segments, arcs by their arc length.

// ValueError "Laser Cut: <setting> asks for more than 20000000 moves" when count passes
// kMaxOperationMoves, which bounds the moves and chain segments of a laser toolpath (a NaN count
// too).
void checkLaserMoveCount(double count, const char* setting);

struct LaserSeg {
  MoveKind kind = mkFeed;  // mkFeed, mkArcCW or mkArcCCW
  Vec2 end;
  Vec2 centre;  // arcs only
  double power = 0;
  bool off = false;  // crossed with the beam off
};

struct LaserChain {
  Vec2 start;
  std::vector<LaserSeg> segs;  // each starts where the one before ends, the first at start
};

// Chains from the moves: each rapid starts one; feeds and arcs after it add segments (a feed
// onto the chain's end within 1e-9 is dropped); plunges and moves before the first rapid are
// ignored; chains without segments are dropped.
std::vector<LaserChain> movesToChains(std::span<const Move> moves);

Vec2 chainEnd(const LaserChain& chain);
// At least 2 segments and the end within 1e-6 of the start.
bool chainIsClosed(const LaserChain& chain);
double chainLength(const LaserChain& chain);
// Length of the segment from `from`: straight, or |sweep| times the radius from `from`.
double segLength(Vec2 from, const LaserSeg& seg);
// start, then per segment the 7 points at 1/8 .. 7/8 of an arc's sweep and the segment's end.
std::vector<Vec2> chainPolygon(const LaserChain& chain);
// The point at fraction t of the segment from `from` (along the arc for arcs).
Vec2 pointOnSeg(Vec2 from, const LaserSeg& seg, double t);
// (distance along the chain, distance from p) of the chain's point nearest p, arcs measured on 16
// chords; the earliest wins ties. (0, +infinity) for a chain without segments.
std::pair<double, double> nearestOnChain(const LaserChain& chain, Vec2 p);
// The chain with segment ends inserted at the ascending distances; distances at a segment's start
// or beyond the chain's end insert nothing. A line may take a zero-length piece for a repeated
// distance; an arc takes no piece shorter than 1e-9 mm or 1e-9 rad, which an arc move would read
// as a full turn.
LaserChain splitChainAt(const LaserChain& chain, std::span<const double> distances);
// Per segment, the distance along the chain of its middle.
std::vector<double> segMidDistances(const LaserChain& chain);
// Unit direction of travel at the segment's start, or its end with atEnd; (0, 0) when shorter
// than 1e-9.
Vec2 segTangent(Vec2 from, const LaserSeg& seg, bool atEnd);
// Indices of the segments whose start turns by more than 30 degrees from the segment before
// (segment 0 against the last).
std::vector<int> chainCorners(const LaserChain& chain);
// The chain started at segment index, running round; a copy for an index out of 1 .. n - 1.
LaserChain rotateChain(const LaserChain& chain, int index);
// From the end to the start, arcs turning the other way.
LaserChain reverseChain(const LaserChain& chain);

// A rapid to (point, z) unless the toolpath already stands there within 1e-9.
void travelTo(Toolpath& toolpath, Vec2 point, double z);

}  // namespace torlen
