// Oracle: shapely's buffer with round joins for the offset boundaries.
#include "toolpaths/machining3d/surface_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"
#include "support/error_text.h"
#include "toolpaths/machining3d/machining3d_fixtures.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

TEST(SurfaceGrid, FlatGridCountsCellsAndRefusesBadSizes) {
  // 100.3 / 0.5 = 200.6 becomes 201 columns, and 50 / 0.5 gives exactly 100 rows.
  SurfaceGrid s = flatSurfaceGrid(100.3, 50, {1, 2}, 0.5, -1, 0, -20);
  EXPECT_EQ(s.grid->w, 201);
  EXPECT_EQ(s.grid->h, 100);
  EXPECT_EQ(s.grid->ox, 1);
  EXPECT_EQ(s.grid->oy, 2);
  EXPECT_EQ(s.grid->data[5000], -1.0f);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.bottom, -20);
  EXPECT_EQ(s.baseZ, -1);
  // A size that is tiny or even negative is not refused: each side gets at least two cells.
  SurfaceGrid narrow = flatSurfaceGrid(0.1, -3, {0, 0}, 0.5, 0, 0, -1);
  EXPECT_EQ(narrow.grid->w, 2);
  EXPECT_EQ(narrow.grid->h, 2);

  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // 3000 / 0.001 is three million cells a side, yet the message says 32769: the count is capped
  // before it is reported, which also gives an infinite width a finite number. 20000 lies under
  // the cap and appears as it is. NaN has no usable count and gets a message of its own.
  const struct {
    double width, height, cell;
    const char* message;
  } bad[] = {
      {100, 100, 0, "surface cell size is invalid (0.0)"},
      {100, 100, -0.5, "surface cell size is invalid (-0.5)"},
      {100, 100, kNaN, "surface cell size is invalid (nan)"},
      {100, 100, kInf, "surface cell size is invalid (inf)"},
      {kNaN, 100, 0.5, "surface size is invalid (nan x 100.0)"},
      // Past the relief grid's limits, long before billions of cells are asked for.
      {3000, 3000, 0.001, "height grid too large (32769 x 32769)"},
      {20000, 20000, 1, "height grid too large (20000 x 20000)"},
      {kInf, 10, 1, "height grid too large (32769 x 10)"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(test::valueErrorOf([&] {
                flatSurfaceGrid(c.width, c.height, {0, 0}, c.cell, 0, 0, -1);
              }),
              c.message);
  }
}

TEST(SurfaceGrid, ReliefGridIsPlacedInMachineZAndClamped) {
  ReliefRef relief = newRelief(10, 5, {0, 0}, 16);
  refreshRelief(*relief);
  // The cells are edited by hand after composing, so the relief has to count as up to date when
  // the job's grid is made from it.
  relief->dirty = false;
  relief->modelTop = 4;
  std::vector<float>& cells = relief->composed->data;
  ASSERT_GE(cells.size(), 4u);
  cells[0] = 0;
  cells[1] = 3.5;
  cells[2] = 9;    // above the top
  cells[3] = -30;  // below the bottom
  // Heights are shifted so that the model top of 4 lies 0.5 under the stock top at 0, which makes
  // Z = height - 4.5. So 3.5 becomes -1, 9 would be 4.5 and is held at the top, and -30 would be
  // -34.5 and is held at the bottom, -12.
  SurfaceGrid s = reliefSurfaceGrid(*relief, 0, -12, 0.5);
  EXPECT_EQ(s.baseZ, -4.5);
  EXPECT_EQ(s.grid->data[0], -4.5f);
  EXPECT_EQ(s.grid->data[1], -1.0f);
  EXPECT_EQ(s.grid->data[2], 0.0f);
  EXPECT_EQ(s.grid->data[3], -12.0f);
  // The job's grid is a copy: the relief keeps its own heights.
  EXPECT_EQ(cells[1], 3.5f);
}

TEST(SurfaceGrid, PastBaseLowersOnlyTheBackgroundOnACopy) {
  SurfaceGrid flat = flatSurfaceGrid(10, 10, {0, 0}, 1, 0, 0, -20);
  HeightGridRef before = flat.grid;
  applyPastBase(flat, 0);
  EXPECT_EQ(flat.grid, before);  // no copy made
  // Copying a SurfaceGrid shares the heights. Lowering one must therefore swap in a new grid, or
  // the other job's surface would sink with it.
  SurfaceGrid shared = flat;
  applyPastBase(flat, 1.5);
  EXPECT_NE(flat.grid, before);
  for (float v : flat.grid->data) EXPECT_EQ(v, -1.5f);
  for (float v : shared.grid->data) EXPECT_EQ(v, 0.0f);

  // A flat grid has at least two rows, so the row count and the data are replaced together to keep
  // w * h equal to the number of cells.
  SurfaceGrid model = flatSurfaceGrid(4, 1, {0, 0}, 1, -3, 0, -20);
  model.grid->h = 1;
  // The third cell is two float steps under the base and still counts as background. It must end
  // at exactly -4, which plain subtraction of 1 would miss. The cell at -5 is deeper than the
  // lowered base and stays, as does the raised one at -2.
  model.grid->data = {-3.0f, -2.0f, -3.0000005f, -5.0f};
  applyPastBase(model, 1);
  EXPECT_EQ(model.grid->data, (std::vector<float>{-4.0f, -2.0f, -4.0f, -5.0f}));
}

TEST(SurfaceGrid, FineGridAndToolCells) {
  const double kInf = std::numeric_limits<double>::infinity();
  // The wanted cell of 0.01 is raised to the minimum, 0.05, and 100 / 0.05 = 2000. The limit on
  // the cell count would allow 0.025, so it does not decide here.
  FineGridSize f = fineGridSize(0, 0, 100, 100, 0.01, 0.05, 0.2);
  EXPECT_TRUE(f.ok);
  EXPECT_DOUBLE_EQ(f.cell, 0.05);
  EXPECT_EQ(f.nx, 2000);
  EXPECT_EQ(f.ny, 2000);
  // Only the last argument differs from the accepted call: 0.05 against 0.2 is enough, 0.05
  // against 0.06 is not. An infinite cell and an area without width are refused through the same
  // flag, not by an exception.
  EXPECT_FALSE(fineGridSize(0, 0, 100, 100, 0.01, 0.05, 0.06).ok);
  EXPECT_FALSE(fineGridSize(0, 0, 100, 100, kInf, 0.05, 0.2).ok);
  EXPECT_FALSE(fineGridSize(0, 0, 0, 100, 0.01, 0.05, 0.2).ok);
  // The count limit sets the cell: sqrt(400 * 400 / 16e6) = 0.1.
  FineGridSize big = fineGridSize(-200, -200, 200, 200, 0.01, 0.02, 1);
  EXPECT_TRUE(big.ok);
  EXPECT_DOUBLE_EQ(big.cell, 0.1);

  using test::shapedTool;
  // Small features set the cell: an eighth of the tip diameter, or a quarter of the corner radius.
  // Lower limits apply, so tip 0.3 gives 0.0375, raised to 0.05, while the ball shapes may go down
  // to 0.02. A corner larger than the tool counts as the tool radius: 0.3 / 4 = 0.075. Plain end
  // mills and ball noses use an eighth of the diameter.
  const struct {
    ToolPtr tool;
    double cell;
  } cells[] = {
      {shapedTool(tkVBit, 6, 60, 1), 0.125},
      {shapedTool(tkVBit, 6, 60, 0.3), 0.05},
      {shapedTool(tkEngraving, 3, 30, 0.8), 0.1},
      {shapedTool(tkTaperedBallNose, 6, 10, 0.1), 0.02},
      {shapedTool(tkTaperedBallNose, 6, 10, 2), 0.25},
      {shapedTool(tkRadiusedEndMill, 6, 90, 0, 1), 0.25},
      {shapedTool(tkRadiusedEndMill, 6, 90, 0, 0.15), 0.05},
      {shapedTool(tkRadiusedEndMill, 0.6, 90, 0, 1), 0.075},
      {shapedTool(tkFormTool, 6), 0.1},
      {shapedTool(tkEndMill, 6), 0.75},
      {shapedTool(tkBallNose, 0.1), 0.02},
  };
  for (const auto& c : cells) EXPECT_DOUBLE_EQ(toolGridCell(*c.tool), c.cell) << c.tool->kind;
}

// Signed shoelace sum: counter-clockwise rings add and clockwise holes subtract, provided the set
// winds them in opposite ways. The modulo joins the last point to the first, so rings need not
// repeat it.
double ringsArea(const PolygonSet& set) {
  double a = 0;
  for (const Polyline& r : set) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Vec2 p = r[i], q = r[(i + 1) % r.size()];
      a += p.x * q.y - q.x * p.y;
    }
  }
  return a / 2;
}

TEST(MachiningBoundary, OffsetsMatchShapelyBuffer) {
  const Rect stock{-10, -5, 30, 25};
  SurfaceGrid flat = flatSurfaceGrid(40, 30, {-10, -5}, 1, 0, 0, -10);
  // The circle lies inside the rectangle and must become a hole, the triangle is a separate
  // island, and the open line must be ignored: the reference shape in the script does not contain
  // it.
  std::vector<Path> region = {rectPath(0, 0, 20, 15), circlePath({10, 7.5}, 4),
                              pathFromPoints(std::vector<Vec2>{{25, 0}, {29, 0}, {27, 6}}, true),
                              pathFromPoints(std::vector<Vec2>{{-5, 20}, {5, 22}}, false)};
  struct Case {
    int kind;
    double offset;
  };
  // Kind 7 is not a known choice and must act like 0, the stock rectangle; the script takes the
  // stock for everything except 2.
  const Case cases[] = {{0, 0}, {0, 2.5}, {0, -3}, {2, 0}, {2, 1.5}, {2, -1}, {7, 1}};
  std::ostringstream script;
  script.precision(17);
  // The rings come without nesting, so region() tells shells from holes by the sign of their area.
  // A ring wound the wrong way would show up as a large difference.
  script << "from shapely.geometry import Polygon, box\n"
            "from shapely.ops import unary_union\n"
            "def area(r):\n"
            "    return sum(r[i][0]*r[(i+1)%len(r)][1]-r[(i+1)%len(r)][0]*r[i][1]"
            " for i in range(len(r)))/2\n"
            "def region(rings):\n"
            "    shells = [Polygon(r) for r in rings if area(r) > 0]\n"
            "    holes = [Polygon(r) for r in rings if area(r) <= 0]\n"
            "    return unary_union(shells).difference(unary_union(holes))\n"
            "def xor(a, b):\n"
            "    return a.symmetric_difference(b).area\n"
            "stock = box(-10, -5, 30, 25)\n"
            "paths = Polygon([(0,0),(20,0),(20,15),(0,15)]).difference(\n"
            "    Polygon([(10+4*__import__('math').cos(t/500*6.283185307179586),"
            " 7.5+4*__import__('math').sin(t/500*6.283185307179586)) for t in range(500)]))\n"
            "paths = paths.union(Polygon([(25,0),(29,0),(27,6)]))\n";
  // One script collects all the cases, so Python starts only once and prints one number per case
  // in this order.
  for (const Case& c : cases) {
    PolygonSet ours = machiningBoundary(c.kind, stock, flat, region, c.offset, 0.01);
    ASSERT_FALSE(ours.empty());
    script << "ours = region(" << test::pyRings(ours) << ")\n"
           << "ref = " << (c.kind == 2 ? "paths" : "stock") << ".buffer(" << c.offset
           << ", resolution=64, join_style=1) if " << c.offset << " else "
           << (c.kind == 2 ? "paths" : "stock") << "\n"
           << "print(xor(ours, ref) / ref.length)\n";
  }
  std::istringstream out(test::runPythonOracle(script.str(), ""));
  for (const Case& c : cases) {
    double error = 1;
    ASSERT_TRUE(out >> error);
    // Ring area lost or gained per mm of outline: the arcs are flattened within 0.01 mm.
    EXPECT_LE(error, 0.01) << "kind " << c.kind << " offset " << c.offset;
  }
}

TEST(MachiningBoundary, ModelOutlineAndEmptyCases) {
  const Rect stock{0, 0, 20, 10};
  SurfaceGrid s = flatSurfaceGrid(20, 10, {0, 0}, 0.5, -2, 0, -10);
  // Nothing above the background: the stock rectangle.
  PolygonSet none = machiningBoundary(1, stock, s, {}, 0, 0.01);
  // 20 x 10 = 200; the positive sign also shows that the ring runs counter-clockwise.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_DOUBLE_EQ(ringsArea(none), 200);
  // Raises 14 x 8 cells in rows of 40. At 0.5 mm that is 7 x 4 = 28 mm2, and the area limits below
  // leave room around it for where the outline passes between cell centres.
  for (std::int64_t y = 6; y < 14; ++y) {
    for (std::int64_t x = 10; x < 24; ++x) s.grid->data[static_cast<std::size_t>(y * 40 + x)] = -1;
  }
  PolygonSet model = machiningBoundary(1, stock, s, {}, 0, 0.01);
  // The outline is taken just above the background, so cells at exactly -2 stay outside.
  EXPECT_EQ(model, gridOutline(*s.grid, -2 + 1e-4, 0.01));
  EXPECT_GT(ringsArea(model), 20);
  EXPECT_LT(ringsArea(model), 40);
  // Only open vectors: nothing to machine.
  std::vector<Path> open = {pathFromPoints(std::vector<Vec2>{{1, 1}, {5, 5}}, false)};
  // The result must be empty and not fall back to the stock as the model outline does, and a
  // positive offset must not widen the open line into an area.
  EXPECT_TRUE(machiningBoundary(2, stock, s, open, 0, 0.01).empty());
  EXPECT_TRUE(machiningBoundary(2, stock, s, open, 3, 0.01).empty());
}

}  // namespace
}  // namespace torlen
