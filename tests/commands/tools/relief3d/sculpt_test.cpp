#include "commands/tools/relief3d/sculpt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "relief/compose.h"
#include "simulation/heightfield/surface.h"

namespace torlen {
namespace {

// Random smooth bumps on a w x h grid of 1 mm cells from (0, 0).
HeightGrid bumps(std::int64_t n, std::uint32_t seed) {
  HeightGrid g;
  g.w = g.h = n;
  g.cell = 1;
  g.data.assign(static_cast<std::size_t>(n * n), 0);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(0, static_cast<double>(n)), size(5, 40), high(-3, 12);
  for (int b = 0; b < 40; ++b) {
    const double cx = at(rng), cy = at(rng), r = size(rng), z = high(rng);
    for (std::int64_t y = 0; y < n; ++y)
      for (std::int64_t x = 0; x < n; ++x) {
        const double dx = (static_cast<double>(x) + 0.5 - cx) / r;
        const double dy = (static_cast<double>(y) + 0.5 - cy) / r;
        g.data[static_cast<std::size_t>(y * n + x)] +=
            static_cast<float>(z * std::exp(-dx * dx - dy * dy));
      }
  }
  return g;
}

// The first crossing along each ray, found by sampling scipy's bilinear interpolation of the
// cell centres (values held at the edges beyond them) every 1/64 cell.
const char* kMarchOracle = R"PY(
import json, sys
import numpy as np
from scipy.interpolate import RegularGridInterpolator
data = json.load(open(sys.argv[1]))
n = data["n"]; m = data["z"]
grid = np.array(data["heights"], dtype=np.float64).reshape(n, n)
centres = np.arange(n) + 0.5
f = RegularGridInterpolator((centres, centres), grid, method="linear")
lo, hi = grid.min() + m - 1, grid.max() + m + 1
out = []
for o, d in data["rays"]:
    o = np.array(o); d = np.array(d)
    a, b = (lo - o[2]) / d[2], (hi - o[2]) / d[2]
    u0, u1 = max(0.0, min(a, b)), max(a, b)
    if u1 < 0:
        out.append(None); continue
    u = np.arange(u0, u1 + 1 / 64, 1 / 64)
    p = o[None, :] + u[:, None] * d[None, :]
    inside = (p[:, 0] >= 0) & (p[:, 0] <= n) & (p[:, 1] >= 0) & (p[:, 1] <= n)
    q = np.clip(p[:, :2], 0.5, n - 0.5)
    h = f(q[:, ::-1]) + m
    hit = np.nonzero(inside & (p[:, 2] <= h))[0]
    out.append(None if len(hit) == 0 else [p[hit[0], 0], p[hit[0], 1]])
print(json.dumps(out))
)PY";

TEST(ReliefMarchTest, PicksAgreeWithABruteForceMarchOfTheBilinearSurface) {
  constexpr std::int64_t n = 512;
  const HeightGrid g = bumps(n, 7);
  const double m = 4;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(-60, n + 60), tilt(-0.9, 0.9), up(0.05, 0.6);
  std::vector<Ray> rays;
  for (int i = 0; i < 2000; ++i) {
    const Vec3 o{at(rng), at(rng), 200};
    // Mostly down, some grazing; a few point above the horizon.
    Vec3 d{tilt(rng), tilt(rng), i % 50 == 0 ? up(rng) : -std::max(0.08, up(rng))};
    const double len = length(d);
    rays.push_back({o, d * (1 / len)});
  }
  nlohmann::json input{{"n", n}, {"z", m}, {"heights", g.data}, {"rays", nlohmann::json::array()}};
  for (const Ray& r : rays)
    input["rays"].push_back(
        {{r.origin.x, r.origin.y, r.origin.z}, {r.direction.x, r.direction.y, r.direction.z}});
  const nlohmann::json want = test::runCommandOracle(kMarchOracle, input);
  ASSERT_EQ(want.size(), rays.size());
  int hits = 0, misses = 0;
  for (std::size_t i = 0; i < rays.size(); ++i) {
    const ReliefPick got = marchReliefRay(g, m, rays[i]);
    ASSERT_EQ(got.hit, !want[i].is_null()) << "ray " << i;
    if (!got.hit) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_NEAR(got.point.x, want[i][0].get<double>(), 0.5) << "ray " << i;
    EXPECT_NEAR(got.point.y, want[i][1].get<double>(), 0.5) << "ray " << i;
  }
  EXPECT_GT(hits, 300);
  EXPECT_GT(misses, 300);
}

TEST(ReliefMarchTest, TheSideOfATallFeatureIsTheFirstCrossingAndBadCellsNeverHit) {
  // A wall 20 mm high at x = 40..42 on a flat grid: a ray coming in low from the left meets the
  // wall's side, not the floor behind it.
  HeightGrid g;
  g.w = g.h = 100;
  g.cell = 1;
  g.data.assign(10000, 0);
  for (std::int64_t y = 0; y < 100; ++y)
    for (std::int64_t x = 40; x < 43; ++x) g.data[static_cast<std::size_t>(y * 100 + x)] = 20;
  const Vec3 d = normalisedOrZero(Vec3{1, 0, -0.1});
  const ReliefPick side = marchReliefRay(g, 0, {{0, 50, 10}, d});
  ASSERT_TRUE(side.hit);
  EXPECT_NEAR(side.point.x, 39.5 + 0.5 * 10 / 20, 0.5);
  // A cell from a damaged file: no hit, and the march stays bounded.
  for (const double cell : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    g.cell = cell;
    EXPECT_FALSE(marchReliefRay(g, 0, {{50, 50, 100}, {0, 0, -1}}).hit) << cell;
  }
  // A cell of a millionth of a millimetre: the march (1000 mm and more) is capped in steps,
  // yet finds the wall's side to within half a cell after its extra halvings.
  g.cell = 1e-6;
  const Vec3 steep = normalisedOrZero(Vec3{1, 0, -10000});
  const ReliefPick fine = marchReliefRay(g, 0, {{10e-6, 50e-6, 0.5}, steep});
  ASSERT_TRUE(fine.hit);
  EXPECT_NEAR(fine.point.x, 39.51e-6, 0.5e-6);
}

TEST(ReliefMarchTest, ARayEnteringThroughTheSideHitsOnTheGrid) {
  // A ray level below a raised grid enters through its side: the hit is the grid's edge, never
  // a point before it, however small the cells and so however long the march's steps.
  for (const double cell : {1.0, 1e-3, 1e-6}) {
    HeightGrid g;
    g.w = g.h = 2000;  // wider than the march's longest step at the finest cell
    g.cell = cell;
    g.data.assign(2000 * 2000, 5);
    const Rect r = gridWorldRect(g);
    const ReliefPick pick = marchReliefRay(g, 0, {{r.minX - 0.7, 50 * cell, 4}, {1, 0, 0}});
    ASSERT_TRUE(pick.hit) << cell;
    EXPECT_GE(pick.point.x, r.minX) << cell;
    EXPECT_LE(pick.point.x, r.minX + cell) << cell;
  }
}

// A 100 x 100 job at 2 mm a cell with two leaves; a camera-less state, so strokes are given
// their relief points directly.
class SculptStrokeTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = test::commandApp(100, 100);
    syncRelief(*app_);
    a_ = test::commandLeaf(*app_->relief, 5, 5, 30, 30);
    b_ = test::commandLeaf(*app_->relief, 40, 5, 5, 5);
    refreshRelief(*app_->relief);
    app_->modelingForms.brush.diameter = 10;
    app_->modelingForms.brush.strength = 50;
    app_->modelingForms.brush.kind = brushDeposit;
    dabs.clear();
    setSculptDabObserver(record);
  }
  void TearDown() override { setSculptDabObserver(nullptr); }
  static void record(Vec2 p, Vec2 motion) { dabs.push_back({p, motion}); }
  struct Dab {
    Vec2 point, motion;
  };
  static inline std::vector<Dab> dabs;
  AppStateRef app_;
  ComponentRef a_, b_;
};

TEST_F(SculptStrokeTest, DabsAreEvenlySpacedAndTheLastLandsUnderThePointer) {
  app_->componentSelection.ids = {a_->id};
  const std::vector<float> before = a_->field->data;
  sculptStroke(*app_, {20, 20}, true);
  ASSERT_EQ(dabs.size(), 1u);
  // Spacing max(2 mm cell, 0.2 x 10 mm) = 2 mm: 1.9 mm adds nothing, nor does a second step
  // that leaves the pointer under 2 mm from the last dab.
  sculptStroke(*app_, {21.9, 20}, false);
  sculptStroke(*app_, {20, 21.9}, false);
  EXPECT_EQ(dabs.size(), 1u);
  // 9 mm away: four dabs 2.25 mm apart, the last on the pointer.
  sculptStroke(*app_, {29, 20}, false);
  ASSERT_EQ(dabs.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_NEAR(dabs[i].point.x, 20 + 2.25 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(dabs[i].motion.x, 2.25, 1e-9);
  }
  EXPECT_EQ(dabs.back().point, (Vec2{29, 20}));
  EXPECT_TRUE(app_->reliefHighlight.dirtyRect.valid);
  finishSculptStroke(*app_);
  EXPECT_FALSE(app_->reliefHighlight.dirtyRect.valid);
  EXPECT_TRUE(app_->view3D.reliefSurfaceDirty);
  // One "Sculpt" step for the stroke; undo gives the grid back byte for byte.
  ASSERT_EQ(app_->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app_->reliefUndo.modelUndo.back().label, "Sculpt");
  EXPECT_NE(findComponent(*app_->relief, a_->id)->field->data, before);
  undoCommand(*app_);
  const ComponentRef undone = findComponent(*app_->relief, a_->id);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->field->data, before);
}

TEST_F(SculptStrokeTest, WithoutExactlyOneLeafSelectedAStrokeDoesNothing) {
  const ComponentRef group = groupComponents(*app_->relief, {a_->id, b_->id}, "Group");
  ASSERT_TRUE(group);
  for (const std::vector<std::int64_t>& ids :
       {std::vector<std::int64_t>{}, {a_->id, b_->id}, {group->id}}) {
    app_->componentSelection.ids = ids;
    sculptStroke(*app_, {20, 20}, true);
    sculptStroke(*app_, {40, 20}, false);
  }
  EXPECT_TRUE(dabs.empty());
  EXPECT_TRUE(app_->reliefUndo.modelUndo.empty());
}

}  // namespace
}  // namespace torlen
