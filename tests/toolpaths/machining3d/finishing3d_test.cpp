// Oracle: a numpy brute force over the relief cells under the tool checks that no move gouges.
#include "toolpaths/machining3d/finishing3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "toolpaths/machining3d/finishing3d_steps.h"
#include "toolpaths/machining3d/machining3d_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// A single ring, counterclockwise when x0 < x1 and y0 < y1, with its first point not repeated at
// the end.
PolygonSet rectRing(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// Counts lifts indirectly: a path that stays down from start to end has two rapids, the way in and
// the way out, and anything above that is a lift between cuts.
int rapidCount(const Toolpath& tp) {
  return static_cast<int>(std::count_if(tp.moves.begin(), tp.moves.end(),
                                        [](const Move& m) { return m.kind == mkRapid; }));
}

TEST(FinishingParams, JsonKeysDefaultsAndClamps) {
  FinishingParams p = defaultFinishingParams();
  // Comparing the dumped text pins the order of the keys and the number types as well as the
  // values: the choices print as 0, the measures as 0.0.
  EXPECT_EQ(finishingParamsToJson(p).dump(),
            R"({"boundary":0,"boundaryOffset":0.0,"allowance":0.0,"strategy":0,)"
            R"("rasterAngle":0.0,"direction":0,"pastBase":0.0})");
  // Each case reads an object with one key set and looks at one key of the result. The last two
  // look at allowance: it stays 0 when only another key is given, and a boolean is not taken as
  // the number 1.
  const struct {
    const char* json;
    const char* key;
    Json want;
  } cases[] = {
      {R"({"strategy": 2})", "strategy", 1},
      {R"({"boundary": 3})", "boundary", 2},
      {R"({"direction": -1})", "direction", 0},
      {R"({"rasterAngle": -90})", "rasterAngle", 270.0},
      {R"({"pastBase": -1})", "pastBase", 0.0},
      {R"({"pastBase": 2.5})", "pastBase", 2.5},
      {R"({"boundaryOffset": 2})", "allowance", 0.0},
      {R"({"allowance": true})", "allowance", 0.0},
  };
  for (const auto& c : cases) {
    Json out = finishingParamsToJson(finishingParamsFromJson(Json::parse(c.json)));
    // A key missing from the output would be inserted here as null and fail the comparison.
    // Integers and floating point numbers compare by value, so the number type is not checked
    // here.
    EXPECT_EQ(out[c.key], c.want) << c.json;
  }
  // Filled by position, so this depends on the order in which the fields are declared. The plain
  // numbers differ from the defaults dumped above, so one lost on reading would come back changed.
  p = {2, 1.5, 0.2, fsOffset, 45, cdConventional, 3};
  EXPECT_EQ(finishingParamsToJson(finishingParamsFromJson(finishingParamsToJson(p))),
            finishingParamsToJson(p));
}

TEST(Finishing3d, FlatRasterIsOneMovePerRowLinkedAlongTheSurface) {
  for (double allowance : {0.3, 2.0}) {
    SurfaceGrid s = flatSurfaceGrid(12, 8, {0, 0}, 0.2, -1, 0, -10);
    ToolPtr ball = test::shapedTool(tkBallNose, 3);
    ball->stepover = 1;
    FinishingParams p;
    p.allowance = allowance;
    CutSetup setup;
    ToolpathPtr tp = calcFinishing3d(s, ball, p, rectRing(1, 1, 11, 7.5), setup, "F");
    EXPECT_EQ(tp->opKind, "3D Finishing");
    ASSERT_GE(tp->moves.size(), 3u);
    // In from home at safe Z with a plunge, out with one rapid up; every row linked at depth.
    EXPECT_EQ(tp->moves[0].kind, mkRapid);
    EXPECT_EQ(tp->moves[0].z, setup.safeZ);
    EXPECT_EQ(tp->moves[1].kind, mkPlunge);
    EXPECT_EQ(rapidCount(*tp), 2);
    // The flat surface at -1 is raised by the allowance but held at the top, 0: an allowance of
    // 0.3 gives -0.7, while 2 would give 1 and so gives 0.
    const double z = std::min(-1 + allowance, 0.0);
    int rows = 0;
    for (std::size_t i = 1; i < tp->moves.size(); ++i) {
      const Move &a = tp->moves[i - 1], &m = tp->moves[i];
      if (m.kind == mkRapid) continue;
      EXPECT_NEAR(m.z, z, 1e-6);
      EXPECT_EQ(m.feed, 0);
      // The boundary is 10 wide in x, so a feed passes 9.9 only by crossing it in one move. A row
      // split into two feeds would not count, nor do the short links between rows.
      rows += m.kind == mkFeed && std::abs(m.x - a.x) > 9.9 ? 1 : 0;
    }
    // Seven rows (y = 1.25 .. 7.25 round the centre 4.25), each a single feed across.
    EXPECT_EQ(rows, 7);
  }
}

TEST(Finishing3d, LinksStayInsideTheBoundary) {
  SurfaceGrid s = flatSurfaceGrid(20, 10, {0, 0}, 0.25, -1, 0, -10);
  ToolPtr ball = test::shapedTool(tkBallNose, 2);
  ball->stepover = 1;
  // A narrow slot across the middle: each row is cut in two, and the gap, though short, is
  // outside the boundary.
  const PolygonSet slot = {{{9.6, 0.5}, {9.6, 9.9}, {10.4, 9.9}, {10.4, 0.5}}};
  // The slot runs from y 0.5 to 9.9, past the boundary's 1 to 9.5 at both ends, so two separate
  // pieces remain, split by a gap 0.8 wide.
  PolygonSet boundary = differencePolygons(rectRing(1, 1, 19, 9.5), slot);
  FinishingParams p;
  ToolpathPtr whole = calcFinishing3d(s, ball, p, rectRing(1, 1, 19, 9.5), CutSetup{}, "F");
  ToolpathPtr cut = calcFinishing3d(s, ball, p, boundary, CutSetup{}, "F");
  // The uncut boundary is the control: its rows link without a lift, so the extra rapids below
  // come from the slot alone. Rows 1 apart about the middle, 5.25, run from 1.25 to 9.25, which
  // makes 9.
  EXPECT_EQ(rapidCount(*whole), 2);
  // Each of the 9 rows lifts over the slot (up and across); the rows still link at their ends.
  EXPECT_EQ(rapidCount(*cut), 2 + 9 * 2);
  for (std::size_t i = 1; i < cut->moves.size(); ++i) {
    const Move &a = cut->moves[i - 1], &b = cut->moves[i];
    if (b.kind != mkFeed) continue;
    EXPECT_FALSE(std::min(a.x, b.x) < 9.6 && std::max(a.x, b.x) > 10.4) << i;
  }
}

TEST(Finishing3d, OffsetRingsRunInnermostFirstAndReverse) {
  SurfaceGrid s = flatSurfaceGrid(20, 20, {0, 0}, 0.25, -1, 0, -10);
  ToolPtr ball = test::shapedTool(tkBallNose, 2);
  ball->stepover = 2;
  for (CutDirection dir : {cdClimb, cdConventional}) {
    FinishingParams p;
    p.strategy = fsOffset;
    p.direction = dir;
    ToolpathPtr tp = calcFinishing3d(s, ball, p, rectRing(2, 2, 18, 18), CutSetup{}, "F");
    ASSERT_GT(tp->moves.size(), 10u);
    // The first cut lies near the centre, the last one on the boundary.
    const Move& first = tp->moves[1];
    // The larger of the two offsets from the centre is the same all round a square ring. The
    // boundary is at 8, and rings 2 apart lie at 6, 4 and 2, so the innermost starts no further
    // out than 2.
    EXPECT_LT(std::max(std::abs(first.x - 10), std::abs(first.y - 10)), 2.01);
    // The final move is the rapid up, so the last cut is the one before it.
    const Move& last = tp->moves[tp->moves.size() - 2];
    EXPECT_NEAR(std::max(std::abs(last.x - 10), std::abs(last.y - 10)), 8, 1e-6);
    // The sense of the outer ring: the area swept by its last moves.
    double turn = 0;
    // Four pairs of moves, one for each side of the square, stopping short of the closing rapid.
    // The check for more than 10 moves above keeps the unsigned subtraction from wrapping.
    for (std::size_t i = tp->moves.size() - 6; i + 1 < tp->moves.size() - 1; ++i) {
      const Move &a = tp->moves[i], &b = tp->moves[i + 1];
      turn += (a.x - 10) * (b.y - 10) - (b.x - 10) * (a.y - 10);
    }
    // The sum is twice the signed area about the centre, positive for anticlockwise. Climb
    // therefore runs anticlockwise on the outer ring and Conventional clockwise.
    EXPECT_EQ(turn > 0, dir == cdClimb) << turn;
  }
}

TEST(Finishing3d, RefusesBadStepoverBeforeAnyLine) {
  SurfaceGrid s = flatSurfaceGrid(10, 10, {0, 0}, 0.5, 0, 0, -10);
  ToolPtr ball = test::shapedTool(tkBallNose, 2);
  // 1e-7 is positive but still under the limit named in the message, so testing for above zero
  // alone would not be enough.
  for (double stepover : {0.0, 1e-7, -1.0}) {
    ball->stepover = stepover;
    for (FinishingStrategy strategy : {fsRaster, fsOffset}) {
      FinishingParams p;
      p.strategy = strategy;
      std::string message = test::valueErrorOf(
          [&] { calcFinishing3d(s, ball, p, rectRing(0, 0, 10, 10), CutSetup{}, "F"); });
      EXPECT_NE(message.find("not a number above 0.000001"), std::string::npos) << message;
    }
  }
  // With an empty boundary there is nothing to cut, and even a stepover of 0 gives an empty
  // toolpath instead of an error.
  ball->stepover = 0;
  EXPECT_TRUE(calcFinishing3d(s, ball, FinishingParams{}, {}, CutSetup{}, "F")->moves.empty());
}

TEST(Finishing3d, LinkWorthItComparesFeedTimeWithLiftAndPlunge) {
  FinishingState state;
  state.feed = 1;
  state.plunge = 0.5;
  state.top = 0;
  // The lift goes to the top plus this gap, 0 + 2, which from z -1 is the 3 mm used below.
  state.setup.cutOrder.gap = 2;
  state.at = {0, 0, -1};
  // Lift 3 mm at 0.5 mm/s and 1 s more: 7 s, so 7 mm of link at 1 mm/s.
  const Vec3 next{0, 7, -1};
  std::vector<Vec3> link = {{0, 0, -1}, {0, 3, -1}, {0, 7, -1}};
  // Exactly 7 s against 7 s: a tie goes to the link.
  EXPECT_TRUE(linkWorthIt(link, next, state));
  link.back().y = 7.1;
  EXPECT_FALSE(linkWorthIt(link, next, state));
  // The link is back to 7 mm but the tool stands 0.1 short of its first point. That stretch counts
  // too, making 7.1 s.
  state.at = {0, -0.1, -1};
  link.back().y = 7;
  EXPECT_FALSE(linkWorthIt(link, next, state));
}

TEST(Finishing3d, SampleStepFollowsTheCell) {
  for (auto [cell, step] : {std::pair{0.04, 0.05}, std::pair{0.2, 0.15}}) {
    FinishingState state;
    state.tip = newHeightGrid(4, 4, {0, 0}, cell, -1);
    // Three quarters of a cell, but at least 0.05: a 0.04 cell would give 0.03 and is raised to
    // 0.05, a 0.2 cell gives 0.15.
    state.step = std::max(0.75 * cell, 0.05);
    state.bottom = -10;
    state.top = 0;
    const Vec2 line[2] = {{0, 0}, {3, 0}};
    std::vector<Vec3> points = dropLineOnSurface(state, line);
    // A 3 mm line has 60 steps of 0.05 or 20 of 0.15, and one point more than steps. The 1e-9
    // keeps a quotient that rounds just above a whole number from adding a step.
    EXPECT_EQ(points.size(), static_cast<std::size_t>(std::ceil(3 / step - 1e-9)) + 1);
    EXPECT_NEAR(points[1].x - points[0].x, step, 1e-9);
  }
}

struct GougeCase {
  // Not only for messages: reliefFor picks the relief by looking for "cap" or "hemisphere" in this
  // text, so renaming a case can change what it cuts.
  const char* label;
  test::SurfaceShape shape;
  ToolPtr tool;
  FinishingStrategy strategy;
  bool steep;
};

// Gentle and steep reliefs on a 12 mm square at 0.2 mm cells.
HeightGrid reliefFor(const char* label, bool steep) {
  // Supplies only the size and placing of the grid; the loop below overwrites every height.
  HeightGrid g = test::shapedGrid(test::ssWaves, 60, 60, 0.2);
  std::string name = label;
  for (std::int64_t y = 0; y < g.h; ++y) {
    for (std::int64_t x = 0; x < g.w; ++x) {
      // Measured from the middle of the relief, whatever the grid's origin, so u and v run from -6
      // to 6.
      double u = (static_cast<double>(x) + 0.5) * g.cell - 6;
      double v = (static_cast<double>(y) + 0.5) * g.cell - 6;
      double r2 = u * u + v * v;
      double z = 0;
      if (!steep && name.find("cap") != std::string::npos) {
        z = -3 + std::max(0.0, std::sqrt(std::max(400 - r2, 0.0)) - 19.1);  // R 20, 0.9 high
      } else if (!steep) {
        z = -2 + 0.5 * std::sin(u * 0.8) * std::cos(v * 0.8);
      } else if (name.find("hemisphere") != std::string::npos) {
        // A half ball of radius 3 on a floor at -5, so its top is at -2 and its side is vertical
        // where it meets the floor.
        z = -5 + (r2 < 9 ? std::sqrt(9 - r2) : 0);
      } else {
        // Stripes 2 wide, alternating between -1.5 and -3. Adding 12 keeps the argument of fmod
        // positive: u = 0.1 gives 0.1 and the high level, u = -5.9 gives 2.1 and the low one.
        z = (std::fmod(u + 12, 4) < 2) ? -1.5 : -3;
      }
      g.data[static_cast<std::size_t>(y * g.w + x)] = static_cast<float>(z);
    }
  }
  return g;
}

TEST(Finishing3d, NeverGouges) {
  using test::shapedTool;
  auto withStep = [](ToolPtr t, double step) {
    t->stepover = step;
    return t;
  };
  const GougeCase cases[] = {
      {"cap ball", test::ssWaves, withStep(shapedTool(tkBallNose, 3), 0.6), fsRaster, false},
      {"waves ball", test::ssWaves, withStep(shapedTool(tkBallNose, 3), 0.6), fsOffset, false},
      {"waves v", test::ssWaves, withStep(shapedTool(tkVBit, 4, 90), 0.6), fsRaster, false},
      {"cap flat", test::ssWaves, withStep(shapedTool(tkEndMill, 2), 0.6), fsOffset, false},
      {"waves flat", test::ssWaves, withStep(shapedTool(tkEndMill, 2), 0.6), fsRaster, false},
      {"hemisphere ball", test::ssWaves, withStep(shapedTool(tkBallNose, 3), 0.6), fsRaster, true},
      {"steps ball", test::ssWaves, withStep(shapedTool(tkBallNose, 3), 0.6), fsOffset, true},
      {"hemisphere v", test::ssWaves, withStep(shapedTool(tkVBit, 4, 90), 0.6), fsOffset, true},
      {"steps flat", test::ssWaves, withStep(shapedTool(tkEndMill, 2), 0.6), fsRaster, true},
  };
  std::ostringstream input;
  // Enough digits for a double to be read back unchanged by the script.
  input.precision(17);
  input << std::size(cases) << '\n';
  for (const GougeCase& c : cases) {
    HeightGrid g = reliefFor(c.label, c.steep);
    SurfaceGrid s{std::make_shared<HeightGrid>(g), 0, -10, -5};
    FinishingParams p;
    p.strategy = c.strategy;
    p.rasterAngle = 20;
    ToolpathPtr tp = calcFinishing3d(s, c.tool, p, rectRing(-3, 2, 9, 14), CutSetup{}, "F");
    // A path with few or no moves would pass the gouge check without proving anything.
    ASSERT_GT(tp->moves.size(), 20u) << c.label;
    // These codes select the tool's profile in the script's height(). Code 2 rises by the distance
    // from the axis, which fits only a 90 degree V-bit, as in the cases above.
    int kind = c.tool->kind == tkBallNose ? 1 : c.tool->kind == tkVBit ? 2 : 0;
    // Bilinear samples of the tip surface cannot follow it where it turns sharply (steep
    // reliefs), nor where cells step in under a flat tool's rim: there the tool shrunk by one
    // cell must not gouge.
    const bool shrink = c.steep || c.tool->kind == tkEndMill;
    double radius = toolRadius(*c.tool) - (shrink ? g.cell : 0);
    // Each case is exactly three lines, which the script steps over by count: this header, the
    // heights, then all the cutting moves as start and end points.
    input << g.w << ' ' << g.h << ' ' << g.ox << ' ' << g.oy << ' ' << g.cell << ' ' << radius
          << ' ' << kind << '\n'
          << test::gridText(g) << '\n';
    Vec3 at = toolpathHome(*tp);
    for (const Move& m : tp->moves) {
      Vec3 end = moveEnd(m);
      if (m.kind != mkRapid)
        input << at.x << ' ' << at.y << ' ' << at.z << ' ' << end.x << ' ' << end.y << ' ' << end.z
              << ' ';
      // Rapids are not written out but still move the start point; otherwise the plunge after one
      // would be drawn from the wrong place.
      at = end;
    }
    input << '\n';
  }
  // Samples each move at most half a cell apart, both ends included. Under each sample, a cell's
  // height less the tool's rise at that distance is the lowest the tip may go; the result is the
  // most any tip lies below that, so a positive number is a gouge. For a ball of radius 1.5, a
  // cell 0.9 from the axis allows 1.5 - 1.2 = 0.3 below its own height. Cells beyond the radius
  // count as infinitely clear.
  const std::string script =
      "import sys, numpy as np\n"
      "L = open(sys.argv[1]).read().split('\\n')\n"
      "n = int(L[0]); at = 1\n"
      "for k in range(n):\n"
      "    w, h, ox, oy, c, r, kind = map(float, L[at].split()); w, h = int(w), int(h)\n"
      "    S = np.array(L[at+1].split(), dtype=float).reshape(h, w)\n"
      "    seg = np.array(L[at+2].split(), dtype=float).reshape(-1, 6)\n"
      "    at += 3\n"
      "    X, Y = np.meshgrid(ox + (np.arange(w) + 0.5) * c, oy + (np.arange(h) + 0.5) * c)\n"
      "    def height(d):\n"
      "        if kind == 1: p = r - np.sqrt(np.maximum(r*r - d*d, 0))\n"
      "        elif kind == 2: p = d\n"
      "        else: p = 0 * d\n"
      "        return np.where(d <= r, p, np.inf)\n"
      "    worst = -1e9\n"
      "    for x0, y0, z0, x1, y1, z1 in seg:\n"
      "        m = max(1, int(np.ceil(np.hypot(x1-x0, y1-y0) / (c/2))))\n"
      "        for t in np.linspace(0, 1, m + 1):\n"
      "            px, py, pz = x0+(x1-x0)*t, y0+(y1-y0)*t, z0+(z1-z0)*t\n"
      "            i0 = max(0, int((px-ox-r)/c)-1); i1 = min(w, int((px-ox+r)/c)+2)\n"
      "            j0 = max(0, int((py-oy-r)/c)-1); j1 = min(h, int((py-oy+r)/c)+2)\n"
      "            if i0 >= i1 or j0 >= j1: continue\n"
      "            d = np.hypot(X[j0:j1, i0:i1]-px, Y[j0:j1, i0:i1]-py)\n"
      "            worst = max(worst, np.max(S[j0:j1, i0:i1] - height(d)) - pz)\n"
      "    print(worst)\n";
  std::istringstream out(test::runPythonOracle(script, input.str()));
  // The script prints one number per case in the order they were written, so this loop must go
  // through the cases in the same order.
  for (const GougeCase& c : cases) {
    double worst = 1;
    ASSERT_TRUE(out >> worst) << c.label;
    // 0.005 mm of simplification on top of the bilinear samples of a tip surface made from
    // cells: a chord may cut a convex stretch that the samples already touch.
    EXPECT_LE(worst, 0.0125) << c.label;
  }
}

}  // namespace
}  // namespace torlen
