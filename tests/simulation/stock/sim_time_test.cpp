// The queue's machining-time table, on a queue laid out by hand: lengths over feeds worked out
// here, with rapids at the rapid rate and dwells added; and on real queues of seeded toolpaths
// against a numpy model (sim_time_oracle.py) worked from the segments and the raw moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/sim_time.h"
#include "simulation/stock/stock.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The segment runs along x only, so its length is x1 - x0. The field a marks a cut with 1 and
// travel with 0.
SimSegment segment(float x0, float x1, bool cut) {
  SimSegment s;
  s.x0 = x0;
  s.x1 = x1;
  s.a = cut ? 1.0f : 0.0f;
  return s;
}

// Two toolpaths: a 60 mm rapid and a 100 mm cut at 600 mm/min with a 2 s dwell, then a 30 mm
// cut at the tool's own 1200 mm/min.
struct Queue {
  StockSimObject sim;
  std::vector<std::shared_ptr<Toolpath>> toolpaths;
  Queue() {
    sim.segments = {segment(0, 60, false), segment(60, 160, true), segment(0, 30, true)};
    ToolPtr tool = newTool("End Mill", tkEndMill, 6);
    tool->feedRate = 1200;
    ToolpathPtr a = newToolpath("A", "Profile", tool);
    // The cut carries its own feed of 600 and a dwell of 2 s. The move of the second toolpath
    // gives no feed, so its time has to come from the tool's 1200.
    a->moves = {{mkRapid, 60, 0, 0}, {mkFeed, 160, 0, 0, 0, 0, 600, 0, 2}};
    ToolpathPtr b = newToolpath("B", "Profile", tool);
    b->moves = {{mkFeed, 30, 0, 0}};
    toolpaths = {a, b};
    // Each group gives its tool, first segment, segment count and the source move of each segment.
    // Segment 2 thus belongs to the second group and points to that toolpath's move 0.
    sim.groups = {{tool, 0, 2, {0, 1}}, {tool, 2, 1, {0}}};
    // The dwell is held as a length at the segment's feed: 600 mm/min is 10 mm/s, so 2 s becomes
    // 20 mm.
    sim.dwellLengths[1] = 2 * 600.0 / 60;  // where the queue puts the dwell
  }
};

TEST(SimTime, TheTableAddsEachSegmentsTimeAndTheSearchFindsIt) {
  Queue q;
  const std::vector<double> table = simTimeTable(q.sim, q.toolpaths, 3000);
  ASSERT_EQ(table.size(), 3u);
  // Entries are running totals at the end of each segment: 1.2 s for the rapid, then 1.2 + 10 + 2
  // = 13.2 s, then 13.2 + 1.5 = 14.7 s.
  EXPECT_NEAR(table[0], 60.0 / 3000 * 60, 1e-9);
  EXPECT_NEAR(table[1], table[0] + 100.0 / 600 * 60 + 2, 1e-9);
  EXPECT_NEAR(table[2], table[1] + 30.0 / 1200 * 60, 1e-9);
  EXPECT_DOUBLE_EQ(simTotalTime(table), table[2]);
  // Time is linear over a segment with its dwell included, so halfway through segment 1 is (1.2 +
  // 13.2) / 2 = 7.2 s. An index past the end gives the total.
  EXPECT_DOUBLE_EQ(simTimeAt(table, 1, 0.5), (table[0] + table[1]) / 2);
  EXPECT_DOUBLE_EQ(simTimeAt(table, 5, 0), table[2]);
  for (double share : {0.0, 0.1, 0.5, 0.93}) {
    // A round trip through the search and back. The share 0.93 is 13.671 s, which lies in segment
    // 2 at (13.671 - 13.2) / 1.5 = 0.314.
    const double t = share * table[2];
    const SegmentPosition at = simSegmentAtTime(table, t);
    EXPECT_NEAR(simTimeAt(table, at.index, at.fraction), t, 1e-9) << share;
  }
  // The exact end gives index 3, one past the last segment. toolpathIndexAtSegment must therefore
  // take that index too and answer with the last toolpath.
  EXPECT_EQ(simSegmentAtTime(table, table[2]).index, 3);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 1), 0);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 2), 1);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 3), 1);
  EXPECT_EQ(firstSegmentOfToolpath(q.sim, 1), 2);
  EXPECT_DOUBLE_EQ(simTotalTime({}), 0);
}

class SimTimeQueue : public test::SimulationGlTest {};

// A seeded toolpath inside a 32 mm square: rapids, plunges and straight-down feeds with and
// without their own feed, feeds across, arcs, some with a dwell.
ToolpathPtr seededToolpath(std::mt19937& rng, ToolPtr tool) {
  std::uniform_real_distribution<double> xy(6, 26), depth(-4, -0.5), unit(0, 1);
  ToolpathPtr tp = newToolpath("Seeded", "Profile", std::move(tool));
  tp->homeX = 2;
  tp->homeY = 2;
  tp->homeZ = 10;
  Vec3 at{xy(rng), xy(rng), 5};
  addRapid(*tp, at);
  for (int k = 0; k < 40; ++k) {
    const double r = unit(rng);
    // About half the moves get feed 0, which leaves the rate to the tool; the others get 400 to
    // 1400 of their own.
    const double feed = unit(rng) < 0.5 ? 0 : 400 + 1000 * unit(rng);
    if (r < 0.15) {
      at.z = depth(rng);
      if (unit(rng) < 0.5)
        addPlunge(*tp, at, feed);
      else
        addFeed(*tp, at, feed);  // straight down
    } else if (r < 0.3) {
      at = {xy(rng), xy(rng), 5};
      addRapid(*tp, at);
    } else if (r < 0.5) {
      const Vec2 centre{16, 16};
      // The radius is taken from the current point so that the arc's end lies on the same circle.
      // Points are at most 10 mm from the centre on each axis, so the radius stays below 14.2 and
      // the arc inside the 32 mm square.
      const double radius = std::hypot(at.x - centre.x, at.y - centre.y);
      const double angle = std::atan2(at.y - centre.y, at.x - centre.x) + 2 * unit(rng);
      at = {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), at.z};
      addArc(*tp, at, centre, 1, feed);
    } else {
      at = {xy(rng), xy(rng), at.z};
      addFeed(*tp, at, feed);
    }
    if (unit(rng) < 0.15) tp->moves.back().dwell = 0.5 + 2 * unit(rng);
  }
  return tp;
}

TEST_F(SimTimeQueue, TheTableAndItsSearchAgreeWithTheNumpyModel) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    StockSim sim = newStockSim({0, 0}, 32, 32, -10, 0, 64);
    sim->connectTravel = true;
    ToolPtr a = newTool("End Mill", tkEndMill, 3), b = newTool("Ball Nose", tkBallNose, 2);
    // The two tools differ in both feed and plunge rate, so a time worked out with the wrong tool
    // or the wrong rate would not match the model.
    a->feedRate = 1200;
    a->plungeRate = 300;
    b->feedRate = 2000;
    b->plungeRate = 500;
    const std::vector<std::shared_ptr<Toolpath>> toolpaths = {seededToolpath(rng, a),
                                                              seededToolpath(rng, b)};
    for (const ToolpathPtr& tp : toolpaths) queueToolpath(*sim, *tp, {1, 0, 0});
    // Comes after the last toolpath and before the table, so that the table and the segments
    // written out below describe the same finished queue.
    finishSimTravel(*sim);
    const double rapidRate = 3000;
    const std::vector<double> table = simTimeTable(*sim, toolpaths, rapidRate);
    const double total = simTotalTime(table);
    ASSERT_GT(total, 0);

    std::ostringstream in;
    // Seventeen significant digits carry a double through text unchanged; fewer would add errors
    // that the tight tolerance below could notice.
    in.precision(17);
    const auto n = static_cast<std::int64_t>(sim->segments.size());
    std::vector<double> queries;
    // Spreads 41 times from 0 to the total and moves every third by a millisecond. The last one, k
    // = 40, is among those moved, so it asks for a time just past the end.
    for (int k = 0; k <= 40; ++k) queries.push_back(total * k / 40.0 + (k % 3 == 1 ? 1e-3 : 0));
    in << rapidRate << " " << toolpaths.size() << " " << n << " " << queries.size() << "\n";
    for (const ToolpathPtr& tp : toolpaths) {
      in << feedRateMmMin(*tp->tool) << " " << plungeRateMmMin(*tp->tool) << " " << tp->moves.size()
         << "\n";
      for (const Move& m : tp->moves)
        in << static_cast<int>(m.kind) << " " << m.feed << " " << m.dwell << "\n";
    }
    // Writes the queue's own geometry, group and source move for each segment, so the model looks
    // up the raw move's feed and dwell itself and shares none of the table's arithmetic.
    for (std::int64_t i = 0; i < n; ++i) {
      const Vec3 p = segmentStart(*sim, i), q = segmentEnd(*sim, i);
      const std::int64_t g = groupOfSegment(*sim, i);
      in << p.x << " " << p.y << " " << p.z << " " << q.x << " " << q.y << " " << q.z << " "
         << (isTravelSegment(*sim, i) ? 1 : 0) << " " << g << " " << sourceMoveOfSegment(*sim, g, i)
         << "\n";
    }
    for (double t : queries) in << t << " ";
    test::TempDir dir;
    const std::string text = in.str();
    test::writeFile(dir / "in.txt", Bytes(text.begin(), text.end()));
    // TORLEN_SOURCE_DIR must be set, as the script is found through it. Paths are quoted because
    // the command goes through a shell.
    test::runOrFail(std::string(test::kSystemPython) + " " +
                    test::shellQuote(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                     "/tests/simulation/stock/sim_time_oracle.py") +
                    " " + test::shellQuote((dir / "in.txt").string()) + " " +
                    test::shellQuote((dir / "out.txt").string()));
    const Bytes out = test::readFile(dir / "out.txt");
    std::istringstream model(std::string(out.begin(), out.end()));
    // The model's answers come in the order asked: one end time per segment, then an index and a
    // fraction per query. Reading is asserted, so output that is too short stops the test.
    for (std::int64_t i = 0; i < n; ++i) {
      double expected = 0;
      ASSERT_TRUE(model >> expected);
      // The entries are running sums, so the tolerance scales with the total time and not with the
      // single segment.
      ASSERT_NEAR(table[static_cast<std::size_t>(i)], expected, 1e-9 * total)
          << "seed " << seed << " segment " << i;
    }
    for (double t : queries) {
      std::int64_t index = 0;
      double fraction = 0;
      ASSERT_TRUE(model >> index >> fraction);
      const SegmentPosition got = simSegmentAtTime(table, t);
      EXPECT_EQ(got.index, index) << "seed " << seed << " at " << t;
      EXPECT_NEAR(got.fraction, fraction, 1e-6) << "seed " << seed << " at " << t;
    }
  }
}

}  // namespace
}  // namespace torlen
