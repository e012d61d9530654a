#pragma once

// The steps of LightBurn reading that the import and its tests share.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/xml.h"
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
// ValueError "the path data of the project is damaged: a vertex index is too large" for an
// index beyond int64.
std::vector<LbrnPrim> parsePrimList(std::string_view text);
// Every vertex appended is taken from the budget.
std::vector<Path> buildLbrnPaths(std::span<const LbrnVertex> verts, std::span<const LbrnPrim> prims,
                                 PointBudget& budget);
Path lbrnPolygonPath(double rx, double ry, std::int64_t n);
Path lbrnStarPath(double rx, double ry, std::int64_t n, std::span<const double> factors);

}  // namespace torlen
