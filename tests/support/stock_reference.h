#pragma once

// The CPU's reference of material removal: float64 heights over a grid of cell centres, cut
// along straight segments with the tool's own shape (toolHeightAt), the least height over each
// cell found by golden section on the share of the move that reaches it, plus both ends of that
// share and the point closest to the cell. Exact for shapes whose height is convex along a
// straight move (flat, ball, V, tapered ball, radiused). Tools whose outline undercuts have a
// reference of their own below.
//
// The functions are compiled optimised, apart from the test programs' own unoptimised code
// (torlen_stock_reference): the reference's loops are most of the stock tests' run time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen::test {

struct ReferenceSegment {
  double x0, y0, z0, x1, y1, z1;
};

struct ReferenceGrid {
  std::int64_t cols = 0, rows = 0;
  double originX = 0, originY = 0, cell = 1;
  std::vector<double> z;  // row-major, the stock top where uncut
};

// The share [ta, tb] of a move that is not vertical within R of the point, if any.
struct MoveShare {
  double ta, tb;
};
std::optional<MoveShare> moveShare(const ReferenceSegment& s, double px, double py, double R);

double referenceLowest(const Tool& tool, double R, const ReferenceSegment& s, double px, double py);

// Calls visit(i, j, px, py) for each cell whose centre may lie within reach of the segment.
template <typename Visit>
void forCellsNear(const ReferenceGrid& g, const ReferenceSegment& s, double reach, Visit&& visit) {
  auto i0 = std::max<std::int64_t>(
      0,
      static_cast<std::int64_t>(std::floor((std::min(s.x0, s.x1) - reach - g.originX) / g.cell)));
  auto i1 = std::min<std::int64_t>(
      g.cols - 1,
      static_cast<std::int64_t>(std::ceil((std::max(s.x0, s.x1) + reach - g.originX) / g.cell)));
  auto j0 = std::max<std::int64_t>(
      0,
      static_cast<std::int64_t>(std::floor((std::min(s.y0, s.y1) - reach - g.originY) / g.cell)));
  auto j1 = std::min<std::int64_t>(
      g.rows - 1,
      static_cast<std::int64_t>(std::ceil((std::max(s.y0, s.y1) + reach - g.originY) / g.cell)));
  for (std::int64_t j = j0; j <= j1; ++j)
    for (std::int64_t i = i0; i <= i1; ++i)
      visit(i, j, g.originX + (static_cast<double>(i) + 0.5) * g.cell,
            g.originY + (static_cast<double>(j) + 0.5) * g.cell);
}

// Cuts the grid along the segments with a tool of radius R (toolHeightAt beyond R is ignored).
void referenceCut(ReferenceGrid& g, const Tool& tool, double R,
                  const std::vector<ReferenceSegment>& segments);

// The reference for tools whose outline undercuts, by the cut pass's rule for them and with the
// tool library's own outline. Within the cutting radius coreR the tool cuts with the part solid
// up into the shank (solidStartAt). Out to its whole radius fullR it cuts a plunge or a lift with
// its whole profile (the lowest solid, formHeightAt), and any other move with the whole profile
// too where the top of the lowest solid there (solidTopAt) reaches the stock's top. A height the
// outline lacks counts as fill. The least height over a cell is taken over 4000 points along the
// move, the ends of its share, the point nearest the cell, where the cell crosses the 64 sample
// circles of either profile and where a lower part comes to reach the top.
struct UndercutReference {
  const Tool* tool = nullptr;
  double coreR = 0, fullR = 0, fill = 0, zTop = 0;
  std::vector<double> tops;  // the distinct tops of lower parts, where a move's reach changes
  // Bounds of the cut pass's 64 samples of each profile: bias -1 (+1) takes on each wall (a
  // radius range between two samples where the profile steps) the lower (higher) of its two
  // samples, and for the reach of lower parts the highest (lowest) top of the two samples about
  // each radius and the radius itself; bias 0 the outline itself.
  int bias = 0;
  std::vector<std::pair<double, double>> coreWalls, fullWalls;
};

// The cutting radius and whole radius by the cut pass's rule for a grid of the given cell.
UndercutReference undercutReference(const Tool& tool, double cell, double zTop);

// The profiles within the cutting radius and out to the whole radius.
double undercutCore(const UndercutReference& u, double d);

double undercutFull(const UndercutReference& u, double d);

// The top of the lowest part at d: 1e6 where it goes on into the shank, -1e30 where none.
double undercutTop(const UndercutReference& u, double d);

// The tool's surface above its tip at distance d with the tip at z; slack widens the reach test.
double undercutRise(const UndercutReference& u, double d, double z, bool vertical,
                    double slack = 0);

// The least height the move leaves over the cell centre (px, py).
double undercutLowest(const UndercutReference& u, const ReferenceSegment& s, double px, double py);

}  // namespace torlen::test
