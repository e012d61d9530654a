// Texture. Oracles: shapely (every scoop inside the region shrunk by the boundary offset) and
// LinuxCNC's rs274 for every program; the pattern's rows, scoops and depths measured from the
// moves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/error_text.h"
#include "toolpaths/lineops/lineops.h"
#include "toolpaths/lineops/lineops_fixtures.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// One scoop: the feeds from its first point at the approach height back up to it.
struct TextureScoop {
  std::vector<Vec3> points;
};

// The scoops of a toolpath, checking how each is entered: the first of a part by a travel at
// safe Z and a plunge to the approach height, later ones by a feed across at that height; a
// rapid straight up to safe Z after each part. A scoop ends where it comes back up to the
// approach height.
std::vector<TextureScoop> textureScoops(const Toolpath& tp, double approach) {
  std::vector<TextureScoop> scoops;
  bool inPart = false, ended = false, dipped = false;
  for (const Move& m : tp.moves) {
    Vec3 p = moveEnd(m);
    if (m.kind == mkRapid) {
      EXPECT_EQ(p.z, tp.safeZ);
      EXPECT_TRUE(!inPart || ended);
      inPart = false;
    } else if (m.kind == mkPlunge) {
      EXPECT_FALSE(inPart);
      EXPECT_DOUBLE_EQ(p.z, approach);
      inPart = true, ended = false, dipped = false;
      scoops.push_back({{p}});
    } else {
      EXPECT_EQ(m.kind, mkFeed);
      EXPECT_TRUE(inPart);
      if (ended) {
        // The feed across to the next scoop of the part.
        EXPECT_DOUBLE_EQ(p.z, approach);
        scoops.push_back({{p}});
        ended = false, dipped = false;
        continue;
      }
      // Each scoop's first feed stays where the tool stands.
      if (p == scoops.back().points.back()) continue;
      scoops.back().points.push_back(p);
      if (p.z < approach) dipped = true;
      if (dipped && p.z == approach) ended = true;
    }
  }
  return scoops;
}

TextureParams textureParams() {
  TextureParams p = defaultTextureParams();
  p.useSelection = true;
  return p;
}

// Input: "offset allowance n", the region's n rings and the scoop points. Prints how many
// points lie outside the region shrunk by the offset, grown by the allowance.
constexpr const char* kInsetScript = R"(
import sys
from shapely.geometry import Polygon, Point
lines = open(sys.argv[1]).read().split('\n')
off, allow, n = lines[0].split(); off = float(off); allow = float(allow); n = int(n)
def ring(s):
    v = [float(t) for t in s.split()]
    return list(zip(v[0::2], v[1::2]))
region = Polygon(ring(lines[1]))
for k in range(1, n): region = region.symmetric_difference(Polygon(ring(lines[1 + k])))
inset = region.buffer(-off, 64).buffer(allow, 64)
v = [float(t) for t in lines[1 + n].split()]
print(sum(1 for p in zip(v[0::2], v[1::2]) if not inset.contains(Point(p))))
)";

struct InsetCase {
  const char* what;
  std::vector<Path> paths;
  double allowance;  // beyond the inset
};

TEST(Texture, ScoopsStayInsideTheInsetRegionAtTheirDepths) {
  const InsetCase cases[] = {
      // A convex region shrinks without rounded corners: exactly inside.
      {"hexagon", {regularPolygonPath({0, 0}, 25, 6, 0.3)}, 1e-6},
      // The hole grows with round corners, drawn within 0.6 of the tolerance of the true arcs.
      {"disc with a square hole", {circlePath({0, 0}, 25), rectPath(-5, -5, 10, 10)}, 0.006 + 1e-6},
  };
  for (const InsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextureParams p = textureParams();
    p.startDepth = 0.5;
    p.minDepth = 0.4;
    p.maxDepth = 1.2;
    p.minLength = 4;
    p.maxLength = 9;
    p.angle = 30;
    p.boundaryOffset = 2;
    p.seed = 7;
    ToolpathPtr tp = calcTexture(c.paths, test::endMill(3), p, Rect{}, test::lineOpSetup(), "T");
    EXPECT_EQ(tp->opKind, "Texture");
    EXPECT_EQ(tp->linkRegion.size(), c.paths.size());
    EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
    test::expectRs274MatchesMoves(*tp);
    std::vector<TextureScoop> scoops = textureScoops(*tp, -0.5 + 0.3);
    ASSERT_GT(scoops.size(), 50u);
    std::string points;
    for (const TextureScoop& s : scoops) {
      // From the approach height down and back up in at least 6 steps.
      ASSERT_GE(s.points.size(), 7u);
      EXPECT_DOUBLE_EQ(s.points.front().z, -0.2);
      EXPECT_DOUBLE_EQ(s.points.back().z, -0.2);
      double lowest = 0;
      for (const Vec3& q : s.points) lowest = std::min(lowest, q.z);
      // The deepest step lies at the middle: the full depth for an even count of steps, 1 - 1/n^2
      // of it for an odd count n.
      double n = static_cast<double>(s.points.size() - 1);
      double share = s.points.size() % 2 == 1 ? 1 : 1 - 1 / (n * n);
      EXPECT_GE(lowest, -0.5 - 1.2 - 1e-9);
      EXPECT_LE(lowest, -0.5 - 0.4 * share + 1e-9);
      for (const Vec3& q : s.points)
        points += test::fullPrecision(q.x) + " " + test::fullPrecision(q.y) + " ";
    }
    std::string input =
        "2 " + test::fullPrecision(c.allowance) + " " + std::to_string(c.paths.size()) + "\n";
    for (const Path& path : c.paths) {
      for (Vec2 v : flattenPath(path, 0.001))
        input += test::fullPrecision(v.x) + " " + test::fullPrecision(v.y) + " ";
      input += "\n";
    }
    input += points + "\n";
    EXPECT_EQ(std::stoi(test::runPythonOracle(kInsetScript, input)), 0);
  }
}

// The rows of a texture over an axis-aligned rectangle at angle 0: the distinct Y of the
// scoops, ascending.
std::vector<double> textureRows(const std::vector<TextureScoop>& scoops) {
  std::vector<double> ys;
  for (const TextureScoop& s : scoops) {
    for (const Vec3& q : s.points) EXPECT_NEAR(q.y, s.points.front().y, 1e-9);
    ys.push_back(s.points.front().y);
  }
  std::sort(ys.begin(), ys.end());
  std::vector<double> rows;
  for (double y : ys)
    if (rows.empty() || y - rows.back() > 1e-9) rows.push_back(y);
  return rows;
}

TEST(Texture, RowsAndScoopsSpacedWithinTheVariation) {
  TextureParams p = textureParams();
  p.useSelection = false;  // the rectangle
  p.minLength = 5;
  p.maxLength = 10;
  Rect rect{0, 0, 60, 40};
  for (double variation : {0.0, 50.0, 100.0}) {
    SCOPED_TRACE(variation);
    p.variation = variation;
    ToolpathPtr tp = calcTexture({}, test::endMill(4), p, rect, test::lineOpSetup(), "T");
    std::vector<TextureScoop> scoops = textureScoops(*tp, 0.3);
    std::vector<double> rows = textureRows(scoops);
    ASSERT_GT(rows.size(), 10u);
    double spacing = (1 - 0.5) * 4, vary = variation / 100;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_GE(rows[i] - rows[i - 1], (1 - 0.4 * vary) * spacing - 1e-9);
      EXPECT_LE(rows[i] - rows[i - 1], (1 + 0.4 * vary) * spacing + 1e-9);
    }
    // Scoops between 5 and 10 long, those cut short at the rectangle's edge shorter; without
    // variation each starts where the one before it ended.
    for (std::size_t i = 0; i < scoops.size(); ++i) {
      Vec3 a = scoops[i].points.front(), b = scoops[i].points.back();
      double run = std::abs(b.x - a.x);
      EXPECT_LE(run, 10 + 1e-9);
      bool atEdge = std::min({a.x, b.x}) < 1e-9 || std::max({a.x, b.x}) > 60 - 1e-9;
      if (!atEdge) {
        EXPECT_GE(run, 5 - 1e-9);
      }
      if (variation == 0 && i > 0 && scoops[i - 1].points.front().y == a.y) {
        EXPECT_NEAR(scoops[i - 1].points.back().x, a.x, 1e-9);
      }
    }
  }
}

TEST(Texture, SeedGivesThePattern) {
  TextureParams p = textureParams();
  p.useSelection = false;
  p.seed = 5;
  Rect rect{0, 0, 50, 30};
  ToolpathPtr a = calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T");
  ToolpathPtr b = calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T");
  EXPECT_EQ(a->moves, b->moves);
  EXPECT_FALSE(a->moves.empty());
  p.seed = 6;
  EXPECT_NE(calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T")->moves, a->moves);
  // A seed below 1 is seed 1.
  p.seed = -3;
  ToolpathPtr low = calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T");
  p.seed = 1;
  EXPECT_EQ(low->moves,
            calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T")->moves);
}

TEST(Texture, SettingsHeldToTheirRanges) {
  Rect rect{0, 0, 30, 20};
  TextureParams p = textureParams();
  p.useSelection = false;
  p.variation = 0;
  // An overlap of 100 is 95: rows 5 % of the 6 mm tool apart.
  p.maxOverlap = 100;
  std::vector<double> rows = textureRows(
      textureScoops(*calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T"), 0.3));
  ASSERT_GT(rows.size(), 2u);
  EXPECT_NEAR(rows[1] - rows[0], 0.3, 1e-9);
  // Lengths swapped, and both below 0.5 make scoops of 0.5.
  p.maxOverlap = 50;
  p.minLength = 0.2;
  p.maxLength = 0.1;
  for (const TextureScoop& s :
       textureScoops(*calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T"), 0.3))
    EXPECT_LE(std::abs(s.points.back().x - s.points.front().x), 0.5 + 1e-9);
  p.minLength = 20;
  p.maxLength = 8;
  ToolpathPtr swapped = calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T");
  p.minLength = 8;
  p.maxLength = 20;
  EXPECT_EQ(swapped->moves,
            calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T")->moves);
  // With only open vectors selected the rectangle is textured.
  std::vector<Vec2> line{{0, 0}, {10, 10}};
  p.useSelection = true;
  ToolpathPtr open = calcTexture(std::vector<Path>{pathFromPoints(line, false)}, test::endMill(6),
                                 p, rect, test::lineOpSetup(), "T");
  p.useSelection = false;
  EXPECT_EQ(open->moves,
            calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T")->moves);
  // An inset that leaves nothing: no moves.
  p.boundaryOffset = 11;
  ToolpathPtr none = calcTexture({}, test::endMill(6), p, rect, test::lineOpSetup(), "T");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_TRUE(none->linkRegion.empty());
  CutSetup low = test::lineOpSetup();
  low.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf([&] { calcTexture({}, test::endMill(6), p, rect, low, "T"); }),
            "Safe Z must lie above the material surface");
}

TEST(Texture, StopsOnRequest) {
  std::thread([] {
    markOpWorker();
    setOpStop(true);
    EXPECT_THROW(calcTexture({}, test::endMill(6), textureParams(), Rect{0, 0, 30, 20},
                             test::lineOpSetup(), "T"),
                 OpStopped);
    setOpStop(false);
  }).join();
}

}  // namespace
}  // namespace torlen
