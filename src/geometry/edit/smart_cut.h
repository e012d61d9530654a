#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// Smart Cut: where cutter paths (and optionally the path itself) cross a path,
// and the path cut there. A crossing parameter is v = i + t, segment i of the
// path at parameter t; lists of them are ascending.

// One segment flattened for the crossing search.
struct SegmentPiece {
  Polyline points;
  std::vector<double> params;  // segment parameter of each point
  Rect bounds;                 // of the points
  Path segment;                // the segment alone: its start vertex and a plain end vertex
};

// The path with vertices inserted at the cuts, and their indices (ascending).
struct CutPath {
  Path path;
  std::vector<std::int64_t> cuts;
};

struct SmartCutResult {
  std::vector<Path> kept;  // what remains
  Path removed;            // the section taken out
};

// Segment i in steps fine enough for tolerance; a segment whose step count is
// not a finite number (a non-finite bulge or control point) takes one step.
SegmentPiece segmentPiece(const Path& path, std::int64_t i, double tolerance);

// Where the cutters cross the path, refined on the true curves; the ends of an
// open path are no crossings and values within 1e-5 merge.
std::vector<double> crossingParams(const Path& path, std::span<const Path> cutters,
                                   bool selfCrossings);

CutPath cutPathAt(const Path& path, std::span<const double> params);

// The section of a cut path that holds segment s, between the cuts around it.
struct CutSection {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool whole = false;
};
CutSection sectionAround(std::span<const std::int64_t> cuts, std::int64_t n, std::int64_t s,
                         bool closed);

// Takes out the section between the crossings around the point nearest to
// point.
SmartCutResult smartCut(const Path& path, std::span<const double> params, Vec2 point);
Path smartCutSection(const Path& path, std::span<const double> params, Vec2 point);

// Every piece of the path between its cuts.
std::vector<Path> splitPathAt(const Path& path, std::span<const double> params);

}  // namespace torlen
