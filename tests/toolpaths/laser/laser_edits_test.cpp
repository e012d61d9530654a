// Oracles: shapely's union of the drawn lines for the burnt length after removing overlaps and its
// containment for the inner shapes that get no tabs; a direct all-pairs reading of the overlap
// rule for the sheet of long diagonals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "base/errors.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"

namespace torlen {
namespace {

using test::circleChain;
using test::polyChain;
using test::squareChain;

double burnt(const std::vector<LaserChain>& chains) {
  double total = 0;
  for (const LaserChain& c : chains)
    for (auto [a, b] : test::stretches(c, [](const LaserSeg& s) { return !s.off; })) total += b - a;
  return total;
}

// Each line is one case, its chains parted by '|' and given as x y pairs. The union counts a
// length covered by several lines once, which is what should be left burning.
constexpr const char* kUnionLength = R"(
import sys
from shapely.geometry import LineString
from shapely.ops import unary_union
for line in open(sys.argv[1]):
    lines = []
    for chain in line.split('|'):
        w = [float(v) for v in chain.split()]
        pts = list(zip(w[0::2], w[1::2]))
        lines += [LineString([a, b]) for a, b in zip(pts, pts[1:])]
    print('%.9f' % unary_union(lines).length)
)";

TEST(LaserOverlaps, BurntLengthIsTheUnionOfTheDrawnLines) {
  struct Case {
    std::string name;
    std::vector<LaserChain> chains;
    int sharedEdges;
  };
  std::vector<Case> cases;
  {
    // A grid of 4 by 3 squares draws 3 * 3 + 4 * 2 = 17 inner edges twice, the same as 24 - 4 - 3.
    Case grid{"4 x 3 squares sharing edges", {}, 4 * 3 * 2 - 4 - 3};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) grid.chains.push_back(squareChain(i * 10, j * 10, 10));
    cases.push_back(grid);
  }
  cases.push_back(
      {"a line drawn twice", {polyChain({{0, 0}, {30, 20}}), polyChain({{0, 0}, {30, 20}})}, 1});
  // The second chain retraces the first backwards, so overlap must not depend on direction. The
  // third shares just 0.01 with the first edge, less than the 0.025 needed.
  cases.push_back({"reversed copy and a short partial overlap",
                   {polyChain({{0, 0}, {10, 0}, {10, 5}}), polyChain({{10, 5}, {10, 0}, {0, 0}}),
                    polyChain({{9.99, 0}, {20, 0}})},
                   3});
  cases.push_back({"a square across another, half its edge shared",
                   {squareChain(0, 0, 10), squareChain(10, 5, 10), squareChain(3, 3, 2)},
                   2});
  std::string input;
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.chains.size(); ++k)
      input += (k ? "|" : "") + test::pointsText(chainPolygon(c.chains[k]));
    input += "\n";
  }
  std::istringstream out(test::runPython(kUnionLength, input));
  for (Case& c : cases) {
    double expected = 0;
    out >> expected;
    removeOverlaps(c.chains, 0.025);
    EXPECT_NEAR(burnt(c.chains), expected, 0.05 * c.sharedEdges) << c.name;
    // The burnt length may exceed the union a little but not fall short of it, since that would
    // mean a drawn line was left unburnt.
    EXPECT_GT(burnt(c.chains), expected - 1e-6) << c.name;
  }
  // The first square is never touched; a stretch shorter than the distance stays on.
  EXPECT_EQ(cases[0].chains[0].segs.size(), 4u);
  EXPECT_FALSE(cases[2].chains[2].segs[0].off);
  EXPECT_TRUE(cases[1].chains[1].segs[0].off);
}

TEST(LaserOverlaps, ArcsAreNeitherExaminedNorStored) {
  // The second circle lies exactly on the first, and the line passes through (5, 0), where both
  // touch x = 5, yet all of them stay on.
  std::vector<LaserChain> chains = {circleChain({0, 0}, 5), circleChain({0, 0}, 5),
                                    polyChain({{5, -3}, {5, 3}})};
  removeOverlaps(chains, 0.025);
  for (const LaserChain& c : chains)
    for (const LaserSeg& s : c.segs) EXPECT_FALSE(s.off);
}

// The overlap rule read directly: every straight segment against every stored line of the
// chains before it.
std::vector<LaserChain> allPairsOverlaps(std::vector<LaserChain> chains, double dist) {
  // Lines are stored once their whole chain is done, so a chain is never compared with itself and
  // the one drawn first keeps burning.
  std::vector<std::pair<Vec2, Vec2>> stored;
  for (LaserChain& chain : chains) {
    std::vector<std::pair<double, double>> intervals;
    std::vector<double> cuts;
    std::vector<std::pair<Vec2, Vec2>> mine;
    double before = 0;
    Vec2 m = chain.start;
    for (const LaserSeg& seg : chain.segs) {
      double len = segLength(m, seg);
      // The length test keeps a segment of no length away from the division below. Arcs and
      // segments already off are neither compared nor stored.
      if (seg.kind == mkFeed && !seg.off && len > 1e-9) {
        Vec2 u = (seg.end - m) / len;
        for (auto [p1, p2] : stored) {
          // Both ends of the stored line must lie within dist of this segment's line, extended
          // without end. The negated form matters for NaN: its comparisons are false, so a
          // distance that is NaN skips the line and does not count as a match.
          if (!(std::abs(cross(u, p1 - m)) <= dist && std::abs(cross(u, p2 - m)) <= dist)) continue;
          double t1 = dot(u, p1 - m), t2 = dot(u, p2 - m);
          // The stored line is projected on the segment and cut to its ends. A segment from 0 to
          // 10 and a stored line from 9.99 to 20 give 9.99 and 10, a 0.01 overlap that is too
          // short to count at 0.025.
          double lo = std::clamp(std::min(t1, t2), 0.0, len);
          double hi = std::clamp(std::max(t1, t2), 0.0, len);
          if (hi - lo > dist) {
            intervals.push_back({before + lo, before + hi});
            cuts.push_back(before + lo);
            cuts.push_back(before + hi);
          }
        }
        mine.push_back({m, seg.end});
      }
      before += len;
      m = seg.end;
    }
    // Storing comes before the early exit, so a chain with no overlap of its own still turns off
    // later copies of itself.
    stored.insert(stored.end(), mine.begin(), mine.end());
    if (intervals.empty()) continue;
    std::sort(cuts.begin(), cuts.end());
    // splitChainAt gets its cuts in ascending order. Each piece then lies wholly in or out of an
    // interval, so testing its midpoint is enough and avoids comparing rounded ends.
    chain = splitChainAt(chain, cuts);
    std::vector<double> mids = segMidDistances(chain);
    for (std::size_t k = 0; k < mids.size(); ++k)
      for (auto [lo, hi] : intervals)
        if (lo < mids[k] && mids[k] < hi) chain.segs[k].off = true;
  }
  return chains;
}

// removeOverlaps checked piece by piece against the rule read directly; the pieces turned off.
int offAsAllPairs(const std::vector<LaserChain>& chains, double dist) {
  std::vector<LaserChain> ours = chains;
  removeOverlaps(ours, dist);
  std::vector<LaserChain> want = allPairsOverlaps(chains, dist);
  EXPECT_EQ(ours.size(), want.size());
  int off = 0;
  for (std::size_t i = 0; i < ours.size() && i < want.size(); ++i) {
    EXPECT_EQ(ours[i].segs.size(), want[i].segs.size()) << i;
    if (ours[i].segs.size() != want[i].segs.size()) continue;
    for (std::size_t k = 0; k < ours[i].segs.size(); ++k) {
      EXPECT_EQ(ours[i].segs[k].off, want[i].segs[k].off) << i << " " << k;
      off += ours[i].segs[k].off;
    }
  }
  return off;
}

TEST(LaserOverlaps, SheetOfLongDiagonalsMatchesTheAllPairsRule) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 1000);
  std::vector<LaserChain> chains;
  for (int i = 0; i < 60; ++i) {
    Vec2 a{at(random), at(random)}, b{at(random), at(random)};
    chains.push_back(polyChain({a, b}));
    if (i % 3 == 0) {  // part of it again, nudged within the distance
      // A normal of length 0.01, within both distances tried, so the copy covers the stretch from
      // 20 to 70 percent of the line.
      Vec2 n = normalisedOrZero(Vec2{a.y - b.y, b.x - a.x}) * 0.01;
      chains.push_back(polyChain({a + 0.2 * (b - a) + n, a + 0.7 * (b - a) + n}));
    }
    if (i % 5 == 0) chains.push_back(polyChain({b, a, {a.x, b.y}}));
  }
  chains.push_back(polyChain({{0, 0}, {1000, 1000}}));
  chains.push_back(polyChain({{1000, 1000}, {0, 0}}));
  // Coordinates and distances that no cell index can hold.
  chains.push_back(polyChain({{1e300, 0}, {-1e300, 5}}));
  // In the direct reading the length of this line is NaN, which fails the test for a minimum
  // length, so it is neither compared nor stored.
  chains.push_back(polyChain({{std::nan(""), 0}, {4, 5}}));
  chains.push_back(polyChain({{1e300, 0}, {-1e300, 5}}));
  for (double dist : {0.025, 0.5}) {
    // The sheet holds 20 nudged copies and 12 retraced lines, so the bound of 25 shows that the
    // comparison covered real overlaps.
    EXPECT_GT(offAsAllPairs(chains, dist), 25);
  }
  std::vector<LaserChain> huge = chains;
  removeOverlaps(huge, 1e300);  // a cell size past the range of a cell index
  removeOverlaps(huge, std::numeric_limits<double>::infinity());
}

// Short lines on both sides of the origin, where cell indices turn negative: many lines share
// cells, nudged copies lie within the distance and pieces cross from cell to cell.
TEST(LaserOverlaps, LinesRoundTheOriginMatchTheAllPairsRule) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(-40, 40), step(-6, 6);
  std::vector<LaserChain> chains;
  for (int i = 0; i < 150; ++i) {
    Vec2 a{at(random), at(random)};
    Vec2 b = a + Vec2{step(random), step(random)}, c = b + Vec2{step(random), step(random)};
    chains.push_back(polyChain({a, b, c}));
    if (i % 2 == 0) {
      Vec2 n = normalisedOrZero(Vec2{a.y - b.y, b.x - a.x}) * 0.01;
      chains.push_back(polyChain({b + n, a + 0.3 * (b - a) + n}));
    }
  }
  EXPECT_GT(offAsAllPairs(chains, 0.025), 50);
}

TEST(LaserTabs, AutomaticTabsAreEvenlySpreadWithTheStatedLength) {
  struct Case {
    std::string name;
    LaserChain chain;
    std::int64_t count, countMax;
    bool bySpacing;
    double spacing, size;
    int tabs;
  };
  // By spacing, the count is the length over the spacing, rounded, then held to the maximum and
  // after that raised to the count: 400 / 50 = 8, then 6 with a maximum of 6, and 12 with a count
  // of 12 although the maximum is 10. Without spacing the count is taken as it is.
  std::vector<Case> cases = {
      {"square 100, 4 tabs", squareChain(0, 0, 100), 4, 10, false, 50, 0.5, 4},
      {"by spacing 50", squareChain(0, 0, 100), 4, 10, true, 50, 0.5, 8},
      {"by spacing, at most 6", squareChain(0, 0, 100), 4, 6, true, 50, 0.5, 6},
      {"by spacing, at least 12", squareChain(0, 0, 100), 12, 10, true, 50, 0.5, 12},
      {"square 0.5, tabs shortened", squareChain(0, 0, 0.5), 4, 10, false, 50, 0.5, 4},
      {"circle of arcs", circleChain({3, 4}, 20), 5, 10, false, 50, 1.5, 5},
      {"circle by spacing 37 rounds 3.4 to 3", circleChain({3, 4}, 20), 1, 10, true, 37, 1.5, 3},
  };
  for (const Case& c : cases) {
    LaserCutParams p;
    p.tabs = true;
    p.tabCount = c.count;
    p.tabCountMax = c.countMax;
    p.tabsBySpacing = c.bySpacing;
    p.tabSpacing = c.spacing;
    p.tabSize = c.size;
    std::vector<LaserChain> chains = {c.chain, polyChain({{0, -5}, {50, -5}})};
    applyTabs(chains, p, {}, 0.55);
    double len = chainLength(c.chain);
    auto off = test::stretches(chains[0], [](const LaserSeg& s) { return s.off; });
    ASSERT_EQ(off.size(), static_cast<std::size_t>(c.tabs)) << c.name;
    // A tab takes at most half its share of the chain. The 0.5 square is 2 round, each of its four
    // tabs has a share of 0.5, so a tab shrinks from 0.5 to 0.25.
    double tab = std::min(c.size, len / c.tabs / 2);
    for (int j = 0; j < c.tabs; ++j) {
      EXPECT_NEAR(off[j].second - off[j].first, tab, 1e-6) << c.name << " tab " << j;
      // Tabs sit in the middle of equal shares, at 50, 150, 250 and 350 on the 100 square, so none
      // crosses the chain's start, where it would be counted as two stretches.
      EXPECT_NEAR((off[j].first + off[j].second) / 2, (j + 0.5) * len / c.tabs, 1e-6) << c.name;
    }
    EXPECT_NEAR(chainLength(chains[0]), len, 1e-9);
    EXPECT_EQ(chains[1].segs.size(), 1u) << "an open chain gets no tabs";
  }
}

TEST(LaserTabs, TabPowerIsClampedAndHandPlacedTabsWrap) {
  for (auto [power, want] : {std::pair{30.0, 30.0}, {150.0, 100.0}, {0.0, 0.0}}) {
    LaserCutParams p;
    p.tabs = true;
    p.tabPower = power;
    std::vector<LaserChain> chains = {squareChain(0, 0, 100)};
    applyTabs(chains, p, {}, 0.55);
    auto weak = test::stretches(
        chains[0], [&](const LaserSeg& s) { return want > 0 ? !s.off && s.power == want : s.off; });
    EXPECT_EQ(weak.size(), 4u) << power;
    for (const LaserSeg& s : chains[0].segs) EXPECT_TRUE(s.power == 50 || s.power == want);
  }
  // t = 0.999 of a 100 mm square drawn from (0, 0): 399.6 along, a 2 mm tab over the start.
  Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {100, 0}}, false);
  std::vector<Path> paths = {open, square};
  std::vector<std::int64_t> ids = {7, 7};
  // The whole part of a position drops out: 2.375 is 0.375 of 400, 150 along, at (100, 50). No
  // vector has id 8, and the open vector, though it shares id 7, gives no point, so two points are
  // left.
  std::vector<TabPosition> positions = {{7, 0.999}, {7, 2.375}, {8, 0.5}};
  std::vector<Vec2> points = manualTabPoints(paths, ids, positions);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].x, 0, 1e-9);
  EXPECT_NEAR(points[0].y, 0.4, 1e-9);
  EXPECT_NEAR(points[1].x, 100, 1e-9);
  EXPECT_NEAR(points[1].y, 50, 1e-9);
  LaserCutParams p;
  p.tabs = p.manualTabs = true;
  p.tabSize = 2;
  points.push_back({500, 500});  // near no chain: no tab
  std::vector<LaserChain> chains = {squareChain(0, 0, 100)};
  applyTabs(chains, p, points, 0.55);
  auto off = test::stretches(chains[0], [](const LaserSeg& s) { return s.off; });
  // The tab at 399.6 runs from 398.6 to 400.6, past the end at 400, so it shows as one stretch at
  // each end of the chain. With the tab at 150 that makes three.
  ASSERT_EQ(off.size(), 3u);
  EXPECT_NEAR(off[0].first, 0, 1e-9);
  EXPECT_NEAR(off[0].second, 0.6, 1e-9);
  EXPECT_NEAR(off[1].first, 149, 1e-9);
  EXPECT_NEAR(off[1].second, 151, 1e-9);
  EXPECT_NEAR(off[2].first, 398.6, 1e-9);
  EXPECT_NEAR(off[2].second, 400, 1e-9);
}

// A ring counts as inner when its first point lies in another ring of larger area. Answers come
// back in input order, 1 for inner.
constexpr const char* kInsideLarger = R"(
import sys
from shapely.geometry import Polygon, Point
rings = []
for line in open(sys.argv[1]):
    w = [float(v) for v in line.split()]
    rings.append(list(zip(w[0::2], w[1::2])))
polys = [Polygon(r) for r in rings]
for i, p in enumerate(polys):
    inner = any(j != i and q.area > p.area and q.contains(Point(rings[i][0])) for j, q in enumerate(polys))
    print(1 if inner else 0)
)";

TEST(LaserTabs, SkipInnerTabsLeavesShapesInsideLargerOnes) {
  // The square at (90, 90) sticks out of the large one, but its first point is inside, so it
  // counts as inner. With the small squares at (10, 10), (40, 40) and (195, -5) and the circle
  // about (50, 50), that makes five.
  std::vector<LaserChain> chains = {squareChain(10, 10, 5),  circleChain({50, 50}, 30),
                                    squareChain(0, 0, 100),  squareChain(40, 40, 4),
                                    squareChain(90, 90, 30), circleChain({200, 0}, 10),
                                    squareChain(195, -5, 2)};
  std::string input;
  for (const LaserChain& c : chains) input += test::pointsText(chainPolygon(c)) + "\n";
  std::istringstream out(test::runPython(kInsideLarger, input));
  LaserCutParams p;
  p.tabs = p.skipInnerTabs = true;
  p.tabCount = 2;
  applyTabs(chains, p, {}, 0.55);
  int innerCount = 0;
  for (const LaserChain& c : chains) {
    int inner = -1;
    out >> inner;
    innerCount += inner;
    bool tabbed = !test::stretches(c, [](const LaserSeg& s) { return s.off; }).empty();
    EXPECT_EQ(tabbed, inner == 0) << test::pointsText({c.start});
  }
  EXPECT_EQ(innerCount, 5);
}

TEST(LaserTabs, CountsNoChainCanHoldAreRefused) {
  // A spacing of 0 marks the row that tests the count. In the other, 400 / 1e-12 asks for 4e14
  // tabs, and the huge maximum keeps that number from being capped before it is refused.
  for (auto [count, spacing] :
       {std::pair<std::int64_t, double>{1'000'000'000'000, 0}, {4, 1e-12}}) {
    LaserCutParams p;
    p.tabs = true;
    p.tabCount = count;
    p.tabsBySpacing = spacing > 0;
    p.tabSpacing = spacing;
    p.tabCountMax = std::numeric_limits<std::int64_t>::max();
    std::vector<LaserChain> chains = {squareChain(0, 0, 100)};
    try {
      applyTabs(chains, p, {}, 0.55);
      ADD_FAILURE() << count;
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(spacing > 0 ? "spacing" : "tabCount"), std::string::npos)
          << e.what();
    }
  }
}

TEST(LaserPerforation, DashesAndGapsOfExactLengthFromTheStart) {
  std::vector<LaserChain> line = {polyChain({{0, 0}, {5, 0}})};
  perforateChains(line, 1, 1);
  auto on = test::stretches(line[0], [](const LaserSeg& s) { return !s.off; });
  ASSERT_EQ(on.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(on[k].first, 2 * k, 1e-12);
    EXPECT_NEAR(on[k].second, 2 * k + 1, 1e-12);
  }
  std::vector<LaserChain> chains = {squareChain(0, 0, 10), circleChain({30, 0}, 3),
                                    polyChain({{0, 20}, {7, 23}, {7, 40}, {-5, 41}})};
  // The pattern repeats every 1.15 and runs on round corners. On the square, 40 round, dash 34
  // goes from 39.1 to 39.8, and the gap after it is cut from 0.45 to the 0.2 that remains.
  double cut = 0.7, skip = 0.45;
  perforateChains(chains, cut, skip);
  for (const LaserChain& c : chains) {
    double len = chainLength(c);
    auto dashes = test::stretches(c, [](const LaserSeg& s) { return !s.off; });
    auto gaps = test::stretches(c, [](const LaserSeg& s) { return s.off; });
    ASSERT_GT(dashes.size(), 10u);
    EXPECT_NEAR(dashes[0].first, 0, 1e-12);
    for (std::size_t k = 0; k < dashes.size(); ++k) {
      EXPECT_NEAR(dashes[k].first, k * (cut + skip), 1e-9);
      EXPECT_NEAR(dashes[k].second, std::min(len, k * (cut + skip) + cut), 1e-9);
    }
    for (std::size_t k = 0; k < gaps.size(); ++k)
      EXPECT_NEAR(gaps[k].second - gaps[k].first, std::min(skip, len - gaps[k].first), 1e-9);
  }
  // A length of 2,000,000 at 0.002 a period would make 1e9 dashes. No error is expected here: the
  // chain stays one burning segment.
  std::vector<LaserChain> far = {polyChain({{0, 0}, {2'000'000, 0}})};
  perforateChains(far, 0.001, 0.001);
  EXPECT_EQ(far[0].segs.size(), 1u);
  EXPECT_FALSE(far[0].segs[0].off);
}

}  // namespace
}  // namespace torlen
