#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "relief/relief.h"
#include "tools/tool.h"

namespace torlen {

// A height grid of the stock that still stands, with the tool as a height profile, stamped move
// by move, and the highest cell of every 8 x 8 block for quick "how high is the material near
// this move" answers. Cell (i, j) has its centre at (ox + (i + 0.5) cell, oy + (j + 0.5) cell).
// Cells are float32 and every comparison against a cell is made in float32.
struct StockModel {
  HeightGridRef grid;  // stamping writes into it: hand in a clone to keep the original
  // Height of the tool's surface above its tip at radius i step; +infinity outside the tool.
  std::vector<double> profile;
  double step = 0;
  // suffixMin[i] is the least of profile[i..n] (NaN passed over), so it never falls.
  std::vector<double> suffixMin;
  bool monotone = true;  // no profile entry above the next
  // binFloor[b] is the least profile height over the squared distances b / binScale up to
  // (b + 1) / binScale from the axis; +infinity past the reach. One bin for a tool of no radius.
  std::vector<double> binFloor;
  double binScale = 0;
  // The profile with +infinity after it, and binK[b] the k = ceil(distance / step) of every
  // squared distance from b / binKScale up to (b + 1) / binKScale (the one past the profile
  // beyond it), 0xffff where the bin holds more than one or k is too large to store.
  std::vector<double> heights;
  std::vector<std::uint16_t> binK;
  double binKScale = 0;
  std::vector<double> columnCentres, rowCentres;  // the cells' centres, mm
  std::int64_t blocksX = 0, blocksY = 0;
  // Never below the highest cell of its block, and equal to it while the block is clean; block
  // (bx, by) at by blocksX + bx.
  std::vector<float> blockMax;
  std::vector<char> dirty;
};

// One ring of the tool for the gouge test: its height above the tip and 16 points on it,
// relative to the axis, point k at k 22.5 degrees anticlockwise from +x.
struct ToolRing {
  double height = 0;
  std::array<Vec2, 16> points;
};

// The most entries a tool's profile may have (a 50 m radius at 0.005 mm).
inline constexpr std::int64_t kMaxProfileEntries = 10000000;

// toolHeightAt at radii 0, step ... n step with n = ceil(toolRadius / step), n + 1 heights; the
// tools library's toolProfile(tool) is the form tool's outline instead. A radius that is not a
// number above 0 gives the one height at the axis. ValueError "Stock model: the tool is too
// wide (<diameter> mm)" past kMaxProfileEntries.
std::vector<double> toolProfile(const Tool& tool, double step);
// The rings of radius m R / 16 for m = 16 down to 1 (R the tool radius), leaving out those where
// the tool has no surface; none for R of 1e-9 or less.
std::vector<ToolRing> toolRings(const Tool& tool);

// The model over the grid, every block clean.
StockModel newStockModel(HeightGridRef grid, std::vector<double> profile, double step);
inline void destroyStockModel(StockModel& model) { model = {}; }

// The highest material in the blocks that the rectangle lo..hi touches (the blocks nearest it
// when it lies beyond the grid); -infinity for a grid of no cells. Refreshes the dirty blocks
// it reads.
double stockMaxInRect(StockModel& model, Vec2 lo, Vec2 hi);
void refreshStockBlock(StockModel& model, std::int64_t block);

// Lowers the cells that the tool's surface passes below while its tip moves straight from a to
// b: a level move with a monotone profile exactly, any other move as discs at half-cell steps.
// A move with a coordinate that is not finite stamps nothing.
void stampSegment(StockModel& model, Vec3 a, Vec3 b);

}  // namespace torlen
