/*
 * Checks the plain time estimate, where each move takes its length over its rate plus its dwell,
 * with no acceleration. Small toolpaths are built move by move and the total is compared with
 * hand-computed seconds. Rates are in mm/min, so a length over a rate is multiplied by 60. The
 * last test covers how a number of seconds becomes text.
 */
#include "toolpaths/machining_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

ToolpathPtr timedToolpath(double feed, double plunge) {
  ToolPtr tool = test::endMill(6);
  tool->feedRate = feed;
  tool->plungeRate = plunge;
  ToolpathPtr tp = newToolpath("T", "Profile", tool);
  // The first move is measured from home, so a home at height 0 keeps its length a round number.
  tp->homeZ = 0;
  return tp;
}

TEST(ToolpathSeconds, RatesOfTheExamples) {
  ToolpathPtr tp = timedToolpath(1200, 300);
  EXPECT_EQ(toolpathSeconds(*tp, 3000), 0);
  addRapid(*tp, 300, 0, 0);
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 6);
  addFeed(*tp, 300, 0, -10, 0);  // straight down: plunge rate
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 6 + 2);
  addFeed(*tp, 300, 120, -10, 0);  // sideways: feed rate
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 6 + 2 + 6);
  tp->moves.back().dwell = 2;
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 6 + 2 + 6 + 2);
  addPlunge(*tp, 300, 120, -11, 600);  // its own feed
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 16.1);
  EXPECT_DOUBLE_EQ(updateToolpathSeconds(*tp, 3000), 16.1);
  EXPECT_DOUBLE_EQ(tp->seconds, 16.1);

  ToolpathPtr circle = timedToolpath(1200, 300);
  circle->homeX = 10;
  // Ending where it starts, at the home point, the arc is a full turn: 62.83 mm at 600 mm/min,
  // about 6.28 s.
  addArc(*circle, {10, 0, 0}, {0, 0}, 1, 600);
  EXPECT_NEAR(toolpathSeconds(*circle, 3000), 2 * std::numbers::pi * 10 / 600 * 60, 1e-12);
}

TEST(ToolpathSeconds, UnusableRatesAndDwellsAreSafe) {
  ToolpathPtr tp = timedToolpath(0, 0.5);  // both count as 1 mm/min
  addFeed(*tp, 1, 0, 0, 0);
  addFeed(*tp, 1, 0, -1, 0);
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 120);
  tp->tool->feedRate = NAN;
  EXPECT_DOUBLE_EQ(toolpathSeconds(*tp, 3000), 120);

  ToolpathPtr rapid = timedToolpath(1000, 1000);
  addRapid(*rapid, 2, 0, 0);
  EXPECT_DOUBLE_EQ(toolpathSeconds(*rapid, NAN), 120);  // not a number: 1 mm/min
  EXPECT_DOUBLE_EQ(toolpathSeconds(*rapid, 0.9), 120);
  EXPECT_DOUBLE_EQ(toolpathSeconds(*rapid, -5), 120);
  rapid->moves[0].dwell = -3;
  // 2 mm at 120 mm/min is 1 s; the negative dwell must not shorten it.
  EXPECT_DOUBLE_EQ(toolpathSeconds(*rapid, 120), 1);
  rapid->moves[0].dwell = NAN;
  EXPECT_DOUBLE_EQ(toolpathSeconds(*rapid, 120), 1);

  ToolpathPtr toolless = newToolpath("T", "Profile", nullptr);
  toolless->homeZ = 0;
  addFeed(*toolless, 0, 0, -1, 0);
  // Without a tool there is no rate to read, so 1 mm at 1 mm/min gives 60 s.
  EXPECT_DOUBLE_EQ(toolpathSeconds(*toolless, 3000), 60);
}

TEST(FormatDuration, Texts) {
  const double big = 1e300;
  // Seconds are rounded before they are split, so 59.5 carries over into a minute. Hours never
  // turn into days, and huge values stop at 2^63 - 1 seconds.
  const std::pair<double, const char*> cases[] = {
      {0, "0s"},
      {59.4, "59s"},
      {59.5, "1m 0s"},
      {125, "2m 5s"},
      {3600, "1h 0m 0s"},
      {3725.4, "1h 2m 5s"},
      {86399.6, "24h 0m 0s"},
      {-0.4, "0s"},
      {-3725, "0s"},
      {NAN, "0s"},
      {-INFINITY, "0s"},
      {INFINITY, "2562047788015215h 30m 7s"},
      {big, "2562047788015215h 30m 7s"},
      {9.2233720368547748e18, "2562047788015215h 13m 4s"},  // the largest double below 2^63
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace torlen
