// Oracle: scipy's ndimage.grey_dilation with the tool's footprint and negated height profile.
#include "toolpaths/machining3d/tool_tip_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/error_text.h"
#include "toolpaths/machining3d/machining3d_fixtures.h"
#include "toolpaths/machining3d/tool_tip_steps.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// One tool on one surface; the label only names the case in failure messages.
struct TipCase {
  const char* label;
  ToolPtr tool;
  test::SurfaceShape shape;
  std::int64_t w, h;
  double cell;
  double allowance;
};

// Pairs seven tools with six grids and adds two oversized tools, 44 cases in all. The order
// matters because the oracle's answers are matched to the cases by position.
std::vector<TipCase> tipCases() {
  using test::shapedTool;
  std::vector<TipCase> cases;
  struct Named {
    const char* label;
    ToolPtr tool;
  };
  const Named tools[] = {
      {"end mill", shapedTool(tkEndMill, 6.3)},
      {"ball nose", shapedTool(tkBallNose, 5.1)},
      {"v-bit", shapedTool(tkVBit, 8, 60)},
      {"flat v-bit", shapedTool(tkVBit, 6, 90, 1.3)},
      {"engraving", shapedTool(tkEngraving, 3, 30, 0.45)},
      {"tapered ball", shapedTool(tkTaperedBallNose, 6.2, 20, 1.5)},
      {"radiused", shapedTool(tkRadiusedEndMill, 6.1, 90, 0, 1.2)},
  };
  // The grids with a single row or column and the 5 x 4 one are smaller than some of the tools, so
  // the footprint hangs over the edges there.
  const struct {
    test::SurfaceShape shape;
    std::int64_t w, h;
    double cell;
  } grids[] = {
      {test::ssRandom, 31, 24, 0.5}, {test::ssWaves, 37, 23, 0.4}, {test::ssSteps, 29, 33, 0.5},
      {test::ssRandom, 1, 29, 0.5},  {test::ssSteps, 26, 1, 0.45}, {test::ssRandom, 5, 4, 0.5},
  };
  for (const Named& t : tools) {
    for (const auto& g : grids) cases.push_back({t.label, t.tool, g.shape, g.w, g.h, g.cell, 0.25});
  }
  // Tools larger than the whole grid.
  cases.push_back({"huge end mill", shapedTool(tkEndMill, 40), test::ssRandom, 6, 5, 0.5, 0});
  // A radius of 20 mm is 40 cells, far more than the 7 x 6 cells of the grid.
  cases.push_back({"huge ball", shapedTool(tkBallNose, 40), test::ssWaves, 7, 6, 0.5, 0.1});
  return cases;
}

// Both implementations must agree bit for bit, and the first is then compared with scipy, which
// covers the second as well.
TEST(ToolTipSurface, MatchesGreyDilationOnBothRowPaths) {
  std::vector<TipCase> cases = tipCases();
  std::ostringstream input;
  input.precision(17);
  input << cases.size() << '\n';
  std::vector<HeightGridRef> results;
  for (const TipCase& c : cases) {
    // The width serves as the seed, so random grids of different widths get different noise.
    HeightGrid s = test::shapedGrid(c.shape, c.w, c.h, c.cell, static_cast<std::uint32_t>(c.w));
    HeightGridRef ring = toolTipSurface(s, *c.tool, c.allowance, 0, 0);
    HeightGridRef bounded = toolTipSurfaceBounded(s, *c.tool, c.allowance, 0, 0, 0);
    // Asserted before the memcmp below, which reads as many bytes as the input grid holds.
    ASSERT_EQ(ring->data.size(), s.data.size()) << c.label;
    EXPECT_EQ(ring->w, s.w);
    EXPECT_EQ(ring->ox, s.ox);
    EXPECT_EQ(ring->cell, s.cell);
    EXPECT_EQ(0, std::memcmp(ring->data.data(), bounded->data.data(), s.data.size() * 4))
        << c.label << " " << c.w << "x" << c.h;
    // Rounded up so the table covers the whole tool: 3.15 / 0.5 = 6.3 gives 7 cells, a table of 15
    // x 15.
    auto r = static_cast<std::int64_t>(std::ceil(toolRadius(*c.tool) / c.cell));
    input << c.w << ' ' << c.h << ' ' << r << ' ' << c.allowance << '\n'
          << test::gridText(s) << '\n';
    for (std::int64_t j = -r; j <= r; ++j) {
      for (std::int64_t i = -r; i <= r; ++i) {
        // Height of the tool's surface over its tip at this distance from the axis. Infinity marks
        // cells outside the tool, and the script turns the finite ones into the footprint.
        double h = toolHeightAt(*c.tool, std::sqrt(static_cast<double>(i * i + j * j)) * c.cell);
        if (std::isinf(h))
          input << "inf ";
        else
          input << h << ' ';
      }
    }
    input << '\n' << test::gridText(*ring) << '\n';
  }
  // Grey dilation takes the largest of surface plus structure under the footprint. With the
  // negated tool heights as structure that is the lowest tip position that does not cut the
  // surface. Filling with minus infinity keeps cells beyond the edge from counting. The error is
  // relative only where the height exceeds 1.
  const std::string script =
      "import sys, numpy as np\n"
      "from scipy import ndimage\n"
      "lines = open(sys.argv[1]).read().split('\\n')\n"
      "n = int(lines[0]); at = 1\n"
      "for k in range(n):\n"
      "    w, h, r, a = lines[at].split(); w, h, r, a = int(w), int(h), int(r), float(a)\n"
      "    s = np.array(lines[at+1].split(), dtype=np.float64).reshape(h, w)\n"
      "    t = np.array([float(v) for v in lines[at+2].split()]).reshape(2*r+1, 2*r+1)\n"
      "    ours = np.array(lines[at+3].split(), dtype=np.float64).reshape(h, w)\n"
      "    at += 4\n"
      "    fp = np.isfinite(t)\n"
      "    st = np.where(fp, -t, 0.0)\n"
      "    ref = ndimage.grey_dilation(s, footprint=fp, structure=st, mode='constant',\n"
      "                                cval=-np.inf) + a\n"
      "    print(np.max(np.abs(ours - ref) / np.maximum(1.0, np.abs(ref))))\n";
  std::istringstream out(test::runPythonOracle(script, input.str()));
  for (const TipCase& c : cases) {
    double error = 1;
    ASSERT_TRUE(out >> error) << c.label;
    EXPECT_LE(error, 1e-6) << c.label << " on " << c.w << " x " << c.h << " cells of " << c.cell;
  }
}

TEST(ToolTipSurface, SingleCellUnderBallNose) {
  // One cell of height z0 on a flat surface at 0: within the radius the tip rides over it.
  const double r = 3, c = 0.25, z0 = 1.2, a = 0.1;
  HeightGrid s;
  s.w = s.h = 41;
  s.cell = c;
  s.data.assign(41 * 41, 0.0f);
  s.data[20 * 41 + 20] = static_cast<float>(z0);
  ToolPtr ball = test::shapedTool(tkBallNose, 2 * r);
  HeightGridRef u = toolTipSurface(s, *ball, a, 0, 0);
  double worst = 0;
  for (std::int64_t y = 0; y < 41; ++y) {
    for (std::int64_t x = 0; x < 41; ++x) {
      double d = std::hypot(static_cast<double>(x - 20), static_cast<double>(y - 20)) * c;
      // At the centre the tip is at 0.1 + 1.2 = 1.3. At d = 1.5 the ball has risen 3 - sqrt(6.75)
      // = 0.402, which gives 0.1 + 0.798 = 0.898. Near the rim the rise exceeds 1.2 and the flat
      // surface decides. The test on d keeps the root from going negative.
      double want = a + (d <= r ? std::max(0.0, z0 - (r - std::sqrt(r * r - d * d))) : 0.0);
      worst = std::max(worst, std::abs(u->data[static_cast<std::size_t>(y * 41 + x)] - want));
    }
  }
  EXPECT_LE(worst, 1e-6);
}

// With a radius of 50 cells on a 9 x 7 grid the flat bottom covers all cells from any position, so
// the highest one sets the whole result.
TEST(ToolTipSurface, ToolWiderThanGridSeesEveryCell) {
  HeightGrid s = test::shapedGrid(test::ssRandom, 9, 7, 1.0, 3);
  float top = *std::max_element(s.data.begin(), s.data.end());
  HeightGridRef u = toolTipSurface(s, *test::shapedTool(tkEndMill, 100), 0.5, 0, 0);
  for (float v : u->data) EXPECT_EQ(v, static_cast<float>(top + 0.5));
}

TEST(ToolTipSurface, ReportsProgressAndStopsOnRequest) {
  HeightGrid s = test::shapedGrid(test::ssWaves, 20, 40, 0.5);
  ToolPtr ball = test::shapedTool(tkBallNose, 3);
  bool stopped = false;
  double progress = 0;
  std::thread worker([&] {
    markOpWorker();
    takeOpProgress();
    toolTipSurface(s, *ball, 0, 0.2, 0.6);
    // Read before the stop is requested, so the second call cannot change the value being checked.
    progress = opProgress();  // the last report, before row 32 of 40
    // Set before the call starts, so the surface must give up at a check of its own. The exception
    // has to be caught inside the thread, since one that leaves it would end the program.
    setOpStop(true);
    try {
      toolTipSurface(s, *ball, 0, 0.2, 0.6);
    } catch (const OpStopped&) {
      stopped = true;
    }
    // Cleared again so that the request does not outlive this test.
    setOpStop(false);
  });
  worker.join();
  // The two last arguments are the ends of the progress range: 0.2 + 0.4 * 32 / 40 = 0.52. The
  // join above makes the values written by the worker readable here.
  EXPECT_NEAR(progress, 0.2 + 0.4 * 32 / 40, 1e-3);
  EXPECT_TRUE(stopped);
}

TEST(ToolTipSurface, RefusesRadiusOrCellThatIsNotFiniteAndPositive) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  HeightGrid s = test::shapedGrid(test::ssWaves, 8, 8, 0.5);
  // One bad value per case, so the message shows which check refused it.
  const struct {
    double diameter, cell;
    const char* message;
  } cases[] = {
      {0, 0.5, "tool-tip surface: tool radius is invalid (0.0)"},
      {kNaN, 0.5, "tool-tip surface: tool radius is invalid (nan)"},
      {kInf, 0.5, "tool-tip surface: tool radius is invalid (inf)"},
      {6, 0, "tool-tip surface: cell size is invalid (0.0)"},
      {6, kInf, "tool-tip surface: cell size is invalid (inf)"},
      {6, -1, "tool-tip surface: cell size is invalid (-1.0)"},
  };
  for (const auto& c : cases) {
    // The cell is changed after the grid is built, so the heights themselves stay ordinary
    // numbers.
    s.cell = c.cell;
    EXPECT_EQ(test::valueErrorOf(
                  [&] { toolTipSurface(s, *test::shapedTool(tkBallNose, c.diameter), 0, 0, 0); }),
              c.message);
  }
}

}  // namespace
}  // namespace torlen
