#include "geometry/polygon/polygon_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <thread>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_check.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::expectValid;

Polyline opsSquare(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

Polyline opsReversed(Polyline r) { return Polyline(r.rbegin(), r.rend()); }

TEST(PolygonOps, EmptyOperands) {
  EXPECT_TRUE(clipPolygons({}, {}, coUnion, frNonZero, frNonZero, kClipScale).empty());
  EXPECT_TRUE(differencePolygons({}, {opsSquare(0, 0, 1)}).empty());
  EXPECT_TRUE(intersectPolygons({opsSquare(0, 0, 1)}, {}).empty());
  EXPECT_TRUE(unionPolygons({}, frNonZero, kClipScale).empty());
  EXPECT_EQ(polygonsArea({}), 0);
}

TEST(PolygonOps, CleanForm) {
  // Overlapping rings, a clockwise one, points along straight edges.
  const PolygonSet messy{opsSquare(0, 0, 2),
                         {{1, 1}, {2, 1}, {3, 1}, {3, 3}, {1, 3}},
                         opsReversed({{5, 0}, {5.5, 0}, {6, 0}, {6, 1}, {5, 1}})};
  const PolygonSet clean = differencePolygons(messy, {});
  EXPECT_EQ(clean, (PolygonSet{{{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}, {0, 2}},
                               {{6, 1}, {5, 1}, {5, 0}, {6, 0}}}));
  expectValid(clean, kClipScale, "clean form");
  EXPECT_DOUBLE_EQ(polygonsArea(clean), 8);

  EXPECT_EQ(unionPolygons({opsReversed(opsSquare(0, 0, 1))}, frNonZero, kClipScale),
            (PolygonSet{{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}));
  EXPECT_TRUE(unionPolygons({opsReversed(opsSquare(0, 0, 1))}, frPositive, kClipScale).empty());

  const PolygonSet framed =
      unionPolygonSets({opsSquare(0, 0, 10)}, {opsReversed(opsSquare(3, 3, 4))});
  EXPECT_DOUBLE_EQ(polygonsArea(framed), 100);  // the clockwise opsSquare winds to 0 + 1
  const PolygonSet holed = xorPolygons({opsSquare(0, 0, 10)}, {opsSquare(3, 3, 4)});
  ASSERT_EQ(holed.size(), 2u);
  EXPECT_GT(test::ringArea(holed[0]), 0);
  EXPECT_LT(test::ringArea(holed[1]), 0);
  EXPECT_DOUBLE_EQ(polygonsArea(holed), 84);
  EXPECT_DOUBLE_EQ(polygonsArea({opsReversed(opsSquare(0, 0, 2))}), -4);
}

TEST(PolygonOps, GridOfTheResult) {
  // Every vertex is an integer over 10000, whatever the input coordinates.
  const PolygonSet a{{{0.123456789, 0}, {1.00004999, 0.3}, {0.2, 1.7777777}}};
  const PolygonSet b{{{0.5, -1}, {0.6, 2}, {0.3333333, 2}}};
  for (const PolygonSet& r : {intersectPolygons(a, b), differencePolygons(a, b),
                              unionPolygonSets(a, b), xorPolygons(a, b)}) {
    EXPECT_FALSE(r.empty());
    expectValid(r, kClipScale, "grid");
  }
  EXPECT_EQ(unionPolygons(a, frNonZero, kClipScale)[0][0], (Vec2{0.1235, 0}));
}

TEST(PolygonOps, PathsToPolygons) {
  const Path outer = circlePath({0, 0}, 10);
  const Path inner = circlePath({0, 0}, 5);
  const double ringArea = std::numbers::pi * (100 - 25);
  for (bool flipInner : {false, true})
    for (bool flipOuter : {false, true}) {
      const Path paths[] = {flipOuter ? reversePath(outer) : outer,
                            flipInner ? reversePath(inner) : inner};
      const PolygonSet r = pathsToPolygons(paths, 0.01);
      ASSERT_EQ(r.size(), 2u);
      EXPECT_GT(test::ringArea(r[0]), 0);
      EXPECT_LT(test::ringArea(r[1]), 0);
      EXPECT_NEAR(polygonsArea(r), ringArea, ringArea * 0.01);
      expectValid(r, kClipScale, "rings");
    }
  const Path same[] = {outer, inner};
  const PolygonSet disc = pathsToPolygonsNonZero(same, 0.01);
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_NEAR(polygonsArea(disc), std::numbers::pi * 100, 1);

  const Vec2 corners[] = {{0, 0}, {4, 0}, {0, 3}};
  const Path open[] = {pathFromPoints(corners, false)};
  EXPECT_EQ(pathsToPolygons(open, 0.05), (PolygonSet{{{0, 0}, {4, 0}, {0, 3}}}));
  const Vec2 two[] = {{0, 0}, {4, 0}};
  const Path line[] = {pathFromPoints(two, true), pathFromPoints(std::span(two, 1), true), Path{}};
  EXPECT_TRUE(pathsToPolygons(line, 0.05).empty());
}

// Several threads at once, each reusing its own working memory over many
// calls of different sizes, get what one thread gets.
TEST(PolygonOps, ConcurrentCallsAgree) {
  std::vector<PolygonSet> inputs;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 6; ++k) {
    PolygonSet set;
    for (int i = 0; i < 5 + 40 * k; ++i)
      set.push_back(opsSquare(unit(rng) * 30, unit(rng) * 30, 1 + unit(rng) * 4));
    inputs.push_back(set);
  }
  std::vector<PolygonSet> expected;
  for (const PolygonSet& in : inputs) expected.push_back(unionPolygons(in, frNonZero, kClipScale));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (std::size_t k = 0; k < inputs.size(); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(t)) % inputs.size();
          if (unionPolygons(inputs[i], frNonZero, kClipScale) != expected[i]) ++mismatches[t];
        }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Shapely as the oracle: random star-shaped rings (simple, anticlockwise)
// combined by every operation; the region shapely finds and the region of
// our rings (even-odd over the rings) may differ only by the rounding of
// crossings.
TEST(PolygonOps, AgreesWithShapely) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto grid = [](double v) { return std::round(v * kClipScale) / kClipScale; };
  const auto star = [&](Vec2 c, double r) {
    Polyline ring;
    const int n = 3 + static_cast<int>(rng() % 9);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
      const double rr = r * (0.3 + 0.7 * unit(rng));
      ring.push_back({grid(c.x + rr * std::cos(a)), grid(c.y + rr * std::sin(a))});
    }
    return ring;
  };
  using Op = PolygonSet (*)(const PolygonSet&, const PolygonSet&);
  const Op ops[] = {unionPolygonSets, intersectPolygons, differencePolygons, xorPolygons};
  const char* names[] = {"union", "intersection", "difference", "symmetric_difference"};
  test::TempDir dir;
  std::ofstream script(dir / "check.py");
  script.precision(17);
  std::vector<double> allowance;
  const auto emit = [&](const PolygonSet& set) {
    script << '[';
    for (const Polyline& r : set) {
      script << '[';
      for (Vec2 p : r) script << '(' << p.x << ',' << p.y << "),";
      script << "],";
    }
    script << ']';
  };
  script << "from shapely.geometry import Polygon\nfrom shapely.ops import unary_union\n"
            "from shapely.validation import make_valid\nfrom functools import reduce\n"
            "def region(rings):\n"
            "    return reduce(lambda a, b: a.symmetric_difference(b),\n"
            "                  [make_valid(Polygon(r)) for r in rings], Polygon())\n"
            "def operand(rings):\n"
            "    return unary_union([Polygon(r) for r in rings])\n"
            "cases = [\n";
  for (int iter = 0; iter < 40; ++iter) {
    PolygonSet a, b;
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
      a.push_back(star({unit(rng) * 10, unit(rng) * 10}, 2 + unit(rng) * 5));
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
      b.push_back(star({unit(rng) * 10, unit(rng) * 10}, 2 + unit(rng) * 5));
    PolygonSet all = a;
    all.insert(all.end(), b.begin(), b.end());
    for (int op = 0; op < 4; ++op) {
      const PolygonSet got = ops[op](a, b);
      expectValid(got, kClipScale, names[op]);
      script << "  (";
      emit(a);
      script << ',';
      emit(b);
      script << ",'" << names[op] << "',";
      emit(got);
      script << "),\n";
      allowance.push_back(test::roundingAllowance(all, kClipScale));
    }
  }
  script << "]\nfor a, b, op, got in cases:\n"
            "    want = getattr(operand(a), op)(operand(b))\n"
            "    print(repr(want.area), repr(want.symmetric_difference(region(got)).area))\n";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "check.py").string())));
  std::size_t i = 0;
  double area = 0, mismatch = 0;
  while (out >> area >> mismatch) {
    ASSERT_LT(i, allowance.size());
    EXPECT_LE(mismatch, allowance[i]) << "case " << i << " of area " << area;
    ++i;
  }
  EXPECT_EQ(i, allowance.size());
}

}  // namespace
}  // namespace torlen
