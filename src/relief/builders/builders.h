#pragma once

// Component builders: shapes from closed vectors, section profiles and rails, two-rail sweeps,
// extrusions, pictures and ropes. Each returns a new component, its id taken from the relief's
// nextId, with its field, mask, cell offset and params, not yet added to the relief. A builder
// with nothing to build gives the empty 1 x 1 field; one whose grid would pass the grid limits
// raises OverflowError "height grid too large (<w> x <h>)" before it allocates.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "imaging/bitmap.h"
#include "relief/relief.h"

namespace torlen {

// Shapes: closed vectors raised with a profile measured inwards from their outline; nested
// vectors are holes.
struct ShapeParams {
  std::uint8_t profile = 1;  // 0 Flat, 1 Round, 2 Angled
  double angle = 45;         // degrees, used clamped to 0.5 .. 89.5
  double baseHeight = 0;
  std::uint8_t heightLimit = 0;  // 0 no limit, 1 limit to height, 2 scale to exact height
  double height = 5;
};
void initShapeParams(ShapeParams& params);
// The profile's height at distance d inside the outline of a shape whose deepest point is dMax.
double shapeProfileHeight(double d, double dMax, const ShapeParams& params);
ComponentRef createShapeComponent(Relief& relief, std::span<const Path> paths,
                                  const ShapeParams& params, std::string name);

// A cross section sampled across its width: heights above its base line at the centres of n
// equal slices.
struct SectionProfile {
  std::vector<double> samples;
  double width = 0;
  double maxHeight = 0;  // never below 0
};
SectionProfile sectionProfile(const Path& section, std::int64_t n);
// (width, maxHeight) of the 64-sample profile, for the forms' checks.
std::pair<double, double> sectionSize(const Path& section);
// The value at fraction x (0 the low-X edge, 1 the high-X edge), linear between samples.
double sampleProfile(std::span<const double> samples, double x);

// A flattened rail or drive curve ready for distance and position queries. An open one is
// indexed out and back, so that the index closes along the rail itself.
struct RailIndex {
  Polyline points;  // the rail as given
  bool closed = false;
  bool sharp = false;  // distances with mitred corners
  SegmentGrid grid;    // over the out-and-back ring of an open rail
  std::vector<double> cumulative;
  double total = 0;
  // Vertex numbers by exact coordinates, sorted for lookup; kept when sharp or with lengths.
  std::vector<std::pair<Vec2, std::int64_t>> vertexTable;
};
RailIndex newRailIndex(const Polyline& points, bool closed, bool sharp, double cell,
                       bool wantLengths);
// A vertex where the direction turns by 10 to 150 degrees, with its unit directions.
struct RailCorner {
  bool corner = false;
  Vec2 in;
  Vec2 out;
};
RailCorner railCorner(const RailIndex& rail, std::int64_t i);
// The nearest segment of the rail, numbered along it (a segment of the way back is named by
// its forward number); (+inf, -1) for none.
GridHit railNearest(const RailIndex& rail, Vec2 q);
// The distance to the rail, mitred beyond its corners when sharp.
double railDistance(const RailIndex& rail, Vec2 q);
// The position along the rail, 0 at its start and 1 at its end; needs the lengths.
double railParameter(const RailIndex& rail, Vec2 q);

// Two-rail sweeps: sections stretched between two rails, blended from one to the next.
struct SweepOptions {
  bool scaleWithWidth = true;
  bool sharpCorners = true;
  double baseHeight = 0;  // added into the field; the baseHeight member stays 0
};
ComponentRef newSweepComponent(Relief& relief, const Path& rail1, const Path& rail2,
                               std::span<const Path> sections, const SweepOptions& options,
                               std::string name);

// Extrusions: one section run along a drive curve, its low-X side on the curve's left.
struct ExtrudeOptions {
  bool sharpCorners = true;
  double baseHeight = 0;  // added into the field; the baseHeight member stays 0
};
ComponentRef newExtrudeComponent(Relief& relief, const Path& drive, const Path& section,
                                 const ExtrudeOptions& options, std::string name);

// Pictures: a placed bitmap raised by its brightness.
struct ImageComponentOptions {
  double height = 3;  // of a white pixel, or a black one when inverted
  double baseHeight = 0;
  bool invert = false;
  double blurRadius = 0;  // mm
  bool alphaCutout = true;
};
// The form's defaults, for a record whose height is not above 0.
void initImageOptions(ImageComponentOptions& options);
// corner is the placed lower-left corner and size the placed width and height, in mm.
ComponentRef newImageComponent(Relief& relief, const Bitmap* bitmap, Vec2 corner, Vec2 size,
                               const ImageComponentOptions& options, std::string name);

// Ropes: twisted strands, a braid or a repeated component laid along drive curves, going over
// and under where they cross.
enum RopeLink : std::uint8_t { rlTwistedStrands = 0, rlComponent = 1, rlBraided = 2 };
enum RopeTwist : std::uint8_t { rtRightHand = 0, rtLeftHand = 1 };
enum CrossingMode : std::uint8_t { cxAlternate = 0, cxLaterOnTop = 1, cxEarlierOnTop = 2 };
// Display names; "" for a value outside the enumeration.
std::string ropeLinkName(RopeLink v);
std::string ropeTwistName(RopeTwist v);
std::string crossingModeName(CrossingMode v);

// A crossing swapped by hand.
struct RopePick {
  double x = 0;
  double y = 0;
  bool laterOver = false;
};
struct RopeParams {
  RopeLink link = rlTwistedStrands;
  double width = 12;
  double height = 6;
  std::int64_t strands = 3;
  double layLength = 30;  // mm along the rope per full turn of the lay
  RopeTwist twist = rtRightHand;
  double grooveDepth = 35;  // percent of the local height
  bool roundCorners = true;
  double linkSpacing = 0;
  CrossingMode crossings = cxAlternate;
  double crossingHeight = 150;  // percent of the rope height
  std::vector<RopePick> picks;
  double baseHeight = 0;
};
RopeParams ropeDefaults();

struct RopeCrossing {
  Vec2 point;
  std::int64_t curveA = 0;  // the earlier pass
  std::int64_t curveB = 0;
  double alongA = 0;
  double alongB = 0;
  Vec2 dirA;
  Vec2 dirB;
  bool laterOver = false;
  bool picked = false;
};
// Where the prepared drive curves cross, with the pass on top decided.
std::vector<RopeCrossing> findRopeCrossings(std::span<const Path> drives, const RopeParams& params);
// Swaps a crossing: a pick within 0.05 mm takes the opposite of its current pass on top,
// otherwise a new pick is added.
void togglePick(RopeParams& params, const RopeCrossing& crossing);
nlohmann::ordered_json ropeToJson(const RopeParams& params, std::span<const Path> drives);
// link is the component repeated by a Component rope; it may be null.
ComponentRef makeRopeComponent(Relief& relief, std::span<const Path> drives,
                               const RopeParams& params, const Component* link, std::string name);

}  // namespace torlen
