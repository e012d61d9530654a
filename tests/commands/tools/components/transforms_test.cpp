// Oracle: numpy's rot90 and flip for the quarter turns and mirrors of masked grids.
#include "commands/tools/components/transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "base/errors.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/pick/pick.h"
#include "state/app_state.h"

namespace torlen {
namespace {

constexpr const char* kTurnOracle = R"(
import json, sys
import numpy as np
cases = json.load(open(sys.argv[1]))
ops = {"rotcw": lambda a: np.rot90(a, 1), "rotccw": lambda a: np.rot90(a, -1),
       "mirrorx": lambda a: np.flip(a, 1), "mirrory": lambda a: np.flip(a, 0),
       "mirrorxy": lambda a: np.flip(np.flip(a, 0), 1)}
out = []
for c in cases:
    # Rows are y, row 0 at the low y.
    grid = np.array(c["data"], dtype=np.float32).reshape(c["h"], c["w"])
    mask = np.array(c["mask"], dtype=np.uint8).reshape(c["h"], c["w"])
    g, m = ops[c["op"]](grid), ops[c["op"]](mask)
    out.append({"w": int(g.shape[1]), "h": int(g.shape[0]),
                "data": [float(v) for v in g.ravel()], "mask": [int(v) for v in m.ravel()]})
print(json.dumps(out))
)";

// A 100 x 100 mm job with its live relief.
AppStateRef transformScene() {
  AppStateRef app = test::commandApp(100, 100);
  syncRelief(*app);
  return app;
}

TEST(ComponentTransforms, QuarterTurnsAndMirrorsMatchNumpy) {
  std::mt19937 random(7);
  const char* ops[] = {"rotcw", "rotccw", "mirrorx", "mirrory", "mirrorxy"};
  nlohmann::json cases = nlohmann::json::array();
  std::vector<std::pair<AppStateRef, ComponentRef>> runs;
  for (int n = 0; n < 40; ++n) {
    AppStateRef app = transformScene();
    const std::int64_t w = 1 + random() % 9, h = 1 + random() % 9;
    const ComponentRef c = test::commandLeaf(*app->relief, 20, 30, w, h);
    c->mask.resize(c->field->data.size());
    for (std::size_t i = 0; i < c->mask.size(); ++i) {
      c->field->data[i] = static_cast<float>(random() % 1000) / 100;
      c->mask[i] = random() % 3 != 0;
    }
    const char* op = ops[n % 5];
    cases.push_back({{"op", op}, {"w", w}, {"h", h}, {"data", c->field->data}, {"mask", c->mask}});
    transformComponents(*app, {c->id}, op, 0, true);
    runs.emplace_back(app, c);
  }
  const nlohmann::json want = test::runCommandOracle(kTurnOracle, cases);
  for (std::size_t n = 0; n < runs.size(); ++n) {
    const Component& c = *runs[n].second;
    ASSERT_EQ(c.field->w, want[n]["w"].get<std::int64_t>()) << n;
    ASSERT_EQ(c.field->h, want[n]["h"].get<std::int64_t>()) << n;
    for (std::size_t i = 0; i < c.field->data.size(); ++i) {
      ASSERT_EQ(c.mask[i] != 0, want[n]["mask"][i].get<int>() != 0) << n << " " << i;
      // Cells outside the mask carry no height.
      if (c.mask[i] != 0) {
        ASSERT_FLOAT_EQ(c.field->data[i], want[n]["data"][i].get<float>()) << n << " " << i;
      }
    }
    EXPECT_EQ(runs[n].first->reliefUndo.modelUndo.back().label,
              n % 5 < 2 ? "Rotate component" : "Mirror component");
  }
}

TEST(ComponentTransforms, RefusalsChangeNothingAndRecordNothing) {
  AppStateRef app = transformScene();
  const ComponentRef c = test::commandLeaf(*app->relief, 10, 10, 4, 3);
  const std::vector<float> before = c->field->data;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  transformComponents(*app, {c->id}, "rotate", 1e-10, true);
  transformComponents(*app, {c->id}, "rotate", nan, true);
  transformComponents(*app, {c->id}, "scale", inf, true);
  scaleComponents(*app, {c->id}, 1.0000005, 1, {50, 50}, "Resize component", true);
  scaleComponents(*app, {c->id}, 0, 1, {50, 50}, "Resize component", true);
  scaleComponents(*app, {c->id}, 2, nan, {50, 50}, "Resize component", true);
  scaleComponents(*app, {c->id}, 2, 2, {inf, 50}, "Resize component", true);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  EXPECT_EQ(c->field->data, before);
  EXPECT_EQ(c->cellX, 10);
  // An unknown key keeps the grid but still records its step.
  transformComponents(*app, {c->id}, "twist", 3, true);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Scale component");
  EXPECT_EQ(c->field->data, before);
  EXPECT_EQ(cellCoordinate(nan), 0);
  EXPECT_EQ(cellCoordinate(-inf), -4503599627370496);
  EXPECT_EQ(cellCoordinate(2.5e300), 4503599627370496);
}

TEST(ComponentTransforms, ResizingAboutAPointMovesTheCorner) {
  AppStateRef app = transformScene();
  const ComponentRef c = test::commandLeaf(*app->relief, 20, 10, 10, 10);
  const Relief& r = *app->relief;
  scaleComponents(*app, {c->id}, 2, 0.5, {r.ox + 10 * r.cell, r.oy}, "Resize component", true);
  // The grid is resampled to about twice as wide and half as high; its corner follows.
  EXPECT_NEAR(static_cast<double>(c->field->w), 20, 1);
  EXPECT_NEAR(static_cast<double>(c->field->h), 5, 1);
  EXPECT_EQ(c->cellX, 30);  // (20 - 10) x 2 + 10
  EXPECT_EQ(c->cellY, 5);   // 10 x 0.5
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Resize component");
}

TEST(ComponentTransforms, AFailureHalfWayPutsEverythingBack) {
  AppStateRef app = transformScene();
  const ComponentRef small = test::commandLeaf(*app->relief, 10, 10, 2, 2);
  const ComponentRef large = test::commandLeaf(*app->relief, 20, 20, 400, 400);
  const std::vector<float> smallBefore = small->field->data;
  // x 100 makes the large grid 40000 cells on a side, past the limit, after the small one grew.
  EXPECT_ANY_THROW(transformComponents(*app, {small->id, large->id}, "scale", 100, true));
  const ComponentRef back = findComponent(*app->relief, small->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->field->w, 2);
  EXPECT_EQ(back->field->data, smallBefore);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// scipy's order-1 affine transform with cell centres kept on cell centres: the output cell
// centre j + 0.5 samples the input at (j + 0.5) / s - 0.5, edges clamped.
constexpr const char* kScaleOracle = R"(
import json, sys
import numpy as np
from scipy import ndimage
out = []
for c in json.load(open(sys.argv[1])):
    grid = np.array(c["data"], dtype=np.float64).reshape(c["h"], c["w"])
    sx, sy = c["sx"], c["sy"]
    g = ndimage.affine_transform(grid, [1 / sy, 1 / sx], offset=[0.5 / sy - 0.5, 0.5 / sx - 0.5],
                                 output_shape=(c["oh"], c["ow"]), order=1, mode="nearest")
    out.append([float(v) for v in g.ravel()])
print(json.dumps(out))
)";

// A smooth 40 x 32 component, so that the box filter of a reduction and scipy's point samples
// differ by far less than the heights vary.
ComponentRef smoothLeaf(Relief& relief) {
  const ComponentRef c = test::commandLeaf(relief, 20, 20, 40, 32);
  for (std::int64_t y = 0; y < 32; ++y)
    for (std::int64_t x = 0; x < 40; ++x)
      c->field->data[static_cast<std::size_t>(y * 40 + x)] =
          static_cast<float>(3 + std::sin(static_cast<double>(x) / 6) * std::cos(y / 7.0));
  return c;
}

TEST(ComponentTransforms, ScalingAndTheLiveScaleStepMatchScipy) {
  struct Case {
    double sx, sy;
  };
  const Case cases[] = {{1.5, 1.5}, {0.6, 0.6}, {1.3, 0.8}};
  nlohmann::json input = nlohmann::json::array();
  std::vector<std::vector<float>> typed, live;
  std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
  for (const Case& k : cases) {
    AppStateRef app = transformScene();
    const ComponentRef c = smoothLeaf(*app->relief);
    const std::vector<float> press = c->field->data;
    scaleComponents(*app, {c->id}, k.sx, k.sy, {0, 0}, "Scale component", true);
    typed.push_back(c->field->data);
    sizes.emplace_back(c->field->w, c->field->h);
    input.push_back({{"w", 40},
                     {"h", 32},
                     {"data", press},
                     {"sx", k.sx},
                     {"sy", k.sy},
                     {"ow", c->field->w},
                     {"oh", c->field->h}});

    AppStateRef dragged = transformScene();
    const ComponentRef d = smoothLeaf(*dragged->relief);
    selectComponent(*dragged, d->id, false);
    beginComponentDrag(*dragged, 7, {0, 0}, false, false);
    dragged->componentDrag.scaleX = k.sx;
    dragged->componentDrag.scaleY = k.sy;
    applyComponentDrag(*dragged, false);
    ASSERT_EQ(dragged->componentDrag.previewStep, 1);
    live.push_back(d->field->data);
    cancelComponentDrag(*dragged);
  }
  const nlohmann::json want = test::runCommandOracle(kScaleOracle, input);
  // The largest change of height between neighbouring cells of the press grid.
  double step = 0;
  {
    AppStateRef app = transformScene();
    const HeightGrid& g = *smoothLeaf(*app->relief)->field;
    for (std::int64_t y = 0; y < g.h; ++y)
      for (std::int64_t x = 0; x + 1 < g.w; ++x) {
        const auto i = static_cast<std::size_t>(y * g.w + x);
        step = std::max(step, static_cast<double>(std::abs(g.data[i + 1] - g.data[i])));
        if (y + 1 < g.h)
          step = std::max(step, static_cast<double>(std::abs(g.data[i + 40] - g.data[i])));
      }
  }
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const auto [w, h] = sizes[n];
    ASSERT_EQ(want[n].size(), static_cast<std::size_t>(w * h));
    ASSERT_EQ(live[n].size(), typed[n].size());
    double worst = 0;
    // The outermost ring is left out: there the box filter and the clamped edge sample differ.
    for (std::int64_t y = 1; y + 1 < h; ++y)
      for (std::int64_t x = 1; x + 1 < w; ++x) {
        const auto i = static_cast<std::size_t>(y * w + x);
        worst = std::max(worst, std::abs(typed[n][i] - want[n][i].get<double>()));
        EXPECT_EQ(live[n][i], typed[n][i]) << n << " at " << x << ", " << y;
      }
    // Enlarging interpolates between cells as scipy does, within a tenth of one cell's change
    // of heights; a reduction averages the cells its box covers, within one cell's change.
    const bool enlarging = cases[n].sx >= 1 && cases[n].sy >= 1;
    EXPECT_LT(worst, enlarging ? step / 10 : step) << "case " << n;
  }
}

}  // namespace
}  // namespace torlen
