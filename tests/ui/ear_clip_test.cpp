#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "ui/render/render_steps.h"

namespace torlen {
namespace {

// Ear clipping exactly as written out step by step: every ear test scans every remaining point
// and the list is an array. The grid and the ring must give the same triangles in the same order.
std::vector<Vec2> referenceEarClip(const std::vector<Vec2>& input) {
  std::vector<Vec2> out;
  const auto d2 = [](Vec2 a, Vec2 b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  };
  std::vector<Vec2> p;
  for (const Vec2& q : input) {
    if (p.empty() || !(d2(q, p.back()) <= 1e-12)) {
      p.push_back(q);
    }
  }
  if (p.size() < 2) {
    return out;
  }
  if (d2(p.back(), p.front()) <= 1e-12) {
    p.pop_back();
  }
  if (p.size() < 3) {
    return out;
  }
  double sum = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const Vec2 a = p[k], b = p[(k + 1) % p.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  const double s = sum >= 0 ? 1 : -1;
  std::vector<std::size_t> v(p.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    v[k] = k;
  }
  std::size_t i = 0, miss = 0;
  while (v.size() > 3) {
    const std::size_t m = v.size();
    if (miss >= 2 * m) {
      for (std::size_t k = 1; k + 1 < m; ++k) {
        out.insert(out.end(), {p[v[0]], p[v[k]], p[v[k + 1]]});
      }
      return out;
    }
    const Vec2 a = p[v[(i + m - 1) % m]], b = p[v[i % m]], c = p[v[(i + 1) % m]];
    const double cross = ((c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y)) * s;
    if (cross > 1e-12) {
      bool blocked = false;
      for (std::size_t k : v) {
        const Vec2 q = p[k];
        const auto same = [&](Vec2 r) { return q.x == r.x && q.y == r.y; };
        if (same(a) || same(b) || same(c)) {
          continue;
        }
        if (((q.y - a.y) * (b.x - a.x) - (q.x - a.x) * (b.y - a.y)) * s >= 0 &&
            ((q.y - b.y) * (c.x - b.x) - (q.x - b.x) * (c.y - b.y)) * s >= 0 &&
            ((q.y - c.y) * (a.x - c.x) - (q.x - c.x) * (a.y - c.y)) * s >= 0) {
          blocked = true;
          break;
        }
      }
      if (blocked) {
        ++miss;
        i = (i + 1) % m;
      } else {
        out.insert(out.end(), {a, b, c});
        v.erase(v.begin() + std::ptrdiff_t(i % m));
        miss = 0;
        i %= v.size();
      }
    } else if (std::fabs(cross) > 1e-12) {
      ++miss;
      i = (i + 1) % m;
    } else {
      v.erase(v.begin() + std::ptrdiff_t(i % m));
      miss = 0;
      i %= v.size();
    }
  }
  out.insert(out.end(), {p[v[0]], p[v[1]], p[v[2]]});
  return out;
}

double trianglesArea(const std::vector<Vec2>& t) {
  double area = 0;
  for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
    area += std::fabs((t[k + 1].x - t[k].x) * (t[k + 2].y - t[k].y) -
                      (t[k + 2].x - t[k].x) * (t[k + 1].y - t[k].y)) /
            2;
  }
  return area;
}

void expectSameTriangles(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_TRUE(got[k].x == want[k].x && got[k].y == want[k].y) << "vertex " << k;
  }
}

std::vector<Vec2> clip(const std::vector<Vec2>& pts) {
  return earClipTriangles(pts.data(), pts.size());
}

std::vector<Vec2> randomStar(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(20, 100);
  std::vector<Vec2> pts;
  for (std::size_t k = 0; k < n; ++k) {
    const double angle = 2 * std::numbers::pi * double(k) / double(n);
    const double r = radius(rng);
    pts.push_back({300 + r * std::cos(angle), 200 + r * std::sin(angle)});
  }
  return pts;
}

// A comb: many deep reflex notches, on whole coordinates so that points line up with edges.
std::vector<Vec2> comb(int teeth) {
  std::vector<Vec2> pts{{0, 0}, {double(2 * teeth), 0}};
  for (int k = teeth; k > 0; --k) {
    pts.push_back({2.0 * k, 10});
    pts.push_back({2.0 * k - 1, 10});
    pts.push_back({2.0 * k - 1, 1});
    pts.push_back({2.0 * k - 2, 1});
  }
  return pts;
}

// A staircase on whole coordinates: many points on cell borders and on the lines of ear edges.
std::vector<Vec2> staircase(int steps) {
  std::vector<Vec2> pts{{0, 0}};
  for (int k = 0; k < steps; ++k) {
    pts.push_back({double(k + 1), double(k)});
    pts.push_back({double(k + 1), double(k + 1)});
  }
  pts.push_back({0, double(steps)});
  return pts;
}

TEST(EarClip, SquaresFillTheirAreaEitherWay) {
  const std::vector<std::vector<Vec2>> squares = {
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
      {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
      // A point in the middle of an edge, reached as a corner: dropped without a sliver.
      {{1, 0.5}, {1, 1}, {0, 1}, {0, 0}, {1, 0}},
  };
  for (const auto& square : squares) {
    const std::vector<Vec2> t = clip(square);
    EXPECT_EQ(t.size(), 6u);
    EXPECT_DOUBLE_EQ(trianglesArea(t), 1.0);
    expectSameTriangles(t, referenceEarClip(square));
  }
  // Cut off as part of an ear before it is reached, the edge point stays a triangle corner.
  const std::vector<Vec2> early = {{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}};
  const std::vector<Vec2> t = clip(early);
  EXPECT_DOUBLE_EQ(trianglesArea(t), 1.0);
  expectSameTriangles(t, referenceEarClip(early));
}

TEST(EarClip, TooFewDistinctPointsDrawNothing) {
  const std::vector<std::vector<Vec2>> cases = {
      {}, {{1, 1}}, {{1, 1}, {1, 1}, {1, 1}}, {{0, 0}, {5, 5}, {0, 0}}};
  for (const auto& pts : cases) {
    EXPECT_TRUE(clip(pts).empty()) << pts.size();
  }
  // Three points on a line still give their one (empty) triangle.
  EXPECT_EQ(clip({{0, 0}, {1, 0}, {2, 0}}).size(), 3u);
}

TEST(EarClip, SelfIntersectingOutlineEndsInTheFan) {
  const std::vector<Vec2> bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  const std::vector<Vec2> t = clip(bowTie);
  EXPECT_FALSE(t.empty());
  expectSameTriangles(t, referenceEarClip(bowTie));
  const std::vector<Vec2> knot = randomStar(40, 3);
  std::vector<Vec2> crossed = knot;
  std::swap(crossed[5], crossed[25]);
  expectSameTriangles(clip(crossed), referenceEarClip(crossed));
}

TEST(EarClip, GivesTheStepwiseTrianglesOnLargeOutlines) {
  std::vector<std::vector<Vec2>> outlines = {randomStar(100, 1), randomStar(1000, 2), comb(60),
                                             staircase(400)};
  // Touching points: the comb's notch bottoms share coordinates with a second copy of a corner.
  std::vector<Vec2> touching = comb(10);
  touching.insert(touching.begin() + 5, touching[4]);
  outlines.push_back(touching);
  // Reversed, and started elsewhere: the result depends on the start, the reference too.
  std::vector<Vec2> reversed(outlines[1].rbegin(), outlines[1].rend());
  std::rotate(reversed.begin(), reversed.begin() + 333, reversed.end());
  outlines.push_back(reversed);
  for (const auto& outline : outlines) {
    SCOPED_TRACE(outline.size());
    const std::vector<Vec2> t = clip(outline);
    EXPECT_EQ(t.size() % 3, 0u);
    expectSameTriangles(t, referenceEarClip(outline));
  }
}

TEST(EarClip, PointsThatAreNotNumbersDoNotLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<Vec2>> cases = {
      {{0, 0}, {10, 0}, {nan, 5}, {10, 10}, {0, 10}},
      {{0, 0}, {inf, 0}, {10, 10}, {0, 10}},
  };
  for (const auto& pts : cases) {
    expectSameTriangles(clip(pts), referenceEarClip(pts));
  }
}

}  // namespace
}  // namespace torlen
