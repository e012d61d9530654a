#include "toolpaths/cutorder/link_optimisation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "toolpaths/cutorder/link_optimisation_steps.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

CutOrderOptions only(bool stayDown, bool lowLifts, bool rapidDown, double gap = 2) {
  CutOrderOptions o = defaultCutOrderOptions();
  o.stayDown = stayDown;
  o.lowLifts = lowLifts;
  o.rapidDown = rapidDown;
  o.gap = gap;
  return o;
}

// A cut along X at depth from x0 to x1, reached by a plain link: retract, travel, plunge.
void cutAlong(Toolpath& tp, double x0, double x1, double y, double depth) {
  travelAtSafeZ(tp, x0, y);
  addPlunge(tp, x0, y, -depth, 0);
  addFeed(tp, x1, y, -depth, 0);
}

ToolpathPtr job(double toolDiameter = 6) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(toolDiameter));
  tp->homeZ = 20;
  return tp;
}

std::vector<Move> linkAfter(const Toolpath& tp, std::size_t firstCutEnd) {
  return {tp.moves.begin() + static_cast<std::ptrdiff_t>(firstCutEnd) + 1, tp.moves.end() - 1};
}

TEST(OptimizeLinks, StayDownWhereTheNextCutStarts) {
  for (double second : {1.0, 2.0, -1.0}) {  // deeper, equal, 2 higher
    ToolpathPtr tp = job();
    cutAlong(*tp, 0, 10, 0, 1);
    cutAlong(*tp, 10, 20, 0, second);
    Toolpath before = *tp;
    optimizeLinks(*tp, only(true, false, false), 0);
    // The first link, before any cut, is as it was.
    EXPECT_EQ(tp->moves[0], before.moves[0]);
    EXPECT_EQ(tp->moves[2], before.moves[2]);
    std::vector<Move> link = linkAfter(*tp, 2);
    if (second == 2.0) {
      EXPECT_EQ(link, (std::vector<Move>{{mkPlunge, 10, 0, -2, 0, 0, 0, 0, 0}}));
    } else if (second == 1.0) {
      EXPECT_TRUE(link.empty());
    } else {
      EXPECT_EQ(link, (std::vector<Move>{{mkRapid, 10, 0, 1, 0, 0, 0, 0, 0}}));
    }
    EXPECT_EQ(tp->moves.back(), before.moves.back());
  }
}

TEST(OptimizeLinks, VerticalLinksStayWithKeepReversals) {
  ToolpathPtr tp = job();
  tp->keepReversals = true;
  cutAlong(*tp, 0, 10, 0, 1);
  cutAlong(*tp, 10, 20, 0, 2);
  Toolpath before = *tp;
  optimizeLinks(*tp, only(true, true, false), 0);
  EXPECT_EQ(tp->moves, before.moves);
}

TEST(OptimizeLinks, ShortLinkLiftsToTheMaterialPlusGap) {
  // Tool radius 3; the link of length 1 runs over the slot just cut.
  ToolpathPtr tp = job(6);
  cutAlong(*tp, 0, 10, 0, 3);
  cutAlong(*tp, 10, 10, 1, 3);  // a cut of no length at (10, 1)
  addFeed(*tp, 20, 1, -3, 0);
  Toolpath before = *tp;
  optimizeLinks(*tp, only(false, true, false, 2), 0);
  std::vector<Move> link = linkAfter(*tp, 2);
  ASSERT_FALSE(link.empty());
  // Over uncut stock beside the slot the tool meets the top at 0: travel at 0 + 2.
  EXPECT_EQ(link[0], (Move{mkRapid, 10, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(link[1], (Move{mkRapid, 10, 1, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(tp->moves[5], before.moves[5]);

  // With the gap the lift would reach above safe height: the old height stays.
  ToolpathPtr high = job(6);
  cutAlong(*high, 0, 10, 0, 3);
  cutAlong(*high, 10, 10, 1, 3);
  before = *high;
  optimizeLinks(*high, only(false, true, false, 8), 0);
  EXPECT_EQ(high->moves, before.moves);
}

TEST(OptimizeLinks, LongLinksOverUncutStockStayAtSafeHeight) {
  ToolpathPtr tp = job(3);
  cutAlong(*tp, 0, 10, 0, 1);
  cutAlong(*tp, 30, 40, 0, 1);  // 20 mm over stock this toolpath never cuts
  Toolpath before = *tp;
  optimizeLinks(*tp, only(false, true, false), 0);
  EXPECT_EQ(tp->moves, before.moves);

  // Inside the operation's region the link may lift low.
  tp->linkRegion = {{{-5, -5}, {45, -5}, {45, 5}, {-5, 5}}};
  optimizeLinks(*tp, only(false, true, false), 0);
  EXPECT_LT(tp->moves.size(), before.moves.size() + 1);
  bool low = false;
  for (const Move& m : tp->moves) low = low || (m.kind == mkRapid && m.x == 30 && m.z == 2);
  EXPECT_TRUE(low);
}

TEST(OptimizeLinks, RapidDownOverCutAndUncutStock) {
  // The second plunge is in an area already cleared 5 deep, more than gap below its bottom.
  ToolpathPtr tp = job(6);
  for (int y = -5; y <= 5; ++y) cutAlong(*tp, 0, 10, y, 5);
  cutAlong(*tp, 5, 8, 0, 1);
  optimizeLinks(*tp, only(false, false, true), 0);
  auto cleared =
      std::find(tp->moves.begin(), tp->moves.end(), Move{mkFeed, 10, 5, -5, 0, 0, 0, 0, 0});
  ASSERT_NE(cleared, tp->moves.end());
  std::vector<Move> link(cleared + 1, tp->moves.end() - 1);
  ASSERT_EQ(link.size(), 3u);
  EXPECT_EQ(link[0], (Move{mkRapid, 10, 5, 5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(link[1], (Move{mkRapid, 5, 0, 5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(link[2], (Move{mkRapid, 5, 0, -1, 0, 0, 0, 0, 0}));  // the plunge became a rapid

  // Over uncut stock at top 0 with gap 2 the rapid stops 2 above it and the plunge follows.
  ToolpathPtr fresh = job(6);
  cutAlong(*fresh, 0, 10, 0, 1);
  cutAlong(*fresh, 30, 40, 0, 1);
  optimizeLinks(*fresh, only(false, false, true), 0);
  link = linkAfter(*fresh, 2);
  ASSERT_EQ(link.size(), 4u);
  EXPECT_EQ(link[2], (Move{mkRapid, 30, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(link[3].kind, mkPlunge);

  // A gap of -1 (or NaN) counts as 0.
  for (double gap : {-1.0, double(NAN)}) {
    ToolpathPtr zero = job(6);
    cutAlong(*zero, 0, 10, 0, 1);
    cutAlong(*zero, 30, 40, 0, 1);
    optimizeLinks(*zero, only(false, false, true, gap), 0);
    EXPECT_EQ(linkAfter(*zero, 2)[2], (Move{mkRapid, 30, 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST(OptimizeLinks, UnusableInputAndStops) {
  ToolpathPtr tp = job(6);
  cutAlong(*tp, 0, 10, 0, 1);
  cutAlong(*tp, 10, 20, 0, 1);
  tp->moves[1].y = NAN;
  std::string before = test::dumpMoves(*tp);
  optimizeLinks(*tp, defaultCutOrderOptions(), 0);
  EXPECT_EQ(test::dumpMoves(*tp), before);
  tp->moves[1].y = 0;
  tp->tool = nullptr;
  before = test::dumpMoves(*tp);
  optimizeLinks(*tp, defaultCutOrderOptions(), 0);
  EXPECT_EQ(test::dumpMoves(*tp), before);

  std::thread([] {
    markOpWorker();
    ToolpathPtr stopped = job(6);
    cutAlong(*stopped, 0, 10, 0, 1);
    cutAlong(*stopped, 10, 20, 0, 1);
    Toolpath copy = *stopped;
    setOpStop(true);
    EXPECT_THROW(optimizeLinks(*stopped, defaultCutOrderOptions(), 0), OpStopped);
    setOpStop(false);
    EXPECT_EQ(stopped->moves, copy.moves);
  }).join();
}

TEST(LinkSteps, RegionAndWalk) {
  const std::vector<Polyline> ring{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const std::vector<Polyline> holed{{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                    {{4, 4}, {4, 6}, {6, 6}, {6, 4}}};
  EXPECT_TRUE(pathInsideRegion(ring, std::vector<Vec2>{{1, 1}, {9, 9}}));
  EXPECT_FALSE(pathInsideRegion(ring, std::vector<Vec2>{{1, 1}, {12, 9}}));
  EXPECT_FALSE(pathInsideRegion(holed, std::vector<Vec2>{{1, 1}, {9, 9}}));
  EXPECT_TRUE(pathInsideRegion(holed, std::vector<Vec2>{{1, 1}, {9, 1}, {9, 9}}));
  EXPECT_FALSE(pathInsideRegion({}, std::vector<Vec2>{{1, 1}, {9, 9}}));
  EXPECT_FALSE(pathInsideRegion(ring, std::vector<Vec2>{{1, 1}}));

  std::vector<Vec2> seen;
  EXPECT_TRUE(walkPath(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 0.5}}, 0.4, [&](Vec2 p) {
    seen.push_back(p);
    return true;
  }));
  EXPECT_EQ(seen.size(), 1u + 3 + 2);
  EXPECT_FALSE(walkPath(std::vector<Vec2>{{0, 0}, {1, 0}}, 0.1, [](Vec2 p) { return p.x < 0.5; }));
}

// Oracle: an independent stock simulation on a 0.05 mm height map, lowered along the cutting
// moves in order by the tool's own profile. No rapid that travels sideways or down passes below
// the stock plus gap at the moment it runs, and the cutting moves are unchanged.
TEST(OptimizeLinks, RapidsClearTheSimulatedStock) {
  const double gap = 1;
  std::mt19937 rng(13);
  for (ToolKind kind : {tkEndMill, tkBallNose}) {
    ToolpathPtr tp = newToolpath("P", "Pocket", newTool("T", kind, 3));
    tp->homeZ = 20;
    std::uniform_real_distribution<double> jitter(-2, 2);
    std::vector<test::ShapeCut> shapes;
    for (int i = 0; i < 6; ++i) {
      Vec2 c{(i % 3) * 9.0 + jitter(rng), (i / 3) * 9.0 + jitter(rng)};
      shapes.push_back({c, 3 + jitter(rng), i % 2 == 0, 16});
    }
    for (double depth : {1.0, 2.5}) {
      for (const test::ShapeCut& s : shapes) test::addShapeCut(*tp, s, depth);
    }
    // Cuts that meet: a slot walked in pieces with retracts between.
    for (int i = 0; i < 4; ++i) {
      travelAtSafeZ(*tp, -6 + i * 2, -6);
      addPlunge(*tp, -6 + i * 2, -6, -1.5, 0);
      addFeed(*tp, -4 + i * 2, -6, -1.5, 0);
    }
    addRapid(*tp, lastToolpathPoint(*tp).x, lastToolpathPoint(*tp).y, tp->safeZ);
    Toolpath before = *tp;
    CutOrderOptions options = defaultCutOrderOptions();
    options.gap = gap;
    optimizeLinks(*tp, options, 0);
    int lowered = 0;
    for (const Move& m : tp->moves) lowered += m.kind == mkRapid && m.z < tp->safeZ - 1e-6;
    EXPECT_GT(lowered, 10);

    std::vector<Move> cutsBefore, cutsAfter;
    for (const Move& m : before.moves) {
      if (m.kind != mkRapid) cutsBefore.push_back(m);
    }
    for (const Move& m : tp->moves) {
      if (m.kind != mkRapid) cutsAfter.push_back(m);
    }
    // Plunges may go (a rapid takes their place), everything else stays.
    std::vector<Move> feedsBefore, feedsAfter;
    for (const Move& m : cutsBefore) {
      if (m.kind == mkFeed) feedsBefore.push_back(m);
    }
    for (const Move& m : cutsAfter) {
      if (m.kind == mkFeed) feedsAfter.push_back(m);
    }
    EXPECT_EQ(feedsAfter, feedsBefore);

    const double cell = 0.05;
    const Vec2 origin{-12, -12};
    const int n = 640;
    std::vector<float> stock(static_cast<std::size_t>(n * n), 0.0f);
    const Tool& tool = *tp->tool;
    double r = toolRadius(tool);
    int reach = static_cast<int>(std::ceil(r / cell)) + 1;
    auto around = [&](Vec2 p, auto&& visit) {
      int cx = static_cast<int>(std::lround((p.x - origin.x) / cell));
      int cy = static_cast<int>(std::lround((p.y - origin.y) / cell));
      for (int k = std::max(0, cy - reach); k <= std::min(n - 1, cy + reach); ++k) {
        for (int c = std::max(0, cx - reach); c <= std::min(n - 1, cx + reach); ++c) {
          double d = std::hypot(origin.x + c * cell - p.x, origin.y + k * cell - p.y);
          double surface = toolHeightAt(tool, d);
          if (std::isfinite(surface)) visit(stock[static_cast<std::size_t>(k * n + c)], surface);
        }
      }
    };
    Vec3 at = toolpathHome(*tp);
    int rapidsChecked = 0;
    for (const Move& m : linearizedMoves(*tp, 0.01)) {
      Vec3 end = moveEnd(m);
      double span = length(end - at);
      int steps = std::max(1, static_cast<int>(std::ceil(span / 0.05)));
      bool sideways = std::hypot(end.x - at.x, end.y - at.y) > 1e-6;
      bool check = m.kind == mkRapid && (sideways || end.z < at.z);
      rapidsChecked += check;
      for (int s = 0; s <= steps; ++s) {
        Vec3 p = at + (end - at) * (static_cast<double>(s) / steps);
        if (m.kind != mkRapid) {
          around({p.x, p.y}, [&](float& h, double surface) {
            h = std::min(h, static_cast<float>(p.z + surface));
          });
        } else if (check && (s > 0 || sideways)) {
          double highest = -INFINITY;
          around({p.x, p.y},
                 [&](float& h, double surface) { highest = std::max(highest, h - surface); });
          EXPECT_GE(p.z, highest + gap - 1e-6)
              << "rapid to " << end.x << " " << end.y << " " << end.z;
        }
      }
      at = end;
    }
    EXPECT_GT(rapidsChecked, 20);
  }
}

}  // namespace
}  // namespace torlen
