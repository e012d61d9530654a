// Oracles: the CPU reference of material removal (support/stock_reference.h) cuts the stock an
// earlier toolpath leaves and then the full and the rest-machined toolpath into it; rs274 reads
// every result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/constants.h"
#include "support/error_text.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "support/stock_reference.h"
#include "toolpaths/machining3d/machining3d.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/params/params.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/progress.h"
#include "toolpaths/stock/stock.h"
#include "toolpaths/stock/stock_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kRestTol = 1e-4;

StockSurface flatBlock() { return {0, 0, 50, 50, 0, nullptr}; }

// A grid over the block, every cell at z, with the cells whose centre lies in the box at zIn.
std::shared_ptr<HeightGrid> blockGrid(float z, Rect box = emptyRect(), float zIn = 0) {
  HeightGridRef g = newHeightGrid(500, 500, {0, 0}, 0.1, z);
  for (std::int64_t j = 0; j < g->h; ++j)
    for (std::int64_t i = 0; i < g->w; ++i) {
      double x = (i + 0.5) * 0.1, y = (j + 0.5) * 0.1;
      if (x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY)
        g->data[static_cast<std::size_t>(j * g->w + i)] = zIn;
    }
  return g;
}

ToolpathPtr emptyToolpath(ToolPtr tool) {
  ToolpathPtr tp = newToolpath("Rest", "Profile", std::move(tool));
  tp->homeX = 0, tp->homeY = 0, tp->homeZ = 20;
  return tp;
}

// Straight cuts at the given heights, each entered from safe Z by a plunge.
ToolpathPtr cutsAt(ToolPtr tool, const std::vector<std::vector<Vec3>>& cuts) {
  ToolpathPtr tp = emptyToolpath(std::move(tool));
  for (const auto& cut : cuts) {
    travelAtSafeZ(*tp, cut[0].x, cut[0].y);
    addPlunge(*tp, cut[0], 0);
    for (std::size_t i = 1; i < cut.size(); ++i) addFeed(*tp, cut[i], 0);
    addRapid(*tp, cut.back().x, cut.back().y, tp->safeZ);
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

std::string movesOf(const Toolpath& tp) { return test::dumpMoves(tp); }

// Every rapid that moves in X or Y does so at or above safe Z.
void expectHighRapids(const Toolpath& tp, const std::string& what) {
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid && (std::abs(m.x - at.x) > 1e-9 || std::abs(m.y - at.y) > 1e-9)) {
      EXPECT_GE(at.z, tp.safeZ - 1e-9) << what << " low rapid from " << at.x << " " << at.y;
      EXPECT_GE(m.z, tp.safeZ - 1e-9) << what << " low rapid to " << m.x << " " << m.y;
    }
    at = moveEnd(m);
  }
}

void expectRs274Reads(const Toolpath& tp, const std::string& what) {
  test::Rs274Result r = test::runRs274(test::movesToNgc(tp, {}));
  EXPECT_EQ(r.exitCode, 0) << what << ": " << r.output;
}

TEST(RestMachining, EdgeCasesOfThePass) {
  ToolPtr mill = test::endMill(6);

  // Rapids only: unchanged.
  ToolpathPtr rapids = emptyToolpath(mill);
  addRapid(*rapids, 10, 10, 5);
  addRapid(*rapids, 20, 10, 5);
  std::string before = movesOf(*rapids);
  EXPECT_FALSE(restMachineToolpath(*rapids, flatBlock(), kRestTol));
  EXPECT_EQ(movesOf(*rapids), before);

  // A flat block without a grid: the cut inside stays, the one whose tool stays wholly outside
  // the block goes.
  ToolpathPtr inOut = cutsAt(mill, {{{10, 10, -1}, {20, 10, -1}}, {{60, 10, -1}, {80, 10, -1}}});
  EXPECT_TRUE(restMachineToolpath(*inOut, flatBlock(), kRestTol));
  ToolpathPtr inOnly = cutsAt(mill, {{{10, 10, -1}, {20, 10, -1}}});
  addRapid(*inOnly, 60, 10, 5);
  addRapid(*inOnly, 80, 10, 5);
  EXPECT_EQ(movesOf(*inOut), movesOf(*inOnly));
  EXPECT_NEAR(inOut->seconds, toolpathSeconds(*inOut, 3000), 1e-9);

  // Nothing more than tol below the top: nothing needed, but the toolpath stays as it was.
  ToolpathPtr skim = cutsAt(mill, {{{10, 10, -0.00005}, {20, 10, 0}}});
  before = movesOf(*skim);
  EXPECT_FALSE(restMachineToolpath(*skim, flatBlock(), kRestTol));
  EXPECT_EQ(movesOf(*skim), before);
  EXPECT_FALSE(skim->restEmptied);

  // The earlier toolpaths have cut everything already.
  StockSurface cleared = flatBlock();
  cleared.grid = blockGrid(-5);
  ToolpathPtr done = cutsAt(mill, {{{10, 10, -2}, {20, 10, -2}}, {{10, 30, -3}, {40, 30, -3}}});
  EXPECT_TRUE(restMachineToolpath(*done, cleared, kRestTol));
  EXPECT_TRUE(done->moves.empty());
  EXPECT_TRUE(done->restEmptied);
  EXPECT_EQ(done->seconds, 0);

  // Standing stock left of x 15 and right of x 35: the stretch between is dropped, and the
  // two kept passes are joined up, across at safe Z and down.
  StockSurface walls = flatBlock();
  walls.grid = blockGrid(0, {15, 0, 35, 50}, -5);
  ToolpathPtr across =
      cutsAt(mill, {{{5, 25, -1}, {10, 25, -1}, {20, 25, -1}, {30, 25, -1}, {40, 25, -1}}});
  EXPECT_TRUE(restMachineToolpath(*across, walls, kRestTol));
  ToolpathPtr joined = emptyToolpath(mill);
  addRapid(*joined, 5, 25, 5);
  addPlunge(*joined, 5, 25, -1, 0);
  addFeed(*joined, 10, 25, -1, 0);
  addFeed(*joined, 20, 25, -1, 0);
  addRapid(*joined, 20, 25, 5);
  addRapid(*joined, 30, 25, 5);
  addPlunge(*joined, 30, 25, -1, 0);
  addFeed(*joined, 40, 25, -1, 0);
  addRapid(*joined, 40, 25, 5);
  EXPECT_EQ(movesOf(*across), movesOf(*joined));
  expectRs274Reads(*across, "joined");

  // A dropped stretch that comes back to where it left: up and down again, nothing across.
  ToolpathPtr back =
      cutsAt(mill, {{{5, 25, -1}, {20, 25, -1}, {30, 25, -1}, {20, 25, -1}, {5, 25, -1}}});
  EXPECT_TRUE(restMachineToolpath(*back, walls, kRestTol));
  ToolpathPtr upDown = emptyToolpath(mill);
  addRapid(*upDown, 5, 25, 5);
  addPlunge(*upDown, 5, 25, -1, 0);
  addFeed(*upDown, 20, 25, -1, 0);
  addRapid(*upDown, 20, 25, 5);
  addPlunge(*upDown, 20, 25, -1, 0);
  addFeed(*upDown, 5, 25, -1, 0);
  addRapid(*upDown, 5, 25, 5);
  EXPECT_EQ(movesOf(*back), movesOf(*upDown));

  // With a grid, a second pass over what the first cleared is dropped: the first pass stamped it.
  StockSurface standing = flatBlock();
  standing.grid = blockGrid(0);
  std::vector<std::vector<Vec3>> rows;
  for (double y = 18; y <= 32; y += 2) rows.push_back({{10, y, -1}, {40, y, -1}});
  rows.push_back({{15, 25, -1}, {35, 25, -1}});
  ToolpathPtr twice = cutsAt(mill, rows);
  EXPECT_TRUE(restMachineToolpath(*twice, standing, kRestTol));
  rows.pop_back();
  ToolpathPtr once = cutsAt(mill, rows);
  addRapid(*once, 15, 25, 5);
  addRapid(*once, 35, 25, 5);
  EXPECT_EQ(movesOf(*twice), movesOf(*once));

  // An arc that touches standing stock with one chord only stays the same arc move.
  StockSurface corner = flatBlock();
  corner.grid = blockGrid(-5, {19.6, 24.6, 20.4, 25.4}, 0);
  ToolpathPtr arc = emptyToolpath(test::endMill(1));
  addRapid(*arc, 25, 20, 5);
  addPlunge(*arc, 25, 20, -1, 0);
  addArc(*arc, {25, 30, -1}, {25, 25}, 0, 0);  // clockwise through (20, 25)
  addArc(*arc, {25, 20, -1}, {25, 25}, 0, 0);  // through (30, 25): nothing there
  addRapid(*arc, 25, 20, 5);
  EXPECT_TRUE(restMachineToolpath(*arc, corner, kRestTol));
  ASSERT_GE(arc->moves.size(), 3u);
  EXPECT_EQ(arc->moves[2], (Move{mkArcCW, 25, 30, -1, 25, 25}));
  for (const Move& m : arc->moves) EXPECT_FALSE(m.kind == mkArcCW && m.y == 20);
}

TEST(RestMachining, RefusesCoordinatesThatAreNotNumbersAndLeavesLasersAlone) {
  ToolpathPtr tp = cutsAt(test::endMill(6), {{{10, 10, -1}, {20, 10, -1}}});
  tp->name = "Pocket 2";
  tp->moves[2].y = kNaN;
  EXPECT_EQ(test::valueErrorOf([&] { restMachineToolpath(*tp, flatBlock(), kRestTol); }),
            "Rest machining: toolpath \"Pocket 2\" has a coordinate that is not a usable number");
  tp->moves[2].y = 1e300;
  EXPECT_NE(test::valueErrorOf([&] { restMachineToolpath(*tp, flatBlock(), kRestTol); }),
            "no error");

  ToolpathPtr laser = cutsAt(newTool("Laser", tkLaser, 0.2), {{{60, 10, -1}, {80, 10, -1}}});
  std::string before = movesOf(*laser);
  EXPECT_FALSE(restMachineToolpath(*laser, flatBlock(), kRestTol));
  EXPECT_EQ(movesOf(*laser), before);
  ToolpathPtr toolless = cutsAt(test::endMill(6), {{{60, 10, -1}, {80, 10, -1}}});
  toolless->tool = nullptr;
  EXPECT_FALSE(restMachineToolpath(*toolless, flatBlock(), kRestTol));
}

TEST(RestMachining, AStopLeavesTheToolpathAsItWas) {
  std::thread([] {
    markOpWorker();
    ToolpathPtr tp = emptyToolpath(test::endMill(6));
    addRapid(*tp, 60, 1, 5);
    addPlunge(*tp, 60, 1, -1, 0);
    for (int i = 0; i < 5000; ++i) addFeed(*tp, 60 + (i % 2), 1 + i * 0.01, -1, 0);
    std::string before = movesOf(*tp);
    setOpStop(true);
    EXPECT_THROW(restMachineToolpath(*tp, flatBlock(), kRestTol), OpStopped);
    setOpStop(false);
    EXPECT_EQ(movesOf(*tp), before);
    EXPECT_FALSE(tp->restEmptied);
  }).join();
}

// The rest-machining oracle: one job whose earlier toolpaths leave stock that a later one then
// machines, in full and rest-machined.
test::ReferenceGrid referenceBlock(double width, double height, double cell) {
  test::ReferenceGrid g;
  g.cols = static_cast<std::int64_t>(std::round(width / cell));
  g.rows = static_cast<std::int64_t>(std::round(height / cell));
  g.cell = cell;
  g.z.assign(static_cast<std::size_t>(g.cols * g.rows), 0.0);
  return g;
}

std::vector<test::ReferenceSegment> cuttingSegments(const Toolpath& tp) {
  std::vector<test::ReferenceSegment> out;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, 0.005)) {
    if (m.kind != mkRapid) out.push_back({at.x, at.y, at.z, m.x, m.y, m.z});
    at = moveEnd(m);
  }
  return out;
}

void referenceStamp(test::ReferenceGrid& g, const Toolpath& tp) {
  test::referenceCut(g, *tp.tool, toolRadius(*tp.tool), cuttingSegments(tp));
}

std::shared_ptr<const HeightGrid> heightsOf(const test::ReferenceGrid& g) {
  HeightGridRef h = newHeightGrid(g.cols, g.rows, {g.originX, g.originY}, g.cell, 0);
  for (std::size_t i = 0; i < g.z.size(); ++i) h->data[i] = static_cast<float>(g.z[i]);
  return h;
}

// The moves the pass dropped: the cutting moves of the full toolpath that the result lacks, in
// order (the kept ones are copied unchanged).
ToolpathPtr droppedMoves(const Toolpath& full, const Toolpath& rest) {
  ToolpathPtr out = std::make_shared<Toolpath>(full);
  out->moves.clear();
  std::size_t k = 0;
  Vec3 at = toolpathHome(full);
  for (const Move& m : full.moves) {
    while (k < rest.moves.size() && rest.moves[k] != m) ++k;
    bool kept = k < rest.moves.size();
    if (kept) ++k;
    if (!kept && m.kind != mkRapid) {
      addRapid(*out, at.x, at.y, at.z);
      out->moves.push_back(m);
    }
    at = moveEnd(m);
  }
  return out;
}

struct RestJob {
  const char* what;
  std::vector<ToolpathPtr> earlier;
  ToolpathPtr later;
};

Path restRectPath(double x0, double y0, double x1, double y1) {
  return pathFromPoints(Polyline{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

std::vector<RestJob> restJobs() {
  CutSetup setup;
  setup.safeZ = 5;
  setup.homeX = -5, setup.homeY = -5, setup.homeZ = 10;
  ToolPtr big = test::endMill(6), small = test::endMill(3);
  big->passDepth = small->passDepth = 3;
  big->stepover = 2.4;
  small->stepover = 1.2;
  ToolPtr ball = test::stockShapedTool(tkBallNose, 3, 90, 0, 0);
  ball->stepover = 1;
  std::vector<Path> left = {restRectPath(3, 3, 21, 21)}, wide = {restRectPath(3, 3, 33, 21)},
                    across = {restRectPath(12, 8, 28, 16)};
  PocketParams pocket;
  pocket.cutDepth = 3;
  ProfileParams profile;
  profile.cutDepth = 3;
  profile.side = csOnLine;

  SurfaceGrid dome = flatSurfaceGrid(36, 24, {0, 0}, 0.25, -4, 0, -10);
  for (std::int64_t j = 0; j < dome.grid->h; ++j)
    for (std::int64_t i = 0; i < dome.grid->w; ++i) {
      double x = (i + 0.5) * 0.25 - 18, y = (j + 0.5) * 0.25 - 12;
      dome.grid->data[static_cast<std::size_t>(j * dome.grid->w + i)] =
          static_cast<float>(-4 + 3.5 * std::exp(-(x * x + y * y) / 60));
    }
  const PolygonSet stock = {{{0, 0}, {36, 0}, {36, 24}, {0, 24}}};
  RoughingParams roughing = defaultRoughingParams();
  roughing.allowance = 0.3;
  FinishingParams finishing = defaultFinishingParams();
  const PolygonSet leftHalf = {{{0, 0}, {18, 0}, {18, 24}, {0, 24}}};

  return {
      {"pocket",
       {calcPocket(left, big, pocket, setup, "E")[0]},
       calcPocket(wide, small, pocket, setup, "P")[0]},
      {"profile",
       {calcPocket(left, big, pocket, setup, "E")[0]},
       profileToolpath(across, small, profile, setup, "Q", {})},
      {"3D roughing",
       {calcRoughing3d(dome, big, roughing, stock, setup, "E")},
       calcRoughing3d(dome, small, roughing, stock, setup, "R")},
      {"3D finishing",
       {calcRoughing3d(dome, big, roughing, stock, setup, "E"),
        calcFinishing3d(dome, ball, finishing, leftHalf, setup, "F")},
       calcFinishing3d(dome, ball, finishing, stock, setup, "G")},
  };
}

TEST(RestMachining, LeavesTheSamePartAsTheFullToolpath) {
  for (const RestJob& job : restJobs()) {
    test::ReferenceGrid left = referenceBlock(36, 24, 0.2);
    for (const ToolpathPtr& e : job.earlier) referenceStamp(left, *e);
    StockSurface surface{0, 0, 36, 24, 0, heightsOf(left)};

    ToolpathPtr rest = std::make_shared<Toolpath>(*job.later);
    ASSERT_TRUE(restMachineToolpath(*rest, surface, kRestTol)) << job.what;
    std::int64_t cutsBefore = std::count_if(job.later->moves.begin(), job.later->moves.end(),
                                            [](const Move& m) { return m.kind != mkRapid; });
    std::int64_t cutsAfter = std::count_if(rest->moves.begin(), rest->moves.end(),
                                           [](const Move& m) { return m.kind != mkRapid; });
    EXPECT_LT(cutsAfter, cutsBefore) << job.what;
    EXPECT_GT(cutsAfter, 0) << job.what;

    test::ReferenceGrid full = left, kept = left;
    referenceStamp(full, *job.later);
    referenceStamp(kept, *rest);
    // The rest-machined toolpath never cuts deeper than the full one, and leaves no more than
    // the sampling of its tests can miss.
    double worst = 0;
    for (std::size_t i = 0; i < full.z.size(); ++i) {
      ASSERT_GE(kept.z[i], full.z[i] - 1e-9) << job.what << " cell " << i;
      worst = std::max(worst, kept.z[i] - full.z[i]);
    }
    EXPECT_LE(worst, 0.02) << job.what;
    // What it dropped, replayed alone on the final stock, removes nothing deeper than that.
    test::ReferenceGrid replay = kept;
    referenceStamp(replay, *droppedMoves(*job.later, *rest));
    double removed = 0;
    for (std::size_t i = 0; i < replay.z.size(); ++i)
      removed = std::max(removed, kept.z[i] - replay.z[i]);
    EXPECT_LE(removed, 0.02) << job.what;

    expectHighRapids(*rest, job.what);
    EXPECT_NEAR(rest->seconds, toolpathSeconds(*rest, 3000), 1e-9) << job.what;
    expectRs274Reads(*rest, job.what);
  }
}

}  // namespace
}  // namespace torlen
