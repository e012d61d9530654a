/*
 * Checks the stock left by earlier toolpaths, simulated and read back as a height grid for a later
 * job. restSquareCut makes a pocket whose result is known, makeRestSimSetup and runRestSim turn a
 * list of them into a grid, and expectRestHeights compares that with RestSquare shapes. Heights
 * count from the stock's top at 0, even for a job zeroed on the bed. The last test goes through
 * prepareCalcJobNow, which puts the heights into the job itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "gpu/gl/gl_fixture.h"

namespace torlen {
namespace {

using test::commandApp;

class RestSimTest : public test::GlTest {};

// A 6 mm end mill clearing the square [lo, hi]² at z: rows 2 mm apart, 3 mm in from each side.
ToolpathPtr restSquareCut(double lo, double hi, double z, double safeZ) {
  auto toolpath = newToolpath("Cut", "Pocket", newTool("End mill", tkEndMill, 6));
  toolpath->safeZ = safeZ;
  toolpath->homeX = lo + 3;
  toolpath->homeY = lo + 3;
  toolpath->homeZ = safeZ + 10;
  toolpath->moves.push_back({mkRapid, lo + 3, lo + 3, safeZ});
  bool forward = true;
  // The small allowance keeps the last row when y has gathered rounding error. For 10 to 30 the
  // rows run from y = 13 to 27, eight in all; at 2 mm apart they overlap under a 6 mm cutter.
  for (double y = lo + 3; y <= hi - 3 + 1e-9; y += 2) {
    toolpath->moves.push_back({mkFeed, forward ? lo + 3 : hi - 3, y, z});
    toolpath->moves.push_back({mkFeed, forward ? hi - 3 : lo + 3, y, z});
    forward = !forward;
  }
  toolpath->moves.push_back({mkRapid, toolpath->moves.back().x, toolpath->moves.back().y, safeZ});
  return toolpath;
}

// The area a 6 mm mill clears: the rectangle its centre sweeps, grown by its radius.
struct RestSquare {
  // The four bounds are those of the tool centre's path, not of the cut; distance() takes off the
  // radius. For 13 to 27 the point (31, 20) is 4 mm away and gives 1, while a negative result
  // means the point is cut.
  double x0, y0, x1, y1, z;
  double distance(double x, double y) const {
    return std::hypot(std::max({x0 - x, 0.0, x - x1}), std::max({y0 - y, 0.0, y - y1})) - 3;
  }
};

// Every cell whose centre lies more than a cell inside a cut area has its height, every cell more
// than a cell outside all of them is uncut at top.
void expectRestHeights(const HeightGrid& grid, const std::vector<RestSquare>& squares, double top) {
  ASSERT_EQ(grid.data.size(), static_cast<std::size_t>(grid.w * grid.h));
  // Cells this near a cut's edge are judged neither cut nor uncut, as the grid can't place the
  // edge more finely; with 0.5 mm cells that is 0.75 mm on each side.
  const double margin = grid.cell * 1.5;
  std::int64_t wrong = 0;
  for (std::int64_t row = 0; row < grid.h; ++row) {
    for (std::int64_t col = 0; col < grid.w; ++col) {
      const double x = grid.ox + (static_cast<double>(col) + 0.5) * grid.cell;
      const double y = grid.oy + (static_cast<double>(row) + 0.5) * grid.cell;
      const float height = grid.data[static_cast<std::size_t>(row * grid.w + col)];
      bool outside = true;
      for (const RestSquare& s : squares) {
        const double d = s.distance(x, y);
        // The counter goes up only on a mismatch and is shared with the uncut check, so at most
        // five failures are printed for a grid.
        if (d < -margin && std::abs(height - s.z) > 0.02 && wrong++ < 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") is " << height << ", not " << s.z;
        if (d < margin) outside = false;
      }
      if (outside && std::abs(height - top) > 0.02 && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ") is " << height << ", not uncut";
    }
  }
}

TEST_F(RestSimTest, PocketOfABedZeroedJobReadsBackFromTheTop) {
  AppStateRef app = commandApp(50, 40);
  JobSetup job = app->doc->job;
  job.zZero = zzMachineBed;
  test::setCommandJob(*app, job);
  // Work coordinates: the top at 18, the pocket 5 deep.
  const ToolpathPtr pocket = restSquareCut(10, 30, 13, 23);
  const Toolpath before = *pocket;
  // The 50 mm width over 100 cells gives the 0.5 mm cells checked below. The top lies at 18 in
  // work coordinates, so toolpaths are lowered by 18 and the pocket floor goes from 13 to -5.
  const RestSimSetup setup = makeRestSimSetup(*app, {pocket}, 0, true, 100);
  EXPECT_EQ(setup.zOffset, -18);
  const HeightGridRef grid = runRestSim(setup);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->w, 100);
  EXPECT_NEAR(grid->cell, 0.5, 1e-9);
  ASSERT_EQ(grid->ox, 0);  // the stock's corner at the origin
  ASSERT_EQ(grid->oy, 0);
  expectRestHeights(*grid, {{13, 13, 27, 27, -5}}, 0);
  EXPECT_EQ(pocket->moves, before.moves) << "the listed toolpath is not lowered itself";
  EXPECT_EQ(pocket->safeZ, before.safeZ);

  const ToolpathPtr lowered = raisedToolpathCopy(pocket, -18);
  EXPECT_EQ(lowered->moves[1].z, -5);
  EXPECT_EQ(lowered->safeZ, 5);
  EXPECT_EQ(lowered->homeZ, 15);
  // With no offset the very same pointer comes back and not a copy, so a result of this function
  // must not be changed in place.
  EXPECT_EQ(raisedToolpathCopy(pocket, 0), pocket);
}

TEST_F(RestSimTest, OtherSideIsTurnedOverFirst) {
  // A through hole cut on the top side shows mirrored after the turn; a bottom side's 2 mm
  // pocket drawn afterwards stays where it is.
  struct Case {
    bool flipHorizontal;
    bool withBottomPocket;
    std::vector<RestSquare> expected;
  };
  const std::vector<Case> cases = {
      {true, false, {{29, 7, 33, 11, -18}}},
      {false, true, {{7, 19, 11, 23, -18}, {7, 7, 11, 11, -2}}},
  };
  // The turn mirrors the hole's 7 to 11 path: x becomes 40 - 11 = 29 to 33 with flipHorizontal,
  // otherwise y becomes 30 - 11 = 19 to 23. The cut to -19 goes through the 18 mm stock, so its
  // height reads -18.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flipHorizontal);
    AppStateRef app = commandApp(40, 30);
    JobSetup job = app->doc->job;
    job.doubleSided = true;
    job.flipHorizontal = c.flipHorizontal;
    test::setCommandJob(*app, job);
    std::vector<ToolpathPtr> list = {restSquareCut(4, 14, -19, 5)};
    if (c.withBottomPocket) list.push_back(restSquareCut(4, 14, -2, 5));
    const RestSimSetup setup = makeRestSimSetup(*app, list, 1, true, 80);
    const HeightGridRef grid = runRestSim(setup);
    ASSERT_TRUE(grid);
    expectRestHeights(*grid, c.expected, 0);
  }
}

TEST_F(RestSimTest, ImmediateJobGetsTheStockOfEarlierToolpaths) {
  AppStateRef app = commandApp(40, 30, rsLow);
  app->tools = {newTool("End mill", tkEndMill, 6)};
  auto square = std::make_shared<DocObject>();
  square->id = app->doc->nextId++;
  square->path = test::commandPolygon({{5, 5}, {20, 5}, {20, 20}, {5, 20}});
  app->doc->objects = {square};
  ToolpathParams form = startingToolpathParams();
  form.project = true;
  form.keepTabs = false;

  CalcJob job;
  prepareCalcJobNow(*app, fmProfile, form, {square->id}, 0, job);
  EXPECT_TRUE(job.useModel);
  EXPECT_TRUE(job.modelData.empty()) << "no earlier toolpaths, nothing to drape over";
  EXPECT_FALSE(startRestSim(RestSimSetup{}));

  const ToolpathPtr earlier = restSquareCut(10, 30, -5, 5);
  earlier->id = 1;
  app->doc->toolpaths = {earlier};
  prepareCalcJobNow(*app, fmProfile, form, {square->id}, 0, job);
  ASSERT_EQ(job.modelData.size(), static_cast<std::size_t>(job.modelW * job.modelH));
  EXPECT_EQ(job.modelW, 768);
  EXPECT_EQ(job.modelTop, job.topZ);
  // Dropping the fraction gives the cell that holds (20, 20), the middle of the earlier toolpath's
  // 13 to 27 path and well clear of its edges.
  const std::int64_t col = static_cast<std::int64_t>((20 - job.modelOrigin.x) / job.modelCell);
  const std::int64_t row = static_cast<std::int64_t>((20 - job.modelOrigin.y) / job.modelCell);
  EXPECT_NEAR(job.modelData[static_cast<std::size_t>(row * job.modelW + col)], -5, 0.02);
}

}  // namespace
}  // namespace torlen
