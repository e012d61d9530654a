#include "commands/tools/relief3d/close_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"

namespace torlen {
namespace {

// A 1000 x 500 grid of 1 mm cells from (0, 0).
CloseUpGrid gridFor(const Rect& r, double wanted, std::int64_t budget = kCloseUpCellBudget,
                    Vec2 origin = {0, 0}, double cell = 1) {
  return closeUpGrid(r, wanted, origin, cell, 1000, 500, budget);
}

TEST(CloseUpGridTest, TheRangeHasAMarginAndTheLevelFallsUntilTheBudgetFits) {
  // 10..20 mm grows by 1 mm each side: cells 9..21.
  const CloseUpGrid g = gridFor({10, 10, 20, 20}, 0.25);
  ASSERT_TRUE(g.valid);
  EXPECT_EQ(g.x0, 9);
  EXPECT_EQ(g.x1, 21);
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.cols, 12 * 4);
  EXPECT_EQ(g.rows, 12 * 4);
  EXPECT_DOUBLE_EQ(g.cell, 0.25);
  EXPECT_DOUBLE_EQ(g.origin.x, 9);
  // 12 x 12 cells at level 2 are 2304 cells: a budget of 2000 drops to level 1.
  EXPECT_EQ(gridFor({10, 10, 20, 20}, 0.25, 2000).level, 1);
  EXPECT_FALSE(gridFor({10, 10, 20, 20}, 0.25, 500).valid);
  // A wanted cell just finer than the relief's still asks for level 1.
  EXPECT_EQ(gridFor({10, 10, 20, 20}, 0.8).level, 1);
  // The range is clipped to the grid.
  const CloseUpGrid edge = gridFor({-50, 490, 5, 600}, 0.5);
  ASSERT_TRUE(edge.valid);
  EXPECT_EQ(edge.x0, 0);
  EXPECT_EQ(edge.y1, 500);
}

TEST(CloseUpGridTest, FarFinerWantedCellsAndBadBoundsNeverOverflow) {
  // A wanted cell 2^60 times finer than the grid's starts no higher than a level that can fit.
  const CloseUpGrid tiny = gridFor({10, 10, 10.5, 10.5}, std::ldexp(1.0, -60));
  ASSERT_TRUE(tiny.valid);
  EXPECT_LE(tiny.level, 11);
  EXPECT_LE(tiny.cols * tiny.rows, kCloseUpCellBudget);
  EXPECT_GT(tiny.cols, 0);
  struct Case {
    Rect r;
    double wanted, cell;
    Vec2 origin;
  } cases[] = {
      {{}, 0.5, 1, {0, 0}},                        // empty rectangle
      {{10, 10, 20, 20}, kInf, 1, {0, 0}},         // no wanted cell
      {{10, 10, 20, 20}, 0, 1, {0, 0}},            // zero wanted cell
      {{10, 10, 20, 20}, kNaN, 1, {0, 0}},         // NaN wanted cell
      {{kNaN, 10, 20, 20}, 0.5, 1, {0, 0}},        // NaN bound
      {{10, 10, kInf, 20}, 0.5, 1, {0, 0}},        // infinite bound
      {{10, 10, 20, 20}, 0.5, 1, {kNaN, 0}},       // NaN grid origin
      {{10, 10, 20, 20}, 0.5, kNaN, {0, 0}},       // NaN grid cell
      {{10, 10, 20, 20}, 1e-300, 1e-320, {0, 0}},  // denormal grid cell
      {{2000, 10, 3000, 20}, 0.5, 1, {0, 0}},      // wholly past the grid
  };
  for (const Case& c : cases) {
    const CloseUpGrid g = gridFor(c.r, c.wanted, kCloseUpCellBudget, c.origin, c.cell);
    EXPECT_EQ(g.level, 0) << c.r.minX << " " << c.wanted << " " << c.cell;
    EXPECT_LE(g.cols * g.rows, kCloseUpCellBudget);
  }
}

// A camera at eye, level, looking along +Y (yaw 0, pitch 0) at a 400 x 300 view.
void lookAlongY(OrbitCamera& camera, Vec3 eye) {
  camera.yaw = 0;
  camera.pitch = 0;
  camera.orthographic = 0;
  camera.distance = 10;
  camera.target = eye + Vec3{0, camera.distance, 0};
  camera.aspect = 400.0 / 300.0;
}

// A component's box counts by the part in front of the camera: partly behind, it counts when
// that part is on the screen; wholly behind the camera, or beside it with the part in front
// off the screen, it does not.
TEST(CloseUpRegionTest, ABoxPartlyBehindTheCameraCountsByThePartInFront) {
  AppStateRef app = test::commandApp(100, 100);
  app->relief = newRelief(100, 100, {0, 0}, 50);  // 2 mm cells
  Relief& relief = *app->relief;
  // 64 source cells of a quarter millimetre, 16 mm a side about (50, 50), 1 mm high.
  auto source = std::make_shared<ReliefSource>();
  source->grid.w = source->grid.h = 64;
  source->grid.cell = 1;
  source->grid.data.assign(64 * 64, 1.0f);
  source->mask.assign(source->grid.data.size(), 1);
  source->cx = source->cy = 32;
  ComponentRef fine = newComponent(relief, "Fine", "shape");
  const double m[4] = {0.25, 0, 0, 0.25};
  ASSERT_TRUE(renderComponentFromSource(*fine, source, m, {25, 25}, 1, 0, relief.cell, {0, 0}));
  addComponent(relief, fine, true);
  app->view3D.reliefSurface = std::make_shared<HeightFieldSurfaceObject>();
  app->renderer3d = std::make_shared<Renderer3DObject>();
  OrbitCamera& camera = app->renderer3d->camera;
  struct Case {
    const char* name;
    Vec3 eye;
    bool counts;
  } cases[] = {
      {"in front", {50, 20, 0.5}, true},
      {"over it, half behind", {50, 48, 0.5}, true},
      {"beside it, half behind", {20, 48, 0.5}, false},
      {"wholly behind", {50, 70, 0.5}, false},
      {"beside it, wholly in front", {20, 20, 0.5}, false},
  };
  for (const Case& c : cases) {
    lookAlongY(camera, c.eye);
    const CloseUpRegion r = closeUpRegion(*app, 300);
    EXPECT_EQ(r.wantedCell < relief.cell, c.counts) << c.name;
    EXPECT_EQ(!isEmpty(r.rect), c.counts) << c.name;
  }
}

}  // namespace
}  // namespace torlen
