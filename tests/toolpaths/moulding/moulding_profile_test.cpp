// Moulding profile geometry. Oracle: a straightforward drop-cutter in Python with numpy, on the
// placed profile sampled by shapely's LineString.interpolate every 0.001 mm, every 0.001 mm of
// u and at every vertex, continued level past its ends, with the tool heights computed in the
// script from the tool's dimensions.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/error_text.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/moulding/moulding.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Checks tool tip heights over a moulding profile against an independent calculation, then pins
// the profile's measures, step and run helpers and error messages with small hand-worked cases.
// For the comparison, one profile is analysed, placed by an offset and sampled into a table, and
// the same placed points go to the script as text with the tool's dimensions and the queries. The
// script takes the highest value of sample height plus allowance minus tool height at that
// distance, with the distance first shortened by the allowance. It prints one number per query, so
// answers must be read back in the order the queries were written.
constexpr const char* kDropCutterScript = R"(
import sys, math
import numpy as np
from shapely.geometry import LineString
lines = open(sys.argv[1]).read().split('\n')
kind, R, tip, half, corner = lines[0].split()
R, tip, half, corner = float(R), float(tip), math.radians(float(half)), float(corner)
xy = list(map(float, lines[1].split()))
pts = [(xy[i], xy[i + 1]) for i in range(0, len(xy), 2)]
left, right = map(float, lines[2].split())
def height(r):
    h = np.full(r.shape, np.inf)
    inside = r <= R + 1e-12
    if kind == 'ball':
        h = np.where(inside, R - np.sqrt(np.maximum(R * R - r * r, 0)), np.inf)
    elif kind == 'flat':
        h = np.where(inside, 0.0, np.inf)
    elif kind == 'vbit':
        h = np.where(inside, r / math.tan(half), np.inf)
    elif kind == 'radiused':
        flat = R - corner
        d = np.maximum(r - flat, 0)
        h = np.where(inside, corner - np.sqrt(np.maximum(corner * corner - d * d, 0)), np.inf)
    elif kind == 'tapered':
        a = tip / 2
        ball = a - np.sqrt(np.maximum(a * a - r * r, 0))
        cone = (r - a * math.cos(half)) / math.tan(half) + a * (1 - math.sin(half))
        h = np.where(inside, np.where(r <= a * math.cos(half), ball, cone), np.inf)
    return h
line = LineString(pts)
samples = [line.interpolate(s) for s in np.arange(0, line.length, 0.001)]
su = [p.x for p in samples] + [p[0] for p in pts]
sv = [p.y for p in samples] + [p[1] for p in pts]
umin, umax = min(p[0] for p in pts), max(p[0] for p in pts)
for u in np.arange(math.floor(umin * 1000) / 1000, umax, 0.001):
    for g in [line.intersection(LineString([(u, -1e6), (u, 1e6)]))]:
        for p in getattr(g, 'geoms', [g]):
            if p.geom_type == 'Point':
                su.append(p.x); sv.append(p.y)
ext = np.arange(0.001, 20, 0.001)
su += list(umin - ext) + list(umax + ext)
sv += [left] * len(ext) + [right] * len(ext)
su, sv = np.array(su), np.array(sv)
for q in lines[3:]:
    if not q.strip(): continue
    u, b = map(float, q.split())
    d = np.maximum(np.abs(su - u) - b, 0)
    h = height(d)
    ok = np.isfinite(h)
    print('%.12f' % np.max(sv[ok] + b - h[ok]))
)";

// A tool whose cutting surface ends in a rim of finite height can meet the profile at that rim,
// which both sides find only to their sampling step (0.001 mm) times the profile's slope.
struct MouldingDropTool {
  // Must equal one of the script's kind strings. An unknown kind leaves every tool height
  // infinite, so no sample remains to take the maximum over.
  const char* name;
  ToolPtr tool;
  // Selects the looser tolerance of 1.5e-3 in place of 1e-6.
  bool rim = false;
};

// Each tool sets only the dimensions its shape needs. The V tool, for example, has radius 4 and a
// half angle of 45 degrees, so its rim stands 4 above the tip.
std::vector<MouldingDropTool> mouldingDropTools() {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ToolPtr flat = newTool("Flat", tkEndMill, 4);
  ToolPtr vbit = newTool("V", tkVBit, 8);
  vbit->includedAngle = 90;
  ToolPtr radiused = newTool("Radiused", tkRadiusedEndMill, 6);
  radiused->cornerRadius = 1;
  ToolPtr tapered = newTool("Tapered", tkTaperedBallNose, 6);
  tapered->tipDiameter = 1;
  tapered->includedAngle = 20;
  return {{"ball", ball},
          {"flat", flat, true},
          {"vbit", vbit, true},
          {"radiused", radiused, true},
          {"tapered", tapered, true}};
}

// Mixes the hard cases in one profile 10 wide: a vertical drop from 0 to -2 at u 1, slopes of
// different steepness, and a level stretch at -6 that runs to the right end.
Path mouldingOgee() {
  std::vector<Vec2> pts{{0, 0},  {1, 0},      {1, -2}, {3, -2.5},
                        {5, -4}, {6.5, -4.2}, {8, -6}, {10, -6}};
  return pathFromPoints(pts, false);
}

TEST(MouldingProfile, ToolTipMatchesDropCutter) {
  MouldingProfile prof = analyseMouldingProfile(mouldingOgee(), 0.01);
  ASSERT_TRUE(mouldingProfileValid(prof));
  const double offset = -1.5, step = 0.001;
  // The range must cover every query plus the tool's reach. Queries run from -3 to 12.4, and the
  // widest tool with its allowance reaches 4.5, so -7.5 to 16.9 is needed and -10 to 20 leaves
  // room.
  ProfileTable table = buildProfileTable(prof, offset, -10, 20, step);
  std::ostringstream placed;
  // Seventeen significant digits carry a double through text unchanged, so both sides work on the
  // same profile.
  placed.precision(17);
  // The script knows nothing of the offset, so it is added here to each height and below to both
  // end heights.
  for (Vec2 q : prof.points) placed << q.x << ' ' << q.y + offset << ' ';
  for (const MouldingDropTool& dt : mouldingDropTools()) {
    const Tool& tool = *dt.tool;
    std::ostringstream in;
    in.precision(17);
    in << dt.name << ' ' << toolRadius(tool) << ' ' << tool.tipDiameter << ' '
       << tool.includedAngle / 2 << ' ' << tool.cornerRadius << '\n'
       << placed.str() << '\n'
       << prof.leftEdgeV + offset << ' ' << prof.rightEdgeV + offset << '\n';
    std::vector<std::pair<double, double>> queries;
    // Integer counting keeps each u at a multiple of the step without accumulated rounding. The 23
    // positions start 3 before the profile and end 2.4 past it, so the level continuation is
    // tested on both sides.
    for (int i = -3000; i <= 13000; i += 700)
      for (double b : {0.0, 0.5}) queries.push_back({i * step, b});
    for (auto [u, b] : queries) in << u << ' ' << b << '\n';
    // One run per tool answers all 46 queries, which avoids starting Python for each one.
    std::istringstream out(test::runPythonOracle(kDropCutterScript, in.str()));
    for (auto [u, b] : queries) {
      double expected = 0;
      out >> expected;
      // The steepest stretch that is not vertical falls 1.8 over 1.5, a slope of 1.2, so one
      // sampling step can shift a rim contact by 1.2e-3, inside the 1.5e-3 allowed.
      EXPECT_NEAR(toolTipZAt(table, tool, u, b), expected, dt.rim ? 1.5e-3 : 1e-6)
          << dt.name << " u " << u << " allowance " << b;
    }
  }
}

TEST(MouldingProfile, MeasuresAndEdgeCases) {
  // Drawn leftwards: u still grows from the first point towards the last.
  Path reversed = pathFromPoints(std::vector<Vec2>{{20, 5}, {14, 3}, {10, 3}}, false);
  MouldingProfile p = analyseMouldingProfile(reversed, 0.01);
  EXPECT_DOUBLE_EQ(p.uMin, 0);
  EXPECT_DOUBLE_EQ(p.uMax, 10);
  // u is measured from the first point, so x 14 becomes 20 - 14 = 6, and the left edge height is
  // that of the point drawn first.
  EXPECT_DOUBLE_EQ(p.points[1].x, 6);
  EXPECT_DOUBLE_EQ(mouldingProfileWidth(p), 10);
  EXPECT_DOUBLE_EQ(mouldingProfileHeight(p), 2);
  EXPECT_DOUBLE_EQ(p.leftEdgeV, 5);
  EXPECT_DOUBLE_EQ(p.rightEdgeV, 3);

  Path twoFlats =
      pathFromPoints(std::vector<Vec2>{{0, 3}, {2, 3}, {3, 1}, {4, 3.00005}, {6, 3.00005}}, false);
  // The flats at 3 and 3.00005 are close enough to count as one level.
  EXPECT_EQ(analyseMouldingProfile(twoFlats, 0.01).flatLevels.size(), 1u);

  MouldingParams params;
  params.gapAbove = 1;
  // Measured from the top: 0 - 1 puts the profile's top at -1, and its height of 2 makes the cut 3
  // deep.
  EXPECT_DOUBLE_EQ(mouldingProfileTopZ(p, params, 0, -20), -1);
  EXPECT_DOUBLE_EQ(mouldingCutDepth(p, params, 0, -20), 3);
  params.position = mpFromBottom;
  params.gapBelow = 4;
  // Measured from the bottom: the lowest point sits at -20 + 4 = -16 and the top 2 above it, at
  // -14. The depth is then 16, down from the surface at 0.
  EXPECT_DOUBLE_EQ(mouldingProfileTopZ(p, params, 0, -20), -14);
  EXPECT_DOUBLE_EQ(mouldingCutDepth(p, params, 0, -20), 16);
  // A single vertical line has height but no width, so it is not a usable profile.
  EXPECT_FALSE(mouldingProfileValid(
      analyseMouldingProfile(pathFromPoints(std::vector<Vec2>{{1, 0}, {1, 5}}, false), 0.01)));

  // A flat envelope at Z -2 under a ball nose of radius 3.
  Path level = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}}, false);
  ProfileTable flat = buildProfileTable(analyseMouldingProfile(level, 0.01), -2, -5, 15, 0.05);
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  EXPECT_NEAR(toolTipZAt(flat, *ball, 5, 0), -2, 1e-12);
  // On a level surface the allowance lifts the tip by its full amount.
  EXPECT_NEAR(toolTipZAt(flat, *ball, 5, 0.5), -1.5, 1e-12);
  // Beyond a vertical end the table continues at the end's lowest height.
  Path wall = pathFromPoints(std::vector<Vec2>{{0, 0}, {4, 0}, {4, -3}}, false);
  ProfileTable walled = buildProfileTable(analyseMouldingProfile(wall, 0.01), 0, -2, 8, 0.05);
  EXPECT_DOUBLE_EQ(walled.heights.back(), -3);
}

TEST(MouldingProfile, StepsRunsAndFlatRadius) {
  // The spacing given is an upper limit: 10 / 3 rounds up to 4 equal steps of 2.5, with both ends
  // included. An empty range gives a single position.
  EXPECT_EQ(evenSteps(0, 10, 3), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  EXPECT_EQ(evenSteps(1, 1, 3), (std::vector<double>{1}));
  EXPECT_EQ(test::valueErrorOf([] { evenSteps(0, 1000, 1e-6); }),
            "Stepover: more than 10000 passes");
  std::vector<bool> marks{false, true, true, false, true, false, false, true};
  auto runs = indexRuns(8, [&](std::int64_t i) { return marks[static_cast<std::size_t>(i)]; });
  // Runs are inclusive index pairs. A lone mark gives equal ends, and a run still open at the last
  // index is closed there.
  EXPECT_EQ(runs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {4, 4}, {7, 7}}));

  // The two flat radii measure different things: a ball nose has no flat bottom, but clearing
  // works with half its diameter.
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  EXPECT_DOUBLE_EQ(toolFlatRadius(*ball), 0);
  EXPECT_DOUBLE_EQ(toolFlatRadius(ball.get(), 0), 3);
  ToolPtr radiused = newTool("Radiused", tkRadiusedEndMill, 10);
  radiused->cornerRadius = 2;
  // The corner radius comes off the tool radius, 5 - 2 = 3, and the result is only required to be
  // within 0.05 of that.
  EXPECT_NEAR(toolFlatRadius(*radiused), 3, 0.05);
  ToolPtr flat = newTool("Flat", tkEndMill, 8);
  EXPECT_DOUBLE_EQ(toolFlatRadius(*flat), 4);
}

TEST(MouldingProfile, NonFiniteInputsRaise) {
  MouldingProfile p = analyseMouldingProfile(mouldingOgee(), 0.01);
  EXPECT_EQ(test::valueErrorOf([&] { buildProfileTable(p, kNaN, 0, 10, 0.05); }),
            "Moulding profile: the placement is not finite");
  EXPECT_EQ(test::valueErrorOf([&] { buildProfileTable(p, 0, 0, kInf, 0.05); }),
            "Moulding profile: the range is not finite");
  // The range is finite here but would need 2e11 samples, so the count has its own limit.
  EXPECT_EQ(test::valueErrorOf([&] { buildProfileTable(p, 0, 0, 1e9, 0.005); }),
            "Moulding profile: more than 10000000 samples");
  // A query far off or NaN stays inside the table.
  ProfileTable table = buildProfileTable(p, 0, -5, 15, 0.05);
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  // Past the right end the surface is level, so the tip rests at the last sample's height. For NaN
  // only a finite result is required, not a particular height.
  EXPECT_DOUBLE_EQ(toolTipZAt(table, *ball, 1e300, 0), table.heights.back());
  EXPECT_TRUE(std::isfinite(toolTipZAt(table, *ball, kNaN, 0)));
}

}  // namespace
}  // namespace torlen
