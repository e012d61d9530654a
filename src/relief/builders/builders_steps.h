#pragma once

// Steps of the builders that the tests call: the shape's cell distances, the extrusion's corner
// wedges, and the rope's curve preparation, fillets, crossing order and height function.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "relief/builders/builders.h"
#include "relief/grid_ops.h"
#include "relief/samplers.h"

namespace torlen {

// The shape's window with, per cell, whether its centre lies inside the polygons (non-zero) and
// its distance to the outline in mm: for inside cells exact within 3 cells of it and the distance
// transform's farther in, for outside cells next to an inside one exact, for others infinite.
struct ShapeDistances {
  CellWindow window;
  std::vector<std::uint8_t> inside;
  std::vector<double> distance;
  SegmentBuckets edges;  // the outline's segments by column, with a margin of 3 cells
};
ShapeDistances shapeCellDistances(const Relief& relief, const PolygonSet& polygons);

// railDistance and railParameter for the rail's nearest segment, already found.
double railDistanceOf(const RailIndex& rail, Vec2 q, const GridHit& hit);
double railParameterOf(const RailIndex& rail, Vec2 q, const GridHit& hit);

// A built component of this kind keeping its record: on the grid, placed at cell (x0, y0) on
// baseHeight, or on an empty field without one.
ComponentRef placeBuiltComponent(Relief& relief, std::string name, std::string kind,
                                 nlohmann::ordered_json record, HeightGridRef grid,
                                 std::vector<std::uint8_t> mask, std::int64_t x0, std::int64_t y0,
                                 double baseHeight);

// The mitre wedge of every corner of the rail, on its outer side, reaching distance from it.
PolygonSet cornerWedges(const RailIndex& rail, double distance);

// A drive curve prepared for the rope; a closed one repeats its first point at the end.
struct DriveCurve {
  Polyline points;
  std::vector<double> cumulative;
  bool closed = false;
  double length = 0;
};
// The drive paths flattened, cleaned and, with roundCorners, filleted; those of fewer than two
// points, of no length or with a point that is not finite are left out.
std::vector<DriveCurve> prepareRopeCurves(std::span<const Path> drives, const RopeParams& params);
// Corners of 10 degrees or more replaced by arcs of up to the radius; an open polyline keeps its
// end points.
Polyline filletCorners(std::span<const Vec2> points, bool closed, double radius, double tolerance);
// The crossings of the prepared curves, sorted by the earlier pass, with the pass on top decided
// by the crossing mode and then the picks.
std::vector<RopeCrossing> ropeCurveCrossings(std::span<const DriveCurve> curves,
                                             const RopeParams& params);
void decideRopeCrossings(std::vector<RopeCrossing>& crossings, const RopeParams& params);

// The context of the rope's height function, built once per rope.
struct RopeBump {
  double along = 0;
  double amount = 0;
};
struct RopeLinkSampler {
  const HeightGrid* grid = nullptr;
  const std::vector<std::uint8_t>* mask = nullptr;
  std::int64_t col0 = 0, row0 = 0, cols = 0, rows = 0;  // box of the masked cells
  double base = 0;                                      // the lowest masked height
  double scale = 1;
  double length = 0;  // along the rope, mm
};
struct RopeField {
  RopeParams params;
  double halfWidth = 0;
  RopeLinkSampler link;
  bool usable = true;  // false for a Component rope without a usable component
  std::vector<double> layLength;
  std::vector<double> linkSpacing;
  std::vector<bool> closed;
  std::vector<double> curveLength;
  std::int64_t strands = 1;
  double twistSign = 1;
  double grooveFraction = 0;
  double strandRadius = 0;
  double swing = 0;
  double ropeHeight = 0;
  std::vector<std::vector<RopeBump>> bumps;
  double bumpHalfLength = 0;
};
RopeField newRopeField(std::span<const DriveCurve> curves, const RopeParams& params,
                       const Component* link);
// The height of the rope over the point at distance along curve c and signed offset v (left
// positive); below 0 for a point the rope does not cover.
double ropeHeightAt(const RopeField& field, std::int64_t c, double along, double v);

}  // namespace torlen
