#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolpaths/avoid/obstacles.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct GraphEdge {
  std::int32_t to = 0;
  double length = 0;
};

// An obstacle set with the corners that routes turn at. The edges of a corner are the clear
// legs to other corners that a shortest route can use (tangent to both rings), found out to a
// radius as far as searches need them and kept for later searches.
struct AvoidGraph : ObstacleSet {
  bool built = false;
  std::vector<Vec2> nodes;
  std::vector<std::vector<GraphEdge>> edges;
  std::vector<std::array<Vec2, 2>> sides;  // the ring points before and after each corner
  std::vector<double> sideLengths;         // |before - corner| + |after - corner|
  // edges[u] holds every edge of u to a corner at most edgeRadius[u] away; -1 before the first
  // search reaches u, infinity once all are found.
  std::vector<double> edgeRadius;
  // The corners by square cells: those of cell ix + iy nodeCellsX are
  // nodeCellList[nodeCellStart[c] .. nodeCellStart[c + 1]).
  double nodeCell = 1;
  Vec2 nodeOrigin;
  std::int64_t nodeCellsX = 0, nodeCellsY = 0;
  std::vector<std::int32_t> nodeCellStart;
  std::vector<std::int32_t> nodeCellList;
  // Each ring's bounds and signed area, to tell which free region a point lies in.
  std::vector<Rect> ringBox;
  std::vector<double> ringArea;
  // A search's working arrays, kept between searches; only the entries it touched are reset.
  std::vector<double> searchDist;
  std::vector<std::int64_t> searchPred;
  std::vector<char> searchDone;
  std::vector<std::int64_t> searchTouched;
};

// The rapid planning of one job and one tool: rapids go round aroundSet and may cross overSet
// at or above the safe height. A copy routes on its own, so two copies may serve two threads.
struct AvoidModel {
  AvoidGraph aroundSet;
  ObstacleSet overSet;
};

AvoidModel buildAvoidModel(std::span<const AvoidArea> areas, double toolRadius);
bool avoidModelIsEmpty(const AvoidModel& model);

// The graph's corners: the convex corners of its rings that lie outside the set.
void buildAvoidGraph(AvoidGraph& graph);

// The corners of the shortest way from a to b round the set, a and b left out: empty when the
// straight line is clear; false (empty) when a or b lies inside or no way exists.
bool findRapidRoute(AvoidGraph& graph, Vec2 a, Vec2 b, std::vector<Vec2>& route);

// The points a rapid from one point to another passes through first: a lift to the travel
// height L = max(safeZ, from.z, to.z), the route's corners at L and the point above the target,
// each only where needed; none when the rapid is clear or only moves in Z. A low rapid over a
// pass-over area crosses it at L. False when no way round a go-around area exists; the points
// then cross straight at L and must not be moved through.
bool planRapid(AvoidModel& model, double safeZ, Vec3 from, Vec3 to, std::vector<Vec3>& waypoints);

// Whether a straight rapid meets a go-around area at any height, or a pass-over area with an
// end below safeZ - 1e-9. A rapid in Z alone meets an area it lies inside.
bool rapidMeetsAvoidAreas(const AvoidModel& model, double safeZ, Vec3 from, Vec3 to);

// The index of the first of a toolpath's leading rapids that a planned approach does not
// replace: the last rapid before the first cut, walked back over the rapids at its X and Y, then
// forward over those above max(currentZ, safeZ).
std::int64_t firstKeptApproachMove(std::span<const Move> moves, double currentZ, double safeZ);

// The messages of output that a rapid would send through an avoid area.
std::string avoidApproachMessage(const std::string& toolpathName);
std::string avoidHomeMessage();
std::string avoidCrossingMessage(const std::string& toolpathName);
// The toolpath list's text for rapids of a calculated toolpath that found no way round.
std::string avoidBlockedText(std::int64_t count);

}  // namespace torlen
