// Oracles: shapely's distances from the nodes to the boundary and its inside
// test, and GEOS's maximum inscribed circle (C API), on DejaVu Sans glyphs
// from FreeType and random polygons with holes; the plain scans of the corner
// extension as the reference for its index.
#include "geometry/exact/medial_axis.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/exact/medial_axis_steps.h"
#include "geometry/polygon/polyline.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Index = std::int64_t;

bool sameGraph(const MedialGraph& a, const MedialGraph& b) {
  if (a.nodes.size() != b.nodes.size() || a.edges != b.edges || a.adjacency != b.adjacency)
    return false;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    // Bit for bit.
    if (std::memcmp(&a.nodes[i], &b.nodes[i], sizeof(MedialNode)) != 0) return false;
  }
  return true;
}

Polyline reversed(Polyline r) { return Polyline(r.rbegin(), r.rend()); }

Polyline circle(Vec2 c, double r, int n) {
  Polyline ring;
  for (int k = 0; k < n; ++k)
    ring.push_back({c.x + r * std::cos(2 * kPi * k / n), c.y + r * std::sin(2 * kPi * k / n)});
  return ring;
}

// The radius bound of the header, for a node at distance d from the boundary.
void expectRadiusBound(const MedialNode& n, double d, double step) {
  const double s = 1.0001 * step;
  double sagitta = n.radius - std::sqrt(std::max(0.0, n.radius * n.radius - s * s / 4));
  EXPECT_GE(n.radius - d, -2e-5 * step) << n.center.x << ' ' << n.center.y;
  EXPECT_LE(n.radius - d, sagitta + 2e-5 * step)
      << n.center.x << ' ' << n.center.y << " r " << n.radius;
}

TEST(SampleBoundary, EdgesCutIntoEqualPiecesWithCornersAtVertices) {
  const PolygonSet square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  std::vector<BoundarySample> s = sampleBoundary(square, 3, 12);
  ASSERT_EQ(s.size(), 16u);  // ceil(10 / 3) = 4 per edge
  for (std::size_t k = 0; k < s.size(); ++k) {
    EXPECT_EQ(s[k].index, static_cast<Index>(k));
    EXPECT_EQ(s[k].poly, 0);
    EXPECT_EQ(s[k].corner, k % 4 == 0);
  }
  EXPECT_EQ(s[1].pos, (Vec2{2.5, 0}));
  EXPECT_EQ(s[5].pos, (Vec2{10, 2.5}));

  // Polygons of 2 points or fewer give nothing; indices restart per polygon;
  // an edge shorter than the step and a zero-length edge give one sample each.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Lengths that are not finite also give one sample.
  const PolygonSet mixed{{{0, 0}, {5, 5}},
                         {{0, 0}, {1, 0}, {1, 0}, {0, 1}},
                         {{0, 0}, {INFINITY, 0}, {0, 1}},
                         {{0, 0}, {nan, 0}, {0, 1}}};
  s = sampleBoundary(mixed, 0.8, 12);
  std::vector<Index> perPoly(4, 0);
  for (const BoundarySample& b : s) EXPECT_EQ(b.index, perPoly[b.poly]++);
  EXPECT_EQ(perPoly, (std::vector<Index>{0, 2 + 1 + 2 + 2, 1 + 1 + 2, 1 + 1 + 2}));
}

TEST(SampleBoundary, StepsThatCannotSampleTheOutlinesAreRefused) {
  const PolygonSet square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  struct Case {
    double step;
    std::string message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {1e-9, "medial axis: step 1e-9 is too small for the outlines (over 10000000 samples)"},
      {3.9e-6, "medial axis: step 0.0000039 is too small for the outlines (over 10000000 samples)"},
      {1e-300, "medial axis: step 1e-300 is too small for the outlines (over 10000000 samples)"},
      {0, "medial axis: step 0.0 is not a finite number above 0"},
      {-1, "medial axis: step -1.0 is not a finite number above 0"},
      {nan, "medial axis: step nan is not a finite number above 0"},
      {INFINITY, "medial axis: step inf is not a finite number above 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { sampleBoundary(square, c.step, 12); }), c.message);
    EXPECT_EQ(test::valueErrorOf([&] { medialAxis(square, c.step, 12, 3); }), c.message);
  }
  // The limit holds for the total: 300 squares of 40,000 samples each pass
  // one by one but not together.
  EXPECT_EQ(sampleBoundary(square, 1e-3, 12).size(), 40000u);
  PolygonSet many(300, square[0]);
  EXPECT_EQ(test::valueErrorOf([&] { sampleBoundary(many, 1e-3, 12); }),
            "medial axis: step 0.001 is too small for the outlines (over 10000000 samples)");
}

TEST(SampleBoundary, JitterIsTinyAndFixed) {
  const PolygonSet square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  std::vector<BoundarySample> s = sampleBoundary(square, 0.5, 12);
  std::vector<Vec2> j = jitterSamples(s, 0.5);
  ASSERT_EQ(j.size(), s.size());
  // The first three moves of the hash: (0, 0), (38946, 23827), (3116, 54522)
  // in 65535ths, less one half.
  const Vec2 expected[] = {{-0.5, -0.5},
                           {38946.0 / 65535 - 0.5, 23827.0 / 65535 - 0.5},
                           {3116.0 / 65535 - 0.5, 54522.0 / 65535 - 0.5}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(j[k].x, s[k].pos.x + expected[k].x * 0.5 * 2e-5);
    EXPECT_DOUBLE_EQ(j[k].y, s[k].pos.y + expected[k].y * 0.5 * 2e-5);
  }
  for (std::size_t k = 0; k < j.size(); ++k) {
    EXPECT_LE(std::abs(j[k].x - s[k].pos.x), 0.5e-5);
    EXPECT_LE(std::abs(j[k].y - s[k].pos.y), 0.5e-5);
  }
  EXPECT_EQ(jitterSamples(s, 0.5), j);
}

// A polygon whose vertex 2 turns by `turn` degrees and whose vertices 1 and 3
// turn by `before` and `after` degrees.
Polyline turning(double before, double turn, double after) {
  auto dir = [](double deg) { return Vec2{std::cos(deg * kPi / 180), std::sin(deg * kPi / 180)}; };
  Vec2 p1{0, 0};
  Vec2 p0 = p1 - dir(-before);
  Vec2 p2 = p1 + dir(0);
  Vec2 p3 = p2 + dir(turn);
  Vec2 p4 = p3 + dir(turn + after);
  return {p0, p1, p2, p3, p4, {p2.x, -5}};
}

TEST(SampleBoundary, SharpCornerRule) {
  struct Case {
    double before, turn, after;
    bool corner;
  };
  const Case cases[] = {
      {0, 10, 0, false},  {20, 10, 0, false},  // at most the corner angle: never
      {40, 70, 40, true}, {65, 70, 0, true},   // above 60 degrees: always
      {0, 30, 0, true},   {11.9, 30, 11.9, true}, {12.1, 30, 0, false}, {0, 30, 12.1, false},
      {0, 13, 0, true},   {5.1, 13, 0, true},     {5.3, 13, 0, false},
  };
  for (const Case& c : cases) {
    Polyline p = turning(c.before, c.turn, c.after);
    EXPECT_NEAR(turnAngle(p, 2), c.turn * kPi / 180, 1e-12);
    EXPECT_NEAR(turnAngle(p, 1), c.before * kPi / 180, 1e-12);
    EXPECT_EQ(isSharpCorner(p, 2, 12), c.corner) << c.before << ' ' << c.turn << ' ' << c.after;
  }
  // Straight runs and doubled points turn by 0; the wrap reaches the last
  // point; a NaN neighbour is ignored.
  const Polyline square{{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_EQ(turnAngle(square, 1), 0);
  EXPECT_NEAR(turnAngle(square, 0), kPi / 2, 1e-15);
  EXPECT_TRUE(isSharpCorner(square, 0, 12));
  // Vertex 1 turns by 27.5 degrees, vertex 2 not at all, and vertex 0 by NaN.
  const Polyline withNan{{0, 0}, {1, 0}, {1.5, 0.26}, {2, 0.52}, {NAN, 0}};
  EXPECT_TRUE(std::isnan(turnAngle(withNan, 0)));
  EXPECT_TRUE(isSharpCorner(withNan, 1, 12));
  EXPECT_FALSE(isSharpCorner(withNan, 4, 12));
}

TEST(MedialSteps, GapsAndCornersBetweenSamples) {
  const SampleCounts counts{20, 8};
  const CornerIndices corners{{3, 15}, {}};
  auto at = [](Index poly, Index index, bool corner = false) {
    return BoundarySample{{0, 0}, poly, index, corner};
  };
  EXPECT_EQ(sampleGap(at(0, 2), at(0, 5), counts), 3);
  EXPECT_EQ(sampleGap(at(0, 1), at(0, 19), counts), 2);  // through index 0
  EXPECT_EQ(sampleGap(at(0, 1), at(1, 1), counts), std::numeric_limits<Index>::max());
  struct Case {
    BoundarySample a, b;
    bool expected;
  };
  const Case cases[] = {
      {at(0, 2), at(0, 5), true},        // 3 lies between
      {at(0, 4), at(0, 6), false},       // none strictly between
      {at(0, 3), at(0, 5), false},       // a corner at an end is not between...
      {at(0, 3, true), at(0, 5), true},  // ...but a corner sample is one
      {at(0, 1), at(0, 19), false},      // the short way through 0 holds no corner
      {at(0, 16), at(0, 2), false},
      {at(0, 14), at(0, 2), true},              // through 0: 15 lies beyond 14
      {at(1, 1), at(1, 4), false},              // no corners at all
      {at(0, 2, true), at(1, 2, true), false},  // different polygons
  };
  for (const Case& c : cases)
    EXPECT_EQ(cornerBetween(c.a, c.b, counts, corners), c.expected)
        << c.a.index << ' ' << c.b.index;
}

MedialGraph graphOf(std::vector<Vec2> centres, std::vector<std::pair<Index, Index>> edges) {
  MedialGraph g;
  for (Vec2 c : centres) g.nodes.push_back({c, 1});
  g.edges = std::move(edges);
  g.adjacency = buildAdjacency(g);
  return g;
}

// Chains join consecutive nodes by graph edges and use every edge once.
void expectChainsCoverEdges(const MedialGraph& g, const std::vector<MedialChain>& chains) {
  auto indexOf = [&](const MedialNode& n) {
    for (std::size_t i = 0; i < g.nodes.size(); ++i)
      if (g.nodes[i].center == n.center && g.nodes[i].radius == n.radius)
        return static_cast<Index>(i);
    return Index{-1};
  };
  std::vector<int> used(g.edges.size(), 0);
  for (const MedialChain& chain : chains) {
    ASSERT_GE(chain.size(), 2u);
    for (std::size_t k = 1; k < chain.size(); ++k) {
      Index a = indexOf(chain[k - 1]), b = indexOf(chain[k]);
      auto e = std::find_if(g.edges.begin(), g.edges.end(), [&](auto edge) {
        return (edge.first == a && edge.second == b) || (edge.first == b && edge.second == a);
      });
      ASSERT_NE(e, g.edges.end()) << "no edge " << a << '-' << b;
      ++used[e - g.edges.begin()];
    }
  }
  EXPECT_EQ(used, std::vector<int>(g.edges.size(), 1));
}

TEST(MedialAxisChains, BranchesEndsAndLoops) {
  EXPECT_TRUE(medialAxisChains(MedialGraph{}).empty());
  // A loop: one chain that comes back to its first node.
  MedialGraph loop = graphOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  std::vector<MedialChain> chains = medialAxisChains(loop);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].size(), 5u);
  EXPECT_EQ(chains[0].front().center, chains[0].back().center);
  expectChainsCoverEdges(loop, chains);
  // A branch point with three arms, one of them running on into a loop
  // through a second branch point, and an isolated node.
  MedialGraph tree =
      graphOf({{0, 0}, {1, 0}, {2, 0}, {-1, 0}, {0, 1}, {0, 2}, {3, 1}, {3, -1}, {9, 9}},
              {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {4, 5}, {2, 6}, {6, 7}, {7, 2}});
  chains = medialAxisChains(tree);
  expectChainsCoverEdges(tree, chains);
  ASSERT_EQ(chains.size(), 4u);
  EXPECT_EQ(chains[0].front().center, (Vec2{0, 0}));  // from the first branch point
  EXPECT_EQ(chains[0].back().center, (Vec2{2, 0}));
  EXPECT_EQ(chains[3].front().center, chains[3].back().center);  // the loop at node 2
}

// The corner extension exactly as the rule reads: a scan over all nodes.
void extendCornersByScan(MedialGraph& g, std::span<const Vec2> corners, double step) {
  for (Vec2 q : corners) {
    Index best = -1;
    double bestKey = 0;
    for (Index i = 0; i < static_cast<Index>(g.nodes.size()); ++i) {
      const MedialNode& n = g.nodes[i];
      if (g.adjacency[i].size() >= 2) continue;
      double d = length(n.center - q);
      if (!(d <= 1.5 * n.radius + 2 * step)) continue;
      if (best == -1 || d - n.radius < bestKey) {
        best = i;
        bestKey = d - n.radius;
      }
    }
    if (best == -1 || g.adjacency[best].size() != 1) continue;
    g.edges.push_back({best, static_cast<Index>(g.nodes.size())});
    g.nodes.push_back({q, 0});
    g.adjacency[best].push_back(static_cast<Index>(g.edges.size() - 1));
    g.adjacency.push_back({static_cast<Index>(g.edges.size() - 1)});
  }
}

TEST(MedialSteps, CornerExtensionPicksAsTheScanDoes) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 12; ++trial) {
    const double step = 0.25;
    MedialGraph g;
    int n = 40 + 100 * trial;
    // Half the nodes on a small integer lattice with equal radii, so that
    // keys tie for corners halfway between them; the others anywhere, with
    // radii from 1/16 to 16 steps.
    for (int i = 0; i < n; ++i) {
      bool lattice = i % 2 == 0;
      Vec2 c = lattice ? Vec2{std::floor(unit(rng) * 10), std::floor(unit(rng) * 10)}
                       : Vec2{unit(rng) * 100, unit(rng) * 100};
      double r = lattice ? 0.5 : step * std::exp2(unit(rng) * 8 - 4);
      g.nodes.push_back({c, r});
    }
    for (int e = 0; e < n / 2; ++e) {
      auto a = static_cast<Index>(unit(rng) * n), b = static_cast<Index>(unit(rng) * n);
      if (a != b) g.edges.push_back({a, b});
    }
    g.adjacency = buildAdjacency(g);
    std::vector<Vec2> corners;
    for (int k = 0; k < n; ++k) {
      corners.push_back(k % 3 == 0
                            ? Vec2{std::floor(unit(rng) * 10) + 0.5, std::floor(unit(rng) * 10)}
                            : Vec2{unit(rng) * 102 - 1, unit(rng) * 102 - 1});
    }
    MedialGraph byScan = g;
    extendCornersByScan(byScan, corners, step);
    extendCorners(g, corners, step);
    EXPECT_TRUE(sameGraph(g, byScan)) << "trial " << trial;
    EXPECT_GT(g.nodes.size(), static_cast<std::size_t>(n));
  }
  // Non-finite values take the scan's own path.
  MedialGraph odd = graphOf({{0, 0}, {1, 0}, {NAN, 2}}, {{0, 1}, {1, 2}});
  odd.nodes[0].radius = INFINITY;
  MedialGraph byScan = odd;
  const std::vector<Vec2> corners{{0.5, 0}, {3, 3}, {0, 0}};
  extendCornersByScan(byScan, corners, 1);
  extendCorners(odd, corners, 1);
  EXPECT_EQ(odd.edges, byScan.edges);
  EXPECT_EQ(odd.adjacency, byScan.adjacency);
}

// Nodes of the graph by their degree.
std::vector<Index> degreeCounts(const MedialGraph& g) {
  std::vector<Index> counts(4, 0);
  for (const auto& around : g.adjacency) ++counts[std::min<std::size_t>(around.size(), 3)];
  return counts;
}

double distanceToRings(const PolygonSet& rings, Vec2 p) {
  double d = INFINITY;
  for (const Polyline& r : rings)
    for (std::size_t i = 0; i < r.size(); ++i)
      d = std::min(d, distToSegment(r[i], r[(i + 1) % r.size()], p));
  return d;
}

TEST(MedialAxis, RectangleGivesItsMiddleLineAndFourCornerBranches) {
  const double step = 0.25, w = 20, h = 6;
  const PolygonSet rect{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
  MedialGraph g = medialAxis(rect, step, 12, 3);
  for (const MedialNode& n : g.nodes) {
    EXPECT_TRUE(pointInPolygons(rect, n.center) || n.radius == 0);
    expectRadiusBound(n, distanceToRings(rect, n.center), step);
  }
  std::vector<MedialChain> chains = medialAxisChains(g);
  expectChainsCoverEdges(g, chains);
  // Four chains end at the corners at radius 0; the fifth joins the two
  // branch points along y = h / 2 at radius h / 2.
  std::vector<Vec2> ends;
  const MedialChain* middle = nullptr;
  for (const MedialChain& c : chains) {
    if (c.back().radius == 0) {
      ends.push_back(c.back().center);
    } else {
      middle = &c;
    }
  }
  std::sort(ends.begin(), ends.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  EXPECT_EQ(ends, (std::vector<Vec2>{{0, 0}, {0, h}, {w, 0}, {w, h}}));
  ASSERT_EQ(chains.size(), 5u);
  ASSERT_NE(middle, nullptr);
  EXPECT_NEAR(std::min(middle->front().center.x, middle->back().center.x), h / 2, step);
  EXPECT_NEAR(std::max(middle->front().center.x, middle->back().center.x), w - h / 2, step);
  for (const MedialNode& n : *middle) {
    EXPECT_NEAR(n.center.y, h / 2, step);
    expectRadiusBound(n, h / 2, step);
  }
  EXPECT_EQ(degreeCounts(g), (std::vector<Index>{0, 4, static_cast<Index>(g.nodes.size()) - 6, 2}));
}

TEST(MedialAxis, AnnulusGivesOneClosedChain) {
  const double step = 0.25;
  const PolygonSet ring{circle({1, 2}, 10, 400), reversed(circle({1, 2}, 4, 200))};
  MedialGraph g = medialAxis(ring, step, 12, 3);
  std::vector<MedialChain> chains = medialAxisChains(g);
  ASSERT_EQ(chains.size(), 1u);
  expectChainsCoverEdges(g, chains);
  EXPECT_EQ(chains[0].front().center, chains[0].back().center);
  EXPECT_GT(chains[0].size(), 100u);
  for (const MedialNode& n : chains[0]) {
    EXPECT_NEAR(n.radius, 3, 0.02);
    expectRadiusBound(n, distanceToRings(ring, n.center), step);
  }
}

TEST(MedialAxis, IslandCloseToItsOuterRingKeepsEdgesAcross) {
  // A frame 0.3 wide at step 0.25: every edge of the loop joins samples of
  // the two rings, which are never neighbours however close they lie.
  const double step = 0.25;
  const PolygonSet frame{{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                         {{0.3, 0.3}, {0.3, 9.7}, {9.7, 9.7}, {9.7, 0.3}}};
  MedialGraph g = medialAxis(frame, step, 12, 3);
  ASSERT_GT(g.nodes.size(), 100u);
  // One connected component with as many edges as nodes: a single loop, with
  // branches into the island's corners.
  EXPECT_EQ(g.edges.size(), g.nodes.size());
  std::vector<MedialChain> chains = medialAxisChains(g);
  expectChainsCoverEdges(g, chains);
  int toCorners = 0;
  for (const MedialChain& c : chains) toCorners += c.back().radius == 0;
  EXPECT_EQ(toCorners, 4);
  for (const MedialNode& n : g.nodes) {
    EXPECT_LE(n.radius, 0.2);
    expectRadiusBound(n, distanceToRings(frame, n.center), step);
  }
}

TEST(MedialAxis, TooLittleToWorkOn) {
  struct Case {
    PolygonSet polygons;
    double step;
  };
  const Case cases[] = {
      {{}, 0.1},
      {{{{0, 0}, {5, 5}}}, 0.1},                  // a 2-point polygon
      {{{{0, 0}, {1, 0}, {2, 0}}}, 0.1},          // all collinear
      {{{{0, 0}, {1, 0}, {2, 0}, {1, 0}}}, 0.1},  // collinear and doubled back
      {{{{0, 0}, {10, 0}, {3, 8}}}, 100},         // 3 samples: one node without edges
  };
  for (const auto& [set, step] : cases) {
    MedialGraph g = medialAxis(set, step, 12, 3);
    EXPECT_TRUE(g.nodes.empty() && g.edges.empty() && g.adjacency.empty());
    EXPECT_TRUE(medialAxisChains(g).empty());
  }
}

TEST(MedialAxis, ShortComponentsArePrunedAgainstTheLongest) {
  const double step = 0.25;
  const Polyline tiny{{0, 0}, {0.3, 0}, {0.3, 0.3}, {0, 0.3}};
  const Polyline smaller{{0, 0}, {0.15, 0}, {0.15, 0.15}, {0, 0.15}};
  const Polyline rect{{5, 0}, {25, 0}, {25, 6}, {5, 6}};
  // Alone, a component of at least 2 steps stays, and below that the nodes
  // with edges stay.
  for (const Polyline& small : {tiny, smaller}) {
    MedialGraph alone = medialAxis(PolygonSet{small}, step, 12, 3);
    EXPECT_FALSE(alone.nodes.empty());
    for (const auto& around : alone.adjacency) EXPECT_FALSE(around.empty());
  }
  // Beside a component of 4 steps or more, it goes.
  MedialGraph both = medialAxis(PolygonSet{tiny, rect}, step, 12, 3);
  EXPECT_GT(both.nodes.size(), 100u);
  for (const MedialNode& n : both.nodes) EXPECT_GE(n.center.x, 5);
}

// Random star-shaped outer rings with two star-shaped holes.
PolygonSet randomPolygonWithHoles(std::mt19937_64& rng, Vec2 at) {
  std::uniform_real_distribution<double> unit(0, 1);
  auto star = [&](Vec2 c, double r, double wobble, int n) {
    Polyline ring;
    double phase = unit(rng) * 6, lobes = 2 + std::floor(unit(rng) * 5);
    for (int k = 0; k < n; ++k) {
      double a = 2 * kPi * k / n;
      double rr = r * (1 + wobble * std::sin(lobes * a + phase) + 0.05 * (unit(rng) - 0.5));
      ring.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    return ring;
  };
  return {star(at, 10, 0.25, 160), reversed(star({at.x - 3, at.y}, 1.5, 0.3, 40)),
          reversed(star({at.x + 3, at.y + 1}, 1.2, 0.3, 40))};
}

struct OracleCase {
  PolygonSet polygons;
  double step;
  MedialGraph graph;
};

// shapely's distance from each node to the boundary, and whether the area
// holds it, per case.
std::vector<std::vector<std::pair<double, bool>>> shapelyDistances(
    const std::vector<OracleCase>& cases) {
  test::TempDir dir;
  std::ofstream in(dir / "cases.txt");
  in.precision(17);
  for (const OracleCase& c : cases) {
    in << c.polygons.size() << '\n';
    for (const Polyline& r : c.polygons) {
      in << r.size();
      for (Vec2 p : r) in << ' ' << p.x << ' ' << p.y;
      in << '\n';
    }
    in << c.graph.nodes.size();
    for (const MedialNode& n : c.graph.nodes) in << ' ' << n.center.x << ' ' << n.center.y;
    in << '\n';
  }
  in.close();
  std::ofstream script(dir / "dist.py");
  script << R"(import sys
from shapely.geometry import LinearRing, MultiLineString, Point, Polygon
from shapely.ops import unary_union
lines = open(sys.argv[1]).read().split('\n')
pos = 0
out = []
while pos < len(lines) and lines[pos].strip():
    count = int(lines[pos]); pos += 1
    rings = []
    for _ in range(count):
        t = lines[pos].split(); pos += 1
        n = int(t[0])
        rings.append([(float(t[1 + 2 * i]), float(t[2 + 2 * i])) for i in range(n)])
    outer = unary_union([Polygon(r) for r in rings if LinearRing(r).is_ccw])
    holes = unary_union([Polygon(r) for r in rings if not LinearRing(r).is_ccw])
    area = outer.difference(holes)
    boundary = MultiLineString([r + [r[0]] for r in rings])
    t = lines[pos].split(); pos += 1
    n = int(t[0])
    row = []
    for i in range(n):
        p = Point(float(t[1 + 2 * i]), float(t[2 + 2 * i]))
        row.append('%r %d' % (boundary.distance(p), area.contains(p)))
    out.append(' '.join(row))
print('\n'.join(out))
)";
  script.close();
  std::istringstream result(test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote((dir / "dist.py").string()) + " " +
                                            test::shellQuote((dir / "cases.txt").string())));
  std::vector<std::vector<std::pair<double, bool>>> out;
  for (const OracleCase& c : cases) {
    std::vector<std::pair<double, bool>> row(c.graph.nodes.size());
    for (auto& [d, inside] : row) {
      int flag = 0;
      result >> d >> flag;
      inside = flag != 0;
    }
    out.push_back(row);
  }
  return out;
}

// GEOS's maximum inscribed circle radius of the area the rings enclose
// (anticlockwise rings less clockwise ones).
double geosInscribedRadius(const PolygonSet& rings, double tolerance) {
  GEOSContextHandle_t h = GEOS_init_r();
  auto polygonOf = [&](const Polyline& r) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
    for (std::size_t i = 0; i <= r.size(); ++i)
      GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
  };
  std::vector<GEOSGeometry*> outer, holes;
  for (const Polyline& r : rings) (isCounterClockwise(r) ? outer : holes).push_back(polygonOf(r));
  auto unionOf = [&](std::vector<GEOSGeometry*>& parts) {
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts.data(),
                                                    static_cast<unsigned>(parts.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
    GEOSGeom_destroy_r(h, all);
    return u;
  };
  GEOSGeometry* shells = unionOf(outer);
  GEOSGeometry* area = shells;
  if (!holes.empty()) {
    GEOSGeometry* cut = unionOf(holes);
    area = GEOSDifference_r(h, shells, cut);
    GEOSGeom_destroy_r(h, cut);
    GEOSGeom_destroy_r(h, shells);
  }
  GEOSGeometry* radiusLine = GEOSMaximumInscribedCircle_r(h, area, tolerance);
  double radius = 0;
  GEOSLength_r(h, radiusLine, &radius);
  GEOSGeom_destroy_r(h, radiusLine);
  GEOSGeom_destroy_r(h, area);
  GEOS_finish_r(h);
  return radius;
}

TEST(MedialAxis, RadiiAgreeWithShapelyAndGeos) {
  std::vector<OracleCase> cases;
  // Lettering 5 mm high flattened at 0.01, at V-Carve's finest step, and
  // separate glyphs for GEOS's circle of each.
  for (const char* text : {"aB8&", "g@Qs", "W%e"})
    cases.push_back({test::glyphOutlines(text, 5, 0.01), 0.05, {}});
  std::mt19937_64 rng(6);
  for (int k = 0; k < 3; ++k)
    cases.push_back({randomPolygonWithHoles(rng, {k * 30.0, 0}), 0.25, {}});
  for (OracleCase& c : cases) c.graph = medialAxis(c.polygons, c.step, 12, 3);
  std::vector<std::vector<std::pair<double, bool>>> shapely = shapelyDistances(cases);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const OracleCase& c = cases[k];
    ASSERT_GT(c.graph.nodes.size(), 300u);
    double largest = 0;
    int corners = 0;
    for (std::size_t i = 0; i < c.graph.nodes.size(); ++i) {
      const MedialNode& n = c.graph.nodes[i];
      auto [d, inside] = shapely[k][i];
      largest = std::max(largest, n.radius);
      if (n.radius == 0) {
        EXPECT_EQ(d, 0);  // a corner end sits on its corner
        ++corners;
        continue;
      }
      EXPECT_TRUE(inside) << "case " << k << " node " << i;
      expectRadiusBound(n, d, c.step);
    }
    EXPECT_GT(corners, 2) << "case " << k;
    EXPECT_NEAR(largest, geosInscribedRadius(c.polygons, c.step / 100), c.step) << "case " << k;
  }
}

TEST(MedialAxis, SameInputSameGraph) {
  const PolygonSet glyphs = test::glyphOutlines("R&", 5, 0.01);
  MedialGraph first = medialAxis(glyphs, 0.05, 12, 3);
  MedialGraph second = medialAxis(glyphs, 0.05, 12, 3);
  EXPECT_TRUE(sameGraph(first, second));
  EXPECT_GT(first.nodes.size(), 100u);
}

}  // namespace
}  // namespace torlen
