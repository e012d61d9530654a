#include "toolpaths/pocket/pocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"

#include "geometry/polygon/polygon.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

const PolygonSet kSquare{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};

ToolpathPtr clearSquare(ClearStrategy strategy, CutDirection direction, ProfilePassOrder order,
                        RampSettings ramp = {rkNone, 0}, double diameter = 3) {
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(diameter));
  clearPocket(*tp, kSquare, strategy, 2, 90, direction, order, -1, 5, 0.01, ramp, 5, {});
  return tp;
}

// Every move but rapids stays inside the region grown by the link tolerance, never below the
// cutting height.
void expectInsideAtDepth(const Toolpath& tp) {
  const PolygonSet grown = offsetPolygons(kSquare, 0.03, 0.01, jkRound, {});
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid) continue;
    EXPECT_TRUE(pointInPolygons(grown, {m.x, m.y})) << m.x << ',' << m.y;
    EXPECT_GE(m.z, -1 - 1e-9) << m.x << ',' << m.y;
  }
}

TEST(ClearPocket, OffsetCutsTheCentreFirstAndTheWallLast) {
  for (ProfilePassOrder order : {ppLast, ppNone}) {
    ToolpathPtr tp = clearSquare(clOffset, cdClimb, order);
    expectInsideAtDepth(*tp);
    // One plunge, at the centre dot; every later ring is reached staying down.
    int plunges = 0;
    for (const Move& m : tp->moves) plunges += m.kind == mkPlunge;
    EXPECT_EQ(plunges, 1);
    auto first = std::find_if(tp->moves.begin(), tp->moves.end(),
                              [](const Move& m) { return m.kind == mkPlunge; });
    EXPECT_NEAR(first->x, 5, 0.05);
    EXPECT_NEAR(first->y, 5, 0.05);
    // The last ring runs along the wall.
    const Move& last = tp->moves.back();
    EXPECT_TRUE(std::abs(last.x) < 1e-6 || std::abs(last.x - 10) < 1e-6 ||
                std::abs(last.y) < 1e-6 || std::abs(last.y - 10) < 1e-6);
  }
}

TEST(ClearPocket, ConventionalReversesTheRings) {
  auto turning = [](const Toolpath& tp) {
    double area = 0;
    for (std::size_t i = 1; i < tp.moves.size(); ++i) {
      const Move &a = tp.moves[i - 1], &b = tp.moves[i];
      if (b.kind == mkFeed) area += a.x * b.y - b.x * a.y;
    }
    return area;
  };
  EXPECT_GT(turning(*clearSquare(clOffset, cdClimb, ppLast)), 0);
  EXPECT_LT(turning(*clearSquare(clOffset, cdConventional, ppLast)), 0);
}

TEST(ClearPocket, RasterRowsAlternate) {
  ToolpathPtr tp = clearSquare(clRaster, cdClimb, ppNone, {rkLinear, 10});
  expectInsideAtDepth(*tp);
  std::vector<double> rowEnds;  // y at the end of each row's cutting feed along it
  for (std::size_t i = 1; i < tp->moves.size(); ++i) {
    const Move &a = tp->moves[i - 1], &b = tp->moves[i];
    if (b.kind == mkFeed && a.z == -1 && b.z == -1 && std::abs(a.x - b.x) < 1e-9 &&
        std::abs(a.y - b.y) > 5)
      rowEnds.push_back(b.y);
  }
  ASSERT_EQ(rowEnds.size(), 5u);  // x = 9, 7, 5, 3, 1 from the centre of the bounds
  for (std::size_t i = 0; i < rowEnds.size(); ++i) EXPECT_NEAR(rowEnds[i], i % 2 ? 0 : 10, 1e-9);
}

TEST(ClearPocket, RefusesBadStepovers) {
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(3));
  for (ClearStrategy strategy : {clOffset, clRaster, clAdaptive})
    for (double step : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()})
      EXPECT_THROW(clearPocket(*tp, kSquare, strategy, step, 0, cdClimb, ppLast, -1, 5, 0.01,
                               {rkNone, 0}, 5, {}),
                   ValueError);
  clearPocket(*tp, {}, clOffset, 0, 0, cdClimb, ppLast, -1, 5, 0.01, {rkNone, 0}, 5, {});
  EXPECT_TRUE(tp->moves.empty());
}

// Oracle: shapely's sweep of the tool along the cutting moves against the area the tool can
// reach (the tool-centre region grown by the radius): at most 0.2 % left uncut, nothing cut more
// than 0.02 mm beyond the pocket.
TEST(ClearPocket, OffsetClearsWhatTheToolReaches) {
  const std::vector<PolygonSet> pockets{
      {{{0, 0}, {40.3, 0}, {40.3, 21.7}, {0, 21.7}}},
      {{{0, 0}, {30, 0}, {30, 12}, {12.5, 12}, {12.5, 25}, {0, 25}}},
      {test::circleRing({0, 0}, 20, 90, false), test::circleRing({3, 2}, 5.2, 40, true)},
      {{{0, 0}, {22, 0}, {22, 34}, {0, 34}},
       {{5, 5}, {5, 14.2}, {17, 14.2}, {17, 5}},
       {{5, 19}, {5, 29.1}, {17, 29.1}, {17, 19}}},
  };
  std::ostringstream script;
  script.precision(17);
  script << "from shapely.geometry import Polygon, MultiLineString\n"
            "from shapely.ops import unary_union\n"
            "def area(r):\n"
            "    return sum(r[i][0]*r[(i+1)%len(r)][1]-r[(i+1)%len(r)][0]*r[i][1]"
            " for i in range(len(r)))/2\n"
            "def region(rings):\n"
            "    shells = [Polygon(r) for r in rings if area(r) > 0]\n"
            "    holes = [Polygon(r) for r in rings if area(r) <= 0]\n"
            "    return unary_union(shells).difference(unary_union(holes))\n"
            "cases = [\n";
  int count = 0;
  for (const PolygonSet& pocket : pockets) {
    for (double diameter : {3.0, 6.0}) {
      // Climb with the profile ring last, or conventional with it first, in turns.
      {
        int variant = (count + count / 2) % 2;
        double r = diameter / 2;
        PolygonSet centres = offsetPolygons(pocket, -r, 0.01, jkRound, {});
        ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(diameter));
        clearPocket(*tp, centres, clOffset, 0.4 * diameter, 0, variant ? cdConventional : cdClimb,
                    variant ? ppFirst : ppLast, -1, 5, 0.01, {rkLinear, 10}, 5, {});
        script << "(" << test::pyRings(pocket) << ',' << test::pyRings(centres) << ',' << r << ",[";
        std::vector<Move> moves = linearizedMoves(*tp, 0.005);
        for (std::size_t i = 1; i < moves.size(); ++i) {
          const Move &a = moves[i - 1], &b = moves[i];
          if (b.kind == mkRapid || std::abs(a.z + 1) > 1e-9 || std::abs(b.z + 1) > 1e-9) continue;
          script << "((" << a.x << ',' << a.y << "),(" << b.x << ',' << b.y << ")),";
        }
        script << "]),\n";
        ++count;
      }
    }
  }
  script << "]\nfor pocket, centres, r, lines in cases:\n"
            "    swept = MultiLineString(lines).buffer(r, resolution=8)\n"
            "    reach = region(centres).buffer(r, resolution=8)\n"
            "    print(repr(reach.difference(swept).area / reach.area),\n"
            "          repr(swept.difference(region(pocket).buffer(0.02)).area))\n";
  test::TempDir dir;
  {
    std::ofstream file(dir / "sweep.py");
    file << script.str();
  }
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "sweep.py").string())));
  for (int i = 0; i < count; ++i) {
    double uncut = 0, beyond = 0;
    ASSERT_TRUE(out >> uncut >> beyond) << i;
    EXPECT_LE(uncut, 0.002) << "case " << i;
    EXPECT_LT(beyond, 1e-6) << "case " << i;
  }
}

// Oracle: a numpy height map of the stock carried through two levels along the moves. Without
// a ramp the tool plunges into stock; with one, every descent with no XY motion lands where the
// disc of the tool (less a rim of three cells) is already cleared, and no rapid touches stock.
TEST(ClearPocket, PlungesIntoStockOnlyWithoutARamp) {
  const PolygonSet pockets[] = {
      {{{0, 0}, {40.3, 0}, {40.3, 21.7}, {0, 21.7}}},
      {{{0, 0}, {30, 0}, {30, 12}, {12.5, 12}, {12.5, 25}, {0, 25}}},
      {test::circleRing({0, 0}, 20, 90, false), test::circleRing({3, 2}, 5.2, 40, true)},
  };
  const RampSettings ramps[] = {{rkNone, 0}, {rkLinear, 10}, {rkZigzag, 6}};
  const double r = 3;
  struct Case {
    ClearStrategy strategy;
    RampSettings ramp;
  };
  std::vector<Case> cases;
  std::ostringstream script;
  script.precision(17);
  script << test::kPyRasterStock << "cases = [\n";
  int k = 0;
  for (const PolygonSet& pocket : pockets)
    for (ClearStrategy strategy : {clOffset, clRaster})
      for (const RampSettings& ramp : ramps)
        // Staying down between levels or lifting to safe Z; the second level entered from the
        // first level's height or from above the stock.
        for (bool stayDown : {true, false})
          for (double secondEntry : {-1.0, 0.5}) {
            PolygonSet centres = offsetPolygons(pocket, -r, 0.01, jkRound, {});
            ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(2 * r));
            const auto order = static_cast<ProfilePassOrder>(k++ % 3);
            clearPocket(*tp, centres, strategy, 2.4, 30, cdClimb, order, -1, 5, 0.01, ramp, 0.5,
                        {});
            if (!stayDown) travelAtSafeZ(*tp, lastToolpathPoint(*tp).x, lastToolpathPoint(*tp).y);
            clearPocket(*tp, centres, strategy, 2.4, 30, cdClimb, order, -2, 5, 0.01, ramp,
                        secondEntry, {});
            cases.push_back({strategy, ramp});
            script << "(" << test::pyRings(pocket) << ",[(0," << tp->homeX << ',' << tp->homeY
                   << ',' << tp->homeZ << "),";
            for (const Move& m : linearizedMoves(*tp, 0.005))
              script << "(" << (m.kind == mkRapid ? 0 : 1) << ',' << m.x << ',' << m.y << ',' << m.z
                     << "),";
            script << "]),\n";
          }
  script << "]\nr = " << r << R"(
for pocket, moves in cases:
    stock = Stock(region(pocket).bounds, r, 0.1)
    plunges = rapids = 0
    _, px, py, pz = moves[0]
    for kind, x, y, z in moves[1:]:
        xy = np.hypot(x - px, y - py)
        if kind == 0:
            n = max(1, int(np.ceil(max(xy, abs(z - pz)) / 0.25)))
            rapids += sum(not stock.down((px + (x - px) * k / n, py + (y - py) * k / n),
                                         pz + (z - pz) * k / n, r - 0.3) for k in range(n + 1))
        else:
            if z < pz - 1e-9 and xy < 1e-9 and not stock.down((x, y), z, r - 0.3):
                plunges += 1
            n = max(1, int(np.ceil(xy / 0.25)))
            for k in range(1, n + 1):
                stock.stamp((px + (x - px) * k / n, py + (y - py) * k / n), pz + (z - pz) * k / n)
        px, py, pz = x, y, z
    print(plunges, rapids)
)";
  std::istringstream out(test::runPythonOracle(script.str(), ""));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int plunges = 0, rapids = 0;
    ASSERT_TRUE(out >> plunges >> rapids) << i;
    if (cases[i].ramp.kind == rkNone)
      EXPECT_GT(plunges, 0) << "case " << i;
    else
      EXPECT_EQ(plunges, 0) << "case " << i;
    EXPECT_EQ(rapids, 0) << "case " << i;
  }
}

// Two squares joined by a neck: the inner rings of the two squares are cut before the neck is,
// so the tool goes from the one to the other over the top, not at depth through the uncut neck;
// once a level's rings run through the neck, the links between them stay down.
TEST(ClearPocket, LinksStayDownOnlyOnWhatIsCut) {
  const PolygonSet twoSquares{{{0, 0},
                               {20, 0},
                               {20, 6.5},
                               {40, 6.5},
                               {40, 0},
                               {60, 0},
                               {60, 20},
                               {40, 20},
                               {40, 13.5},
                               {20, 13.5},
                               {20, 20},
                               {0, 20}}};
  for (ClearStrategy strategy : {clOffset, clRaster}) {
    SCOPED_TRACE(strategy == clOffset ? "offset" : "raster");
    PolygonSet centres = offsetPolygons(twoSquares, -1.5, 0.01, jkRound, {});
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(3));
    clearPocket(*tp, centres, strategy, 1.2, 90, cdClimb, ppLast, -1, 5, 0.01, {rkNone, 0}, 5, {});
    Vec3 at = toolpathHome(*tp);
    bool crossed = false, downLater = false;
    for (const Move& m : tp->moves) {
      Vec3 end = moveEnd(m);
      bool across = std::min(at.x, end.x) < 20 && std::max(at.x, end.x) > 40;
      if (across && !crossed) {
        EXPECT_EQ(m.kind, mkRapid);
        EXPECT_GE(std::min(at.z, end.z), 5 - 1e-9);
        crossed = true;
      }
      downLater = downLater || (crossed && m.kind != mkRapid && std::min(at.x, end.x) < 30 &&
                                std::max(at.x, end.x) > 30 && std::abs(end.z + 1) < 1e-9);
      at = end;
    }
    EXPECT_TRUE(crossed);
    EXPECT_TRUE(downLater);  // the neck is cut at depth
  }
}

}  // namespace
}  // namespace torlen
