// Oracle: a Python model of the grid (view2d_oracle.py) gives the columns and rows of its major
// and minor lines; the grid is drawn in a real frame on Xvfb and its pixels read back.
#include "views/view2d/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/object_edit.h"
#include "geometry/path/shapes.h"
#include "support/ui_driver.h"
#include "views/view2d/view2d.h"
#include "views/view2d/view2d_oracle.h"

namespace torlen {
namespace {

// GoogleTest takes ownership of the environment. Registering it from a static initialiser puts it
// in place before the first test asks for the driver.
const auto* kViewsUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

constexpr int kGridWindowW = 320, kGridWindowH = 240;
// The grid rectangle ends at x 304 and y 228, leaving a margin inside the 320 by 240 window. The
// first test scans the full window, so a line that spills into the margin shows up as an extra
// entry.
constexpr UiRect kGridRect{16, 12, 288, 216};

AppStateRef gridState(test::UiDriver& driver) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = driver.contextRef();
  app->view.view2D.rect = kGridRect;
  return app;
}

// The canvas colour is filled in first, so a pixel the grid leaves alone reads as background and
// not as something from an earlier frame. The empty script means the frame runs without input.
const test::UiPicture& drawGridFrame(test::UiDriver& driver, AppState& app) {
  return driver.run(test::UiScript{}, [&](UiContext& ui, int) {
    fillRect(*ui.renderer, kGridRect, viewCanvas(ui.theme));
    drawGrid2D(app);
  });
}

// "major", "minor" or "" for the pixel.
std::string gridKindAt(const test::UiPicture& pic, int x, int y, const Theme& theme) {
  // Adding 0.5 samples the middle of the pixel. Major is tried first, so a pixel close to both
  // colours counts as major.
  if (pic.near(x + 0.5, y + 0.5, theme.gridMajor)) return "major";
  if (pic.near(x + 0.5, y + 0.5, theme.gridMinor)) return "minor";
  return "";
}

// JSON object keys are strings, hence the conversion. Lines outside 0 to limit - 1 are dropped
// because the pixel scan can't see them, which lets the two maps be compared whole.
std::map<int, std::string> modelLines(const nlohmann::json& lines, int limit) {
  std::map<int, std::string> out;
  for (const auto& [key, kind] : lines.items()) {
    const int at = std::stoi(key);
    if (at >= 0 && at < limit) out[at] = kind.get<std::string>();
  }
  return out;
}

// The first line of the rectangle, from its start, that holds none of the model's lines.
int freeLine(double start, double size, const std::map<int, std::string>& lines) {
  // For rows, start 12 and size 216 give candidates 13 to 227, so the first row and the rows past
  // the end are not tried. The result is -1 when each candidate holds a line.
  for (int at = static_cast<int>(start) + 1; at < static_cast<int>(start + size); ++at)
    if (!lines.count(at)) return at;
  return -1;
}

TEST(View2DGrid, LinesFallWhereTheModelPutsThemMajorEveryPeriod) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(kGridWindowW, kGridWindowH);
  AppStateRef app = gridState(driver);
  struct GridCase {
    Vec2 center;
    double zoom;
    bool inch;
  };
  // Steps of 5 mm (mantissa 5), 20 mm (2), 1 mm (1) and 2 inches.
  const GridCase cases[] = {{{3.3, -7.1}, 5.6, false},
                            {{0.4, 100.2}, 2, false},
                            {{-12.25, 40.5}, 28, false},
                            {{-30, 20}, 1.1, true}};
  nlohmann::json input = nlohmann::json::array();
  for (const GridCase& c : cases)
    input.push_back({{"center", {c.center.x, c.center.y}},
                     {"zoom", c.zoom},
                     {"rect", {kGridRect.x, kGridRect.y, kGridRect.w, kGridRect.h}},
                     {"inch", c.inch}});
  // One call covers all the cases, and the answers are matched to them by index, so the size has
  // to be asserted before the loop reads want[n].
  const nlohmann::json want = test::runView2dOracle("grid", input);
  ASSERT_EQ(want.size(), std::size(cases));
  const Theme& theme = driver.ctx().theme;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(n);
    app->doc->job.units = cases[n].inch ? unInches : unMm;
    app->view.view2D.center = cases[n].center;
    app->view.view2D.zoom = cases[n].zoom;
    const test::UiPicture& pic = drawGridFrame(driver, *app);
    const auto columns = modelLines(want[n]["columns"], kGridWindowW);
    const auto rows = modelLines(want[n]["rows"], kGridWindowH);
    // Two empty maps would compare equal, so a minimum number of lines is required before the
    // comparison means anything.
    ASSERT_GE(columns.size(), 4u);
    ASSERT_GE(rows.size(), 4u);
    // Columns are read along a row that has no horizontal line, and rows along a column that has
    // no vertical one. On a grid line, nearly the whole scan would read as grid.
    const int probeRow = freeLine(kGridRect.y, kGridRect.h, rows);
    const int probeColumn = freeLine(kGridRect.x, kGridRect.w, columns);
    ASSERT_GE(probeRow, 0);
    ASSERT_GE(probeColumn, 0);
    // The maps hold position and kind together, so a lost line, an extra one, a shift of one pixel
    // or a swap of major and minor each breaks the equality.
    std::map<int, std::string> seenColumns, seenRows;
    for (int x = 0; x < kGridWindowW; ++x)
      if (auto kind = gridKindAt(pic, x, probeRow, theme); !kind.empty()) seenColumns[x] = kind;
    for (int y = 0; y < kGridWindowH; ++y)
      if (auto kind = gridKindAt(pic, probeColumn, y, theme); !kind.empty()) seenRows[y] = kind;
    EXPECT_EQ(seenColumns, columns);
    EXPECT_EQ(seenRows, rows);
  }
  // The line through the world origin is major.
  app->doc->job.units = unMm;
  app->view.view2D.center = {3.3, -7.1};
  app->view.view2D.zoom = 5.6;
  const Vec2 origin = worldToScreen2D(app->view.view2D, {0, 0});
  const test::UiPicture& pic = drawGridFrame(driver, *app);
  EXPECT_EQ(gridKindAt(pic, static_cast<int>(std::round(origin.x)), 100, theme), "major");
  EXPECT_EQ(gridKindAt(pic, 100, static_cast<int>(std::round(origin.y)), theme), "major");
}

TEST(View2DGrid, HugeAndNonFiniteViewsDrawNoLinesAndReturn) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(kGridWindowW, kGridWindowH);
  AppStateRef app = gridState(driver);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct HugeCase {
    Vec2 center;
    double zoom;
    bool columns, rows;  // lines expected in that direction
  };
  // Each axis is judged alone: a NaN or huge x removes the columns while the rows still appear. At
  // 1e20 neighbouring doubles are 16384 apart, far more than the 288 mm the rectangle spans at
  // zoom 1, so separate columns have no distinct coordinates.
  const HugeCase cases[] = {{{1e300, 1e300}, 1e-6, false, false},
                            {{nan, 0}, 1, false, true},
                            {{0, 0}, 1e-300, false, false},
                            {{1e20, 0}, 1, false, true},
                            {{0, 0}, std::numeric_limits<double>::infinity(), false, false}};
  const Theme& theme = driver.ctx().theme;
  // With across set, the scan runs along row 101 and meets vertical lines, so it answers for
  // c.columns. Otherwise it runs down column 160 and answers for c.rows.
  const auto gridPixels = [&](const test::UiPicture& pic, bool across) {
    int found = 0;
    for (int i = 0; i < (across ? kGridWindowW : kGridWindowH); ++i) {
      const int x = across ? i : 160, y = across ? 101 : i;
      found += !gridKindAt(pic, x, y, theme).empty();
    }
    return found;
  };
  for (const HugeCase& c : cases) {
    SCOPED_TRACE(c.center.x);
    app->view.view2D.center = c.center;
    app->view.view2D.zoom = c.zoom;
    const test::UiPicture& pic = drawGridFrame(driver, *app);
    // Row 101 and column 160 lie between lines of the cases that draw some.
    EXPECT_EQ(gridPixels(pic, true) > 0, c.columns);
    EXPECT_EQ(gridPixels(pic, false) > 0, c.rows);
  }
  // An object far out: the fit clamps the zoom, and the grid still returns.
  app->doc->job.width = 100;
  app->doc->job.height = 100;
  // At 1e300 a size of 1 is below the precision of a double, so the far edges coincide with the
  // near ones.
  addPathObject(*app->doc, rectPath(1e300, 1e300, 1, 1), "far");
  zoomExtents2D(*app);
  EXPECT_EQ(app->view.view2D.zoom, 1e-6);
  // No pixels are checked here: the call passes by coming back at all.
  drawGridFrame(driver, *app);
  app->settings.showGrid = false;
  // The zoom returns to 5.6, at which the first test finds lines, so the zero count below comes
  // from the setting and not from an extreme view.
  app->view.view2D = {{0, 0}, 5.6, kGridRect};
  EXPECT_EQ(gridPixels(drawGridFrame(driver, *app), true), 0);
}

}  // namespace
}  // namespace torlen
