#pragma once

// The steps of LightBurn reading that the import and its tests share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml.h"
#include "imaging/image.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/point_budget.h"

namespace torlen {

// Groups, Children and SubLayers nested deeper than this are passed over; the shapes inside
// count as skipped.
inline constexpr int kMaxLbrnDepth = 256;
// Polygons and stars have at most this many points (N is held to it).
inline constexpr std::int64_t kMaxLbrnSides = 100'000;

// importLbrn2 with another bound on the points it may make.
LbrnProject importLbrn2(std::string_view text, std::int64_t maxPoints);

// The text trimmed of white space as a decimal number; the fallback when it is no number.
double numberOr(std::string_view text, double fallback);
// The element's XForm attribute, else the text of its XForm child; the identity with fewer
// than six numbers.
Affine2 readXForm(XmlNode element);
std::vector<LbrnVertex> parseVertList(std::string_view text);
// parseVertList appending to out.
void appendVertList(std::string_view text, std::vector<LbrnVertex>& out);
// ValueError "the path data of the project is damaged: a vertex index is too large" for an
// index beyond int64.
std::vector<LbrnPrim> parsePrimList(std::string_view text);
// parsePrimList appending to out.
void appendPrimList(std::string_view text, std::vector<LbrnPrim>& out);
// Every vertex appended is taken from the budget.
std::vector<Path> buildLbrnPaths(std::span<const LbrnVertex> verts, std::span<const LbrnPrim> prims,
                                 PointBudget& budget);
// buildLbrnPaths appending to out.
void appendLbrnPaths(std::span<const LbrnVertex> verts, std::span<const LbrnPrim> prims,
                     PointBudget& budget, std::vector<Path>& out);
Path lbrnPolygonPath(double rx, double ry, std::int64_t n);
Path lbrnStarPath(double rx, double ry, std::int64_t n, std::span<const double> factors);

// Export.

// Six decimals, trailing zeros and a bare point dropped; 0 below 5e-7 in magnitude, never "-0".
std::string lbrnNumber(double x);

// One cubic piece of an arc: its controls and end point.
struct LbrnBezierPiece {
  Vec2 c1, c2, end;
};
// The bulge arc from start to end as equal cubic pieces of at most a quarter turn each, the last
// ending exactly at end.
std::vector<LbrnBezierPiece> arcToBeziers(Vec2 start, Vec2 end, double bulge);

// The UIPrefs block of the options.
void writeUiPrefs(std::string& out, const LbrnOptimize& options);
// The CutSetting block of a layer with its sub-layers.
void writeCutSetting(std::string& out, const LbrnCutSetting& cut);
// The value lines that the setting's kind and values call for, at the indent.
void writeCutValues(std::string& out, const LbrnCutSetting& cut, int indent);
// The Shape element of a path of two or more vertices in vertex and primitive list notation.
void writeShape(std::string& out, const Path& path, std::int64_t cutIndex,
                std::span<const Vec2> tabs);

// The outlines fitted into a size x size picture with a 4 percent margin: black anti-aliased
// lines about 2.2 pixels wide on opaque white (RGBA). Paths that are not finite are passed over.
ImagePtr renderThumbnail(std::span<const Path> paths, int size);

}  // namespace torlen
