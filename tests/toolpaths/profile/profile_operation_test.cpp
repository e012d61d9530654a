// Oracles: an independent Python planner of pass depths, shapely for the waste side of leads,
// and LinuxCNC's rs274, which reads the G-code of every toolpath made here.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/profile/profile_fixtures.h"
#include "toolpaths/profile/profile_steps.h"

namespace torlen {
namespace {

Polyline squarePoints(double x0, double y0, double side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

std::vector<Path> plate() {
  return {pathFromPoints(squarePoints(0, 0, 100), true), circlePath({50, 50}, 15)};
}

ProfileParams baseParams() {
  ProfileParams p = defaultProfileParams();
  p.cutDepth = 6;
  p.passDepth = 6;
  return p;
}

ToolpathPtr profile(const std::vector<Path>& paths, const ProfileParams& p, double diameter = 6,
                    std::vector<std::int64_t> ids = {}) {
  ToolpathPtr tp =
      profileToolpath(paths, test::profileEndMill(diameter), p, test::plainSetup(), "P", ids);
  test::Rs274Result rs = test::runRs274(test::movesToNgc(*tp, {}));
  EXPECT_EQ(rs.exitCode, 0) << rs.output.substr(0, 400);
  return tp;
}

// The distinct heights of the feed and arc moves.
std::vector<double> cuttingLevels(const Toolpath& tp) {
  std::set<double> levels;
  for (const Move& m : tp.moves)
    if (m.kind == mkFeed || m.kind == mkArcCW || m.kind == mkArcCCW)
      levels.insert(std::round(m.z * 1e9) / 1e9);
  return {levels.rbegin(), levels.rend()};
}

constexpr const char* kPassScript = R"(
import sys, math
def levels(top, bottom, step):
    if bottom - top <= 1e-9: return [bottom]
    s = step if step > 0 else bottom - top
    n = max(1, math.ceil((bottom - top) / s - 1e-9))
    return [top + i * (bottom - top) / n for i in range(1, n + 1)]
def plan(a, b, c, mode, count, last, depths):
    if b - a <= 1e-9: return [b]
    if mode == 2:
        out = []
        for d in sorted(d for d in depths if a + 1e-4 < d < b - 1e-4):
            if not out or d > out[-1] + 1e-4: out.append(d)
        return out + [b]
    thin = 1e-9 < last < (b - a) - 1e-9
    if mode == 0:
        return levels(a, b - last, c) + [b] if thin else levels(a, b, c)
    if thin:
        if count <= 1: return [b]
        return [a + i * (b - last - a) / (count - 1) for i in range(1, count)] + [b]
    if count < 2: return [b]
    return [a + i * (b - a) / count for i in range(1, count + 1)]
for line in open(sys.argv[1]):
    w = line.split()
    a, b, c, mode, count, last = float(w[0]), float(w[1]), float(w[2]), int(w[3]), int(w[4]), float(w[5])
    print(' '.join('%.9f' % -d for d in plan(a, b, c, mode, count, last, [float(x) for x in w[6:]])))
)";

TEST(ProfileOperation, PassLevelsFollowThePlan) {
  struct Case {
    double start, cut, pass;
    PassPlan plan;
  };
  const Case cases[] = {
      {0, 6, 2, {}},
      {0, 6, 0, {}},  // the tool's pass depth, 3
      {0, 18.5, 6, {}},
      {1, 12, 3, {pmFromPassDepth, 1, 0.5, {}}},
      {0, 9, 0, {pmEvenCount, 4, 0, {}}},
      {0, 9, 0, {pmEvenCount, 3, 1, {}}},
      {0, 12, 3, {pmByHand, 0, 0, {5, 2, 2.00005, 0, 12}}},
      {4, 4, 1, {pmEvenCount, 5, 0, {}}},      // start depth equal to cut depth
      {0, 5, 2, {pmFromPassDepth, 1, 5, {}}},  // a last pass as thick as the cut is ignored
  };
  std::ostringstream input;
  std::vector<std::vector<double>> got;
  for (const Case& c : cases) {
    ProfileParams p = defaultProfileParams();
    p.startDepth = c.start;
    p.cutDepth = c.cut;
    p.passDepth = c.pass;
    p.passes = c.plan;
    got.push_back(cuttingLevels(*profile({pathFromPoints(squarePoints(0, 0, 20), true)}, p)));
    input << c.start << ' ' << c.cut << ' ' << (c.pass > 0 ? c.pass : 3) << ' ' << int(c.plan.mode)
          << ' ' << c.plan.count << ' ' << c.plan.lastPass;
    for (double d : c.plan.depths) input << ' ' << d;
    input << '\n';
  }
  test::TempDir dir;
  std::istringstream out(test::runPython(dir, kPassScript, input.str()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    std::istringstream w(line);
    std::vector<double> want;
    for (double z; w >> z;) want.push_back(z);
    ASSERT_EQ(got[i].size(), want.size()) << "case " << i;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[i][k], want[k], 1e-9) << i;
  }
}

// The signed area of each run at the cut depth, in order.
std::vector<double> runAreas(const Toolpath& tp, double z) {
  std::vector<double> areas;
  for (const test::CutRun& run : test::cutRuns(tp)) {
    Polyline at = test::runAtZ(run, z);
    if (at.size() > 2) areas.push_back(polygonArea(at));
  }
  return areas;
}

TEST(ProfileOperation, DirectionAndOrderOfLoops) {
  struct Case {
    CutDirection direction;
    bool reverse;
    bool outerClockwise;
  };
  for (const Case& c : {Case{cdClimb, false, true}, Case{cdConventional, false, false},
                        Case{cdClimb, true, false}}) {
    ProfileParams p = baseParams();
    p.direction = c.direction;
    p.reverse = c.reverse;
    std::vector<double> areas = runAreas(*profile(plate(), p), -6);
    ASSERT_EQ(areas.size(), 2u);
    // partsFirst: the hole's loop before the outline, though the outline is nearer home.
    EXPECT_LT(std::abs(areas[0]), 5000);
    EXPECT_EQ(areas[0] > 0, c.outerClockwise) << "hole loop";
    EXPECT_EQ(areas[1] < 0, c.outerClockwise) << "outline";
  }
  CutSetup setup = test::plainSetup();
  setup.cutOrder.partsFirst = false;
  ToolpathPtr tp = profileToolpath(plate(), test::profileEndMill(6), baseParams(), setup, "P", {});
  std::vector<double> areas = runAreas(*tp, -6);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_GT(std::abs(areas[0]), 5000);  // nearest first: the outline
}

TEST(ProfileOperation, FinishingPassRunsLastAtItsOwnAllowance) {
  ProfileParams p = baseParams();
  p.passDepth = 3;
  p.finish = {true, 0.5, true};
  std::vector<Path> square = {pathFromPoints(squarePoints(0, 0, 100), true)};
  ToolpathPtr tp = profile(square, p);
  auto runs = test::cutRuns(*tp);
  ASSERT_EQ(runs.size(), 2u);
  auto distance = [](Vec2 q) { return std::max({-q.x, -q.y, q.x - 100, q.y - 100}); };
  Polyline rough = test::runAtZ(runs[0], -6), finish = test::runAtZ(runs[1], -6);
  EXPECT_NEAR(distance(rough[rough.size() / 8]), 3.5, 0.02);
  EXPECT_NEAR(distance(finish[finish.size() / 8]), 3, 0.02);
  EXPECT_EQ(test::runAtZ(runs[1], -3).size(), 0u);         // one pass at the cut depth
  EXPECT_LT(polygonArea(rough) * polygonArea(finish), 0);  // reversed
  // The rapid at safe Z between them.
  EXPECT_EQ(runs[1].points[0].z, 5);
  // No finishing pass on the line, or with no allowance.
  for (auto [side, allowance] : {std::pair{csOnLine, 0.5}, std::pair{csOutside, 1e-10}}) {
    p.side = side;
    p.finish.allowance = allowance;
    EXPECT_FALSE(hasFinishPass(p));
    EXPECT_EQ(test::cutRuns(*profile(square, p)).size(), 1u);
  }
}

// Tool positions of the pass at height z of a closed run, from its start, with the distance
// travelled at each.
struct Lap {
  std::vector<double> s;
  std::vector<double> z;
  Polyline xy;
};

Lap lapBelow(const test::CutRun& run, double z) {
  Lap lap;
  std::size_t i = 0;
  while (i < run.points.size() && std::abs(run.points[i].z - z) > 1e-9) ++i;
  double s = 0;
  for (; i < run.points.size(); ++i) {
    Vec3 p = run.points[i];
    if (!lap.xy.empty()) s += length(Vec2{p.x, p.y} - lap.xy.back());
    lap.s.push_back(s);
    lap.z.push_back(p.z);
    lap.xy.push_back({p.x, p.y});
  }
  return lap;
}

// The stretches of the lap above its pass height.
std::vector<std::pair<double, double>> raised(const Lap& lap, double z) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 1; i < lap.s.size(); ++i) {
    bool up = lap.z[i] > z + 1e-9 || lap.z[i - 1] > z + 1e-9;
    if (!up || lap.s[i] - lap.s[i - 1] < 1e-12) continue;
    if (!out.empty() && std::abs(out.back().second - lap.s[i - 1]) < 1e-9)
      out.back().second = lap.s[i];
    else
      out.push_back({lap.s[i - 1], lap.s[i]});
  }
  return out;
}

TEST(ProfileOperation, TabsLiftTheToolOverTheirLength) {
  std::vector<Path> square = {pathFromPoints(squarePoints(0, 0, 100), true)};
  ProfileParams p = baseParams();
  p.passDepth = 3;
  p.tabs.enabled = true;
  p.tabs.length = 8;
  p.tabs.height = 2;
  p.tabs.ramped = false;
  double loop = 400 + 6 * std::numbers::pi;
  ToolpathPtr tp = profile(square, p);
  auto runs = test::cutRuns(*tp);
  ASSERT_EQ(runs.size(), 1u);                                  // stays down between passes
  EXPECT_TRUE(raised(lapBelow(runs[0], -3), -3).size() <= 1);  // above the tab top: no tabs
  Lap lap = lapBelow(runs[0], -6);
  auto tabs = raised(lap, -6);
  ASSERT_EQ(tabs.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR((tabs[i].first + tabs[i].second) / 2, loop / 4 * (i + 0.5), 0.02) << i;
    EXPECT_NEAR(tabs[i].second - tabs[i].first, 8, 0.02) << i;
  }
  for (double z : lap.z) EXPECT_TRUE(std::abs(z + 6) < 1e-9 || std::abs(z + 4) < 1e-9) << z;
  // Ramped tabs: sloped over half the length each side of a plateau one tool diameter wide.
  p.tabs.ramped = true;
  Lap ramp = lapBelow(test::cutRuns(*profile(square, p))[0], -6);
  auto slopes = raised(ramp, -6);
  ASSERT_EQ(slopes.size(), 4u);
  EXPECT_NEAR(slopes[0].second - slopes[0].first, 6 + 8, 0.02);
  std::vector<double> top;
  for (std::size_t i = 0; i < ramp.s.size(); ++i)
    if (std::abs(ramp.z[i] + 4) < 1e-9 && ramp.s[i] < loop / 4) top.push_back(ramp.s[i]);
  ASSERT_GE(top.size(), 2u);
  EXPECT_NEAR(top.back() - top.front(), 6, 0.02);
  // Hand-placed tabs stay at their places on the vector: the middle of its first and third
  // sides.
  p.tabs.ramped = false;
  p.tabs.manual = true;
  p.tabs.positions = {{7, 0.125}, {7, 0.625}, {8, 0.5}};
  Lap hand = lapBelow(test::cutRuns(*profile(square, p, 6, {7}))[0], -6);
  auto placed = raised(hand, -6);
  ASSERT_EQ(placed.size(), 2u);
  std::vector<Vec2> centres;
  for (auto [a, b] : placed) centres.push_back(pointAtLength(hand.xy, (a + b) / 2, false).point);
  std::sort(centres.begin(), centres.end(), [](Vec2 a, Vec2 b) { return a.y < b.y; });
  EXPECT_NEAR(centres[0].x, 50, 0.02);
  EXPECT_NEAR(centres[0].y, -3, 0.02);
  EXPECT_NEAR(centres[1].x, 50, 0.02);
  EXPECT_NEAR(centres[1].y, 103, 0.02);
  // Tabs that do not fit are left off and counted.
  p.tabs.manual = false;
  p.tabs.length = 20;
  ToolpathPtr small = profile({pathFromPoints(squarePoints(0, 0, 10), true)}, p);
  EXPECT_EQ(small->tabsDropped, 1);
  EXPECT_EQ(cuttingLevels(*small), (std::vector<double>{-3, -6}));
}

constexpr const char* kWasteScript = R"(
import sys
from shapely.geometry import Polygon, Point
lines = open(sys.argv[1]).read().split('\n')
rings = []
for line in lines:
    w = line.split()
    if not w: continue
    if w[0] == 'V':
        rings.append([(float(w[i]), float(w[i + 1])) for i in range(1, len(w) - 1, 2)])
    elif w[0] == 'P':
        geom = Polygon(rings[0])
        for r in rings[1:]:
            geom = geom.difference(Polygon(r))
        print(sum(1 for i in range(1, len(w) - 1, 2) if geom.contains(Point(float(w[i]), float(w[i + 1])))))
)";

// The lead points of every run: from its entry to its first point on the loop, and from its
// last point on the loop to its rise.
Vec2 circumcentre(Vec2 a, Vec2 b, Vec2 c) {
  double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  double a2 = lengthSquared(a), b2 = lengthSquared(b), c2 = lengthSquared(c);
  return {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
          (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

struct LeadPoints {
  Polyline in, out;
  Vec2 start;
};

LeadPoints leadsOf(const test::CutRun& run, std::size_t leadInCount, std::size_t leadOutCount) {
  LeadPoints l;
  const auto& pts = run.points;
  // points[0] is the entry at safe Z, then the plunge, then the lead-in.
  for (std::size_t i = 1; i <= leadInCount; ++i) l.in.push_back({pts[i].x, pts[i].y});
  l.start = {pts[leadInCount + 1].x, pts[leadInCount + 1].y};
  for (std::size_t i = pts.size() - leadOutCount; i < pts.size(); ++i)
    l.out.push_back({pts[i].x, pts[i].y});
  return l;
}

TEST(ProfileOperation, LeadsStayOnTheWasteSide) {
  ProfileParams p = baseParams();
  std::ostringstream input;
  for (const Path& v : plate()) input << 'V' << test::pointsLine(flattenPath(v, 0.001)) << '\n';
  std::vector<std::pair<CutSide, std::size_t>> asked;
  for (CutSide side : {csOutside, csInside}) {
    for (LeadKind kind : {lkStraight, lkArc}) {
      p.side = side;
      p.lead = {kind, 3, {}};
      ToolpathPtr tp = profile(plate(), p);
      EXPECT_EQ(tp->leadsDropped, 0);
      std::size_t n = kind == lkStraight ? 1 : 12;
      for (const test::CutRun& run : test::cutRuns(*tp)) {
        LeadPoints l = leadsOf(run, n, n + 1);  // the lead-out ends with the rise
        Polyline all = l.in;
        all.insert(all.end(), l.out.begin(), l.out.end() - 1);
        input << 'P' << test::pointsLine(all) << '\n';
        asked.push_back({side, all.size()});
        Vec2 t0 = unitDirection(l.start, {run.points[n + 2].x, run.points[n + 2].y});
        if (kind == lkStraight) {
          EXPECT_NEAR(length(l.in[0] - l.start), 3 * std::sqrt(1.25), 1e-6);
        } else {
          // A quarter circle of radius 3 through the start, tangent to the cut there.
          Vec2 g = circumcentre(l.in[0], l.in[6], l.start);
          for (Vec2 q : l.in) EXPECT_NEAR(length(q - g), 3, 1e-6);
          EXPECT_NEAR(length(l.start - g), 3, 1e-6);
          // Tangent to the loop's first chord, which turns from the arc by at most half the
          // offset's chord angle (0.07 rad on the 12 mm hole loop).
          EXPECT_LT(std::abs(dot(unitDirection(l.start, g), t0)), 0.07);
        }
      }
    }
  }
  test::TempDir dir;
  std::istringstream out(test::runPython(dir, kWasteScript, input.str()));
  for (auto [side, count] : asked) {
    std::size_t inside = 0;
    ASSERT_TRUE(out >> inside);
    // The part is the waste of an inside profile and is kept by an outside one.
    EXPECT_EQ(inside, side == csInside ? count : 0u) << int(side);
  }
}

TEST(ProfileOperation, LeadsMoveShortenOrDrop) {
  ProfileParams p = baseParams();
  p.side = csInside;
  p.lead = {lkStraight, 3, {}};
  // A rectangle whose first vertex is a corner: the start moves along it.
  ToolpathPtr rect =
      profile({pathFromPoints(Polyline{{0, 0}, {30, 0}, {30, 20}, {0, 20}}, true)}, p);
  EXPECT_EQ(rect->leadsDropped, 0);
  auto runs = test::cutRuns(*rect);
  ASSERT_EQ(runs.size(), 1u);
  Vec2 start{runs[0].points[2].x, runs[0].points[2].y};
  for (Vec2 corner : Polyline{{3, 3}, {27, 3}, {27, 17}, {3, 17}})
    EXPECT_GT(length(start - corner), 1) << start.x << ", " << start.y;
  // A hole too small for any length of the lead: dropped, counted once, plunged on the loop.
  p.lead.length = 30;
  ToolpathPtr hole = profile({circlePath({0, 0}, 6)}, p);
  EXPECT_EQ(hole->leadsDropped, 1);
  ASSERT_GE(hole->moves.size(), 2u);
  EXPECT_EQ(hole->moves[1].kind, mkPlunge);
  EXPECT_NEAR(std::hypot(hole->moves[1].x, hole->moves[1].y), 3, 0.02);
  // On the line, never tested: the full lead wherever the loop starts.
  p.side = csOnLine;
  EXPECT_EQ(profile({circlePath({0, 0}, 6)}, p)->leadsDropped, 0);
}

TEST(ProfileOperation, HandPlacedLeadsCutPastTheStartToTheirOut) {
  std::vector<Path> square = {pathFromPoints(squarePoints(0, 0, 100), true)};
  double loop = 400 + 6 * std::numbers::pi;
  double lead = 3 * std::sqrt(1.25);
  // In at the middle of the first side, out at the middle of the second: clockwise from the
  // first round three corners and two sides.
  double toOut = 300 + 4.5 * std::numbers::pi;
  for (auto [out, overlap] : {std::pair{0.375, toOut}, std::pair{0.125, 0.0}}) {
    ProfileParams p = baseParams();
    p.passDepth = 3;
    p.lead = {lkStraight, 3, {{5, 0.125, out}}};
    ToolpathPtr tp = profile(square, p, 6, {5});
    auto runs = test::cutRuns(*tp);
    ASSERT_EQ(runs.size(), 2u);  // every pass leaves along its lead
    for (std::size_t i = 0; i < runs.size(); ++i) {
      double z = i == 0 ? -3 : -6;
      double cut = polylineLength(test::runAtZ(runs[i], z), false);
      EXPECT_NEAR(cut, lead + loop + overlap + lead, 0.05) << "out " << out << " pass " << i;
    }
  }
}

TEST(ProfileOperation, LinearRampDescendsEvenlyAndLapsOn) {
  ProfileParams p = baseParams();
  p.passDepth = 3;
  p.ramp = {rkLinear, 20};
  ToolpathPtr tp = profile({pathFromPoints(squarePoints(0, 0, 100), true)}, p);
  auto runs = test::cutRuns(*tp);
  ASSERT_EQ(runs.size(), 1u);
  const auto& pts = runs[0].points;
  // The rapid down ends 0.5 above the start depth.
  EXPECT_NEAR(pts[0].z, 0.5, 1e-12);
  double s = 0;
  for (std::size_t i = 1; i < pts.size() && s < 20 - 1e-9; ++i) {
    s += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    EXPECT_NEAR(pts[i].z, 0.5 - 3.5 * std::min(s, 20.0) / 20, 1e-9) << s;
  }
  double lowest = 0;
  for (const Vec3& q : pts) lowest = std::min(lowest, q.z);
  EXPECT_NEAR(lowest, -6, 1e-12);
  // A ramp longer than the loop ramps over the loop's length.
  p.ramp.distance = 1000;
  p.passDepth = 6;
  ToolpathPtr longRamp = profile({pathFromPoints(squarePoints(0, 0, 10), true)}, p);
  EXPECT_EQ(cuttingLevels(*longRamp).back(), -6);
}

TEST(ProfileOperation, NothingToCutAndRefusedSetups) {
  Polyline one = {{5, 5}};
  Polyline same = {{5, 5}, {5, 5}, {5, 5}};
  for (const std::vector<Path>& paths :
       {std::vector<Path>{}, std::vector<Path>{pathFromPoints(one, false)},
        std::vector<Path>{pathFromPoints(same, false)}}) {
    ToolpathPtr tp = profile(paths, baseParams());
    EXPECT_TRUE(tp->moves.empty());
    EXPECT_EQ(tp->seconds, 0);
  }
  CutSetup setup = test::plainSetup();
  setup.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf([&] {
              profileToolpath(plate(), test::profileEndMill(6), baseParams(), setup, "P", {});
            }),
            "Safe Z must lie above the material surface");
  ProfileParams tiny = baseParams();
  tiny.passDepth = 1e-9;
  EXPECT_EQ(test::valueErrorOf([&] {
              profileToolpath(plate(), test::profileEndMill(6), tiny, test::plainSetup(), "P", {});
            }),
            "Pass depth: more than 10000 passes");
}

TEST(ProfileSteps, TabFitAndHandPositions) {
  TabSettings tabs;
  tabs.count = 3;
  tabs.length = 10;
  EXPECT_FALSE(tabsFit(tabs, 0, 30));
  EXPECT_TRUE(tabsFit(tabs, 0, 30.5));
  EXPECT_FALSE(tabsFit(tabs, 4, 35));
  tabs.length = 0;
  EXPECT_TRUE(tabsFit(tabs, 0, 1));
  tabs.positions = {{1, 0.5}, {2, 0.1}, {1, 0.25}};
  EXPECT_TRUE(handTabPositions(tabs, 1).empty());
  tabs.manual = true;
  EXPECT_EQ(handTabPositions(tabs, 1), (std::vector<double>{0.5, 0.25}));
}

}  // namespace
}  // namespace torlen
