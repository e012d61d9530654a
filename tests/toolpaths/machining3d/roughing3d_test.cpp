// Oracle: numpy stamps the roughing moves into a stock grid with the exact tool shape.
#include "toolpaths/machining3d/roughing3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "toolpaths/machining3d/machining3d_fixtures.h"
#include "toolpaths/machining3d/tool_tip_surface.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Rectangle covering the grid from its cell counts, listed counter-clockwise from the origin. A 20
// x 12 job at cell 0.5 gives the corners (0, 0) and (20, 12). The tests pass it as the boundary
// and also expect it back unchanged as the link region.
PolygonSet stockRing(const SurfaceGrid& s) {
  const HeightGrid& g = *s.grid;
  const double x1 = g.ox + static_cast<double>(g.w) * g.cell;
  const double y1 = g.oy + static_cast<double>(g.h) * g.cell;
  return {{{g.ox, g.oy}, {x1, g.oy}, {x1, y1}, {g.ox, y1}}};
}

// The lowest and highest Z of the cutting moves.
std::pair<double, double> cutRange(const Toolpath& tp) {
  // Without a cutting move these start values come back as they are, so the caller asserts that
  // there are moves first.
  double lo = 1e9, hi = -1e9;
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid) continue;
    lo = std::min(lo, m.z);
    hi = std::max(hi, m.z);
  }
  return {lo, hi};
}

TEST(RoughingParams, JsonKeysDefaultsAndClamps) {
  RoughingParams p = defaultRoughingParams();
  Json j = roughingParamsToJson(p);
  // The whole text is compared, so key order and the absence of "passes" and "adaptive" in a
  // default job are part of the check.
  EXPECT_EQ(j.dump(),
            R"({"boundary":0,"boundaryOffset":0.0,"allowance":0.5,"strategy":0,"rasterAngle":0.0,)"
            R"("direction":0,"profilePass":0,"pastBase":0.0,"ramp":{"kind":0,"distance":10.0}})");
  // These values move the job off its defaults far enough that both optional blocks must be
  // written.
  p.strategy = clAdaptive;
  p.passes.lastPass = 0.3;
  p.passes.count = 2;
  p.boundary = mbVectors;
  p.ramp = {rkZigzag, 4};
  p.adaptive.lift = 0.75;
  Json full = roughingParamsToJson(p);
  EXPECT_TRUE(full.contains("passes"));
  EXPECT_TRUE(full.contains("adaptive"));
  RoughingParams back = roughingParamsFromJson(full);
  // The round trip is judged on the JSON, so a field that is not written would go unnoticed here.
  EXPECT_EQ(roughingParamsToJson(back), full);

  // Each input sets at most one key and the rest fall back to defaults. Angles wrap into one turn
  // (725 - 2 * 360 = 5), integers out of range go to the nearest end, and a value of the wrong
  // type gives the default: strategy 1.0 is not an integer, so it reads as 0 and not 1.
  const struct {
    const char* json;
    const char* key;
    Json want;
  } cases[] = {
      {R"({"rasterAngle": -30})", "rasterAngle", 330.0},
      {R"({"rasterAngle": 725})", "rasterAngle", 5.0},
      {R"({"strategy": 5})", "strategy", 2},
      {R"({"strategy": 1.0})", "strategy", 0},
      {R"({"boundary": -4})", "boundary", 0},
      {R"({"direction": 9})", "direction", 1},
      {R"({"profilePass": 3})", "profilePass", 2},
      {R"({"pastBase": -2})", "pastBase", 0.0},
      {R"({"pastBase": "nan"})", "pastBase", 0.0},
      {R"({"allowance": 1})", "allowance", 1.0},
      {R"({"ramp": 7})", "ramp", Json::parse(R"({"kind":0,"distance":10.0})")},
      {R"({"ramp": {"kind": 8, "distance": 3}})", "ramp",
       Json::parse(R"({"kind":2,"distance":3.0})")},
      {"[1, 2]", "allowance", 0.5},
  };
  for (const auto& c : cases) {
    Json out = roughingParamsToJson(roughingParamsFromJson(Json::parse(c.json)));
    // A key missing from the output would be inserted as null by operator[] and then fail the
    // comparison.
    EXPECT_EQ(out[c.key], c.want) << c.json;
  }
  // passes only when the plan is not the plain one; adaptive only with the Adaptive strategy.
  RoughingParams plain = defaultRoughingParams();
  // A count alone does not make the plan a special one; it takes the change of mode below to get
  // the block written.
  plain.passes.count = 4;
  EXPECT_FALSE(roughingParamsToJson(plain).contains("passes"));
  plain.passes.mode = pmEvenCount;
  EXPECT_TRUE(roughingParamsToJson(plain).contains("passes"));
  // Reading is not tied to the strategy as writing is: the lift is taken although this job does
  // not use Adaptive.
  EXPECT_EQ(roughingParamsFromJson(Json::parse(R"({"adaptive": {"lift": 2}})")).adaptive.lift, 2);
}

// One job on a flat surface at Z 0: how far it is lowered, what is left on it, and the Z at which
// the cut must end.
struct FlatJob {
  double pastBase, allowance, lowestZ;
};

TEST(Roughing3d, FlatJobsClearOnceJustAboveTheirTipSurface) {
  // The expected Z is allowance - pastBase + 0.0001, for example 0.5 - 3 + 0.0001 = -2.4999.
  const FlatJob jobs[] = {{0, 0.5, 0.5001}, {3, 0.5, -2.4999}, {0, 0, 0.0001}};
  for (const FlatJob& job : jobs) {
    SurfaceGrid s = flatSurfaceGrid(20, 12, {0, 0}, 0.5, 0, 0, -10);
    // The grid is lowered here and p.pastBase is set as well. The expected Z holds only if the
    // depth counts once; lowering again inside the calculation would give about -5.5.
    applyPastBase(s, job.pastBase);
    ToolPtr tool = test::shapedTool(tkEndMill, 6);
    RoughingParams p = defaultRoughingParams();
    p.allowance = job.allowance;
    p.pastBase = job.pastBase;
    CutSetup setup;
    ToolpathPtr tp = calcRoughing3d(s, tool, p, stockRing(s), setup, "R");
    EXPECT_EQ(tp->opKind, "3D Roughing");
    ASSERT_FALSE(tp->moves.empty());
    auto [lo, hi] = cutRange(*tp);
    EXPECT_NEAR(lo, job.lowestZ, 1e-9) << job.pastBase;
    // The last level is always at the bottom; with a 6 mm pass depth the 2.5 mm of the past-base
    // job take one level too.
    EXPECT_NEAR(hi, job.lowestZ, 1e-9);
    EXPECT_EQ(tp->moves.back().kind, mkRapid);
    EXPECT_EQ(tp->moves.back().z, setup.safeZ);
    EXPECT_GT(tp->seconds, 0);
    EXPECT_EQ(tp->linkRegion, stockRing(s));
  }
  // An empty boundary is no error: a toolpath object still comes back, with no moves in it.
  SurfaceGrid s = flatSurfaceGrid(20, 12, {0, 0}, 0.5, 0, 0, -10);
  EXPECT_TRUE(calcRoughing3d(s, test::shapedTool(tkEndMill, 6), defaultRoughingParams(), {},
                             CutSetup{}, "R")
                  ->moves.empty());
}

TEST(Roughing3d, RefusesBadStepoverAndTooManyLevelsWithNothingMade) {
  // Lowering the surface by 5 mm leaves about 4.5 mm to cut below the top, so a pass depth of 1e-9
  // asks for billions of levels.
  SurfaceGrid s = flatSurfaceGrid(20, 12, {0, 0}, 0.5, 0, 0, -10);
  applyPastBase(s, 5);
  ToolPtr tool = test::shapedTool(tkEndMill, 6);
  tool->stepover = 0;
  EXPECT_EQ(test::valueErrorOf([&] {
              calcRoughing3d(s, tool, defaultRoughingParams(), stockRing(s), CutSetup{}, "R");
            }),
            "stepover 0 mm: not a number above 0.000001");
  // The stepover is made valid again so that the pass depth is the only thing left to refuse.
  tool->stepover = 2;
  tool->passDepth = 1e-9;
  EXPECT_EQ(test::valueErrorOf([&] {
              calcRoughing3d(s, tool, defaultRoughingParams(), stockRing(s), CutSetup{}, "R");
            }),
            "Pass depth: more than 10000 passes");
}

TEST(Roughing3d, EveryLevelRetractsUnlessStayingDown) {
  HeightGrid g = test::shapedGrid(test::ssDome, 40, 40, 0.5);
  SurfaceGrid s{std::make_shared<HeightGrid>(g), 0, -10, -6};
  ToolPtr tool = test::shapedTool(tkEndMill, 4);
  // The dome falls to nearly -6 at the corners, and the default allowance of 0.5 leaves about 5.5
  // mm under the top at 0. 5.5 / 1.5 = 3.67, so four levels are needed.
  tool->passDepth = 1.5;
  for (bool stayDown : {false, true}) {
    CutSetup setup;
    setup.cutOrder.stayDown = stayDown;
    ToolpathPtr tp = calcRoughing3d(s, tool, defaultRoughingParams(), stockRing(s), setup, "R");
    // The exact Z is the key, so a cutting move that ended between two levels would add an entry
    // and break the count of four.
    std::set<double> levels;
    int retracts = 0;
    for (std::size_t i = 0; i < tp->moves.size(); ++i) {
      const Move& m = tp->moves[i];
      if (m.kind == mkRapid) continue;
      levels.insert(m.z);
      // A level is finished when a rapid follows and no later cutting move has the same Z. Earlier
      // retracts within a level are therefore not counted.
      bool lastOfLevel =
          i + 1 < tp->moves.size() && tp->moves[i + 1].kind == mkRapid &&
          std::none_of(tp->moves.begin() + static_cast<std::ptrdiff_t>(i + 1), tp->moves.end(),
                       [&](const Move& n) { return n.kind != mkRapid && n.z == m.z; });
      if (lastOfLevel) {
        // The retract must go straight up: a change of X or Y in this move could drag the tool
        // through standing stock.
        const Move& up = tp->moves[i + 1];
        EXPECT_EQ(up.x, m.x);
        EXPECT_EQ(up.y, m.y);
        EXPECT_EQ(up.z, setup.safeZ);
        ++retracts;
      }
    }
    // Five levels of 1.5 mm, less the allowance, each clearing some area.
    EXPECT_EQ(levels.size(), 4u) << stayDown;
    // When staying down only the number of levels is fixed; the retracts that do end a level have
    // still been checked above.
    if (!stayDown) {
      EXPECT_EQ(retracts, 4);
    }
  }
}

struct StampCase {
  ToolPtr tool;
  ClearStrategy strategy;
  double slack;  // what the stamp's sampling leaves between passes
};

// The moves are replayed in a simulated stock, and two limits are checked: the tool must not cut
// into the surface plus allowance, and no cell may stand higher than the lowest level that could
// reach it.
TEST(Roughing3d, LeavesAtMostTheAllowanceAndOneTerrace) {
  HeightGrid g = test::shapedGrid(test::ssDome, 48, 44, 0.5);
  SurfaceGrid s{std::make_shared<HeightGrid>(g), 0, -10, -6};
  ToolPtr flat = test::shapedTool(tkEndMill, 4);
  flat->passDepth = 1.3;
  flat->stepover = 1.6;
  ToolPtr ball = test::shapedTool(tkBallNose, 4);
  ball->passDepth = 2.1;
  ball->stepover = 0.1;
  // A ball leaves r - sqrt(r^2 - e^2) at e from the nearest stamp: half the stepover across the
  // passes and half the stamp's spacing of half a cell along them.
  auto scallop = [](double r, double e) { return r - std::sqrt(r * r - e * e); };
  // The flat tool needs no slack because its bottom is level out to the radius. For the ball, e =
  // hypot(0.1 / 2, 0.5 / 4) = 0.135, which leaves about 0.0045 mm.
  const StampCase cases[] = {
      {flat, clOffset, 0},
      {flat, clRaster, 0},
      {ball, clOffset, scallop(2, std::hypot(0.05, 0.125))},
  };
  const double allowance = 0.4;
  std::ostringstream input;
  // 17 digits carry a double through text unchanged.
  input.precision(17);
  input << std::size(cases) << '\n';
  for (const StampCase& c : cases) {
    RoughingParams p = defaultRoughingParams();
    p.allowance = allowance;
    p.strategy = c.strategy;
    p.rasterAngle = 30;
    ToolpathPtr tp = calcRoughing3d(s, c.tool, p, stockRing(s), CutSetup{}, "R");
    HeightGridRef tip = toolTipSurface(g, *c.tool, allowance, 0, 0);
    std::set<double> levels;
    // The script interpolates along straight lines only, so curved moves have to be split first.
    std::vector<Move> moves = linearizedMoves(*tp, 0.005);
    for (const Move& m : moves) {
      if (m.kind != mkRapid) levels.insert(m.z);
    }
    // Five lines per case, in the order the script reads them: ten parameters, surface, tip
    // surface, levels, segments. A change here needs the same change in the script.
    input << g.w << ' ' << g.h << ' ' << g.ox << ' ' << g.oy << ' ' << g.cell << ' '
          << toolRadius(*c.tool) << ' ' << (c.tool->kind == tkBallNose) << ' ' << c.tool->stepover
          << ' ' << allowance << ' ' << c.slack << '\n'
          << test::gridText(g) << '\n'
          << test::gridText(*tip) << '\n';
    for (double z : levels) input << z << ' ';
    input << '\n';
    // Moves store only where they end, so the start is carried along from the home position.
    Vec3 at = toolpathHome(*tp);
    for (const Move& m : moves) {
      Vec3 end = moveEnd(m);
      // The simulated stock starts at Z 0, so segments that stay at 0.5 or higher cannot touch it.
      // Rapids that dip lower are kept, and would show up as gouges if they hit the part.
      if (std::min(at.z, end.z) < 0.5) {
        input << at.x << ' ' << at.y << ' ' << at.z << ' ' << end.x << ' ' << end.y << ' ' << end.z
              << ' ';
      }
      at = end;
    }
    input << '\n';
  }
  // The tool is stamped at most half a cell apart and the stock keeps the lowest height at each
  // cell. The gouge may be as large as the biggest step between neighbouring tip heights, since
  // stamps fall between cell centres. With levels -2.6 and -3.9, a cell whose tip height is -3.2
  // can only be reached at -2.6, so its stock may stand up to -2.599 plus slack. Cells within one
  // stepover of the edge are left out.
  const std::string script =
      "import sys, numpy as np\n"
      "L = open(sys.argv[1]).read().split('\\n')\n"
      "n = int(L[0]); at = 1\n"
      "for k in range(n):\n"
      "    w, h, ox, oy, c, r, ball, step, a, slack = map(float, L[at].split())\n"
      "    w, h = int(w), int(h)\n"
      "    S = np.array(L[at+1].split(), dtype=float).reshape(h, w)\n"
      "    U = np.array(L[at+2].split(), dtype=float).reshape(h, w)\n"
      "    levels = np.array(L[at+3].split(), dtype=float)\n"
      "    seg = np.array(L[at+4].split(), dtype=float).reshape(-1, 6)\n"
      "    at += 5\n"
      "    xs = ox + (np.arange(w) + 0.5) * c; ys = oy + (np.arange(h) + 0.5) * c\n"
      "    X, Y = np.meshgrid(xs, ys)\n"
      "    def height(d):\n"
      "        return np.where(d <= r, r - np.sqrt(np.maximum(r*r - d*d, 0)) if ball else 0.0, "
      "np.inf)\n"
      "    stock = np.zeros((h, w)); gouge = -1e9\n"
      "    for x0, y0, z0, x1, y1, z1 in seg:\n"
      "        m = max(1, int(np.ceil(np.hypot(x1-x0, y1-y0) / (c/2))))\n"
      "        for t in np.linspace(0, 1, m + 1):\n"
      "            px, py, pz = x0+(x1-x0)*t, y0+(y1-y0)*t, z0+(z1-z0)*t\n"
      "            i0 = max(0, int((px-ox-r)/c)-1); i1 = min(w, int((px-ox+r)/c)+2)\n"
      "            j0 = max(0, int((py-oy-r)/c)-1); j1 = min(h, int((py-oy+r)/c)+2)\n"
      "            if i0 >= i1 or j0 >= j1: continue\n"
      "            d = np.hypot(X[j0:j1, i0:i1]-px, Y[j0:j1, i0:i1]-py)\n"
      "            hh = height(d)\n"
      "            stock[j0:j1, i0:i1] = np.minimum(stock[j0:j1, i0:i1], pz + hh)\n"
      "            gouge = max(gouge, np.max(S[j0:j1, i0:i1] + a - hh) - pz)\n"
      "    change = max(np.max(np.abs(np.diff(U, axis=0))), np.max(np.abs(np.diff(U, axis=1))))\n"
      "    inner = (X - xs[0] >= step) & (xs[-1] - X >= step) & (Y - ys[0] >= step) & (ys[-1] - Y "
      ">= step)\n"
      "    excess = -1e9; terrace = -1e9\n"
      "    for j in range(h):\n"
      "        for i in range(w):\n"
      "            if not inner[j, i]: continue\n"
      "            above = levels[levels >= U[j, i]]\n"
      "            if len(above) == 0: continue\n"
      "            excess = max(excess, stock[j, i] - (above.min() + 0.001 + slack))\n"
      "    print(gouge - change, excess)\n";
  std::istringstream out(test::runPythonOracle(script, input.str()));
  for (const StampCase& c : cases) {
    // The script prints one pair per case in the same order; both start above their limit, and
    // short output ends the test.
    double gouge = 1, excess = 1;
    ASSERT_TRUE(out >> gouge >> excess);
    EXPECT_LE(gouge, 0) << c.tool->kind << " strategy " << int(c.strategy);
    EXPECT_LE(excess, 0) << c.tool->kind << " strategy " << int(c.strategy);
  }
}

}  // namespace
}  // namespace torlen
