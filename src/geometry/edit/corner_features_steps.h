#pragma once

// The steps of the corner features that tests call.

#include <cstdint>
#include <utility>

#include "geometry/edit/corner_features.h"

namespace torlen {

// A vertex at start with the arc around centre to end, anticlockwise when
// turn > 0 (sweep in (0, 2 pi]), else clockwise (sweep in [-2 pi, 0)).
Vertex arcVertexAround(Vec2 start, Vec2 end, Vec2 centre, double turn);

// The segment from vertex to endPoint split at t into its two start vertices.
std::pair<Vertex, Vertex> splitVertexPair(const Vertex& vertex, Vec2 endPoint, double t);

// The corner k cut out between tA on segment a and tB on segment k, the piece
// from the first cut taking the shape of cornerVertex; one vertex more.
Path replaceCorner(const Path& path, std::int64_t k, std::int64_t a, double tA, double tB,
                   const Vertex& cornerVertex);

// The parameter on segment i at dist along the curve from its start or end.
double paramAtDistance(const Path& path, std::int64_t i, double dist, bool fromEnd);

}  // namespace torlen
