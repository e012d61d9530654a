/*
 * Decides which drawing items are nested together as one part and what area each part covers.
 * Items become polygon outlines, and outlines that contain one another are joined into groups with
 * a union-find structure. Companions are then attached to the first part they overlap. The
 * pairwise tests run on facts computed once per outline, with cheap checks of boxes and areas
 * ahead of the costly polygon intersection.
 */
#include "geometry/nest/nest_items.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

constexpr double kItemTolerance = 0.05;
constexpr double kBandHalfWidth = 0.1;

// What the containment tests read of an outline.
struct OutlineFacts {
  PolygonSet outer;
  Rect bounds;
  double area = 0;  // abs of the outer rings' area
};

// Keeps only the rings of positive area, which drops the holes. An item lying in a hole of another
// therefore still counts as inside it, so a frame and its contents form one part. The bounds come
// from the whole outline.
OutlineFacts factsOf(const PolygonSet& outline) {
  OutlineFacts facts;
  for (const Polyline& ring : outline) {
    if (polygonArea(ring) > 0) facts.outer.push_back(ring);
  }
  facts.bounds = polylinesBounds(outline);
  facts.area = std::abs(polygonsArea(facts.outer));
  return facts;
}

// Touching boxes count as overlapping.
bool boundsOverlap(const Rect& a, const Rect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool liesInsideFacts(const OutlineFacts& a, const OutlineFacts& b) {
  if (!boundsOverlap(a.bounds, b.bounds)) return false;
  // Outlines without area are inside nothing, and outlines of nearly equal size do not contain
  // each other, so two identical items on top of each other stay separate. For b of area 100, a
  // must be below 99.9; an a of area 10 then needs an intersection of at least 5.
  if (a.area <= 1e-9 || a.area >= 0.999 * b.area) return false;
  return std::abs(polygonsArea(intersectPolygons(a.outer, b.outer))) >= 0.5 * a.area;
}

bool overlapsFacts(const OutlineFacts& a, const OutlineFacts& b) {
  if (!boundsOverlap(a.bounds, b.bounds)) return false;
  return std::abs(polygonsArea(intersectPolygons(a.outer, b.outer))) > 1e-6;
}

// Follows parents up to the root, pointing each visited node at its grandparent on the way, which
// keeps later lookups short.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

PolygonSet itemOutline(const NestItem& item) {
  if (item.isRect) {
    return {{item.rectMin,
             {item.rectMax.x, item.rectMin.y},
             item.rectMax,
             {item.rectMin.x, item.rectMax.y}}};
  }
  PolygonSet bands;
  for (const Polyline& line : item.polylines) {
    // A single point has no length to stroke.
    if (line.size() < 2) continue;
    // An open line has no area of its own; the band gives it one that can be intersected and
    // nested.
    PolygonSet band = strokeOutline(line, kBandHalfWidth, kItemTolerance);
    bands.insert(bands.end(), std::make_move_iterator(band.begin()),
                 std::make_move_iterator(band.end()));
  }
  PolygonSet polygons = pathsToPolygons(item.paths, kItemTolerance);
  if (bands.empty()) return polygons;
  // Bands of different lines may cross. The nonzero rule keeps the crossing filled, where even-odd
  // would cut a hole there.
  PolygonSet merged = unionPolygons(bands, FillRule::frNonZero, kClipScale);
  if (polygons.empty()) return merged;
  return unionPolygonSets(polygons, merged);
}

bool liesInside(const PolygonSet& a, const PolygonSet& b) {
  return liesInsideFacts(factsOf(a), factsOf(b));
}

bool overlapsOutline(const PolygonSet& a, const PolygonSet& b) {
  return overlapsFacts(factsOf(a), factsOf(b));
}

std::vector<std::vector<std::int64_t>> groupItems(std::span<const PolygonSet> outlines) {
  const std::size_t n = outlines.size();
  std::vector<OutlineFacts> facts;
  facts.reserve(n);
  for (const PolygonSet& outline : outlines) facts.push_back(factsOf(outline));
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});

  // Only pairs whose boxes overlap can join: sweep the items by their left
  // edge. The pair order does not change the resulting sets.
  std::vector<std::size_t> byLeft;
  for (std::size_t i = 0; i < n; ++i) {
    // Items without usable bounds are left out of the sweep only; one with a non-empty outline
    // still gets a group of its own below.
    if (!outlines[i].empty() && !isEmpty(facts[i].bounds)) byLeft.push_back(i);
  }
  std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) {
    return facts[a].bounds.minX < facts[b].bounds.minX ||
           (facts[a].bounds.minX == facts[b].bounds.minX && a < b);
  });
  for (std::size_t s = 0; s < byLeft.size(); ++s) {
    const std::size_t i = byLeft[s];
    for (std::size_t t = s + 1; t < byLeft.size(); ++t) {
      const std::size_t k = byLeft[t];
      // byLeft is sorted by minX, so all later items start even farther right and cannot touch
      // item i.
      if (facts[k].bounds.minX > facts[i].bounds.maxX) break;
      if (!boundsOverlap(facts[i].bounds, facts[k].bounds)) continue;
      const std::size_t j = std::min(i, k);
      const std::size_t l = std::max(i, k);
      const std::size_t rootJ = findRoot(parent, j);
      const std::size_t rootL = findRoot(parent, l);
      // Already joined, perhaps through a third item, so the intersection could change nothing.
      if (rootJ == rootL) continue;
      if (liesInsideFacts(facts[j], facts[l]) || liesInsideFacts(facts[l], facts[j])) {
        // Links whole sets, which makes grouping transitive: if 2 lies in 1 and 1 lies in 0, all
        // three share a root even when 2 and 0 fail the test themselves.
        parent[rootL] = rootJ;
      }
    }
  }

  std::vector<std::vector<std::int64_t>> groups;
  // Maps a root to its index in groups, -1 until the first item of that set is met. Because i
  // ascends, that item is the set's lowest, which gives both the order of the groups and the order
  // within them, whichever item became the root.
  std::vector<std::int64_t> groupOfRoot(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (outlines[i].empty()) continue;
    const std::size_t root = findRoot(parent, i);
    if (groupOfRoot[root] < 0) {
      groupOfRoot[root] = static_cast<std::int64_t>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(groupOfRoot[root])].push_back(static_cast<std::int64_t>(i));
  }
  return groups;
}

PolygonSet groupOutline(std::span<const NestItem> items) {
  // Collecting all paths into one item lets the even-odd merge work across items, so a path inside
  // another item's path cuts a hole.
  NestItem merged;
  for (const NestItem& item : items) {
    merged.paths.insert(merged.paths.end(), item.paths.begin(), item.paths.end());
  }
  for (const NestItem& item : items) {
    merged.polylines.insert(merged.polylines.end(), item.polylines.begin(), item.polylines.end());
    // A rectangle joins as a polyline closed by repeating its first corner. Setting isRect on the
    // merged item would make itemOutline return that one rectangle and ignore everything else.
    if (item.isRect) {
      const Vec2 a = item.rectMin;
      const Vec2 b = item.rectMax;
      merged.polylines.push_back({a, {b.x, a.y}, b, {a.x, b.y}, a});
    }
  }
  return itemOutline(merged);
}

std::vector<std::vector<std::int64_t>> attachCompanions(std::span<const PolygonSet> parts,
                                                        std::span<const PolygonSet> companions) {
  std::vector<OutlineFacts> partFacts;
  partFacts.reserve(parts.size());
  for (const PolygonSet& part : parts) partFacts.push_back(factsOf(part));
  std::vector<std::vector<std::int64_t>> attached(parts.size());
  for (std::size_t c = 0; c < companions.size(); ++c) {
    if (companions[c].empty()) continue;
    const OutlineFacts facts = factsOf(companions[c]);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (overlapsFacts(partFacts[p], facts)) {
        attached[p].push_back(static_cast<std::int64_t>(c));
        // The first overlapping part takes the companion, so it is attached at most once; without
        // the break it would appear with several parts.
        break;
      }
    }
  }
  return attached;
}

}  // namespace torlen
