/*
 * Checks that cut chains are put into a shorter order without breaking the orders that matter.
 * Whole jobs are built from shape cuts, reordered in place and matched back to the original by
 * chainPositions. The single steps run on handmade chains: the two grouping functions fill a
 * ChainOrderRules with pairs that must keep their order and a parent table of parts, and
 * placeChains picks the sequence from it. Their results are compared with plain searches written
 * out in the tests. Seeds are fixed, so a failing round repeats with the same standard library.
 */
#include "toolpaths/cutorder/chain_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/chain_order_steps.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// The default diameter of 3 matches the 1.5 radius by which the shapely script below widens the
// outlines; change one and the other has to follow.
ToolpathPtr emptyJob(double toolDiameter = 3) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(toolDiameter));
  tp->homeZ = 20;
  return tp;
}

// The position of each chain of `before` in `after`, whose moves must come through unchanged.
std::vector<std::size_t> chainPositions(const Toolpath& before, const Toolpath& after) {
  ChainSplit a = splitCutChains(before);
  ChainSplit b = splitCutChains(after);
  EXPECT_TRUE(a.clean && b.clean);
  EXPECT_EQ(a.chains.size(), b.chains.size());
  std::vector<std::size_t> position(a.chains.size(), 0);
  // A chain of the new order can be claimed only once, so two chains with identical moves are
  // matched to two different places.
  std::vector<bool> used(b.chains.size(), false);
  for (std::size_t i = 0; i < a.chains.size(); ++i) {
    // Both indices of a chain are inclusive, hence the + 1 for the end iterator.
    auto span = [](const Toolpath& tp, const CutChain& c) {
      return std::vector<Move>(tp.moves.begin() + c.first, tp.moves.begin() + c.last + 1);
    };
    std::vector<Move> moves = span(before, a.chains[i]);
    bool found = false;
    for (std::size_t j = 0; j < b.chains.size() && !found; ++j) {
      if (!used[j] && span(after, b.chains[j]) == moves) {
        used[j] = true;
        position[i] = j;
        found = true;
      }
    }
    // A chain without a match keeps position 0, so after this failure the returned positions mean
    // nothing.
    EXPECT_TRUE(found) << "chain " << i << " changed";
  }
  return position;
}

TEST(ReorderCutChains, DepthPassesOfSeparateSquaresGoSquareBySquare) {
  ToolpathPtr tp = emptyJob();
  const test::ShapeCut squares[] = {{{0, 0}, 4}, {{20, 0}, 4}, {{40, 0}, 4}};
  for (double depth : {1.0, 2.0}) {
    for (const test::ShapeCut& s : squares) test::addShapeCut(*tp, s, depth);
  }
  addRapid(*tp, 0, 0, 20);  // back home at the end
  Toolpath before = *tp;
  reorderCutChains(*tp);
  // The chains were emitted as squares A, B, C at depth 1 and then A, B, C at depth 2. Square by
  // square they become A1 A2 B1 B2 C1 C2, so B1, chain 1, lands at 2 and A2, chain 3, lands at 1.
  EXPECT_EQ(chainPositions(before, *tp), (std::vector<std::size_t>{0, 2, 4, 1, 3, 5}));
  // The closing move home belongs to no chain and has to stay last.
  EXPECT_EQ(tp->moves.back(), before.moves.back());
  // Each second pass starts where the first ended: no travel between them.
  EXPECT_EQ(tp->moves.size(), before.moves.size() - 3);
}

TEST(ReorderCutChains, CasesThatStayUnchanged) {
  auto unchanged = [](const Toolpath& tp) {
    Toolpath copy = tp;
    reorderCutChains(copy);
    // NaN is unequal to itself, so comparing the moves directly would report a change in a job
    // that was left alone.
    return test::dumpMoves(copy) == test::dumpMoves(tp);  // NaN-safe
  };
  // The farther shape comes first, yet a job of only two chains is not reordered.
  ToolpathPtr two = emptyJob();
  test::addShapeCut(*two, {{30, 0}, 4}, 1);
  test::addShapeCut(*two, {{0, 0}, 4}, 1);
  EXPECT_TRUE(unchanged(*two));

  ToolpathPtr nearest = emptyJob();  // already in the nearest order
  for (double x : {0.0, 20.0, 40.0}) test::addShapeCut(*nearest, {{x, 0}, 4}, 1);
  EXPECT_TRUE(unchanged(*nearest));

  ToolpathPtr feedAbove = emptyJob();  // a feed at safe height between chains
  for (double x : {40.0, 0.0, 20.0}) test::addShapeCut(*feedAbove, {{x, 0}, 4}, 1);
  ChainSplit split = splitCutChains(*feedAbove);
  // Inserted straight after the last move of the first chain, the feed is neither part of a cut
  // nor a rapid between cuts, and the whole job is then left as it is.
  feedAbove->moves.insert(feedAbove->moves.begin() + split.chains[0].last + 1,
                          Move{mkFeed, 10, 10, feedAbove->safeZ, 0, 0, 0, 0, 0});
  EXPECT_TRUE(unchanged(*feedAbove));

  ToolpathPtr open = emptyJob();  // the last chain never climbs back
  for (double x : {40.0, 0.0, 20.0}) test::addShapeCut(*open, {{x, 0}, 4}, 1);
  open->moves.pop_back();
  EXPECT_TRUE(unchanged(*open));

  ToolpathPtr far = emptyJob();
  for (double x : {40.0, 0.0, 20.0}) test::addShapeCut(*far, {{x, 0}, 4}, 1);
  // The same layout is first shown to be reordered, so the two results after it come from the bad
  // coordinate alone. 1e200 is finite, but its square overflows to infinity.
  EXPECT_FALSE(unchanged(*far));
  far->moves[3].y = NAN;
  EXPECT_TRUE(unchanged(*far));
  far->moves[3].y = 1e200;
  EXPECT_TRUE(unchanged(*far));
}

TEST(ReorderCutChains, ACircleInsideASquareKeepsItsPlace) {
  for (bool circleFirst : {true, false}) {
    ToolpathPtr tp = emptyJob();
    const test::ShapeCut square{{0, 0}, 30};
    const test::ShapeCut circle{{0, 0}, 6, true};
    // The small squares at 60 and 90 give the reordering something to move. The nested pair are
    // chains 1 and 3, tried with either one cut first, and whichever came first must stay first.
    test::addShapeCut(*tp, {{60, 0}, 4}, 1);
    test::addShapeCut(*tp, circleFirst ? circle : square, 1);
    test::addShapeCut(*tp, {{90, 0}, 4}, 1);
    test::addShapeCut(*tp, circleFirst ? square : circle, 1);
    Toolpath before = *tp;
    reorderCutChains(*tp);
    std::vector<std::size_t> at = chainPositions(before, *tp);
    EXPECT_LT(at[1], at[3]);
    EXPECT_NE(tp->moves, before.moves);
  }
}

TEST(ReorderCutChains, StopsWithTheMovesUnchanged) {
  std::thread([] {
    markOpWorker();
    ToolpathPtr tp = emptyJob();
    for (double x : {40.0, 0.0, 20.0}) test::addShapeCut(*tp, {{x, 0}, 4}, 1);
    Toolpath before = *tp;
    // The stop is already set when the reordering starts. The moves must equal the copy after the
    // throw, so a stopped job is not left partly reordered, and the flag is cleared again
    // afterwards.
    setOpStop(true);
    EXPECT_THROW(reorderCutChains(*tp), OpStopped);
    setOpStop(false);
    EXPECT_EQ(tp->moves, before.moves);
  }).join();
}

// A random layout of squares and circles, some nested, some touching, with depth passes emitted
// layer by layer in a shuffled order.
ToolpathPtr randomLayout(std::mt19937& rng, std::vector<Polyline>& outlines) {
  ToolpathPtr tp = emptyJob(3);
  std::uniform_real_distribution<double> jitter(-3, 3);
  std::uniform_int_distribution<int> pick(0, 5);
  std::vector<test::ShapeCut> shapes;
  for (int gy = 0; gy < 4; ++gy) {
    for (int gx = 0; gx < 4; ++gx) {
      // Centres lie 15 apart and move by up to 3 each way, so neighbours are sometimes close
      // enough to touch.
      Vec2 c{gx * 15.0 + jitter(rng), gy * 15.0 + jitter(rng)};
      int kind = pick(rng);
      // Sizes run from 2.5 to 5.5, and odd kinds are circles. Kinds 0 and 1 add a second shape,
      // which gives nested and touching pairs in addition to chance meetings.
      shapes.push_back({c, 4 + jitter(rng) / 2, kind % 2 == 1, 20});
      if (kind == 0) shapes.push_back({c, 11, false});               // a square round it
      if (kind == 1) shapes.push_back({c + Vec2{4.5, 0}, 3, true});  // a touching circle
    }
  }
  // Shuffled once before the depth loop, so both layers visit the shapes in the same order.
  std::shuffle(shapes.begin(), shapes.end(), rng);
  for (double depth : {1.0, 2.5}) {
    for (const test::ShapeCut& s : shapes) {
      test::addShapeCut(*tp, s, depth);
      // Outlines are stored in the order in which the cuts are emitted, so outline i belongs to
      // chain i. The pair numbers printed by the shapely script are used as chain indices and
      // depend on this.
      outlines.push_back(test::shapeOutline(s));
    }
  }
  return tp;
}

// Oracle: shapely. Chains whose swept areas (outlines buffered by the tool radius) meet, and
// chains whose outline holds another's, keep their relative order; every chain comes through
// unchanged.
TEST(ReorderCutChains, TouchingAndNestedChainsKeepTheirOrder) {
  // One generator runs through the rounds, so each gets a different layout.
  std::mt19937 rng(41);
  for (int round = 0; round < 4; ++round) {
    std::vector<Polyline> outlines;
    ToolpathPtr tp = randomLayout(rng, outlines);
    Toolpath before = *tp;
    reorderCutChains(*tp);
    // An unchanged job would pass the order checks below without testing anything.
    ASSERT_NE(tp->moves, before.moves);
    std::vector<std::size_t> at = chainPositions(before, *tp);
    std::string input = std::to_string(outlines.size()) + "\n";
    for (const Polyline& o : outlines) {
      input += std::to_string(o.size());
      for (Vec2 p : o) input += " " + test::fullPrecision(p.x) + " " + test::fullPrecision(p.y);
      input += "\n";
    }
    std::istringstream out(test::runPythonOracle(R"(import sys
from shapely.geometry import LineString, Polygon
t = open(sys.argv[1]).read().split()
n = int(t[0]); pos = 1; rings = []
for _ in range(n):
    k = int(t[pos]); pos += 1
    rings.append([(float(t[pos + 2 * i]), float(t[pos + 2 * i + 1])) for i in range(k)])
    pos += 2 * k
swept = [LineString(r).buffer(1.5) for r in rings]
areas = [Polygon(r) for r in rings]
for a in range(n):
    for b in range(a + 1, n):
        if swept[a].intersects(swept[b]) or areas[a].contains(areas[b]) or areas[b].contains(areas[a]):
            print(a, b)
)",
                                                 input));
    int pairs = 0;
    std::size_t a = 0, b = 0;
    while (out >> a >> b) {
      ++pairs;
      // The script prints pairs with a < b, so chain a was cut first in the original job.
      EXPECT_LT(at[a], at[b]) << "chains " << a << " and " << b;
    }
    // Each of the 16 grid places holds at least one shape whose two passes overlap, which alone
    // gives 16 pairs; the rest come from added or neighbouring shapes.
    EXPECT_GT(pairs, 16);  // at least the depth passes of each shape
  }
}

// The searches over indexed cells give what comparing every pair and scanning every chain gives,
// ties included.
TEST(ChainOrderSteps, IndexedSearchesMatchBruteForce) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 12);
  std::uniform_int_distribution<int> size(1, 6);
  std::size_t nestings = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<CutChain> chains(60);
    for (CutChain& c : chains) {
      // Whole-number corners give equal bounds and equally near entries.
      Vec2 lo{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
      Vec2 hi = lo + Vec2{static_cast<double>(size(rng)), static_cast<double>(size(rng))};
      c.outline = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo};
      c.bounds = rectFromCorners(lo, hi);
      c.entry = lo;
      c.exit = {static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
    }
    ChainOrderRules rules;
    rules.parent.resize(chains.size());
    // A chain begins as its own parent, that is, as a part of one.
    for (std::size_t i = 0; i < chains.size(); ++i) rules.parent[i] = static_cast<std::int64_t>(i);
    // Copied before the grouping fills the rules, so both methods start from the same single-chain
    // parts.
    ChainOrderRules brute = rules;
    groupNestedChains(chains, rules);
    for (std::size_t m = 0; m < chains.size(); ++m) {
      for (std::size_t a = 0; a < chains.size(); ++a) {
        const Rect& M = chains[m].bounds;
        const Rect& A = chains[a].bounds;
        // Bounds may share edges, but equal bounds are skipped; otherwise two such chains would
        // each count as holding the other. Bounds alone are not enough, so the first corner is
        // then tested against the outline.
        bool inside = M.minX <= A.minX && M.minY <= A.minY && A.maxX <= M.maxX && A.maxY <= M.maxY;
        bool same = M.minX == A.minX && M.minY == A.minY && M.maxX == A.maxX && M.maxY == A.maxY;
        if (m == a || !inside || same) continue;
        if (!pointInPolygon(chains[m].outline, chains[a].outline.front())) continue;
        // The pair is stored lower index first whichever chain is the outer one, because the rule
        // keeps the original order and does not put inside before outside.
        brute.before.emplace_back(std::min(m, a), std::max(m, a));
        joinParts(brute.parent, static_cast<std::int64_t>(m), static_cast<std::int64_t>(a));
      }
    }
    // The order in which nesting pairs are found is left open, so both lists are sorted before
    // they are compared.
    auto sorted = [](std::vector<std::pair<std::int64_t, std::int64_t>> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(rules.before), sorted(brute.before));
    nestings += brute.before.size();
    for (std::size_t i = 0; i < chains.size(); ++i) {
      EXPECT_EQ(findPart(rules.parent, static_cast<std::int64_t>(i)),
                findPart(brute.parent, static_cast<std::int64_t>(i)));
    }

    // Placement by scanning every chain.
    std::vector<std::int64_t> count(chains.size(), 0);
    // Counts how many chains still have to be cut before each one; a chain may be picked when its
    // count reaches 0.
    for (auto [x, y] : rules.before) ++count[static_cast<std::size_t>(y)];
    std::vector<bool> placed(chains.size(), false);
    std::vector<std::int64_t> expected;
    Vec2 at{-3, 5};
    std::int64_t part = -1;
    while (expected.size() < chains.size()) {
      std::int64_t pick = -1;
      // The first pass looks only within the part just cut, the second among all parts, so a part
      // is continued while it has a chain ready. The starting part of -1 matches none, which
      // leaves the first pick to the second pass.
      for (int pass = 0; pass < 2 && pick < 0; ++pass) {
        double best = 0;
        for (std::size_t c = 0; c < chains.size(); ++c) {
          std::int64_t p = findPart(rules.parent, static_cast<std::int64_t>(c));
          if (placed[c] || count[c] != 0 || (pass == 0 && p != part)) continue;
          double d = lengthSquared(chains[c].entry - at);
          // The strict comparison lets the lowest index win a tie, and placeChains has to settle
          // ties the same way.
          if (pick < 0 || d < best) {
            pick = static_cast<std::int64_t>(c);
            best = d;
          }
        }
      }
      // Pairs lead from a lower to a higher index and so cannot form a cycle; some unplaced chain
      // is ready at every step.
      ASSERT_GE(pick, 0);
      placed[static_cast<std::size_t>(pick)] = true;
      expected.push_back(pick);
      for (auto [x, y] : rules.before) {
        if (x == pick) --count[static_cast<std::size_t>(y)];
      }
      part = findPart(rules.parent, pick);
      // The next distance is measured from where this chain ends, which here differs from where it
      // began.
      at = chains[static_cast<std::size_t>(pick)].exit;
    }
    EXPECT_EQ(placeChains(chains, rules, {-3, 5}), expected) << "round " << round;
  }
  // Guards against random layouts with too few nested pairs to test the rule.
  EXPECT_GT(nestings, 100u);
}

// The grouping of touching chains gives what a plain grid of every point, each tested by its
// distance to the segment, gives: the same records in the same order and the same parts. Corners
// on a 1/8 mm lattice put many grid points at or near the reach.
TEST(ChainOrderSteps, TouchingGroupsMatchAPlainGrid) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(0, 240);
  std::uniform_int_distribution<int> corners(2, 6);
  for (int round = 0; round < 20; ++round) {
    std::vector<CutChain> chains(40);
    for (CutChain& c : chains) {
      int n = corners(rng);
      // Dividing 0 to 240 by 8 gives corners from 0 to 30 mm, the extent used for the size of the
      // grid below. The outlines are left open.
      for (int k = 0; k < n; ++k) c.outline.push_back({coord(rng) / 8.0, coord(rng) / 8.0});
      c.bounds = emptyRect();
      for (Vec2 p : c.outline) c.bounds = includePoint(c.bounds, p);
    }
    // The two radii cover both sides of the cell rule: 1.5 gives a cell of 0.75, while 0.4 would
    // give 0.2 and is raised to 0.25.
    const double r = round % 2 == 0 ? 1.5 : 0.4;
    ChainOrderRules rules;
    rules.parent.resize(chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) rules.parent[i] = static_cast<std::int64_t>(i);
    ChainOrderRules plain = rules;
    groupTouchingChains(chains, r, rules);

    const double cell = std::max(r / 2, 0.25), margin = std::max(r, 0.5) + r;
    // A point is at most 0.7071 of a cell from the nearest grid point, so with 0.71 a cut's swept
    // area cannot slip between grid points. For a radius of 1.5 the reach is 0.71 * 0.75 + 1.5 =
    // 2.0325.
    const double reach = 0.71 * cell + r;
    Rect all = emptyRect();
    for (const CutChain& c : chains) all = unionRects(all, c.bounds);
    const Vec2 lo{all.minX - margin, all.minY - margin};
    // One more than the number of cells, since points are counted. With a radius of 1.5 the margin
    // is 3, so 36 / 0.75 gives 48 cells and 49 points a side.
    const auto side = static_cast<int>(std::ceil((30 + 2 * margin) / cell)) + 1;
    std::vector<int> owner(static_cast<std::size_t>(side * side), -1);
    std::vector<int> noted(chains.size(), -1);
    for (int m = 0; m < static_cast<int>(chains.size()); ++m) {
      const Polyline& o = chains[static_cast<std::size_t>(m)].outline;
      for (std::size_t s = 1; s < o.size(); ++s) {
        for (int k = 0; k < side; ++k) {
          for (int c = 0; c < side; ++c) {
            int& own = owner[static_cast<std::size_t>(k * side + c)];
            if (own == m || distToSegment(o[s - 1], o[s], lo + Vec2{c * cell, k * cell}) > reach)
              continue;
            // The noted table holds the last chain that was paired with this owner, so a pair
            // sharing many grid points is recorded once.
            if (own >= 0 && noted[static_cast<std::size_t>(own)] != m) {
              noted[static_cast<std::size_t>(own)] = m;
              plain.before.emplace_back(own, m);
              joinParts(plain.parent, own, m);
            }
            // The newest chain takes over the point. A later one is paired only with it, and links
            // to earlier chains follow through the one between them.
            own = m;
          }
        }
      }
    }
    // Compared without sorting: here the order of the records has to agree too.
    ASSERT_EQ(rules.before, plain.before) << "round " << round;
    EXPECT_EQ(rules.parent, plain.parent);
  }
}

// On a sheet of 6 x 6 m the grouping grid's cell stays fine: a 3 mm tool's cuts that lie 4.2 to
// 6 mm apart are not grouped (the fine grid groups below about 4.07 mm), ones 2.5 mm apart are.
TEST(ChainOrderSteps, PartsThatDoNotTouchStaySeparateOnALargeSheet) {
  std::vector<CutChain> chains;
  auto square = [&](Vec2 lo) {
    Vec2 hi = lo + Vec2{4, 4};
    CutChain& c = chains.emplace_back();
    c.outline = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo};
    c.bounds = rectFromCorners(lo, hi);
    c.entry = lo;
    c.exit = lo;
  };
  std::mt19937 rng(11);
  // Two cuts share a grid point only if they are at most twice the reach apart, 2 * 2.0325 =
  // 4.065, so gaps from 4.2 up must leave them separate.
  std::uniform_real_distribution<double> gap(4.2, 6);
  double x = 0;
  for (int i = 0; i < 40; ++i) {
    square({x, 0});
    x += 4 + gap(rng);
  }
  square({x, 0});
  // The squares are 4 wide, so a shift of 6.5 leaves a gap of 2.5 between chains 40 and 41.
  square({x + 6.5, 0});
  // This far square only stretches the common bounds to 6 m; a cell that grew with the sheet would
  // join the row of squares.
  square({6000, 6000});
  ChainOrderRules rules;
  rules.parent.resize(chains.size());
  for (std::size_t i = 0; i < chains.size(); ++i) rules.parent[i] = static_cast<std::int64_t>(i);
  groupTouchingChains(chains, 1.5, rules);
  for (std::int64_t i = 0; i < 40; ++i) EXPECT_EQ(findPart(rules.parent, i), i) << "square " << i;
  EXPECT_EQ(findPart(rules.parent, 41), 40);
  EXPECT_EQ(rules.before, (std::vector<std::pair<std::int64_t, std::int64_t>>{{40, 41}}));
}

TEST(ChainOrderSteps, TravelAndParts) {
  std::vector<CutChain> chains(3);
  chains[0].entry = {3, 4};
  chains[0].exit = {3, 4};
  chains[1].entry = {3, 8};
  chains[1].exit = {0, 0};
  chains[2].entry = {6, 4};
  chains[2].exit = {6, 4};
  // Travel runs from the start to the first entry, then from each exit to the next entry: (0, 0)
  // to (3, 4) is 5, (3, 4) to (3, 8) is 4, and (0, 0) to (6, 4) is the hypotenuse. No trip back is
  // added.
  EXPECT_DOUBLE_EQ(chainTravel(chains, std::vector<std::int64_t>{0, 1, 2}, {0, 0}),
                   5 + 4 + std::hypot(6, 4));
  EXPECT_EQ(chainTravel(chains, std::vector<std::int64_t>{}, {0, 0}), 0);
  std::vector<std::int64_t> parent{0, 1, 2, 3};
  // Joining 3 to 2 and then 2 to 1 makes one part named by its lowest index, 1, whatever the
  // argument order. The tests above compare part numbers directly and rely on this naming.
  joinParts(parent, 3, 2);
  joinParts(parent, 2, 1);
  EXPECT_EQ(findPart(parent, 3), 1);
  EXPECT_EQ(findPart(parent, 0), 0);
}

}  // namespace
}  // namespace torlen
