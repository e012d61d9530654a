// Edge Form. Oracles: shapely (distances to the vectors and their sides, parallel_offset of open
// vectors, distances of lead points from the stock box) and LinuxCNC's rs274 for every program.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/lineops/lineops.h"
#include "toolpaths/lineops/lineops_fixtures.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// What the tool follows for one loop: the plunge point, the feeds, and an exit climb when there
// is one; the rise to safe Z ends it.
struct EdgeCut {
  std::vector<Vec3> points;
  bool exitClimb = false;
};

// The cuts of a toolpath without chip clearing: each starts with a plunge after a rapid at safe
// Z and ends with a rapid straight up to safe Z.
std::vector<EdgeCut> edgeCuts(const Toolpath& tp, double z) {
  std::vector<EdgeCut> cuts;
  bool cutting = false;
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid) {
      if (cutting) {
        EXPECT_EQ(m.x, cuts.back().points.back().x);
        EXPECT_EQ(m.y, cuts.back().points.back().y);
        EXPECT_EQ(m.z, tp.safeZ);
      }
      cutting = false;
    } else if (m.kind == mkPlunge && !cutting) {
      EXPECT_DOUBLE_EQ(m.z, z);
      cuts.push_back({{moveEnd(m)}, false});
      cutting = true;
    } else if (m.kind == mkPlunge) {
      // Only the climb out of an exit hole, straight up to half a millimetre above the top.
      EXPECT_EQ(m.x, cuts.back().points.back().x);
      EXPECT_EQ(m.y, cuts.back().points.back().y);
      EXPECT_DOUBLE_EQ(m.z, 0.5);
      cuts.back().exitClimb = true;
    } else {
      EXPECT_EQ(m.kind, mkFeed);
      EXPECT_DOUBLE_EQ(m.z, z);
      EXPECT_FALSE(cuts.back().exitClimb);
      cuts.back().points.push_back(moveEnd(m));
    }
  }
  return cuts;
}

std::string edgeNumbers(const std::vector<Vec2>& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

std::string edgeNumbers3(const std::vector<Vec3>& points, std::size_t from, std::size_t to) {
  std::ostringstream out;
  out.precision(17);
  for (std::size_t i = from; i < to; ++i) out << points[i].x << ' ' << points[i].y << ' ';
  return out.str();
}

// Input: "case side closed" and the vectors (closed rings, or one open line), then per loop
// "cut d lead" with the loop's points and its lead points ("-" for none). Prints per loop: the
// largest error of the distance from the vector (against parallel_offset for an open vector),
// whether every point lies on the asked side, and the largest error of the lead points'
// distance d + lead.
constexpr const char* kEdgeScript = R"(
import sys
from shapely.geometry import LineString, Point, Polygon
lines = open(sys.argv[1]).read().split('\n')
i = 0
def nums(s): return [float(t) for t in s.split()]
def pts(v): return list(zip(v[0::2], v[1::2]))
while i < len(lines) and lines[i].startswith('case'):
    _, side, closed, nvec, ncut = lines[i].split()
    side, closed, nvec, ncut = int(side), closed == '1', int(nvec), int(ncut)
    vecs = [pts(nums(lines[i + 1 + k])) for k in range(nvec)]
    i += 1 + nvec
    if closed:
        region = Polygon(vecs[0])
        for v in vecs[1:]: region = region.symmetric_difference(Polygon(v))
        boundary = region.boundary
    else:
        line = LineString(vecs[0])
    for c in range(ncut):
        _, d, lead = lines[i].split(); d = float(d); lead = float(lead)
        loop = pts(nums(lines[i + 1]))
        leads = [] if lines[i + 2] == '-' else pts(nums(lines[i + 2]))
        i += 3
        if closed:
            dev = max(abs(boundary.distance(Point(p)) - d) for p in loop)
            if side == 0: ok = all(not region.contains(Point(p)) for p in loop)
            elif side == 1: ok = all(region.contains(Point(p)) for p in loop)
            else: ok = True
            leaddev = max([abs(boundary.distance(Point(p)) - (d + lead)) for p in leads] + [0])
        else:
            if side == 2: ref = line
            else: ref = line.parallel_offset(d, 'right' if side == 0 else 'left', resolution=64, join_style=1)
            dev = LineString(loop).hausdorff_distance(ref)
            ok = True
            leaddev = 0
        print('%.9f %d %.9f' % (dev, 1 if ok else 0, leaddev))
)";

Path edgeRectMidStart(double w, double h) {
  // Starts in the middle of the bottom edge, so that the loops start on a straight stretch.
  std::vector<Vec2> pts{{w / 2, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  return pathFromPoints(pts, true);
}

struct EdgeCase {
  const char* what;
  CutSide side;
  CutDirection direction;
  bool closed;
  bool plunge;
};

TEST(EdgeForm, PassesStayAtOneHeightAtTheirDistanceOnTheAskedSide) {
  // A 60 x 60 outline with a round hole, and an open line with a corner. A 16 mm tool reaching 6
  // into the edge in 3 passes with 0.5 allowance: the axis at 6.5, 4.5 and 2.5 from the vector.
  std::vector<Path> closed{edgeRectMidStart(60, 60), circlePath({30, 30}, 10)};
  std::vector<Vec2> corner{{0, 0}, {30, 0}, {40, 15}};
  std::vector<Path> open{pathFromPoints(corner, false)};
  const EdgeCase cases[] = {
      {"outside climb", csOutside, cdClimb, true, false},
      {"outside conventional", csOutside, cdConventional, true, false},
      {"inside climb", csInside, cdClimb, true, false},
      {"inside conventional, plunged", csInside, cdConventional, true, true},
      {"on the line", csOnLine, cdConventional, true, false},
      {"right climb", csOutside, cdClimb, false, false},
      {"left conventional", csInside, cdConventional, false, false},
      {"on the line, plunged", csOnLine, cdClimb, false, true},
  };
  std::string input;
  std::vector<std::size_t> loopCounts;
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EdgeFormParams p = defaultEdgeFormParams();
    p.depth = 4;
    p.reach = 6;
    p.passes = 3;
    p.allowance = 0.5;
    p.lead = 3;
    p.side = c.side;
    p.direction = c.direction;
    p.plunge = c.plunge;
    const std::vector<Path>& paths = c.closed ? closed : open;
    ToolpathPtr tp = calcEdgeForm(paths, test::endMill(16), p, test::lineOpSetup(), "E");
    EXPECT_EQ(tp->opKind, "Edge Form");
    EXPECT_TRUE(tp->keepReversals);
    EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
    test::expectRs274MatchesMoves(*tp);
    std::vector<EdgeCut> cuts = edgeCuts(*tp, -4);
    const std::size_t perPass = c.closed ? 2 : 1;
    ASSERT_EQ(cuts.size(), 3 * perPass);
    std::string vectors;
    for (const Path& v : paths) {
      Polyline flat = flattenPath(v, 0.001);
      vectors += edgeNumbers(flat) + "\n";
    }
    input += "case " + std::to_string(static_cast<int>(c.side)) + (c.closed ? " 1 " : " 0 ") +
             std::to_string(paths.size()) + " " + std::to_string(cuts.size()) + "\n" + vectors;
    for (std::size_t j = 0; j < cuts.size(); ++j) {
      const std::vector<Vec3>& q = cuts[j].points;
      double d = c.side == csOnLine ? 0 : 8 - 2.0 * static_cast<double>(j / perPass + 1) + 0.5;
      std::size_t from = 0, to = q.size();
      std::string leads = "-";
      if (c.plunge && c.closed) {
        // Down at the start, round and back to it.
        EXPECT_EQ(q.front().x, q.back().x);
        EXPECT_EQ(q.front().y, q.back().y);
      } else if (c.plunge) {
        // Along the vector and back along it to the start.
        ASSERT_EQ(q.size() % 2, 1u);
        std::size_t g = q.size() / 2 + 1;
        for (std::size_t k = 0; k < g; ++k) {
          EXPECT_EQ(q[k].x, q[q.size() - 1 - k].x);
          EXPECT_EQ(q[k].y, q[q.size() - 1 - k].y);
        }
        to = g;
      } else {
        // In from a lead and out to one: lead, loop (closed: back to its start), lead.
        from = 1, to = q.size() - 1;
        if (c.closed) {
          EXPECT_EQ(q.front().x, q.back().x);
          EXPECT_EQ(q.front().y, q.back().y);
          EXPECT_EQ(q[1].x, q[q.size() - 2].x);
          EXPECT_EQ(q[1].y, q[q.size() - 2].y);
          EXPECT_NEAR(length(Vec2{q[0].x - q[1].x, q[0].y - q[1].y}), p.lead, 1e-9);
          leads = edgeNumbers3(q, 0, 1);
        } else {
          // Leads run on along the first and last segments.
          Vec2 u0 = unitDirection({q[0].x, q[0].y}, {q[1].x, q[1].y});
          Vec2 u1 = unitDirection({q[1].x, q[1].y}, {q[2].x, q[2].y});
          EXPECT_NEAR(length(u0 - u1), 0, 1e-9);
        }
      }
      input += "cut " + test::fullPrecision(d) + " " + test::fullPrecision(p.lead) + "\n" +
               edgeNumbers3(q, from, to) + "\n" + leads + "\n";
    }
    loopCounts.push_back(cuts.size());
  }
  std::istringstream out(test::runPythonOracle(kEdgeScript, input));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (std::size_t j = 0; j < loopCounts[i]; ++j) {
      double dev = -1, leadDev = -1;
      int sideOk = 0;
      out >> dev >> sideOk >> leadDev;
      ASSERT_TRUE(out) << "oracle output ended early";
      EXPECT_LE(dev, 0.01) << "loop " << j;
      EXPECT_EQ(sideOk, 1) << "loop " << j;
      EXPECT_LE(leadDev, 0.02) << "loop " << j;
    }
  }
}

TEST(EdgeForm, ReachHeldToTheRadiusAndRunsTheVectorWay) {
  std::vector<Vec2> line{{0, 0}, {50, 0}};
  std::vector<Path> paths{pathFromPoints(line, false)};
  EdgeFormParams p = defaultEdgeFormParams();
  p.reach = 20;  // past the 8 mm radius: the last pass runs on the line
  p.passes = 2;
  p.lead = 5;
  struct Way {
    CutSide side;
    CutDirection direction;
    double y[2];   // of the two passes
    bool forward;  // along the vector's direction
  } ways[] = {{csOutside, cdClimb, {-4, 0}, false}, {csOutside, cdConventional, {-4, 0}, true},
              {csInside, cdClimb, {4, 0}, true},    {csInside, cdConventional, {4, 0}, false},
              {csOnLine, cdClimb, {0, 0}, true},    {csOnLine, cdConventional, {0, 0}, false}};
  for (const Way& w : ways) {
    p.side = w.side;
    p.direction = w.direction;
    ToolpathPtr tp = calcEdgeForm(paths, test::endMill(16), p, test::lineOpSetup(), "E");
    std::vector<EdgeCut> cuts = edgeCuts(*tp, -6);
    ASSERT_EQ(cuts.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const std::vector<Vec3>& q = cuts[k].points;
      ASSERT_EQ(q.size(), 4u);
      EXPECT_NEAR(q[1].y, w.y[k], 1e-9);
      EXPECT_NEAR(q[1].x, w.forward ? 0 : 50, 1e-9);
      EXPECT_NEAR(q[0].x, w.forward ? -5 : 55, 1e-9);
      EXPECT_NEAR(q[3].x, w.forward ? 55 : -5, 1e-9);
    }
  }
}

TEST(EdgeForm, PlungedSlotsAndExitHoles) {
  std::vector<Vec2> line{{0, 0}, {20, 0}, {20, 10}};
  EdgeFormParams p = defaultEdgeFormParams();
  p.side = csOnLine;
  p.plunge = true;
  p.exitHole = true;
  // An open vector lifts out at its far end; a closed one comes back to its start and rises there.
  ToolpathPtr open = calcEdgeForm(std::vector<Path>{pathFromPoints(line, false)}, test::endMill(6),
                                  p, test::lineOpSetup(), "E");
  test::expectRs274MatchesMoves(*open);
  std::vector<EdgeCut> cuts = edgeCuts(*open, -6);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_TRUE(cuts[0].exitClimb);
  EXPECT_EQ(cuts[0].points.back().x, 20);
  EXPECT_EQ(cuts[0].points.back().y, 10);
  ToolpathPtr closed = calcEdgeForm(std::vector<Path>{rectPath(0, 0, 20, 10)}, test::endMill(6), p,
                                    test::lineOpSetup(), "E");
  cuts = edgeCuts(*closed, -6);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_FALSE(cuts[0].exitClimb);
  EXPECT_EQ(cuts[0].points.front().x, cuts[0].points.back().x);
  EXPECT_EQ(cuts[0].points.front().y, cuts[0].points.back().y);
}

// Lead points against the stock box: shapely's distance from the box (0 inside).
constexpr const char* kLiftScript = R"(
import sys
from shapely.geometry import Point, box
v = [float(t) for t in open(sys.argv[1]).read().split()]
b = box(v[0], v[1], v[2], v[3]); r = v[4]
pts = list(zip(v[5::2], v[6::2]))
print(sum(1 for p in pts if b.distance(Point(p)) < r - 1e-6))
)";

TEST(EdgeForm, LeadPointsOverTheMaterialAreCounted) {
  // Open lines whose leads lie inside the stock, within a tool radius of it, or clear of it.
  std::vector<Path> paths;
  for (std::vector<Vec2> pts : std::vector<std::vector<Vec2>>{{{20, 20}, {40, 20}},
                                                              {{-8, 30}, {-8, 40}},
                                                              {{103, 10}, {103, 60}},
                                                              {{-30, -30}, {-30, -10}},
                                                              {{50, 48}, {90, 56}}})
    paths.push_back(pathFromPoints(pts, false));
  CutSetup s = test::lineOpSetup();
  s.limitRect = {0, 0, 100, 50};
  EdgeFormParams p = defaultEdgeFormParams();
  p.side = csOnLine;
  p.passes = 2;
  p.lead = 6;
  ToolpathPtr tp = calcEdgeForm(paths, test::endMill(8), p, s, "E");
  std::string input = "0 0 100 50 4";
  for (const EdgeCut& cut : edgeCuts(*tp, -6))
    for (const Vec3& lead : {cut.points.front(), cut.points.back()})
      input += " " + test::fullPrecision(lead.x) + " " + test::fullPrecision(lead.y);
  int expected = std::stoi(test::runPythonOracle(kLiftScript, input));
  EXPECT_GT(expected, 0);
  EXPECT_LT(expected, 20);
  EXPECT_EQ(tp->liftsInMaterial, expected);
  // A stock rectangle without area counts nothing; plunged cuts have no leads.
  s.limitRect = {0, 0, 100, 0};
  EXPECT_EQ(calcEdgeForm(paths, test::endMill(8), p, s, "E")->liftsInMaterial, 0);
  s.limitRect = {0, 0, 100, 50};
  p.plunge = true;
  EXPECT_EQ(calcEdgeForm(paths, test::endMill(8), p, s, "E")->liftsInMaterial, 0);
}

// Progress along the way in: the plunge below the top, then the distance along the route at
// the tip height.
struct EdgeWayIn {
  Polyline points;  // at the tip height
  double z = 0;
  bool plunge = false;
};

double progressAlong(const EdgeWayIn& w, Vec3 p) {
  if (w.plunge && std::abs(p.x - w.points[0].x) < 1e-9 && std::abs(p.y - w.points[0].y) < 1e-9 &&
      p.z > w.z + 1e-9)
    return std::max(0.0, -p.z);
  double walked = w.plunge ? -w.z : 0;
  for (std::size_t i = 1; i < w.points.size(); ++i) {
    Vec2 a = w.points[i - 1], b = w.points[i];
    SegmentParam s = closestOnSegment(a, b, {p.x, p.y});
    if (length(s.point - Vec2{p.x, p.y}) < 1e-6) return walked + s.t * length(b - a);
    walked += length(b - a);
  }
  return walked;  // on the way out
}

struct EdgeChipCount {
  int backOuts = 0;
  double longest = 0;  // new cutting between two back-outs
};

// A back-out arrives back at the entry (the route's first point in X and Y) from elsewhere
// while the way in is unfinished.
EdgeChipCount chipClearings(const Toolpath& tp, const EdgeWayIn& w, Vec2 entry,
                            double wayInLength) {
  EdgeChipCount c;
  double furthest = 0, atLastBackOut = 0;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    Vec3 p = moveEnd(m);
    bool atEntry = std::abs(p.x - entry.x) < 1e-9 && std::abs(p.y - entry.y) < 1e-9;
    bool wasAtEntry = std::abs(at.x - entry.x) < 1e-9 && std::abs(at.y - entry.y) < 1e-9;
    if (m.kind != mkRapid || p.z < 0) {
      if (atEntry && !wasAtEntry && furthest < wayInLength - 1e-9 && furthest > 0) {
        ++c.backOuts;
        c.longest = std::max(c.longest, furthest - atLastBackOut);
        atLastBackOut = furthest;
      }
      if (m.kind != mkRapid) furthest = std::max(furthest, progressAlong(w, p));
    }
    at = p;
  }
  c.longest = std::max(c.longest, std::min(furthest, wayInLength) - atLastBackOut);
  return c;
}

TEST(EdgeForm, ChipClearingBacksOutEveryClearEveryOfCutting) {
  std::vector<Vec2> line{{0, 0}, {30, 0}, {30, 20}};
  std::vector<Path> paths{pathFromPoints(line, false)};
  EdgeFormParams p = defaultEdgeFormParams();
  p.side = csOnLine;
  p.depth = 6;
  p.lead = 5;
  p.clearChips = true;
  p.clearEvery = 7;
  for (bool plunge : {true, false}) {
    SCOPED_TRACE(plunge ? "plunged" : "from a lead");
    p.plunge = plunge;
    ToolpathPtr tp = calcEdgeForm(paths, test::endMill(6), p, test::lineOpSetup(), "E");
    test::expectRs274MatchesMoves(*tp);
    // The cut never goes below the tip height, nor anywhere but along the route.
    for (const Move& m : tp->moves) EXPECT_GE(m.z, -6 - 1e-9);
    EdgeWayIn w;
    w.z = -6;
    w.plunge = plunge;
    if (!plunge) w.points.push_back({-5, 0});
    w.points.insert(w.points.end(), line.begin(), line.end());
    double wayIn = polylineLength(w.points, false) + (plunge ? 6 : 0);
    EdgeChipCount c = chipClearings(*tp, w, w.points[0], wayIn);
    // Plunged: 6 of plunge below the top and 50 along; from a lead, 55 along: one back-out per
    // 7 of cutting, none at the end of the way in.
    EXPECT_EQ(c.backOuts, 7);
    EXPECT_LE(c.longest, 7 + 1e-6);
    EXPECT_GE(c.longest, 7 - 1e-6);
    // The way out (plunged: back along the vector) has no clearings: the last move before the
    // rise comes straight back to the start.
    int before = c.backOuts;
    ToolpathPtr optimized = newToolpath("E", "Edge Form", tp->tool);
    copyToolpathObj(*optimized, *tp);
    optimizeCutOrder(*optimized, defaultCutOrderOptions(), 0);
    test::expectRs274MatchesMoves(*optimized);
    EdgeChipCount after = chipClearings(*optimized, w, w.points[0], wayIn);
    EXPECT_EQ(after.backOuts, before);
    EXPECT_LE(after.longest, 7 + 1e-6);
  }
}

TEST(EdgeForm, RefusedSettingsAndNothingToCut) {
  std::vector<Vec2> line{{0, 0}, {10, 0}};
  std::vector<Path> paths{pathFromPoints(line, false)};
  EdgeFormParams p = defaultEdgeFormParams();
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL}) {
    p.depth = bad;
    EXPECT_EQ(test::valueErrorOf(
                  [&] { calcEdgeForm(paths, test::endMill(6), p, test::lineOpSetup(), "E"); }),
              "Tip depth is not a finite number");
  }
  p = defaultEdgeFormParams();
  CutSetup low = test::lineOpSetup();
  low.safeZ = -1;
  EXPECT_EQ(test::valueErrorOf([&] { calcEdgeForm(paths, test::endMill(6), p, low, "E"); }),
            "Safe Z must lie above the material surface");
  p.passes = 10001;
  EXPECT_EQ(test::valueErrorOf(
                [&] { calcEdgeForm(paths, test::endMill(6), p, test::lineOpSetup(), "E"); }),
            "Passes: more than 10000 passes");
  // Backing out to the entry after every 1e-5 mm: the moves grow with the square of the count.
  p = defaultEdgeFormParams();
  p.plunge = true;
  p.clearChips = true;
  p.clearEvery = 1e-5;
  EXPECT_EQ(test::valueErrorOf(
                [&] { calcEdgeForm(paths, test::endMill(6), p, test::lineOpSetup(), "E"); }),
            "Edge Form: Clear chips every asks for more than 20000000 moves");
  // Closed paths of two vertices and paths of one are not used.
  std::vector<Vec2> two{{0, 0}, {5, 5}};
  std::vector<Vec2> one{{1, 1}};
  ToolpathPtr none =
      calcEdgeForm(std::vector<Path>{pathFromPoints(two, true), pathFromPoints(one, false)},
                   test::endMill(6), defaultEdgeFormParams(), test::lineOpSetup(), "E");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_EQ(none->seconds, 0);
}

}  // namespace
}  // namespace torlen
