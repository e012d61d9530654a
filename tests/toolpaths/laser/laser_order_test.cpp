// Oracles: shapely's containment for the inner-first order; a brute-force choice over every
// (chain, start) candidate for the starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <tuple>

#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"

namespace torlen {
namespace {

using test::circleChain;
using test::polyChain;
using test::squareChain;

// Chains are told apart by the power of their first segment.
std::vector<LaserChain> numbered(std::vector<LaserChain> chains) {
  // Each segment gets the number, not just the first, because reversing or rotating a chain can
  // bring another segment to the front.
  for (std::size_t i = 0; i < chains.size(); ++i)
    for (LaserSeg& s : chains[i].segs) s.power = static_cast<double>(i);
  return chains;
}

// Needs a chain with at least one segment. After numbered() the id is the chain's index in the
// input.
int idOf(const LaserChain& c) { return static_cast<int>(c.segs.front().power); }

// The arguments are bare flags, so their order matters: the masks in the tests use bit 1 for
// shortest, 2 for reverse, 4 for best and 8 for corner.
LaserCutParams orderParams(bool inner, bool shortest, bool reverse, bool best, bool corner) {
  LaserCutParams p;
  p.innerFirst = inner;
  p.shortestTravel = shortest;
  p.allowReverse = reverse;
  p.bestStart = best;
  p.startAtCorner = corner;
  return p;
}

std::vector<int> ids(const std::vector<LaserChain>& chains) {
  std::vector<int> out;
  for (const LaserChain& c : chains) out.push_back(idOf(c));
  return out;
}

TEST(LaserOrder, InnerShapesFirstAndTheStartsTheOptionsAsk) {
  LaserCutParams off = orderParams(false, false, false, false, false);
  std::vector<LaserChain> input =
      numbered({squareChain(0, 0, 50), squareChain(10, 10, 5), polyChain({{100, 0}, {0, -10}})});
  std::vector<LaserChain> same = orderChains(input, off, {0, 0});
  EXPECT_EQ(ids(same), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(same[0].start.x, 0);

  // shortestTravel is on as well, so going inside first has to win over going to the nearest.
  LaserCutParams inner = orderParams(true, true, false, false, false);
  // A ring: the hole first although the outline comes first and is nearer.
  EXPECT_EQ(
      ids(orderChains(numbered({squareChain(0, 0, 50), squareChain(20, 20, 10)}), inner, {0, 0})),
      (std::vector<int>{1, 0}));
  // Three nested squares, outermost first in the input.
  EXPECT_EQ(ids(orderChains(
                numbered({squareChain(0, 0, 90), squareChain(10, 10, 70), squareChain(20, 20, 50)}),
                inner, {0, 0})),
            (std::vector<int>{2, 1, 0}));
  // Drawn twice: neither waits, the first in order wins the tie.
  EXPECT_EQ(
      ids(orderChains(numbered({squareChain(5, 5, 10), squareChain(5, 5, 10)}), inner, {0, 0})),
      (std::vector<int>{0, 1}));

  // An open line whose end is nearer home.
  std::vector<LaserChain> line = numbered({polyChain({{50, 0}, {1, 1}})});
  // From (0, 0) the end (1, 1) is at squared distance 2 and the start (50, 0) at 2500. The line
  // may be entered from its end just when allowReverse is set.
  EXPECT_EQ(orderChains(line, orderParams(false, true, true, false, false), {0, 0})[0].start.x, 1);
  EXPECT_EQ(orderChains(line, orderParams(false, true, false, false, false), {0, 0})[0].start.x,
            50);

  // A rectangle from (5, 0) whose first corner is segment 1's start (20, 0).
  LaserChain rect = polyChain({{5, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}, {5, 0}});
  // (5, 0) lies within the bottom side and is no corner. Without bestStart or shortestTravel the
  // first corner along the chain is taken, although (0, 10) is far nearer to (0, 9).
  LaserChain first = orderChains({rect}, orderParams(false, false, false, false, true), {0, 9})[0];
  EXPECT_EQ(first.start.x, 20);
  EXPECT_EQ(first.start.y, 0);
  // Now the corners compete by distance: (0, 10) is 1 away and (0, 0) is 9 away.
  LaserChain nearest = orderChains({rect}, orderParams(false, true, false, false, true), {0, 9})[0];
  EXPECT_EQ(nearest.start.x, 0);
  EXPECT_EQ(nearest.start.y, 10);
  EXPECT_TRUE(chainIsClosed(nearest));

  // A circle of arcs has no corner: its nearest vertex with bestStart, else its own start.
  LaserChain circle = circleChain({0, 0}, 10);
  EXPECT_EQ(
      orderChains({circle}, orderParams(false, false, false, false, true), {0, 20})[0].start.x, 10);
  // Of the four vertices, (0, 10) is nearest to (0, 20). The chain's end is checked as well
  // because a rotated circle must still close on its new start.
  LaserChain top = orderChains({circle}, orderParams(false, false, false, true, true), {0, 20})[0];
  EXPECT_NEAR(top.start.y, 10, 1e-12);
  EXPECT_NEAR(chainEnd(top).y, 10, 1e-12);
}

// Prints one "outer inner" pair of line numbers for each chain that lies inside a closed one.
// Equal shapes are left out: two copies contain each other, so neither could come before the
// other.
constexpr const char* kContains = R"(
import sys
from shapely.geometry import Polygon, LineString
chains = []
for line in open(sys.argv[1]):
    w = line.split()
    pts = list(zip(map(float, w[1::2]), map(float, w[2::2])))
    chains.append(Polygon(pts) if w[0] == 'C' else LineString(pts))
for i, a in enumerate(chains):
    if a.geom_type != 'Polygon': continue
    for j, b in enumerate(chains):
        if i != j and a.contains(b) and not a.equals(b):
            print(i, j)
)";

TEST(LaserOrder, EveryChainInsideAClosedOneComesBeforeIt) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(0, 400);
  std::vector<LaserChain> chains;
  for (int i = 0; i < 25; ++i) {
    Vec2 c{at(random), at(random)};
    // Half sides run from 10 to 50. The smaller square's corners lie about 0.42 r from c, within
    // the circle of 0.7 r, so one centre can hold a nest of square, circle, square and line.
    double r = 10 + at(random) / 10;
    chains.push_back(squareChain(c.x - r, c.y - r, 2 * r));
    if (i % 2 == 0) chains.push_back(circleChain(c, r * 0.7));
    if (i % 3 == 0) chains.push_back(squareChain(c.x - r * 0.3, c.y - r * 0.3, r * 0.6));
    if (i % 4 == 0) chains.push_back(polyChain({c, c + Vec2{r * 0.2, r * 0.1}}));
    if (i % 5 == 0) chains.push_back(squareChain(c.x - r, c.y - r, 2 * r));  // drawn twice
  }
  std::reverse(chains.begin(), chains.end());  // outlines after their insides in the input
  // Numbering must follow the reversal: the script names chains by their line and the pairs index
  // place by id, so both have to equal the position in chains.
  chains = numbered(chains);
  std::string input;
  for (const LaserChain& c : chains)
    input += std::string(chainIsClosed(c) ? "C" : "O") + test::pointsText(chainPolygon(c)) + "\n";
  std::istringstream pairs(test::runPython(kContains, input));
  for (bool shortest : {false, true}) {
    std::vector<LaserChain> order =
        orderChains(chains, orderParams(true, shortest, true, true, false), {0, 0});
    ASSERT_EQ(order.size(), chains.size());
    // Together with the equal sizes, no -1 left over means that each chain comes out exactly once.
    std::vector<int> place(chains.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) place[idOf(order[k])] = static_cast<int>(k);
    for (int p : place) EXPECT_GE(p, 0);
    // The pairs are read again for the second setting. The fail state left by running out of input
    // has to be cleared first, or nothing more would be read.
    pairs.clear();
    pairs.seekg(0);
    int count = 0;
    for (int outer, innerChain; pairs >> outer >> innerChain; ++count)
      EXPECT_LT(place[innerChain], place[outer]) << innerChain << " inside " << outer;
    EXPECT_GT(count, 20);
  }
}

// Every way to start every eligible chain, in chain order and then in the order of its starts;
// the smallest squared distance wins, the earliest on ties.
std::vector<LaserChain> bruteForceOrder(const std::vector<LaserChain>& chains,
                                        const LaserCutParams& p, Vec2 cur) {
  // innerFirst is not modelled, so callers leave it off. Each round gathers the candidate starts,
  // takes the best and goes on from where that chain ends. The input has to be numbered, since
  // done is indexed by id.
  std::vector<LaserChain> out;
  std::vector<bool> done(chains.size(), false);
  for (std::size_t round = 0; round < chains.size(); ++round) {
    std::vector<std::tuple<double, std::size_t, std::size_t, LaserChain>> candidates;
    for (std::size_t i = 0; i < chains.size(); ++i) {
      if (done[i]) continue;
      const LaserChain& c = chains[i];
      std::vector<LaserChain> ways;
      if (!chainIsClosed(c)) {
        ways.push_back(c);
        if (p.allowReverse) ways.push_back(reverseChain(c));
      } else if (!p.bestStart && !p.startAtCorner) {
        ways.push_back(c);
      } else {
        std::vector<int> corners = p.startAtCorner ? chainCorners(c) : std::vector<int>{};
        // A closed chain without corners, such as a circle of arcs, falls back to all its
        // vertices.
        std::vector<int> list = corners;
        if (list.empty())
          for (int j = 0; j < static_cast<int>(c.segs.size()); ++j) list.push_back(j);
        // Nothing asks for nearness here, so the first corner, or the first vertex if there are no
        // corners, is the single choice.
        if (!p.bestStart && !p.shortestTravel) list.resize(1);
        for (int j : list) ways.push_back(rotateChain(c, j));
      }
      for (std::size_t w = 0; w < ways.size(); ++w)
        candidates.emplace_back(lengthSquared(ways[w].start - cur), p.shortestTravel ? i : 0, w,
                                ways[w]);
      // Without shortestTravel the loop stops at the first chain not yet done, which keeps the
      // input order; distance then decides just between that chain's own starts.
      if (!p.shortestTravel) break;
    }
    // Distance comes first, then chain, then way. The fourth member, the chain itself, is left out
    // of the comparison.
    auto best = std::min_element(candidates.begin(), candidates.end(), [](auto& a, auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
             std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    LaserChain win = std::get<3>(*best);
    done[static_cast<std::size_t>(idOf(win))] = true;
    cur = chainEnd(win);
    out.push_back(win);
  }
  return out;
}

TEST(LaserOrder, StartsAreThoseABruteForceSearchPicks) {
  // Integer coordinates on a small lattice, so that many distances tie.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> at(0, 6);
  std::vector<LaserChain> chains;
  for (int i = 0; i < 18; ++i) {
    Vec2 a{double(at(random) * 10), double(at(random) * 10)};
    switch (i % 4) {
      case 0:
        chains.push_back(squareChain(a.x, a.y, 10));
        break;
      case 1:
        chains.push_back(polyChain({a, a + Vec2{10, 0}, a + Vec2{10, 20}}));
        break;
      case 2:
        chains.push_back(circleChain(a, 5));
        break;
      default:  // a corner-cut rectangle: its corners are not its vertices
        chains.push_back(polyChain({a, a + Vec2{20, 0}, a + Vec2{20, 10}, a + Vec2{10, 10},
                                    a + Vec2{5, 9}, a + Vec2{0, 5}, a}));
    }
  }
  chains = numbered(chains);
  // The sixteen masks cover each combination of the four options besides innerFirst.
  for (int mask = 0; mask < 16; ++mask) {
    LaserCutParams p = orderParams(false, mask & 1, mask & 2, mask & 4, mask & 8);
    std::vector<LaserChain> ours = orderChains(chains, p, {30, 30});
    std::vector<LaserChain> want = bruteForceOrder(chains, p, {30, 30});
    ASSERT_EQ(ours.size(), want.size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
      EXPECT_EQ(idOf(ours[k]), idOf(want[k])) << "options " << mask << " place " << k;
      EXPECT_EQ(ours[k].start.x, want[k].start.x) << "options " << mask << " place " << k;
      EXPECT_EQ(ours[k].start.y, want[k].start.y) << "options " << mask << " place " << k;
      EXPECT_EQ(chainEnd(ours[k]).x, chainEnd(want[k]).x) << "options " << mask;
    }
  }
}

TEST(LaserOrder, ManyChainsAndAFarStartPickWhatABruteForceSearchPicks) {
  // Clusters of lattice shapes with gaps between them, so that the nearest chain is often
  // several cells away, many distances tie, and the start lies far outside the shapes.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> cluster(0, 3), at(0, 4);
  std::vector<LaserChain> chains;
  for (int i = 0; i < 120; ++i) {
    Vec2 a{double(cluster(random) * 200 + at(random) * 5),
           double(cluster(random) * 150 + at(random) * 5)};
    if (i % 3 == 0)
      chains.push_back(squareChain(a.x, a.y, 5));
    else if (i % 3 == 1)
      chains.push_back(polyChain({a, a + Vec2{5, 0}, a + Vec2{5, 10}}));
    else
      chains.push_back(circleChain(a, 2.5));
  }
  chains = numbered(chains);
  // Each mask is odd, so shortestTravel is on: without it the next chain follows from the input
  // order and there is no search over chains to test.
  for (int mask : {1, 3, 5, 7, 9, 15}) {
    LaserCutParams p = orderParams(false, mask & 1, mask & 2, mask & 4, mask & 8);
    for (Vec2 start : {Vec2{-3000, 500}, Vec2{300, 200}}) {
      std::vector<LaserChain> ours = orderChains(chains, p, start);
      std::vector<LaserChain> want = bruteForceOrder(chains, p, start);
      ASSERT_EQ(ours.size(), want.size());
      for (std::size_t k = 0; k < ours.size(); ++k) {
        // A wrong pick moves the position and so can spoil the later picks too, hence the test
        // stops at the first one.
        ASSERT_EQ(idOf(ours[k]), idOf(want[k])) << "options " << mask << " place " << k;
        EXPECT_EQ(ours[k].start.x, want[k].start.x) << "options " << mask << " place " << k;
        EXPECT_EQ(ours[k].start.y, want[k].start.y) << "options " << mask << " place " << k;
      }
    }
  }
}

}  // namespace
}  // namespace torlen
