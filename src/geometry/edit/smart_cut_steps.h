#pragma once

// The steps of the crossing search that tests call.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/edit/smart_cut.h"

namespace torlen {

// The edge parameters (s, u) where edges a0a1 and b0b1 cross, each allowed
// 1e-7 units past its ends and clamped to [0, 1]; none when they are parallel
// or a parameter is not a number.
std::optional<std::pair<double, double>> intersectEdges(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1);

// d/dt of segmentPoint on segment i.
Vec2 segmentDerivative(const Path& path, std::int64_t i, double t);

// Newton's refinement of the crossing of two one-segment paths from the
// estimates (c, d); the estimates stay when it does not settle within 1e-7.
std::pair<double, double> refineCrossing(const Path& a, const Path& b, double c, double d);

// Crossings of piece a (segment j of the path) with piece b, appended to out as
// j + t; an adjacent b drops the crossing at the vertex they share.
void pieceCrossings(std::int64_t j, const SegmentPiece& a, const SegmentPiece& b, bool prevAdjacent,
                    bool nextAdjacent, std::vector<double>& out);

}  // namespace torlen
