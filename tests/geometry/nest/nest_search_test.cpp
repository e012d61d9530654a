/*
 * Exercises the nest search from its random generator up to whole runs. A search made by
 * initNestSearch is driven by greedyStep until that returns false; breeding and searchStep then
 * build on the greedy nest, and a pass that was stopped leaves searchStep nothing to do. The seed
 * is fixed, so draws, orders and whole results can be compared exactly.
 */
#include "geometry/nest/nest_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "nest_fixtures.h"

namespace torlen {
namespace {

using test::rectSet;

// xoroshiro128+ as first published (a = 55, b = 14, c = 36), written out
// apart from the engine's code.
struct Reference {
  std::uint64_t s[2];
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t next() {
    const std::uint64_t s0 = s[0];
    std::uint64_t s1 = s[1];
    const std::uint64_t result = s0 + s1;
    s1 ^= s0;
    s[0] = rotl(s0, 55) ^ s1 ^ (s1 << 14);
    s[1] = rotl(s1, 36);
    return result;
  }
  // Moves the state 2^64 draws ahead in 128 steps. The update is linear under XOR, so combining
  // the states met at the set bits of kJump gives the far state without walking to it.
  void jump() {
    static const std::uint64_t kJump[] = {0xbeac0467eba5facbULL, 0xd86b048b86aa9922ULL};
    std::uint64_t a = 0, b = 0;
    for (int i = 0; i < 2; i++) {
      for (int bit = 0; bit < 64; bit++) {
        if (kJump[i] & (UINT64_C(1) << bit)) {
          a ^= s[0];
          b ^= s[1];
        }
        // Steps on clear bits too, since each bit stands for one position in the sequence.
        next();
      }
    }
    s[0] = a;
    s[1] = b;
  }
};

TEST(NestSearch, GeneratorMatchesThePublishedAlgorithm) {
  for (std::uint64_t seed : {std::uint64_t{12345}, std::uint64_t{0xDEADBEEFCAFE}}) {
    // The seed splits at bit 16: 12345 gives {0, 12345} and 0xDEADBEEFCAFE gives {0xDEADBEEF,
    // 0xCAFE}. One jump and one dropped draw follow, and the engine's first draw must match the
    // one after them.
    Reference ref{{seed >> 16, seed & 0xFFFF}};
    ref.jump();
    ref.next();
    NestRng rng = seedNestRng(seed);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(nextNestRandom(rng), ref.next()) << i;
  }
  // The draws built on it.
  NestRng rng = seedNestRng(kNestSeed);
  Reference ref{{kNestSeed >> 16, kNestSeed & 0xFFFF}};
  ref.jump();
  ref.next();
  EXPECT_EQ(nestUniformInt(rng, 0), 0u);  // draws nothing
  // The bound is inclusive, hence modulo 7 for 0 to 6. The match also proves that the call above
  // left the generator where it was.
  EXPECT_EQ(nestUniformInt(rng, 6), ref.next() % 7);
  // The top 52 bits over 2^52 give at most 1 - 2^-52, so 1.0 cannot come out.
  EXPECT_EQ(nestUniformFloat(rng), static_cast<double>(ref.next() >> 12) / 4503599627370496.0);
  for (int i = 0; i < 1000; ++i) {
    const double u = nestUniformFloat(rng);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_LE(nestUniformInt(rng, 3), 3u);
  }
}

TEST(NestSearch, PartsByAreaIsStable) {
  // Areas 4, 9, 4, 9: larger first, and equal areas keep their input order.
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 2, 2), rectSet(0, 0, 3, 3),
                                         rectSet(5, 5, 2, 2), test::squareRing(3, 2)};
  // The ring counts its outer area, 9, like the plain square before it.
  EXPECT_EQ(partsByArea(parts), (std::vector<std::int64_t>{1, 3, 0, 2}));
}

// With a border gap of half the spacing the usable region equals the sheet outline, and a cell of
// 1 makes lengths and cell counts agree.
NestSettings searchSettings() {
  NestSettings s;
  s.partSpacing = 2;
  s.borderGap = 1;
  s.cellSize = 1;
  return s;
}

TEST(NestSearch, GreedyPassPlacesLargestFirst) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10), rectSet(0, 0, 30, 20),
                                         rectSet(0, 0, 10, 10)};
  NestSearch search = initNestSearch(parts, rectSet(0, 0, 100, 60), searchSettings(), 1, kNestSeed);
  int steps = 0;
  while (greedyStep(search, {})) ++steps;
  // A true return means that parts remain: three parts give true, true, false. Calling again after
  // the end returns false and adds no evaluation.
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(greedyStep(search, {}));
  ASSERT_TRUE(search.hasBest);
  EXPECT_EQ(search.best.order, (std::vector<std::int64_t>{1, 0, 2}));
  EXPECT_EQ(search.evaluations, 1);
  EXPECT_EQ(search.best.evaluations, 1);
  EXPECT_TRUE(search.best.complete);
  EXPECT_EQ(search.best.placedCount, 3);
  // Equal areas in input order: part 0 left of part 2 in the first row.
  const Rect a = polylinesBounds(transformPolylines(parts[0], search.best.placements[0].transform));
  const Rect b = polylinesBounds(transformPolylines(parts[2], search.best.placements[2].transform));
  EXPECT_LT(a.minX, b.minX);
  ASSERT_EQ(search.population.size(), 1u);
  EXPECT_EQ(search.population[0].second, search.bestScore);
}

TEST(NestSearch, FirstGenerationBreedsFromTheGreedyGenome) {
  const std::vector<PolygonSet> parts = test::mixedParts(8, 12, 5);
  NestSearch search = initNestSearch(parts, rectSet(0, 0, 80, 60), searchSettings(), 1, kNestSeed);
  while (greedyStep(search, {})) {}
  breedGeneration(search);
  EXPECT_EQ(search.generations, 1);
  ASSERT_EQ(search.queue.size(), 12u);
  for (const NestGenome& g : search.queue) {
    // Sorted, an order must read 0, 1, 2 and so on; a part lost or doubled in breeding would break
    // the sequence.
    std::vector<std::int64_t> sorted = g.order;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
      ASSERT_EQ(sorted[i], static_cast<std::int64_t>(i));
    for (std::size_t p = 0; p < g.orientationChoices.size(); ++p) {
      ASSERT_LT(g.orientationChoices[p],
                static_cast<std::int64_t>(search.sheet.orientations[p].size()));
    }
  }
}

TEST(NestSearch, CrossoverKeepsASliceAndFillsFromTheOtherParent) {
  NestSearch search = initNestSearch({}, {}, searchSettings(), 1, kNestSeed);
  // The parents' choices, 0 and 1, mark where each part of a child came from. Choices are indexed
  // by part, not by position. A slice at positions 2 and 3 of p1 gives the order 5, 4, 2, 3, 1, 0
  // with choices 1, 1, 0, 0, 1, 1.
  const NestGenome p1{{0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}};
  const NestGenome p2{{5, 4, 3, 2, 1, 0}, {1, 1, 1, 1, 1, 1}};
  for (int k = 0; k < 50; ++k) {
    const NestGenome child = crossoverGenomes(search, p1, p2);
    std::vector<bool> seen(6, false);
    std::vector<std::size_t> fromP1;
    std::vector<std::int64_t> fromP2;
    for (std::size_t i = 0; i < 6; ++i) {
      const auto q = static_cast<std::size_t>(child.order[i]);
      ASSERT_FALSE(seen[q]);
      seen[q] = true;
      if (child.orientationChoices[q] == 0) {
        fromP1.push_back(i);
        ASSERT_EQ(child.order[i], p1.order[i]);
      } else {
        fromP2.push_back(child.order[i]);
      }
    }
    // p1's slice is one run of positions; the rest keep p2's order.
    ASSERT_FALSE(fromP1.empty());
    // Positions 2, 3, 4 give 4 - 2 + 1 = 3, their count; a gap such as 2, 4 would give 3 against
    // 2.
    EXPECT_EQ(fromP1.back() - fromP1.front() + 1, fromP1.size());
    EXPECT_TRUE(std::is_sorted(fromP2.rbegin(), fromP2.rend()));
  }
  NestGenome g{{0, 1, 2, 3}, {-1, -1, -1, -1}};
  mutateGenome(search, g, 200);
  std::sort(g.order.begin(), g.order.end());
  EXPECT_EQ(g.order, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

// Compares the doubles by their bits and not with ==: 0.0 and -0.0 differ, and a NaN equals its
// own copy. The sizes are compared first, as the loop indexes b by a's length.
bool sameResult(const NestResult& a, const NestResult& b) {
  if (a.sheetOf != b.sheetOf || a.order != b.order ||
      a.orientationChoices != b.orientationChoices || a.placedCount != b.placedCount ||
      a.sheetsUsed != b.sheetsUsed || a.evaluations != b.evaluations ||
      a.placements.size() != b.placements.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.placements.size(); ++i) {
    if (std::memcmp(&a.placements[i].transform, &b.placements[i].transform, sizeof(Affine2)) != 0) {
      return false;
    }
  }
  return std::memcmp(&a.lastLength, &b.lastLength, sizeof(double)) == 0 &&
         std::memcmp(&a.utilisation, &b.utilisation, sizeof(double)) == 0;
}

TEST(NestSearch, SameJobSameTrials) {
  const std::vector<PolygonSet> parts = test::mixedParts(10, 14, 9);
  std::vector<NestResult> fifth;
  for (int run = 0; run < 2; ++run) {
    NestSearch search =
        initNestSearch(parts, rectSet(0, 0, 90, 70), searchSettings(), 3, kNestSeed);
    // The greedy pass is evaluation 1, so four more trials lead to the fifth.
    while (greedyStep(search, {})) {}
    while (search.evaluations < 5) searchStep(search, {});
    fifth.push_back(search.current);
  }
  EXPECT_EQ(fifth[0].evaluations, 5);
  EXPECT_TRUE(sameResult(fifth[0], fifth[1]));
}

TEST(NestSearch, StepsEndOnRequest) {
  const std::vector<PolygonSet> parts = test::mixedParts(6, 10, 2);
  // Stopped during the greedy pass: no best, and no trial afterwards.
  NestSearch search = initNestSearch(parts, rectSet(0, 0, 60, 60), searchSettings(), 1, kNestSeed);
  int calls = 0;
  // False for three calls and true from the fourth on, so the pass is cut short midway.
  const NestStopFn stopLater = [&] { return ++calls > 3; };
  while (greedyStep(search, stopLater)) {}
  EXPECT_FALSE(search.hasBest);
  EXPECT_FALSE(search.current.complete);
  EXPECT_FALSE(searchStep(search, {}));
  EXPECT_EQ(search.evaluations, 1);

  // A stopped trial is not counted nor added to the population.
  NestSearch full = initNestSearch(parts, rectSet(0, 0, 60, 60), searchSettings(), 1, kNestSeed);
  while (greedyStep(full, {})) {}
  EXPECT_FALSE(searchStep(full, [] { return true; }));
  EXPECT_EQ(full.evaluations, 1);
  EXPECT_EQ(full.population.size(), 1u);
  EXPECT_TRUE(full.hasBest);
}

TEST(NestSearch, SinglePartAndUnreadySheet) {
  const std::vector<PolygonSet> single = {rectSet(0, 0, 5, 5)};
  NestSearch one = initNestSearch(single, rectSet(0, 0, 50, 50), searchSettings(), 1, kNestSeed);
  // The first call places the only part, so no part remains and it returns false.
  EXPECT_FALSE(greedyStep(one, {}));
  EXPECT_TRUE(one.hasBest);
  EXPECT_FALSE(searchStep(one, {}));

  // Nothing can be placed, yet the pass ends and its empty nest is the best.
  const std::vector<PolygonSet> pair = {rectSet(0, 0, 5, 5), rectSet(0, 0, 5, 5)};
  NestSearch none = initNestSearch(pair, {}, searchSettings(), 1, kNestSeed);
  EXPECT_TRUE(greedyStep(none, {}));
  EXPECT_FALSE(greedyStep(none, {}));
  EXPECT_TRUE(none.hasBest);
  EXPECT_EQ(none.best.placedCount, 0);
  EXPECT_FALSE(searchStep(none, {}));
}

TEST(NestSearch, PreferredOrientationIsKept) {
  // A bar that would lie down is kept standing by its genome.
  NestSettings s = searchSettings();
  s.partSpacing = 0;
  s.borderGap = 0;
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 20, 4), rectSet(0, 0, 3, 3)};
  NestSearch search = initNestSearch(parts, rectSet(0, 0, 50, 50), s, 1, kNestSeed);
  while (greedyStep(search, {})) {}
  // Part 0 asks for orientation 1, which stands the bar up: 20 rows of size 1 are used, where a
  // lying bar would take 4.
  ASSERT_TRUE(evaluateGenome(search, NestGenome{{0, 1}, {1, -1}}, {}));
  EXPECT_EQ(search.sheet.sheetsInUse[0].placements[0].orientation, 1);
  EXPECT_EQ(search.sheet.sheetsInUse[0].usedRows, 20);
}

}  // namespace
}  // namespace torlen
