// Oracle: the toolpath library's own linearising (linearizedMovesIndexed) at the sim's
// tolerance for chords; the lengths and dwells are worked by hand from the moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_steps.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

class MoveQueueTest : public test::SimulationGlTest {
 protected:
  void SetUp() override {
    test::SimulationGlTest::SetUp();
    if (HasFatalFailure()) return;
    sim_ = newStockSim({0, 0}, 32, 32, -10, 0, 64);  // 0.5 mm cells
  }
  void TearDown() override {
    sim_.reset();
    test::SimulationGlTest::TearDown();
  }
  StockSim sim_;
};

std::shared_ptr<Tool> endMill() {
  auto t = std::make_shared<Tool>();
  t->kind = tkEndMill;
  t->diameter = 3;
  t->feedRate = 1200;
  t->plungeRate = 300;
  return t;
}

TEST_F(MoveQueueTest, ArcsBecomeTheLibrarysChords) {
  ASSERT_EQ(sim_->cell, 0.5);
  Toolpath tp;
  tp.tool = endMill();
  tp.homeX = 15;
  tp.homeY = 10;
  tp.homeZ = -1;
  addArc(tp, {15, 10, -1}, {10, 10}, 1, 0);  // a full circle of radius 5
  addArc(tp, {5, 10, -3}, {10, 10}, 0, 0);   // half a helix down
  std::vector<QueuedMove> q = queueToolpathMoves(*sim_, tp, {1, 0, 0});
  std::vector<IndexedMove> chords = linearizedMovesIndexed(tp, simFlattenTolerance(0.5));
  ASSERT_EQ(simMoveCount(*sim_), static_cast<std::int64_t>(chords.size()));
  std::int64_t first = 0;
  for (const IndexedMove& c : chords) first += c.index == 0;
  EXPECT_EQ(first, 50);
  Vec3 at{15, 10, -1};
  for (std::size_t i = 0; i < chords.size(); ++i) {
    auto k = static_cast<std::int64_t>(i);
    EXPECT_NEAR(segmentStart(*sim_, k).x, at.x, 1e-5);
    EXPECT_NEAR(segmentEnd(*sim_, k).y, chords[i].move.y, 1e-5);
    EXPECT_NEAR(segmentEnd(*sim_, k).z, chords[i].move.z, 1e-5);
    EXPECT_EQ(sourceMoveOfSegment(*sim_, 0, k), chords[i].index);
    at = moveEnd(chords[i].move);
  }
  ASSERT_EQ(q.size(), chords.size());
  double total = 0;
  for (std::int64_t i = 0; i < simMoveCount(*sim_); ++i) total += segmentLength(*sim_, i);
  EXPECT_DOUBLE_EQ(totalPathLength(*sim_), total);
  EXPECT_NEAR(total, 2 * M_PI * 5 + std::hypot(M_PI * 5, 2), 0.05);
}

TEST_F(MoveQueueTest, TravelGroupsAndConnections) {
  Toolpath rapids;
  rapids.tool = endMill();
  addRapid(rapids, 1, 1, 5);
  addRapid(rapids, 2, 2, 5);
  std::vector<QueuedMove> q = queueToolpathMoves(*sim_, rapids, {1, 1, 1});
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].segment, -1);
  EXPECT_TRUE(q[1].travel);
  ASSERT_EQ(sim_->groups.size(), 1u);
  EXPECT_EQ(sim_->groups[0].count, 0);

  clearSimMoves(*sim_);
  sim_->connectTravel = true;
  Toolpath a;
  a.tool = endMill();
  a.homeX = 0;
  a.homeY = 0;
  a.homeZ = 20;
  addRapid(a, 5, 5, 2);
  addFeed(a, 5, 5, -1, 0);
  addFeed(a, 9, 5, -1, 0);
  Toolpath b = a;
  b.homeX = 30;
  queueToolpath(*sim_, a, {1, 0, 0});
  queueToolpath(*sim_, b, {0, 1, 0});
  EXPECT_TRUE(isTravelSegment(*sim_, 0));
  EXPECT_FALSE(isTravelSegment(*sim_, 1));
  // The second toolpath starts where the first ended, not at its own home.
  Vec3 s = segmentStart(*sim_, 3);
  EXPECT_EQ(s.x, 9);
  EXPECT_EQ(s.z, -1);
  finishSimTravel(*sim_);
  // Straight up to home height, then across to home.
  ASSERT_EQ(simMoveCount(*sim_), 8);
  EXPECT_EQ(segmentEnd(*sim_, 6).z, 20);
  EXPECT_EQ(segmentEnd(*sim_, 7).x, 30);
  EXPECT_EQ(sim_->groups[1].count, 5);
  EXPECT_EQ(sim_->groups[1].sourceMoves.size(), 3u);
  sim_->drawnCount = 8;
  EXPECT_EQ(groupMovesDone(*sim_, 1), 3);
  EXPECT_EQ(groupOfSegment(*sim_, 7), 1);
  EXPECT_EQ(groupOfSegment(*sim_, 8), -1);
  EXPECT_EQ(groupStart(*sim_, 2), -1);
  EXPECT_EQ(toolOfSegment(*sim_, 2), a.tool);
  EXPECT_EQ(segmentLength(*sim_, 99), 0);
  EXPECT_FALSE(isTravelSegment(*sim_, -1));
}

TEST_F(MoveQueueTest, LaserLoweringDwellsAndLengths) {
  auto laser = std::make_shared<Tool>();
  laser->kind = tkLaser;
  laser->diameter = 0.1;
  laser->focalLength = 3;
  Toolpath lp;
  lp.tool = laser;
  lp.burnDepth = 0.2;
  lp.homeX = 1;
  lp.homeY = 1;
  lp.homeZ = 0;
  addFeed(lp, 6, 1, 0, 600);
  lp.moves.back().power = 50;
  queueToolpath(*sim_, lp, {1, 0, 0});
  EXPECT_FLOAT_EQ(sim_->segments[0].z0, -3.1f);
  EXPECT_EQ(segmentStart(*sim_, 0).z, 0);
  EXPECT_NEAR(segmentEnd(*sim_, 0).z, 0, 1e-7);

  clearSimMoves(*sim_);
  auto tool = endMill();
  Toolpath d;
  d.tool = tool;
  d.homeZ = 0;
  addFeed(d, 1, 0, 0, 600);
  d.moves.back().dwell = 2;
  addFeed(d, 4, 0, 0, 0);
  d.moves.back().dwell = 2;
  addFeed(d, 4, 0, -1, 0);  // straight down: the plunge rate
  d.moves.back().dwell = 2;
  queueToolpath(*sim_, d, {1, 0, 0});
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 0), 20);
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 1), 40);
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 2), 10);
  d.tool = nullptr;
  queueToolpath(*sim_, d, {1, 0, 0});
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 4), 2000.0 / 60);

  // Two segments of lengths 1 and 3: half the path lies a third into the second.
  clearSimMoves(*sim_);
  Toolpath two;
  two.tool = tool;
  two.homeZ = 0;
  addFeed(two, 1, 0, 0, 0);
  addFeed(two, 4, 0, 0, 0);
  queueToolpath(*sim_, two, {1, 0, 0});
  SegmentPosition p = segmentAtLength(*sim_, totalPathLength(*sim_) / 2);
  EXPECT_EQ(p.index, 1);
  EXPECT_DOUBLE_EQ(p.fraction, 1.0 / 3);
  EXPECT_EQ(segmentAtLength(*sim_, 0).index, 0);
  EXPECT_EQ(segmentAtLength(*sim_, 9).index, 2);
  EXPECT_DOUBLE_EQ(pathLengthAt(*sim_, 1, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(pathLengthAt(*sim_, 5, 0.5), 4);
}

TEST_F(MoveQueueTest, AvoidAreasAreRefusedBeforeAnythingIsQueued) {
  Toolpath tp;
  tp.tool = endMill();
  addFeed(tp, 5, 5, -1, 0);
  queueToolpath(*sim_, tp, {1, 0, 0});
  std::int64_t generation = sim_->generation;
  sim_->avoidAreas.push_back(AvoidArea{});
  EXPECT_THROW(queueToolpath(*sim_, tp, {1, 0, 0}), ValueError);
  EXPECT_EQ(simMoveCount(*sim_), 1);
  EXPECT_EQ(sim_->groups.size(), 1u);
  EXPECT_EQ(sim_->generation, generation);
}

}  // namespace
}  // namespace torlen
