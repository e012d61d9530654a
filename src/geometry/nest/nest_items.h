#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// One drawing object to nest, in the coordinates to nest in.
struct NestItem {
  std::vector<Path> paths;          // closed paths
  std::vector<Polyline> polylines;  // open paths, flattened
  Vec2 rectMin;
  Vec2 rectMax;
  bool isRect = false;  // the item is the rectangle rectMin .. rectMax (a bitmap)
};

// The items of each part, and the companions attached to each part; both in
// ascending index order. The engine's part index is the index in groups.
struct NestGrouping {
  std::vector<std::vector<std::int64_t>> groups;
  std::vector<std::vector<std::int64_t>> companions;
};

// The item's area: a rectangle, the even-odd merge of its closed paths and
// bands 0.2 wide along its open paths.
PolygonSet itemOutline(const NestItem& item);
// At least half of a lies within the outer boundary of b, and a is smaller
// than 0.999 of b.
bool liesInside(const PolygonSet& a, const PolygonSet& b);
// The outer areas of a and b overlap by more than 1e-6.
bool overlapsOutline(const PolygonSet& a, const PolygonSet& b);
// Items joined by containment; groups in the order of their lowest item, items
// with an empty outline in none.
std::vector<std::vector<std::int64_t>> groupItems(std::span<const PolygonSet> outlines);
// The outline of the part made of the given items.
PolygonSet groupOutline(std::span<const NestItem> items);
// For each part, the companions that overlap it and no earlier part.
std::vector<std::vector<std::int64_t>> attachCompanions(std::span<const PolygonSet> parts,
                                                        std::span<const PolygonSet> companions);

}  // namespace torlen
