#pragma once

// The steps of DXF reading that the import and its tests share: groups and their values, the
// polyline and spline conversions. Coordinates are drawing units unless said otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/point_budget.h"

namespace torlen {

// One group: its code and its value without surrounding white space, a view into the text.
struct DxfGroup {
  std::int64_t code = 0;
  std::string_view value;
};

// The 22 bytes that open every binary DXF file.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// The groups of the text, from its first group of code 0 on. A code line that is no integer
// (int64) is passed over, reading resuming with the next line as a code line.
std::vector<DxfGroup> readDxfGroups(std::string_view text);

// The value as a decimal number; 0 when it is no number.
double dxfFloat(std::string_view value);
// The value as an integer; else as a decimal number cut toward zero and saturated at the int64
// range; else 0.
std::int64_t dxfInt(std::string_view value);
// Millimetres per drawing unit of a $INSUNITS code; 1 for codes without a unit.
double dxfUnitFactor(std::int64_t code);

// importDxf with another bound on the points it may make.
VectorImport importDxf(std::string_view text, std::int64_t maxPoints);

// Points with the bulge of the segment that leaves each; equal neighbours (within 1e-9) merge,
// the merged point keeping a bulge where the first had none. Empty below two points.
Path bulgePolylinePath(std::span<const Vec2> points, std::span<const double> bulges, bool closed);

// Export.

// Appends one group: the code right-aligned in three characters, a line feed, the value with CR
// and LF written as spaces, a line feed.
void writeDxfGroup(std::string& out, int code, std::string_view value);

struct DxfCircle {
  Vec2 centre;
  double radius = 0;
};
// The circle of a closed path whose every segment is an arc (bulge at least 1e-12) about one
// centre and radius (within 1e-6, or 1e-6 of the radius above 1) sweeping a full turn in all.
std::optional<DxfCircle> fullCircleOf(const Path& path);

struct DxfPolylineVertex {
  Vec2 p;
  double bulge = 0;  // of the segment that leaves the vertex
};
// The LWPOLYLINE vertices of the path: arcs keep their bulges, Beziers are flattened within the
// tolerance, an open path ends with its last point.
std::vector<DxfPolylineVertex> lwPolylineVertices(const Path& path, double tolerance);

// Splines.

// Degrees above this give no path: de Boor's cost grows with the square of the degree, and
// drawing programs write 2 to 5.
inline constexpr std::int64_t kMaxSplineDegree = 32;

struct NurbsCurve {
  std::vector<Vec2> controls;
  std::vector<double> weights;  // used only with one per control point
  std::vector<double> knots;
  std::int64_t degree = 0;
};

// The path of one SPLINE entity sampled within tolerance (control points) or as cubic
// Beziers through its fit points; empty when it gives no curve. Every sampled point is taken
// from the budget.
Path readSplineEntity(std::span<const DxfGroup> entity, double tolerance, PointBudget& budget);

// The following expect n >= 2 control points, 1 <= p <= min(n - 1, kMaxSplineDegree) and at
// least n + p + 1 knots.

// The polyline of the curve within tolerance: each half knot span is halved until flat, at most
// 12 times.
Polyline sampleNurbs(const NurbsCurve& curve, double tolerance, PointBudget& budget);
// Appends the points of [a, b] after pa, ending with pb.
void subdivideNurbs(const NurbsCurve& curve, double a, double b, Vec2 pa, Vec2 pb, double tolerance,
                    int depth, Polyline& out);
// The span s with knot[s] <= t < knot[s + 1], held within [p, n - 1].
std::int64_t findKnotSpan(const NurbsCurve& curve, double t);
// The point at t by rational de Boor.
Vec2 evalNurbs(const NurbsCurve& curve, double t);

// The cubic through the fit points as CAD programs interpolate it: the global cubic B-spline with
// chord-length parameters and the given end tangents (a zero vector: not given; then estimated
// from the five points nearest each end, or across the seam of a closed curve), each scaled to
// the total chord length, written as one Bezier per pair of neighbouring points. Equal
// neighbours merge; a closed curve returns to its first point.
Path fitPointsPath(std::span<const Vec2> points, Vec2 startTangent, Vec2 endTangent, bool closed);

}  // namespace torlen
