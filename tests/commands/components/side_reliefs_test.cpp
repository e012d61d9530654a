// Oracle: skimage's find_contours at level 0.01 on the composed grid (padded as the tracer
// sees it), with shapely's areas, for the outline of a bottom-side model seen from the top.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "document/stock.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"

namespace torlen {
namespace {

// Checks the relief kept for each side of the stock and the outline of a bottom-side model as seen
// from the top. reliefOfSide gives the live relief for the active side and creates, stores and
// later regrids the one for the other side. modelOutline traces the composed bottom grid, mirrors
// it through the side flip and reuses the result until the model is recomposed. The Python script
// traces the same grid independently, padded below the level so rings close at the border, and
// combines rings by symmetric difference so holes subtract.
constexpr const char* kContourOracle = R"(
import sys, json, functools, numpy as np
from skimage import measure
from shapely.geometry import Polygon
c = json.load(open(sys.argv[1]))
g = np.array(c['data'], dtype=np.float64).reshape(c['h'], c['w'])
g = np.pad(g, 1, constant_values=c['level'] - 1)
rings = []
for k in measure.find_contours(g, c['level']):
    pts = [(c['ox'] + (col - 0.5) * c['cell'], c['oy'] + (row - 0.5) * c['cell']) for row, col in k]
    if len(pts) >= 3: rings.append(Polygon(pts))
area = functools.reduce(lambda a, b: a.symmetric_difference(b), rings).area
ours = functools.reduce(lambda a, b: a.symmetric_difference(b), [Polygon(r) for r in c['ours']])
print(json.dumps({'area': area, 'ours': ours.area, 'perimeter': ours.length}))
)";

// A cone of radius r cells whose top is at height top, centred in a leaf of side 2r + 1.
ComponentRef coneLeaf(Relief& relief, std::int64_t cx, std::int64_t cy, std::int64_t r, float top) {
  const std::int64_t n = 2 * r + 1;
  ComponentRef c = test::commandLeaf(relief, cx, cy, n, n);
  for (std::int64_t y = 0; y < n; ++y) {
    for (std::int64_t x = 0; x < n; ++x) {
      const double d = std::hypot(static_cast<double>(x - r), static_cast<double>(y - r));
      // The height falls in a straight line from top at the centre to zero at r + 0.3 cells. For r
      // = 20 and top 4.5 the cell at distance 20 still has about 0.066, above the 0.01 contour
      // level; the corners lie further out and are clamped to zero.
      c->field->data[static_cast<std::size_t>(y * n + x)] =
          static_cast<float>(std::max(0.0, top * (1 - d / (static_cast<double>(r) + 0.3))));
    }
  }
  return c;
}

TEST(SideReliefs, ActiveSideIsLiveAndTheOtherSideIsMadeOnItsGrid) {
  AppStateRef app = test::commandApp(80, 50);
  app->doc->job.doubleSided = true;
  JobSetup job = app->doc->job;
  job.origin = soCenter;
  test::setCommandJob(*app, job);
  EXPECT_EQ(reliefOfSide(*app, 0), app->relief);
  const ReliefRef bottom = reliefOfSide(*app, 1);
  ASSERT_TRUE(bottom);
  EXPECT_NE(bottom, app->relief);
  EXPECT_EQ(app->sideReliefs[1], bottom);
  EXPECT_TRUE(isEmptyRelief(*bottom));
  EXPECT_EQ(bottom->width, app->relief->width);
  EXPECT_EQ(bottom->height, app->relief->height);
  // A centred origin on 80 x 50 stock puts the corner at (-40, -25), and the new side must share
  // it or the two grids would not line up.
  EXPECT_DOUBLE_EQ(bottom->ox, -40);
  EXPECT_DOUBLE_EQ(bottom->oy, -25);
  EXPECT_EQ(reliefOfSide(*app, 1), bottom);
  EXPECT_DOUBLE_EQ(modelTopOfSide(*app, 0), 0);

  // After a change of resolution the stored side comes back on the live relief's lattice.
  const ComponentRef leaf = test::commandLeaf(*bottom, 10, 10, 4, 4);
  // The cell goes from 80 / 1000 = 0.08 to 80 / 1600 = 0.05 mm, so the leaf's column 10, at 0.8
  // mm, becomes 16.
  job.resolution = rsHigh;
  test::setCommandJob(*app, job);
  EXPECT_EQ(reliefOfSide(*app, 1), bottom);
  EXPECT_DOUBLE_EQ(bottom->cell, app->relief->cell);
  EXPECT_EQ(bottom->width, app->relief->width);
  EXPECT_DOUBLE_EQ(leaf->field->cell, bottom->cell);
  EXPECT_EQ(leaf->cellX, 16);
}

TEST(SideReliefs, BottomModelOutlineIsMirroredOntoTheTopAndTracedOnce) {
  AppStateRef app = test::commandApp(40, 30, rsLow, 12);
  app->doc->job.doubleSided = true;
  const ReliefRef bottom = reliefOfSide(*app, 1);
  coneLeaf(*bottom, 40, 60, 20, 4.5f);
  coneLeaf(*bottom, 200, 100, 35, 3);
  refreshRelief(*bottom);
  // Seen from the top, the bottom model's highest point lies at the stock thickness minus its
  // height, 12 - 4.5 = 7.5; from its own side it is simply 4.5. The taller cone decides.
  EXPECT_NEAR(modelTopOfSide(*app, 0), 12 - 4.5, 1e-6);
  EXPECT_NEAR(modelTopOfSide(*app, 1), 4.5, 1e-6);

  // Only the difference from this starting count matters, so traces made earlier do not disturb
  // the test. Two calls may add just one.
  const std::int64_t traces = modelOutlineTraceCount();
  const std::vector<Polyline> outline = modelOutline(*app);
  EXPECT_EQ(modelOutline(*app), outline);
  EXPECT_EQ(modelOutlineTraceCount(), traces + 1);

  // The cell is 40 / 600 mm, a quarter of it about 0.017, so the 0.02 floor is the tolerance in
  // use. Both it and the level must equal what modelOutline uses, as the rings are compared
  // exactly.
  std::vector<Polyline> want =
      gridOutline(*bottom->composed, 0.01, std::max(bottom->cell / 4, 0.02));
  const Affine2 flip = flipSideTransform(app->doc->job);
  for (Polyline& ring : want) {
    // Points are mirrored without reversing the ring, so the comparison also fixes the point
    // order.
    for (Vec2& p : ring) p = applyAffine(flip, p);
  }
  EXPECT_EQ(outline, want);
  ASSERT_EQ(outline.size(), 2u);

  // The grid goes in unmirrored while the traced rings are mirrored. That is fine because only
  // areas and lengths are compared, and a reflection changes neither.
  nlohmann::json input{{"w", bottom->composed->w},
                       {"h", bottom->composed->h},
                       {"ox", bottom->ox},
                       {"oy", bottom->oy},
                       {"cell", bottom->cell},
                       {"level", 0.01},
                       {"data", bottom->composed->data},
                       {"ours", nlohmann::json::array()}};
  for (const Polyline& ring : outline) {
    nlohmann::json r = nlohmann::json::array();
    for (const Vec2& p : ring) r.push_back({p.x, p.y});
    input["ours"].push_back(r);
  }
  const nlohmann::json got = test::runCommandOracle(kContourOracle, input);
  // Two tracers may place the edge up to about a cell apart, hence an allowance of one cell along
  // the whole perimeter.
  EXPECT_NEAR(got["ours"].get<double>(), got["area"].get<double>(),
              bottom->cell * got["perimeter"].get<double>());

  // A recomposed model is traced again.
  bottom->dirty = true;
  // The heights are the same as before, so it is the recomposition itself, not a difference in
  // shape, that makes the cached outline stale.
  modelOutline(*app);
  EXPECT_EQ(modelOutlineTraceCount(), traces + 2);
}

}  // namespace
}  // namespace torlen
