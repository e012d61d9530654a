#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// What the adaptive clearing engine works with.
struct AdaptiveOptions {
  double radius = 0;           // tool radius, mm
  double stepover = 0;         // target width of cut, mm
  bool climb = true;           // material on the right of travel; false: on the left
  double entryRadiusMax = 0;   // largest helix entry radius, mm
  Rect limitRect{0, 0, 0, 0};  // only cell centres inside hold material, when not empty
  PolygonSet excluded;         // already cut (non-zero rule)
  std::function<bool(Vec2)> materialFilter;  // when set, cells it rejects hold no material
  std::int64_t cellBudget = 0;               // most grid cells; below 1: kAdaptiveCellBudget
};

inline constexpr std::int64_t kAdaptiveCellBudget = 4000000;

// A cell of the link search's scratch: its stamp, path cost and predecessor side by side, so
// that a step of the search reads and writes one cache line for them.
struct LinkCell {
  std::int32_t stamp = 0;
  float cost = 0;
  std::int32_t parent = 0;
};

// The material grid of one engine run. Cell (ix, iy) is index ix + iy nx and stands for
// origin + (ix, iy) cell. A cell is uncut while its state is 128 or more; clear when inside with
// no uncut target in its counting disc; a frontier when clear, not spent, and next to an inside
// cell that is not clear.
struct AdaptiveGrid {
  std::int64_t nx = 0, ny = 0;  // nx = 0: empty grid
  Vec2 origin;
  double cell = 0;
  double radiusCells = 0;
  std::vector<float> wallDist;  // mm from an inside-region cell to the nearest outside one
  float insideMin = 0;
  std::vector<bool> inside;
  bool hasInside = false;
  std::vector<bool> material;
  std::vector<std::uint8_t> state;
  std::vector<bool> target;
  std::vector<std::int16_t> uncutNear;
  std::int64_t countRadius = 0;
  std::vector<std::int64_t> rowHalfWidth;  // 2R + 1 entries
  std::vector<bool> spent;
  std::int64_t remaining = 0;
  std::vector<std::int32_t> stamp, parent;
  std::vector<float> cost;
  std::int32_t stampNow = 0;
  std::vector<LinkCell> linkCells;  // the link search's scratch, made by its first search
};

// The grid over the tool-centre region (non-zero rule); empty for empty bounds, a radius or a
// stepover of at most 1e-6.
AdaptiveGrid buildAdaptiveGrid(const PolygonSet& region, const AdaptiveOptions& options);

// Removes the tool's disc at p from the material state; states never rise. Returns the area
// removed, in square cells.
double cutDisc(AdaptiveGrid& grid, Vec2 p);
// Counts out a target cell that has just been cut.
void targetCellCut(AdaptiveGrid& grid, std::int64_t ix, std::int64_t iy);
// Uncut area under the tool at p, in square cells.
double engagementAt(const AdaptiveGrid& grid, Vec2 p);
// Whether the tool centre may stand at p (interpolated wall distance); false off the grid.
bool isInsideAt(const AdaptiveGrid& grid, Vec2 p);
// Whether a cell centre within rCells of p holds material.
bool discTouchesMaterial(const AdaptiveGrid& grid, Vec2 p, double rCells);

bool isClearCell(const AdaptiveGrid& grid, std::int64_t i);
bool isFrontierCell(const AdaptiveGrid& grid, std::int64_t i);
Vec2 cellCentre(const AdaptiveGrid& grid, std::int64_t i);
// The cell whose centre is nearest p, compared in floating point: -1 off the grid.
std::int64_t cellNearest(const AdaptiveGrid& grid, Vec2 p);

// The next generation stamp of the searches (the scratch arrays restart when it would overflow).
std::int32_t nextSearchStamp(AdaptiveGrid& grid);

// The clear cell at p, else the nearest clear cell of the 7 x 7 block around it; -1 for none.
std::int64_t nearestClearCell(const AdaptiveGrid& grid, Vec2 p);
// The first frontier cell reached by a flood through clear cells from start; -1 for none.
std::int64_t nearestFrontierByFlood(AdaptiveGrid& grid, std::int64_t start);
// The frontier cell nearest p; -1 for none.
std::int64_t nearestFrontierCell(const AdaptiveGrid& grid, Vec2 p);
// The frontier connected to start in breadth-first order; sets parent of the cells listed.
void frontierChain(AdaptiveGrid& grid, std::int64_t start, std::vector<std::int32_t>& chain);
// Unit direction towards the uncut material around the cell, or (0, 0).
Vec2 engagementGradient(const AdaptiveGrid& grid, std::int64_t i);
// The end of the frontier through a from which a pass keeps the material on its required side.
std::int64_t chooseChainStart(AdaptiveGrid& grid, std::int64_t a, bool climb, Vec2 q);

}  // namespace torlen
