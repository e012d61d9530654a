// Oracle: shapely buffers the cutting moves of every level by the tool radius and compares the
// footprints with its own buffers of the region.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "toolpaths/pocket/footprints.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using nlohmann::json;

ToolPtr mill(double diameter, double stepover, double passDepth) {
  ToolPtr t = test::endMill(diameter);
  t->stepover = stepover;
  t->passDepth = passDepth;
  t->feedRate = 1000;
  t->plungeRate = 300;
  return t;
}

std::vector<Path> pathsOf(const PolygonSet& rings) {
  std::vector<Path> out;
  for (const Polyline& r : rings) out.push_back(pathFromPoints(r, true));
  return out;
}

CutSetup setupAt(bool areaFirst = false) {
  CutSetup s;
  s.safeZ = 6;
  s.homeX = -40;
  s.homeY = -40;
  s.cutOrder.areaFirst = areaFirst;
  return s;
}

PolygonSet squareRing(double x, double y, double side) {
  return {{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}};
}

// A star-shaped outline of 14 vertices round the origin with two polygonal holes.
PolygonSet randomPocket(std::mt19937& rng) {
  std::uniform_real_distribution<double> radius(16, 24), jitter(-1.5, 1.5), hole(2, 3.5);
  PolygonSet rings;
  Polyline outer;
  for (int i = 0; i < 14; ++i) {
    double a = i * 2 * M_PI / 14;
    double r = radius(rng);
    outer.push_back({r * std::cos(a), r * std::sin(a)});
  }
  rings.push_back(outer);
  rings.push_back(test::circleRing({-6 + jitter(rng), jitter(rng)}, hole(rng), 7, true));
  rings.push_back(test::circleRing({6 + jitter(rng), jitter(rng)}, hole(rng), 9, true));
  return rings;
}

struct PocketCase {
  std::string name;
  PolygonSet rings;
  ClearStrategy strategy = clOffset;
  double allowance = 0;
  double clearance = 0;  // diameter of a clearance tool, 0 for none
  bool finish = false;
};

// Per level: the footprints of every toolpath stay inside the region less the allowance (less
// the finishing allowance too with a finishing pass) and cover what the tool reaches; the
// finishing rings follow the walls.
void checkFootprints(const PocketCase& c) {
  SCOPED_TRACE(c.name);
  ToolPtr tool = mill(4, 1.6, 2);
  PocketParams p = defaultPocketParams();
  p.cutDepth = 4.5;
  p.strategy = c.strategy;
  p.rasterAngle = 30;
  p.allowance = c.allowance;
  if (c.clearance > 0) p.clearanceTool = mill(c.clearance, 0.4 * c.clearance, 2);
  p.finish = {c.finish, 0.3, false};
  CutSetup setup = setupAt();
  std::vector<ToolpathPtr> tps = calcPocket(pathsOf(c.rings), tool, p, setup, "Pocket");
  ASSERT_EQ(tps.size(), c.clearance > 0 ? 2u : 1u);
  double skin = c.allowance + (c.finish ? 0.3 : 0);
  std::size_t roughMoves = tps.back()->moves.size();
  if (c.finish) {
    PocketParams rough = p;
    rough.allowance = skin;
    roughMoves =
        pocketToolpaths(pathsOf(c.rings), tool, rough, setup, "Pocket").back()->moves.size();
  }
  json checks = json::array();
  for (double depth : {1.5, 3.0, 4.5}) {
    json segs = json::array();
    const Toolpath& main = *tps.back();
    for (const json& s : test::levelSegments(main, -depth, 2)) {
      segs.push_back(s);
    }
    if (c.clearance > 0)
      for (const json& s : test::levelSegments(*tps[0], -depth, c.clearance / 2)) segs.push_back(s);
    json rough = segs;
    if (c.finish) {  // the roughing moves alone
      rough = json::array();
      std::size_t mainSegs = 0;
      json onlyRough = test::levelSegments(main, -depth, 2);
      json fin = test::levelSegments(main, -depth, 2, roughMoves);
      mainSegs = onlyRough.size() - fin.size();
      for (std::size_t i = 0; i < mainSegs; ++i) rough.push_back(onlyRough[i]);
      if (c.clearance > 0)
        for (const json& s : test::levelSegments(*tps[0], -depth, c.clearance / 2))
          rough.push_back(s);
    }
    checks.push_back({{"segs", rough}, {"inside", skin}, {"cover", {skin, 2}}});
    if (c.finish && depth == 4.5)
      checks.push_back({{"segs", segs}, {"inside", c.allowance}, {"cover", {c.allowance, 2}}});
  }
  if (c.finish) {
    json lines = json::array();
    const Toolpath& main = *tps.back();
    json ring = json::array();
    Vec3 at = lastToolpathPoint(main);
    std::vector<IndexedMove> moves = linearizedMovesIndexed(main, 0.002);
    at = toolpathHome(main);
    for (const IndexedMove& m : moves) {
      Vec3 end = moveEnd(m.move);
      bool cut = static_cast<std::size_t>(m.index) >= roughMoves && m.move.kind != mkRapid &&
                 m.move.kind != mkPlunge;
      if (cut) {
        if (ring.empty()) ring.push_back({at.x, at.y});
        ring.push_back({end.x, end.y});
        EXPECT_NEAR(end.z, -4.5, 1e-9);
      } else if (!ring.empty()) {
        lines.push_back(ring);
        ring = json::array();
      }
      at = end;
    }
    if (!ring.empty()) lines.push_back(ring);
    EXPECT_EQ(lines.size(), c.rings.size()) << "one finishing ring per wall";
    checks.push_back({{"lines", lines}, {"ring", c.allowance + 2}});
  }
  std::vector<test::FootprintResult> got = test::footprints(c.rings, checks);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    if (checks[i].contains("segs")) {
      EXPECT_LT(got[i].outside, 0.01) << "cut past the walls";
      EXPECT_LT(got[i].uncovered, 0.005) << "left material the tool reaches";
    } else {
      EXPECT_LT(got[i].hausdorff, 0.02) << "finishing rings off the walls";
    }
  }
}

TEST(PocketOperation, LevelsClearWhatTheToolReachesAndNothingPastTheWalls) {
  std::mt19937 rng(201);
  std::vector<PocketCase> cases;
  for (int i = 0; i < 2; ++i) {
    PolygonSet rings = randomPocket(rng);
    cases.push_back({"random offset " + std::to_string(i), rings, clOffset});
    cases.push_back({"random raster " + std::to_string(i), rings, clRaster, 0.4});
    cases.push_back({"random clearance " + std::to_string(i), rings, clOffset, 0.5, 10});
    if (i == 0) {
      cases.push_back({"random adaptive", rings, clAdaptive, 0.3});
      cases.push_back({"random adaptive clearance", rings, clAdaptive, 0.5, 10});
    }
  }
  PolygonSet letterO = {test::circleRing({0, 0}, 14, 96), test::circleRing({0, 0}, 6, 64, true)};
  cases.push_back({"letter O finished", letterO, clOffset, 0, 0, true});
  cases.push_back({"letter O adaptive finished", letterO, clAdaptive, 0, 0, true});
  cases.push_back({"random finished", randomPocket(rng), clRaster, 0.2, 0, true});
  cases.push_back({"square clearance finished", squareRing(0, 0, 30), clRaster, 0.25, 12, true});
  cases.push_back(
      {"square adaptive clearance finished", squareRing(0, 0, 30), clAdaptive, 0.25, 12, true});
  for (const PocketCase& c : cases) checkFootprints(c);
}

// The (pocket, level) of each cutting move, pockets told apart by x.
std::vector<std::pair<int, double>> cutSequence(const Toolpath& tp) {
  std::vector<std::pair<int, double>> seq;
  for (const Move& m : tp.moves) {
    if (m.kind != mkFeed || m.z > -0.5) continue;
    std::pair<int, double> key{m.x < 30 ? 0 : 1, m.z};
    if (seq.empty() || seq.back() != key) seq.push_back(key);
  }
  return seq;
}

TEST(PocketOperation, AreaFirstCutsEachPocketToFullDepthBeforeTheNext) {
  PolygonSet two = squareRing(0, 0, 20);
  two.push_back(squareRing(40, 0, 20)[0]);
  PocketParams p = defaultPocketParams();
  p.cutDepth = 4;
  ToolPtr tool = mill(4, 1.6, 2);
  auto seqOf = [&](bool areaFirst) {
    return cutSequence(*calcPocket(pathsOf(two), tool, p, setupAt(areaFirst), "P").back());
  };
  // With areaFirst: the first pocket through both levels, then the second.
  std::vector<std::pair<int, double>> on = seqOf(true);
  ASSERT_FALSE(on.empty());
  int first = on.front().first;
  std::size_t switched = 0;
  while (switched < on.size() && on[switched].first == first) ++switched;
  EXPECT_EQ(on[switched - 1].second, -4);
  for (std::size_t i = switched; i < on.size(); ++i) EXPECT_NE(on[i].first, first);
  EXPECT_EQ(on.back().second, -4);
  // Without it: both pockets at the first level before either at the second.
  std::vector<std::pair<int, double>> off = seqOf(false);
  bool deeper = false;
  std::set<int> shallow;
  for (auto [pocket, z] : off) {
    if (z == -4) deeper = true;
    if (z == -2) {
      EXPECT_FALSE(deeper);
      shallow.insert(pocket);
    }
  }
  EXPECT_EQ(shallow.size(), 2u);
  EXPECT_TRUE(deeper);
}

TEST(PocketOperation, ClearanceToolCasesAndLevels) {
  std::vector<Path> square = pathsOf(squareRing(0, 0, 20));
  ToolPtr tool = mill(4, 1.6, 2);
  CutSetup setup = setupAt();
  PocketParams p = defaultPocketParams();
  p.cutDepth = 4;
  p.strategy = clRaster;
  std::vector<ToolpathPtr> plain = calcPocket(square, tool, p, setup, "P");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]->name, "P");
  EXPECT_EQ(plain[0]->opKind, "Pocket");
  EXPECT_EQ(plain[0]->safeZ, 6);
  EXPECT_EQ(plain[0]->homeX, -40);
  EXPECT_EQ(plain[0]->linkRegion.size(), 1u);
  EXPECT_GT(plain[0]->seconds, 0);
  EXPECT_EQ(plain[0]->moves.back().z, 6);  // ends at safe Z
  EXPECT_FALSE(plain[0]->restEmptied);

  // No larger than the tool, or too large to fit: one toolpath, as without one, cut with the
  // chosen strategy.
  for (ClearStrategy strategy : {clRaster, clAdaptive}) {
    PocketParams alone = p;
    alone.strategy = strategy;
    std::vector<ToolpathPtr> ref = calcPocket(square, tool, alone, setup, "P");
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_FALSE(ref[0]->moves.empty());
    for (double d : {4.0, 3.0, 21.0}) {
      PocketParams q = alone;
      q.clearanceTool = mill(d, 5, 2);
      std::vector<ToolpathPtr> got = calcPocket(square, tool, q, setup, "P");
      ASSERT_EQ(got.size(), 1u) << d;
      EXPECT_EQ(got[0]->moves, ref[0]->moves) << d << " " << int{strategy};
    }
  }

  // With a clearance toolpath the main tool cuts the rest by offset rings whatever the strategy.
  PocketParams q = p;
  q.clearanceTool = mill(12, 5, 2);
  std::vector<ToolpathPtr> raster = calcPocket(square, tool, q, setup, "P");
  q.strategy = clOffset;
  std::vector<ToolpathPtr> offset = calcPocket(square, tool, q, setup, "P");
  ASSERT_EQ(raster.size(), 2u);
  EXPECT_EQ(raster[0]->name, "P [Clear]");
  EXPECT_EQ(raster[0]->tool, q.clearanceTool);
  EXPECT_EQ(raster[1]->name, "P");
  EXPECT_EQ(raster[1]->moves, offset[1]->moves);
  EXPECT_NE(raster[0]->moves, offset[0]->moves);
  EXPECT_FALSE(raster[1]->moves.empty());  // the corners the larger tool cannot reach
  EXPECT_FALSE(raster[1]->restEmptied);

  // An adaptive main tool plans against the set the larger tool cleared: it works the corners
  // alone, a fraction of what it cuts without the clearance tool.
  auto levelLength = [](const Toolpath& tp, double z) {
    double sum = 0;
    for (const json& s : test::levelSegments(tp, z, 0))
      sum += std::hypot(s[3].get<double>() - s[1].get<double>(),
                        s[4].get<double>() - s[2].get<double>());
    return sum;
  };
  PocketParams a = q;
  a.strategy = clAdaptive;
  std::vector<ToolpathPtr> adaptive = calcPocket(square, tool, a, setup, "P");
  a.clearanceTool = nullptr;
  std::vector<ToolpathPtr> adaptiveAlone = calcPocket(square, tool, a, setup, "P");
  ASSERT_EQ(adaptive.size(), 2u);
  EXPECT_EQ(adaptive[0]->name, "P [Clear]");
  EXPECT_FALSE(adaptive[1]->moves.empty());
  EXPECT_FALSE(adaptive[1]->restEmptied);
  EXPECT_NE(adaptive[1]->moves, offset[1]->moves);
  for (double z : {-2.0, -4.0}) {
    double rest = levelLength(*adaptive[1], z), whole = levelLength(*adaptiveAlone[0], z);
    EXPECT_GT(rest, 0) << z;
    EXPECT_LT(rest, 0.5 * whole) << z;
  }

  // A round pocket leaves the main tool nothing: its toolpath is empty and says so.
  for (ClearStrategy strategy : {clOffset, clAdaptive}) {
    PocketParams r = q;
    r.strategy = strategy;
    std::vector<ToolpathPtr> round =
        calcPocket(pathsOf({test::circleRing({0, 0}, 10, 96)}), tool, r, setup, "R");
    ASSERT_EQ(round.size(), 2u) << int{strategy};
    EXPECT_FALSE(round[0]->moves.empty()) << int{strategy};
    EXPECT_FALSE(round[0]->restEmptied) << int{strategy};
    EXPECT_TRUE(round[1]->moves.empty()) << int{strategy};
    EXPECT_TRUE(round[1]->restEmptied) << int{strategy};
  }

  // Against the machined surface: an adaptive clearing that finds no material left is empty and
  // says so; one that finds some cuts it.
  for (bool left : {false, true}) {
    CutSetup surface = setupAt();
    surface.restActive = true;
    surface.inMaterial = [left](Vec2, double) { return left; };
    PocketParams r = p;
    r.strategy = clAdaptive;
    std::vector<ToolpathPtr> got = calcPocket(square, tool, r, surface, "S");
    ASSERT_EQ(got.size(), 1u) << left;
    EXPECT_EQ(got[0]->moves.empty(), !left);
    EXPECT_EQ(got[0]->restEmptied, !left);
  }

  // A start depth equal to the cut depth: one level, there.
  q = p;
  q.startDepth = 4;
  std::vector<ToolpathPtr> one = calcPocket(square, tool, q, setup, "P");
  for (const Move& m : one[0]->moves) {
    if (m.kind == mkFeed) {
      EXPECT_NEAR(m.z, -4, 1e-9);
    }
  }

  // Only closed vectors count; without them one toolpath with nothing in it.
  std::vector<Path> open{pathFromPoints(Polyline{{0, 0}, {10, 0}, {10, 10}}, false)};
  std::vector<ToolpathPtr> none = calcPocket(open, tool, p, setup, "E");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0]->moves.empty());
  EXPECT_EQ(none[0]->safeZ, 5);  // left at the defaults
  EXPECT_EQ(none[0]->seconds, 0);
}

TEST(PocketOperation, AToolWithoutStepoverIsRefused) {
  std::vector<Path> square = pathsOf(squareRing(0, 0, 20));
  for (ClearStrategy strategy : {clOffset, clAdaptive}) {
    SCOPED_TRACE(int{strategy});
    PocketParams p = defaultPocketParams();
    p.strategy = strategy;
    EXPECT_THROW(calcPocket(square, mill(4, 0, 2), p, setupAt(), "P"), ValueError);
    p.clearanceTool = mill(10, 0, 2);
    EXPECT_THROW(calcPocket(square, mill(4, 1.6, 2), p, setupAt(), "P"), ValueError);
    p.clearanceStepover = 4;
    EXPECT_EQ(calcPocket(square, mill(4, 1.6, 2), p, setupAt(), "P").size(), 2u);
  }
}

}  // namespace
}  // namespace torlen
