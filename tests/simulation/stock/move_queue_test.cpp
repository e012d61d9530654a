// Oracles: the toolpath library's own linearising (linearizedMovesIndexed) at the sim's
// tolerance for chords; numpy (move_queue_oracle.py) queues seeded toolpaths from their raw
// moves in float64; the hand-worked lengths and dwells of small cases. Travel round avoid areas
// is checked against the G-code writer's output as rs274 reads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "post/gcode_output.h"
#include "post/post_fixtures.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_steps.h"
#include "support/error_text.h"
#include "support/rs274.h"
#include "support/test_support.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// Each case starts with an empty queue on a sim of its own. The cases put toolpaths in with
// queueToolpath or queueToolpathMoves, then compare the segments, groups and lengths the sim
// reports with an independent source.
class MoveQueueTest : public test::SimulationGlTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it is tested here before
  // newStockSim is called. The base comes first because it brings up the GL context.
  void SetUp() override {
    test::SimulationGlTest::SetUp();
    if (HasFatalFailure()) return;
    sim_ = newStockSim({0, 0}, 32, 32, -10, 0, 64);  // 0.5 mm cells
  }
  // The reverse of SetUp: the sim goes while the GL context it was made in is still current, and
  // the base tears down last.
  void TearDown() override {
    sim_.reset();
    test::SimulationGlTest::TearDown();
  }
  StockSim sim_;
};

// The dwell lengths below rest on these rates: 1200 mm/min is 20 mm/s for feeds and 300 mm/min is
// 5 mm/s for moves straight down.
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
  // The end point equals the start, which makes the arc a whole turn and not an empty one.
  addArc(tp, {15, 10, -1}, {10, 10}, 1, 0);  // a full circle of radius 5
  addArc(tp, {5, 10, -3}, {10, 10}, 0, 0);   // half a helix down
  std::vector<QueuedMove> q = queueToolpathMoves(*sim_, tp, {1, 0, 0});
  // At a 0.5 mm cell the tolerance is min(0.01, 0.5 / 4) = 0.01 mm. The reference must use the
  // same tolerance as the queue, or the chord counts would differ.
  std::vector<IndexedMove> chords = linearizedMovesIndexed(tp, simFlattenTolerance(0.5));
  ASSERT_EQ(simMoveCount(*sim_), static_cast<std::int64_t>(chords.size()));
  std::int64_t first = 0;
  for (const IndexedMove& c : chords) first += c.index == 0;
  // With a sagitta of 0.01 on radius 5 a chord may span 2 acos(1 - 0.01 / 5) = 0.1265 rad, and 2
  // pi / 0.1265 = 49.7 rounds up to 50 chords.
  EXPECT_EQ(first, 50);
  // Carries the end of the previous chord, so that the loop also shows each segment starting where
  // the last one stopped. The first starts at the toolpath's home.
  Vec3 at{15, 10, -1};
  for (std::size_t i = 0; i < chords.size(); ++i) {
    auto k = static_cast<std::int64_t>(i);
    // The margin of 1e-5 leaves room for the float32 coordinates the segments hold; the chords are
    // in double.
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
  // The circle is 31.42 mm and the half helix hypot(15.71, 2) = 15.83 mm. Chords are shorter than
  // their arcs, here by about 0.03 mm in all, which the margin of 0.05 admits.
  EXPECT_NEAR(total, 2 * M_PI * 5 + std::hypot(M_PI * 5, 2), 0.05);
}

TEST_F(MoveQueueTest, TravelGroupsAndConnections) {
  Toolpath rapids;
  rapids.tool = endMill();
  addRapid(rapids, 1, 1, 5);
  addRapid(rapids, 2, 2, 5);
  std::vector<QueuedMove> q = queueToolpathMoves(*sim_, rapids, {1, 1, 1});
  ASSERT_EQ(q.size(), 2u);
  // With connectTravel left off a rapid adds no segment, yet it still gets its QueuedMove, marked
  // by segment -1, and the toolpath still gets a group, of count 0.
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
  // The copy shares a's tool and has the same moves. Only home X differs, 30 against 0, which
  // later tells whose home the closing travel goes to.
  Toolpath b = a;
  b.homeX = 30;
  queueToolpath(*sim_, a, {1, 0, 0});
  queueToolpath(*sim_, b, {0, 1, 0});
  // Each toolpath gives three segments: 0 to 2 are a's rapid, plunge and feed, and 3 to 5 are b's.
  // The two of the way home follow as 6 and 7.
  EXPECT_TRUE(isTravelSegment(*sim_, 0));
  EXPECT_FALSE(isTravelSegment(*sim_, 1));
  // The second toolpath starts where the first ended, not at its own home.
  Vec3 s = segmentStart(*sim_, 3);
  // Exact comparison is fine here, since 9 and -1 are whole numbers that float32 holds without
  // rounding.
  EXPECT_EQ(s.x, 9);
  EXPECT_EQ(s.z, -1);
  finishSimTravel(*sim_);
  // Straight up to home height, then across to home.
  ASSERT_EQ(simMoveCount(*sim_), 8);
  EXPECT_EQ(segmentEnd(*sim_, 6).z, 20);
  // X 30 is b's home, so the way home is that of the last toolpath queued and not of the first,
  // whose home X is 0.
  EXPECT_EQ(segmentEnd(*sim_, 7).x, 30);
  // The way home is counted in the last group, 3 + 2 = 5 segments, but it comes from no move of
  // the toolpath, so the source moves stay at 3.
  EXPECT_EQ(sim_->groups[1].count, 5);
  EXPECT_EQ(sim_->groups[1].sourceMoves.size(), 3u);
  // The count is set by hand, with nothing drawn, because groupMovesDone works from it. All 8
  // segments done must still read as 3 moves, not 5.
  sim_->drawnCount = 8;
  EXPECT_EQ(groupMovesDone(*sim_, 1), 3);
  EXPECT_EQ(groupOfSegment(*sim_, 7), 1);
  // From here on, indices outside the queue get a neutral answer: -1 for groups, 0 for lengths and
  // false for travel.
  EXPECT_EQ(groupOfSegment(*sim_, 8), -1);
  EXPECT_EQ(groupStart(*sim_, 2), -1);
  EXPECT_EQ(toolOfSegment(*sim_, 2), a.tool);
  EXPECT_EQ(segmentLength(*sim_, 99), 0);
  EXPECT_FALSE(isTravelSegment(*sim_, -1));
}

// Three separate queues on one sim, cleared in between: the lowering of a laser's segments, dwells
// turned into path length, and the conversion between path length and segment position.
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
  // The stored segment lies 3.1 mm below the planned z of 0, while segmentStart and segmentEnd
  // give the planned height back. Code that reads sim segments directly sees the lowered values.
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
  // A dwell counts as the path the tool would cover in that time at the move's rate. The move's
  // own feed of 600 mm/min is 10 mm/s, so 2 s make 20 mm.
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 0), 20);
  // A feed of 0 falls back on the tool's feed rate: 1200 / 60 * 2 = 40 mm. The next move goes
  // straight down and takes the plunge rate: 300 / 60 * 2 = 10 mm.
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 1), 40);
  EXPECT_DOUBLE_EQ(segmentDwellLength(*sim_, 2), 10);
  // The same moves again without a tool become segments 3 to 5. Segment 4 has neither a feed of
  // its own nor a tool's, and its 2 s count at 1000 mm/min: 2000 / 60 mm.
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
  // The total is 4 mm, so half is 2 mm: 1 mm past the end of the first segment, and 1 / 3 of the
  // second.
  SegmentPosition p = segmentAtLength(*sim_, totalPathLength(*sim_) / 2);
  EXPECT_EQ(p.index, 1);
  EXPECT_DOUBLE_EQ(p.fraction, 1.0 / 3);
  EXPECT_EQ(segmentAtLength(*sim_, 0).index, 0);
  // A length beyond the end gives the segment count as index, one past the last segment, so a
  // caller must not index the segments with it unchecked.
  EXPECT_EQ(segmentAtLength(*sim_, 9).index, 2);
  // The inverse of segmentAtLength: 1 mm for the first segment plus half of 3 mm is 2.5. An index
  // past the end gives the whole 4 mm.
  EXPECT_DOUBLE_EQ(pathLengthAt(*sim_, 1, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(pathLengthAt(*sim_, 5, 0.5), 4);
}

// Random moves from the toolpath's home: feeds, plunges, rapids, upright moves both ways,
// helical arcs either way (some smaller than the tolerance), dwells, feeds at or below 1 mm/min
// and laser powers beyond both ends of the scale.
Toolpath randomToolpath(std::mt19937_64& rng, std::shared_ptr<Tool> tool) {
  std::uniform_real_distribution<double> u(0, 1);
  Toolpath tp;
  tp.tool = std::move(tool);
  tp.homeX = 30 * u(rng);
  tp.homeY = 30 * u(rng);
  tp.homeZ = 10 * u(rng);
  // About one toolpath in five gets a negative burn depth, to cover a value outside the normal
  // range.
  tp.burnDepth = u(rng) < 0.8 ? 0.5 * u(rng) : -0.2;
  // Follows the tool through the moves. Plunges, upright moves and arcs are built from it, so it
  // must be brought up to date after every move.
  Vec3 at = toolpathHome(tp);
  for (int i = 0; i < 40; ++i) {
    double pick = u(rng);
    Vec3 to{30 * u(rng), 30 * u(rng), 10 * u(rng) - 5};
    // Two fifths of the moves have feed 0 and so take the tool's rate, about 6 in 100 have 0.5
    // mm/min, and the rest lie between 100 and 3100.
    double feed = u(rng) < 0.4 ? 0 : (u(rng) < 0.1 ? 0.5 : 100 + 3000 * u(rng));
    if (pick < 0.15) {
      addRapid(tp, to);
    } else if (pick < 0.3) {
      addPlunge(tp, at.x, at.y, at.z - 2 * u(rng), feed);
    } else if (pick < 0.4) {
      addFeed(tp, at.x, at.y, at.z + (u(rng) < 0.5 ? -1 : 1) * u(rng), feed);
    } else if (pick < 0.7) {
      addFeed(tp, to, feed);
    } else {
      // The small radius of 0.004 mm is below both tolerances the test uses, 0.01 and 0.008, so
      // such an arc cannot be split by tolerance alone.
      double radius = u(rng) < 0.15 ? 0.004 : 0.5 + 8 * u(rng);
      double a0 = 2 * M_PI * u(rng), a1 = 2 * M_PI * u(rng);
      // The centre is worked back from the present position, so that the start lies on the circle
      // at angle a0. The end uses the same radius at a1, which keeps the arc consistent.
      Vec2 c{at.x - radius * std::cos(a0), at.y - radius * std::sin(a0)};
      addArc(tp, {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1), to.z}, c,
             u(rng) < 0.5 ? 0 : 1, feed);
    }
    Move& m = tp.moves.back();
    if (u(rng) < 0.3) m.dwell = 3 * u(rng);
    if (u(rng) < 0.5) m.power = 130 * u(rng) - 10;
    at = moveEnd(m);
  }
  return tp;
}

// Each round writes the raw moves as text, lets the Python script queue them on its own, and
// compares its binary answer with the sim's segments, dwells and length queries. The library's
// chords serve as a second reference for the end points.
TEST_F(MoveQueueTest, SeededToolpathsQueueAsNumpyWorksThem) {
  auto laser = std::make_shared<Tool>();
  laser->kind = tkLaser;
  laser->diameter = 0.1;
  laser->focalLength = 2.5;
  laser->feedRate = 900;
  auto slow = endMill();
  slow->feedRate = 0.25;  // rates of 1 mm/min or less count as 1
  slow->plungeRate = 0;
  // One generator with a fixed seed runs through all four rounds, so each round gets different
  // toolpaths while a rerun on the same build repeats them.
  std::mt19937_64 rng(113);
  std::uniform_real_distribution<double> u(0, 1);
  // Cells of 0.5 mm (tolerance 0.01) and of 1/31.25 mm (tolerance cell / 4).
  for (std::int64_t resolution : {64, 1000}) {
    for (bool connect : {false, true}) {
      SCOPED_TRACE(std::to_string(resolution) + (connect ? " connected" : " apart"));
      StockSim sim = newStockSim({0, 0}, 32, 32, -10, 0, resolution);
      sim->connectTravel = connect;
      // For 64 cells this is min(0.01, 0.125) = 0.01, and for 1000 cells min(0.01, 0.032 / 4) =
      // 0.008, so both sides of the minimum are used.
      double tolerance = std::min(0.01, sim->cell / 4);
      ASSERT_EQ(simFlattenTolerance(sim->cell), tolerance);
      std::vector<Toolpath> paths;
      for (const std::shared_ptr<Tool>& tool :
           std::vector<std::shared_ptr<Tool>>{endMill(), laser, nullptr, slow})
        paths.push_back(randomToolpath(rng, tool));
      std::ostringstream in;
      // 17 significant digits bring every double back exactly from text, so the script starts from
      // the same values as the sim.
      in.precision(17);
      in << tolerance << " " << connect << " " << paths.size() << "\n";
      std::vector<std::vector<QueuedMove>> queued;
      for (const Toolpath& tp : paths) {
        // A toolpath without a tool is sent as zeros with its own flag, which lets the script tell
        // it from a tool whose rates are 0.
        const Tool* t = tp.tool.get();
        in << (t && t->kind == tkLaser) << " " << (t ? t->focalLength : 0) << " "
           << (t ? feedRateMmMin(*t) : 0) << " " << (t ? plungeRateMmMin(*t) : 0) << " "
           << (t != nullptr) << " " << tp.burnDepth << " " << tp.homeX << " " << tp.homeY << " "
           << tp.homeZ << " " << tp.moves.size() << "\n";
        for (const Move& m : tp.moves)
          in << int{m.kind} << " " << m.x << " " << m.y << " " << m.z << " " << m.cx << " " << m.cy
             << " " << m.feed << " " << m.power << " " << m.dwell << "\n";
        // The group index is the position in paths, because one toolpath is queued per turn of
        // this loop. The checks below index queued and sim groups alike.
        queued.push_back(queueToolpathMoves(*sim, tp, {0.5f, 0.25f, 1}));
      }
      std::vector<double> fractions{0, 1};
      // These fractions run from -0.05 to 1.05, so some queries fall before the start and some
      // beyond the end of the path.
      for (int k = 0; k < 60; ++k) fractions.push_back(1.1 * u(rng) - 0.05);
      for (double f : fractions) in << f << " ";
      in << "\n";

      test::TempDir dir;
      std::string text = in.str();
      test::writeFile(dir / "in.txt", Bytes(text.begin(), text.end()));
      // The environment the tests run in has to set TORLEN_SOURCE_DIR, from which the script is
      // found.
      std::string script = std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                           "/tests/simulation/stock/move_queue_oracle.py";
      test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " +
                      test::shellQuote((dir / "in.txt").string()) + " " +
                      test::shellQuote((dir / "out.bin").string()));
      Bytes raw = test::readFile(dir / "out.bin");
      // The whole answer is float64, counts and indices included, which is why those are cast back
      // to integers below.
      std::vector<double> want(raw.size() / 8);
      std::memcpy(want.data(), raw.data(), want.size() * 8);
      ASSERT_FALSE(want.empty());
      auto n = static_cast<std::int64_t>(want[0]);
      ASSERT_EQ(simMoveCount(*sim), n);
      // The layout is the count n, ten values for each segment, n + 1 cumulative lengths and three
      // values for each query. The size must hold before the pointers below are set into the
      // buffer.
      ASSERT_EQ(want.size(), static_cast<std::size_t>(1 + 10 * n + n + 1) + 3 * fractions.size());
      const double* seg = want.data() + 1;
      const double* cumulative = seg + 10 * n;
      const double* queries = cumulative + n + 1;

      // Every chord of the library's linearising queues one segment ending at its end point,
      // rapids only when travel is connected.
      std::int64_t k = 0;
      for (std::size_t p = 0; p < paths.size(); ++p) {
        std::vector<IndexedMove> chords = linearizedMovesIndexed(paths[p], tolerance);
        ASSERT_EQ(queued[p].size(), chords.size());
        ASSERT_EQ(sim->groups[p].start, k);
        for (std::size_t c = 0; c < chords.size(); ++c) {
          bool rapid = chords[c].move.kind == mkRapid;
          EXPECT_EQ(queued[p][c].sourceMove, chords[c].index);
          EXPECT_EQ(queued[p][c].travel, rapid);
          // Travel that is not connected takes no segment number, so k stays where it is and the
          // next cutting chord gets it.
          if (rapid && !connect) {
            EXPECT_EQ(queued[p][c].segment, -1);
            continue;
          }
          ASSERT_EQ(queued[p][c].segment, k);
          Vec3 end = segmentEnd(*sim, k), planned = moveEnd(chords[c].move);
          EXPECT_NEAR(end.x, planned.x, 1e-5);
          EXPECT_NEAR(end.y, planned.y, 1e-5);
          EXPECT_NEAR(end.z, planned.z, 1e-5);
          EXPECT_EQ(sourceMoveOfSegment(*sim, static_cast<std::int64_t>(p), k), chords[c].index);
          ++k;
        }
        EXPECT_EQ(sim->groups[p].count, k - sim->groups[p].start);
      }
      ASSERT_EQ(k, n);

      double total = totalPathLength(*sim);
      for (std::int64_t i = 0; i < n; ++i) {
        const SimSegment& s = sim->segments[static_cast<std::size_t>(i)];
        const double* w = seg + 10 * i;
        // The stored coordinates are compared, with a laser's lowering in them, whereas the end
        // points above were the planned ones.
        const float got[] = {s.x0, s.y0, s.z0, s.x1, s.y1, s.z1};
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(got[c], w[c], 1e-5) << "segment " << i;
        EXPECT_EQ(s.a, w[6]) << "segment " << i;
        EXPECT_EQ(groupOfSegment(*sim, i), static_cast<std::int64_t>(w[7]));
        EXPECT_EQ(sourceMoveOfSegment(*sim, groupOfSegment(*sim, i), i),
                  static_cast<std::int64_t>(w[8]));
        // The margin grows with the dwell, since both sides work in double and only rounding may
        // differ.
        EXPECT_NEAR(segmentDwellLength(*sim, i), w[9], 1e-12 * (1 + w[9])) << "segment " << i;
        // Fraction 0 of segment i is the length of all segments before it, which is entry i of the
        // cumulative list. Entry n is the total.
        EXPECT_NEAR(pathLengthAt(*sim, i, 0), cumulative[i], 1e-6);
      }
      EXPECT_NEAR(total, cumulative[n], 1e-6);
      for (std::size_t q = 0; q < fractions.size(); ++q) {
        double length = fractions[q] * total;
        SegmentPosition at = segmentAtLength(*sim, length);
        EXPECT_EQ(at.index, static_cast<std::int64_t>(queries[3 * q + 1])) << "length " << length;
        EXPECT_NEAR(at.fraction, queries[3 * q + 2], 1e-6) << "length " << length;
        // Going to a position and back must return the length asked for, held to the path's ends:
        // a query at -0.05 of the total comes back as 0.
        EXPECT_NEAR(pathLengthAt(*sim, at.index, at.fraction), std::clamp(length, 0.0, total),
                    1e-6);
      }
      destroyStockSim(sim);
    }
  }
}

// Avoid areas: a tall clamp between home and the work, and a low screw to pass over at safe Z.
std::vector<AvoidArea> clampAreas() {
  // The clamp spans x 20 to 30 and y -10 to 40, so a straight move from x 0 to the cut at (45, 10)
  // would run through it.
  return {{{test::rectRing(20, -10, 30, 40)}, 2, false}, {{test::circleRing({60, 5}, 3)}, 1, true}};
}

OutputJob jobWith(std::vector<AvoidArea> areas, Vec3 home) {
  OutputJob job;
  job.fileName = "job.torlen";
  job.width = 300, job.height = 200, job.thickness = 18;
  // Safe Z is 5 while the jobs below have their home at z 20. squareCut lifts to the same 5, so
  // its cuts end at safe Z.
  job.homeX = home.x, job.homeY = home.y, job.homeZ = home.z, job.safeZ = 5;
  job.avoidAreas = std::move(areas);
  return job;
}

// A square cut at one depth, entered from home Z as the operations do.
ToolpathPtr squareCut(std::string name, ToolPtr tool, double x, double y) {
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", std::move(tool));
  // The first two rapids are made to be removable: some cases below erase one or both, so that the
  // toolpath starts from the job's home instead of (0, 0). Their order and number must stay.
  addRapid(*tp, 0, 0, 20);
  addRapid(*tp, x, y, 20);
  addRapid(*tp, x, y, 5);
  addPlunge(*tp, x, y, -2, 0);
  for (Vec2 d : {Vec2{8, 0}, Vec2{8, 8}, Vec2{0, 8}, Vec2{0, 0}})
    addFeed(*tp, x + d.x, y + d.y, -2, 0);
  addRapid(*tp, x, y, 5);
  return tp;
}

// The job's toolpaths into the sim with connected travel, ended by the way home. A refused call
// must leave the queue as it was.
void simulateJob(StockSimObject& sim, const std::vector<ToolpathPtr>& tps, const OutputJob& job) {
  clearSimMoves(sim);
  // Connected travel and the avoid areas have to be set before the first toolpath is queued, as
  // the travel is worked out during queueing.
  sim.connectTravel = true;
  sim.avoidAreas = job.avoidAreas;
  // Notes the sizes and state of the queue before the call and compares them only if the call
  // throws ValueError. A call that succeeds is not checked here.
  auto unchanged = [&sim](auto&& call) {
    std::int64_t count = simMoveCount(sim), generation = sim.generation;
    std::size_t groups = sim.groups.size(), dwells = sim.dwellLengths.size();
    bool linked = sim.hasLastEnd;
    try {
      call();
    } catch (const ValueError&) {
      EXPECT_EQ(simMoveCount(sim), count);
      EXPECT_EQ(sim.zOffsets.size(), static_cast<std::size_t>(count));
      EXPECT_EQ(sim.generation, generation);
      EXPECT_EQ(sim.groups.size(), groups);
      EXPECT_EQ(sim.dwellLengths.size(), dwells);
      EXPECT_EQ(sim.hasLastEnd, linked);
      // Passed on so that the caller can compare the message with the writer's.
      throw;
    }
  };
  for (const ToolpathPtr& tp : tps) {
    // The home is written into the shared toolpath itself, so a toolpath used by several cases
    // takes on the home of the job being simulated.
    tp->homeX = job.homeX, tp->homeY = job.homeY, tp->homeZ = job.homeZ;
    unchanged([&] { queueToolpath(sim, *tp, {1, 0, 0}); });
  }
  unchanged([&] { finishSimTravel(sim); });
}

// The end points of the travel segments from segment i on, up to the next cutting one.
std::vector<Vec3> travelRun(const StockSimObject& sim, std::int64_t i) {
  // Empty if segment i already cuts, and ended by the end of the queue for the way home.
  std::vector<Vec3> points;
  for (; i < simMoveCount(sim) && isTravelSegment(sim, i); ++i)
    points.push_back(segmentEnd(sim, i));
  return points;
}

// rs274's traverse end points from motion i on, up to the next feed.
std::vector<Vec3> traverseRun(const test::Rs274Result& rs, std::size_t i) {
  std::vector<Vec3> points;
  // Only a feed ends the run. Motions of other kinds are passed over without adding a point.
  for (; i < rs.moves.size() && rs.moves[i].kind != test::CanonKind::feed; ++i)
    if (rs.moves[i].kind == test::CanonKind::traverse) {
      Vec3 p{rs.moves[i].x, rs.moves[i].y, rs.moves[i].z};
      // A block's traverse to where the tool already is moves nothing.
      if (points.empty() ||
          std::hypot(p.x - points.back().x, p.y - points.back().y, p.z - points.back().z) > 1e-6)
        points.push_back(p);
    }
  return points;
}

void expectSamePoints(const std::vector<Vec3>& sim, const std::vector<Vec3>& gcode,
                      const std::string& what) {
  // A difference in count returns from this helper only, before the loop could read past the
  // shorter list. The calling test goes on.
  ASSERT_EQ(sim.size(), gcode.size()) << what;
  // The post writes 4 decimals and rs274 prints 4; the queue holds float32.
  for (std::size_t k = 0; k < sim.size(); ++k) {
    // Two roundings to 4 decimals can be off by 0.5e-4 each, 1e-4 together, and the remaining
    // 0.2e-4 is for float32.
    EXPECT_NEAR(sim[k].x, gcode[k].x, 1.2e-4) << what << " point " << k;
    EXPECT_NEAR(sim[k].y, gcode[k].y, 1.2e-4) << what << " point " << k;
    EXPECT_NEAR(sim[k].z, gcode[k].z, 1.2e-4) << what << " point " << k;
  }
}

// Oracle: the G-code writer's routed output for the same job, read back by rs274.
TEST_F(MoveQueueTest, TravelRoundAvoidAreasIsTheWritersRapids) {
  OutputJob job = jobWith(clampAreas(), {0, 0, 20});
  ToolPtr tool = test::makeTool(1, "6 mm", 6);
  // Behind the clamp, past the screw (crossed at safe Z), back in front of the clamp, then
  // home round it once more.
  std::vector<ToolpathPtr> tps = {squareCut("Behind", tool, 45, 10),
                                  squareCut("Front", tool, 2, 20), squareCut("Far", tool, 80, 0)};
  PostPtr grbl = test::builtInPost("Grbl_mm.pp");
  // The comparison of the way home needs a post whose footer travels home, since finishSimTravel
  // always adds that travel to the sim.
  ASSERT_TRUE(blockGoesHome(grbl));
  test::Rs274Result rs = test::runRs274(generateGcode(grbl, tps, job, "", {}));
  ASSERT_EQ(rs.exitCode, 0) << rs.output.substr(0, 400);
  simulateJob(*sim_, tps, job);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(sim_->groups.size(), tps.size());
  std::size_t routed = 0;
  // Starts at 1 because the approaches compared are those from one toolpath to the next.
  for (std::size_t g = 1; g < tps.size(); ++g) {
    // One past the last motion stands for a comment not found, which the assertion after the
    // search then reports with the toolpath's name.
    std::size_t at = rs.moves.size();
    for (const test::CanonComment& c : rs.comments)
      if (c.text == "Toolpath: " + tps[g]->name) at = c.moveIndex;
    ASSERT_LT(at, rs.moves.size()) << tps[g]->name;
    std::vector<Vec3> approach = travelRun(*sim_, sim_->groups[g].start);
    routed += approach.size();
    expectSamePoints(approach, traverseRun(rs, at), tps[g]->name);
  }
  // Each approach is more than the lift, the move over and the descent.
  EXPECT_GT(routed, 2 * 3u);
  // The way home: the last toolpath's closing rapid, the route and the footer's moves home.
  std::int64_t lastCut = simMoveCount(*sim_) - 1;
  while (isTravelSegment(*sim_, lastCut)) --lastCut;
  // The last feed in the G-code and the last cutting segment in the sim are the same moment of the
  // job. All that follows in either is the way home.
  std::size_t lastFeed = rs.moves.size() - 1;
  while (rs.moves[lastFeed].kind != test::CanonKind::feed) --lastFeed;
  std::vector<Vec3> home = travelRun(*sim_, lastCut + 1);
  EXPECT_GT(home.size(), 3u);
  expectSamePoints(home, traverseRun(rs, lastFeed + 1), "home");
}

// Oracle: the G-code writer's refusals; the simulation refuses the same jobs with the same words.
TEST_F(MoveQueueTest, RefusesTheJobsTheWriterRefuses) {
  ToolPtr tool = test::makeTool(1, "6 mm", 6);
  PostPtr grbl = test::builtInPost("Grbl_mm.pp");
  OutputJob clamp = jobWith(clampAreas(), {0, 0, 20});
  // A frame whose hole holds the work.
  Polyline hole = test::rectRing(100, 100, 140, 140);
  // rectRing gives both rings the same direction, so this one is turned round to run against the
  // outer ring as a hole.
  std::reverse(hole.begin(), hole.end());
  std::vector<AvoidArea> frameAreas = {{{test::rectRing(90, 90, 150, 150), hole}, 0, false}};
  OutputJob frame = jobWith(frameAreas, {0, 0, 20});

  ToolpathPtr old = squareCut("Old", tool, 0, 50);  // made before the clamp was drawn
  // From the end of the square at (0, 50) this rapid passes x 20 at y 32.2, within the clamp's y
  // range. It is a move inside the toolpath, not travel between two.
  addRapid(*old, 45, 10, 5);
  addPlunge(*old, 45, 10, -1, 0);
  addRapid(*old, 45, 10, 5);
  ToolpathPtr lowOver = squareCut("Low", tool, 45, 10);
  addRapid(*lowOver, 45, 5, 1);
  // Crosses the screw at (60, 5) at z 1, below the safe Z of 5 at which it may be passed over.
  addRapid(*lowOver, 75, 5, 1);
  ToolpathPtr fromHome = squareCut("Cut", tool, 45, 10);
  // Without the rapid to (0, 0, 20) the toolpath starts from the job's home. Its case puts that at
  // (25, 0), within the clamp.
  fromHome->moves.erase(fromHome->moves.begin());
  ToolpathPtr inHole = newToolpath("Hole", "Profile", tool);
  // The work lies in the hole and home outside the frame, so there is no way round to it.
  addRapid(*inHole, 120, 120, 20);
  addPlunge(*inHole, 120, 120, -1, 0);
  addRapid(*inHole, 120, 120, 5);
  ToolpathPtr holeCut = squareCut("HoleCut", tool, 110, 110);
  // With both rapids at z 20 gone, the cut starts from a home at (120, 110) inside the hole.
  // Travel and square all stay within 100 to 140, so this job is accepted.
  holeCut->moves.erase(holeCut->moves.begin(), holeCut->moves.begin() + 2);
  ToolpathPtr stays = newToolpath("Stays", "Profile", tool);
  addFeed(*stays, 0, 0, -1, 0);
  // Reaches the hole by a feed and lifts there, which leaves the way home enclosed by the frame.
  addFeed(*stays, 120, 120, -1, 0);
  addRapid(*stays, 120, 120, 5);

  struct Case {
    std::vector<ToolpathPtr> tps;
    OutputJob job;
    // The expected outcome is stated by hand, so the writer and the sim cannot pass by agreeing on
    // a wrong answer.
    bool refused;
  };
  // Some faulty toolpaths stand alone and some follow a good one, so refusals are met both on an
  // empty queue and on one that already holds segments to keep.
  std::vector<Case> cases = {
      {{squareCut("Behind", tool, 45, 10), squareCut("Far", tool, 80, 0)}, clamp, false},
      {{squareCut("Inside", tool, 24, 0)}, clamp, true},
      {{squareCut("Behind", tool, 45, 10), squareCut("Inside", tool, 24, 0)}, clamp, true},
      {{fromHome}, jobWith(clampAreas(), {25, 0, 20}), true},
      {{squareCut("Behind", tool, 45, 10), old}, clamp, true},
      {{lowOver}, clamp, true},
      {{inHole}, frame, true},
      {{holeCut}, jobWith(frameAreas, {120, 110, 20}), false},
      {{stays}, frame, true},
      {{squareCut("Front", tool, 2, 20), stays}, frame, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string written = test::valueErrorOf([&] { generateMapped(grbl, c.tps, c.job, "", {}); });
    EXPECT_EQ(written != "no error", c.refused) << "case " << i << ": " << written;
    // Comparing the texts covers both outcomes, as an accepted job must give "no error" on both
    // sides. The same sim serves every case, also after a refusal, because simulateJob clears the
    // queue first.
    EXPECT_EQ(test::valueErrorOf([&] { simulateJob(*sim_, c.tps, c.job); }), written)
        << "case " << i;
  }
}

}  // namespace
}  // namespace torlen
