// The queue's machining-time table, on a queue laid out by hand: lengths over feeds worked out
// here, with rapids at the rapid rate and dwells added.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "simulation/stock/sim_time.h"
#include "tools/tool.h"

namespace torlen {
namespace {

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
    a->moves = {{mkRapid, 60, 0, 0}, {mkFeed, 160, 0, 0, 0, 0, 600, 0, 2}};
    ToolpathPtr b = newToolpath("B", "Profile", tool);
    b->moves = {{mkFeed, 30, 0, 0}};
    toolpaths = {a, b};
    sim.groups = {{tool, 0, 2, {0, 1}}, {tool, 2, 1, {0}}};
  }
};

TEST(SimTime, TheTableAddsEachSegmentsTimeAndTheSearchFindsIt) {
  Queue q;
  const std::vector<double> table = simTimeTable(q.sim, q.toolpaths, 3000);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NEAR(table[0], 60.0 / 3000 * 60, 1e-9);
  EXPECT_NEAR(table[1], table[0] + 100.0 / 600 * 60 + 2, 1e-9);
  EXPECT_NEAR(table[2], table[1] + 30.0 / 1200 * 60, 1e-9);
  EXPECT_DOUBLE_EQ(simTotalTime(table), table[2]);
  EXPECT_DOUBLE_EQ(simTimeAt(table, 1, 0.5), (table[0] + table[1]) / 2);
  EXPECT_DOUBLE_EQ(simTimeAt(table, 5, 0), table[2]);
  for (double share : {0.0, 0.1, 0.5, 0.93}) {
    const double t = share * table[2];
    const SegmentPosition at = simSegmentAtTime(table, t);
    EXPECT_NEAR(simTimeAt(table, at.index, at.fraction), t, 1e-9) << share;
  }
  EXPECT_EQ(simSegmentAtTime(table, table[2]).index, 3);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 1), 0);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 2), 1);
  EXPECT_EQ(toolpathIndexAtSegment(q.sim, 3), 1);
  EXPECT_EQ(firstSegmentOfToolpath(q.sim, 1), 2);
  EXPECT_DOUBLE_EQ(simTotalTime({}), 0);
}

}  // namespace
}  // namespace torlen
