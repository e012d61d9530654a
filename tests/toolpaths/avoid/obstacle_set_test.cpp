// Grown areas and the point and segment tests on them, against shapely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// Per block: "A c passOver" then the area's rings as "P ..." lines, "T r" the tool radius, our
// rings as "R" lines, "E" ends it. Prints the Hausdorff distance of the boundaries, the largest
// bound difference and per ring of ours +1 when shapely holds it as an outer ring, -1 as a hole.
constexpr const char* kGrowScript = R"(
import sys
blocks, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    if w[0] == 'T': cur = {'r': float(w[1]), 'areas': [], 'ours': []}
    elif w[0] == 'A': cur['areas'].append([float(w[1]), []])
    elif w[0] == 'P': cur['areas'][-1][1].append(ring_of(w[1:]))
    elif w[0] == 'R': cur['ours'].append(ring_of(w[1:]))
    elif w[0] == 'E': blocks.append(cur)
for b in blocks:
    r = b['r'] if b['r'] > 0 else 0.0
    grown = []
    for c, rings in b['areas']:
        c = c if c > 0 else 0.0
        from shapely.geometry import LinearRing
        outer = unary_union([Polygon(x) for x in rings if LinearRing(x).is_ccw])
        holes = unary_union([Polygon(x) for x in rings if not LinearRing(x).is_ccw])
        merged = outer.difference(holes)
        grown.append(merged.buffer(c + r + 0.02, resolution=256))
    want = unary_union(grown)
    ours = region(b['ours'])
    hd = want.boundary.hausdorff_distance(ours.boundary)
    bd = max(abs(p - q) for p, q in zip(want.bounds, ours.bounds))
    polys = list(want.geoms) if hasattr(want, 'geoms') else [want]
    kinds = []
    for ring in b['ours']:
        # The shapely ring of the nearest area and centre.
        mine = Polygon(ring)
        best, kind = 1e9, 0
        for p in polys:
            for e, k in [(p.exterior, 1)] + [(i, -1) for i in p.interiors]:
                other = Polygon(e)
                d = abs(other.area - mine.area) + other.centroid.distance(mine.centroid)
                if d < best: best, kind = d, k
        kinds.append(kind)
    print('%.9f %.9f %s' % (hd, bd, ' '.join(str(k) for k in kinds)))
)";

struct GrowCase {
  const char* what;
  std::vector<AvoidArea> areas;
  double toolRadius;
};

TEST(ObstacleSet, GrownAreasMatchShapelyBuffers) {
  Polyline l = {{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 15}, {0, 15}};
  Polyline u = {{0, 0}, {18, 0}, {18, 14}, {13, 14}, {13, 4}, {5, 4}, {5, 14}, {0, 14}};
  Polyline hole = test::rectRing(5, 5, 25, 25);
  std::reverse(hole.begin(), hole.end());
  const std::vector<GrowCase> cases = {
      {"rectangle", {{{test::rectRing(0, 0, 30, 10)}, 1, false}}, 1},
      {"circle", {{{test::circleRing({5, 5}, 4)}, 0.5, false}}, 2},
      {"L shape", {{{l}, 0.3, false}}, 0.5},
      {"U shape", {{{u}, 0.2, false}}, 1},
      {"frame", {{{test::rectRing(0, 0, 30, 30), hole}, 0.5, false}}, 1},
      {"overlapping and touching",
       {{{test::rectRing(0, 0, 10, 10)}, 0.5, false},
        {{test::rectRing(8, 2, 20, 8)}, 1, false},
        {{test::rectRing(20, 0, 30, 10)}, 0, false}},
       0.5},
      {"nested",
       {{{test::rectRing(0, 0, 20, 20)}, 0.5, false}, {{test::rectRing(5, 5, 8, 8)}, 3, false}},
       0},
      {"several rings",
       {{{test::rectRing(0, 0, 4, 4), test::circleRing({12, 2}, 2)}, 0.4, false}},
       1},
      {"clearance 3 with a 6 mm tool", {{{test::rectRing(0, 0, 10, 10)}, 3, false}}, 3},
      {"negative clearance and radius", {{{test::rectRing(0, 0, 10, 10)}, -2, false}}, -1},
      {"NaN clearance and radius", {{{test::rectRing(0, 0, 10, 10)}, kNaN, false}}, kNaN},
  };
  std::string input;
  std::vector<ObstacleSet> sets;
  for (const GrowCase& c : cases) {
    sets.push_back(buildObstacleSet(c.areas, c.toolRadius, false));
    std::ostringstream t;
    t.precision(17);
    t << "T " << c.toolRadius << "\n";
    input += t.str();
    for (const AvoidArea& a : c.areas) {
      std::ostringstream line;
      line.precision(17);
      line << "A " << a.clearance << "\n";
      input += line.str();
      for (const Polyline& ring : a.polygons) input += test::ringLine("P", ring);
    }
    input += test::setLines(sets.back()) + "E\n";
  }
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kGrowScript, input));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double hd = 1, bd = 1;
    out >> hd >> bd;
    EXPECT_LE(hd, 0.01) << cases[i].what;
    EXPECT_LE(bd, 0.01) << cases[i].what;
    for (const Polyline& ring : sets[i].polygons) {
      int kind = 0;
      out >> kind;
      EXPECT_EQ(polygonArea(ring) > 0 ? 1 : -1, kind) << cases[i].what;
    }
    Rect b = polylinesBounds(sets[i].polygons);
    EXPECT_EQ(sets[i].bounds.minX, b.minX) << cases[i].what;
    EXPECT_EQ(sets[i].bounds.maxY, b.maxY) << cases[i].what;
  }
  // The growth itself: 6.02 for clearance 3 and radius 3, 0.02 for nothing above 0.
  EXPECT_NEAR(sets[8].bounds.minX, -6.02, 1e-3);
  EXPECT_NEAR(sets[9].bounds.maxX, 10.02, 1e-3);
  EXPECT_NEAR(sets[10].bounds.maxY, 10.02, 1e-3);
  // Pass-over areas go to the other set only.
  std::vector<AvoidArea> both = {{{test::rectRing(0, 0, 1, 1)}, 0, true}};
  EXPECT_TRUE(buildObstacleSet(both, 1, false).polygons.empty());
  EXPECT_FALSE(buildObstacleSet(both, 1, true).polygons.empty());
}

// Per point "Q x y": "inside distance"; per segment "S ax ay bx by": the length of its
// intersection with the region and its crossing points with the boundary, "x y" each.
constexpr const char* kTestsScript = R"(
import sys
rings, queries = [], []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'R': rings.append(ring_of(w[1:]))
    else: queries.append(w)
g = region(rings)
for q in queries:
    v = [float(x) for x in q[1:]]
    if q[0] == 'Q':
        p = Point(v[0], v[1])
        d = g.boundary.distance(p)
        print('%d %.12f' % (1 if g.contains(p) and d > 1e-5 else 0, d))
    else:
        s = LineString([(v[0], v[1]), (v[2], v[3])])
        i = s.intersection(g)
        print('%.12f' % (i.length - i.intersection(g.boundary).length))
)";

TEST(ObstacleSet, PointAndSegmentTestsMatchShapely) {
  Polyline hole = test::rectRing(8, 8, 14, 14);
  std::reverse(hole.begin(), hole.end());
  std::vector<AvoidArea> areas = {
      {{test::rectRing(0, 0, 20, 20), hole}, 0.5, false},
      {{test::circleRing({35, 10}, 6)}, 1, false},
      {{test::turnedRect({20, 35}, 24, 8, 0.5)}, 0, false},
  };
  ObstacleSet set = buildObstacleSet(areas, 1, false);
  ObstacleSet plain = set;
  plain.indexed = false;  // every edge tested: the literal reading
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-8, 50);
  std::vector<Vec2> points;
  for (int i = 0; i < 400; ++i) points.push_back({coord(rng), coord(rng)});
  // On an outline and 0.5e-5 and 2e-5 off it, both sides.
  const Polyline& ring = set.polygons[0];
  for (std::size_t i = 0; i < ring.size(); i += 7) {
    Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
    Vec2 mid = 0.5 * (a + b), n = normalisedOrZero(Vec2{b.y - a.y, a.x - b.x});
    for (double off : {0.0, 0.5e-5, -0.5e-5, 2e-5, -2e-5}) points.push_back(mid + off * n);
    points.push_back(a);
  }
  std::vector<std::pair<Vec2, Vec2>> segments;
  for (int i = 0; i < 300; ++i)
    segments.push_back({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}});
  // Short ones, many of them through cells without edges, inside and outside.
  std::uniform_real_distribution<double> step(-1.5, 1.5);
  for (int i = 0; i < 300; ++i) {
    Vec2 a{coord(rng), coord(rng)};
    segments.push_back({a, a + Vec2{step(rng), step(rng)}});
  }
  // Along an edge, through a vertex and ending on an outline.
  segments.push_back({ring[0], ring[1]});
  segments.push_back({ring[2] + Vec2{-5, -3}, ring[2] + Vec2{5, 3}});
  segments.push_back({Vec2{-10, 10}, 0.5 * (ring[3] + ring[4])});
  segments.push_back({Vec2{-10, -1.52}, Vec2{60, -1.52}});

  std::string input = test::setLines(set);
  for (Vec2 p : points) input += test::ringLine("Q", {p});
  for (auto [a, b] : segments) input += test::ringLine("S", {a, b});
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kTestsScript, input));
  for (Vec2 p : points) {
    int inside = -1;
    double d = -1;
    out >> inside >> d;
    EXPECT_EQ(isInsideObstacles(set, p), inside == 1) << p.x << " " << p.y;
    EXPECT_EQ(isInsideObstacles(plain, p), inside == 1) << p.x << " " << p.y;
    EXPECT_NEAR(distanceToObstacles(set, p), d, 1e-9);
  }
  for (auto [a, b] : segments) {
    double want = -1;
    out >> want;
    std::vector<SegmentInterval> spans = segmentIntervals(set, a, b);
    double inside = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      if (k > 0) {
        EXPECT_EQ(spans[k].t0, spans[k - 1].t1);
      }
      if (k > 0) {
        EXPECT_NE(spans[k].inside, spans[k - 1].inside);
      }
      if (!spans[k].inside) continue;
      inside += (spans[k].t1 - spans[k].t0) * length(b - a);
      // An inside stretch ends on an outline or at an end of the segment.
      for (double t : {spans[k].t0, spans[k].t1}) {
        if (t > 0 && t < 1) {
          EXPECT_LT(distanceToObstacles(set, a + t * (b - a)), 1e-7);
        }
      }
    }
    EXPECT_NEAR(inside, want, 1e-7) << a.x << " " << a.y << " " << b.x << " " << b.y;
    EXPECT_EQ(segmentEntersObstacles(set, a, b), inside > 0);
    EXPECT_EQ(segmentEntersObstacles(plain, a, b), inside > 0);
    // The grid gives what testing every edge gives.
    EXPECT_EQ(crossingParams(set, a, b), crossingParams(plain, a, b));
    std::vector<SegmentInterval> literal = segmentIntervals(plain, a, b);
    ASSERT_EQ(literal.size(), spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) EXPECT_EQ(literal[k].inside, spans[k].inside);
  }
}

TEST(ObstacleSet, EmptySetAndDegenerateSegments) {
  ObstacleSet empty = buildObstacleSet({}, 3, false);
  EXPECT_TRUE(empty.polygons.empty());
  EXPECT_EQ(distanceToObstacles(empty, {1, 1}), std::numeric_limits<double>::infinity());
  std::vector<SegmentInterval> one = segmentIntervals(empty, {0, 0}, {5, 5});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].inside);
  EXPECT_FALSE(segmentBoxOverlaps(empty, {-1e9, -1e9}, {1e9, 1e9}));
  std::vector<AvoidArea> areas = {{{test::rectRing(0, 0, 10, 10)}, 0, false}};
  ObstacleSet set = buildObstacleSet(areas, 0, false);
  std::vector<SegmentInterval> point = segmentIntervals(set, {5, 5}, {5, 5});
  ASSERT_EQ(point.size(), 1u);
  EXPECT_TRUE(point[0].inside);
  EXPECT_EQ(crossingParams(set, {5, 5}, {5, 5}), (std::vector<double>{0, 1}));
}

// A clear box is a promise that the point and segment tests answer outside everywhere in it:
// boxes of many sizes over areas with a hole, checked against those tests.
TEST(ObstacleSet, ClearBoxesHoldNoInsidePoint) {
  Polyline hole = test::rectRing(30, 30, 50, 50);
  std::reverse(hole.begin(), hole.end());
  std::vector<AvoidArea> areas = {
      {{test::rectRing(20, 20, 60, 60), hole}, 0.5, false},
      {{test::circleRing({80, 30}, 4)}, 1, false},
      {{test::turnedRect({40, 85}, 30, 8, 0.4)}, 2, false},
  };
  ObstacleSet set = buildObstacleSet(areas, 1.5, false);
  ASSERT_TRUE(set.indexed);
  ASSERT_TRUE(isInsideObstacles(set, {40, 25}));
  ASSERT_FALSE(isInsideObstacles(set, {40, 40}));  // in the hole
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  int clear = 0, notClear = 0;
  for (int i = 0; i < 3000; ++i) {
    double w = 0.05 + 15 * unit(rng) * unit(rng), h = 0.05 + 15 * unit(rng) * unit(rng);
    double x = -10 + 110 * unit(rng), y = -10 + 110 * unit(rng);
    Rect box{x, y, x + w, y + h};
    if (!boxClearOfObstacles(set, box)) {
      ++notClear;
      continue;
    }
    ++clear;
    for (int k = 0; k < 50; ++k) {
      Vec2 p{x + w * unit(rng), y + h * unit(rng)}, q{x + w * unit(rng), y + h * unit(rng)};
      ASSERT_FALSE(isInsideObstacles(set, p)) << p.x << ' ' << p.y;
      ASSERT_FALSE(segmentEntersObstacles(set, p, q)) << p.x << ' ' << p.y;
    }
    ASSERT_FALSE(segmentEntersObstacles(set, {x, y}, {x + w, y + h}));
    ASSERT_FALSE(segmentEntersObstacles(set, {x + w, y}, {x, y + h}));
  }
  EXPECT_GT(clear, 100);
  EXPECT_GT(notClear, 100);
  EXPECT_TRUE(boxClearOfObstacles(set, {200, 200, 210, 210}));  // past the bounds
  EXPECT_TRUE(boxClearOfObstacles(set, {38, 38, 42, 42}));      // inside the hole
  EXPECT_FALSE(boxClearOfObstacles(set, {39, 21, 41, 23}));     // inside an area
  EXPECT_FALSE(boxClearOfObstacles(set, {-1000, -1000, 1000, 1000}));
  EXPECT_FALSE(boxClearOfObstacles(set, {NAN, 0, 1, 1}));
  EXPECT_TRUE(boxClearOfObstacles(ObstacleSet{}, {0, 0, 1, 1}));
  // Rings set by hand, without their grid: only the bounds tell.
  ObstacleSet byHand;
  byHand.polygons = {test::rectRing(0, 0, 10, 10)};
  byHand.bounds = {0, 0, 10, 10};
  EXPECT_FALSE(boxClearOfObstacles(byHand, {4, 4, 5, 5}));
  EXPECT_TRUE(boxClearOfObstacles(byHand, {20, 20, 21, 21}));
}

// Sets are kept between builds: every change of what a set is made from gives the set of the
// changed areas, never a kept one.
TEST(ObstacleSet, BuildsAfterAChangeFollowTheChange) {
  std::vector<AvoidArea> areas = {{{test::rectRing(0, 0, 10, 10)}, 1, false},
                                  {{test::circleRing({30, 5}, 3)}, 0, false}};
  const ObstacleSet first = buildObstacleSet(areas, 2, false);
  auto near = [](double a, double b) { return std::abs(a - b) < 1e-3; };
  ASSERT_TRUE(near(first.bounds.minX, -3.02) && near(first.bounds.maxX, 35.02));
  struct Case {
    const char* change;
    std::function<void(std::vector<AvoidArea>&, double&, bool&)> apply;
    Rect bounds;  // of the changed set; empty when it has no rings
  };
  const Case cases[] = {
      {"a moved corner",
       [](auto& a, double&, bool&) {
         a[0].polygons[0][0] = {-5, 0};
       },
       {-8.02, -3.02, 35.02, 13.02}},
      {"a clearance",
       [](auto& a, double&, bool&) { a[0].clearance = 4; },
       {-6.02, -6.02, 35.02, 16.02}},
      {"the tool", [](auto&, double& r, bool&) { r = 3; }, {-4.02, -4.02, 36.02, 14.02}},
      {"an area dropped",
       [](auto& a, double&, bool&) { a.pop_back(); },
       {-3.02, -3.02, 13.02, 13.02}},
      {"a ring of two points",
       [](auto& a, double&, bool&) { a[1].polygons[0].resize(2); },
       {-3.02, -3.02, 13.02, 13.02}},
      {"the other kind", [](auto&, double&, bool& over) { over = true; }, emptyRect()},
      {"nothing", [](auto&, double&, bool&) {}, first.bounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    std::vector<AvoidArea> changed = areas;
    double r = 2;
    bool over = false;
    c.apply(changed, r, over);
    ObstacleSet set = buildObstacleSet(changed, r, over);
    EXPECT_EQ(set.polygons.empty(), isEmpty(c.bounds));
    if (isEmpty(c.bounds)) continue;
    EXPECT_TRUE(near(set.bounds.minX, c.bounds.minX) && near(set.bounds.minY, c.bounds.minY) &&
                near(set.bounds.maxX, c.bounds.maxX) && near(set.bounds.maxY, c.bounds.maxY))
        << set.bounds.minX << ' ' << set.bounds.minY << ' ' << set.bounds.maxX << ' '
        << set.bounds.maxY;
    EXPECT_EQ(isInsideObstacles(set, {-4.5, 5}), set.bounds.minX < -4.6);
  }
  EXPECT_EQ(buildObstacleSet(areas, 2, false).polygons, first.polygons);
}

// A route's leg along a ring is one of the ring's own edges: outside, either way round, as the
// stretches of the full test say; a chord across the area from the same corner is inside.
TEST(ObstacleSet, RingEdgesLieOnTheOutline) {
  std::vector<AvoidArea> areas = {{{test::circleRing({0, 0}, 5)}, 1, false},
                                  {{test::turnedRect({20, 3}, 12, 6, 0.3)}, 0, false}};
  ObstacleSet set = buildObstacleSet(areas, 3, false);
  ASSERT_EQ(set.polygons.size(), 2u);
  for (const Polyline& ring : set.polygons) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
      for (auto [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
        ASSERT_FALSE(segmentEntersObstacles(set, p, q)) << p.x << ' ' << p.y;
        for (const SegmentInterval& s : segmentIntervals(set, p, q)) ASSERT_FALSE(s.inside);
      }
    }
    EXPECT_TRUE(segmentEntersObstacles(set, ring[0], ring[ring.size() / 2]));
  }
}

}  // namespace
}  // namespace torlen
