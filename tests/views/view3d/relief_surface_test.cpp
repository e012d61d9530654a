// The live relief on the GPU in real 3D frames (llvmpipe in the views' test window): the surface
// follows the relief with full and partial uploads, shows the highlight colours, and near a
// component finer than the relief grid a close-up replaces the coarse cells after its hold-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "commands/calc/calc_status.h"
#include "commands/components/components.h"
#include "commands/tools/components/handle_drags.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/close_up.h"
#include "commands/tools/relief3d/highlight.h"
#include "commands/tools/relief3d/relief_pointer.h"
#include "commands/tools/relief3d/relief_surface.h"
#include "commands/tools/relief3d/sculpt.h"
#include "document/document.h"
#include "document/stock.h"
#include "gpu/gpu.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/core/core.h"
#include "views/view3d/edit/model_fit.h"
#include "views/view3d/frame_steps.h"
#include "views/view3d/input.h"
#include "views/view3d/view3d.h"

namespace torlen {
namespace {

constexpr int kReliefW = 400, kReliefH = 300;
constexpr UiRect kReliefView{0, 0, kReliefW, kReliefH};

struct HeightUpload {
  std::int64_t x, y, w, h;
};
std::vector<HeightUpload> heightUploads;

void countingUpload(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                    std::int64_t h, std::span<const float> heights, std::int64_t stride) {
  heightUploads.push_back({x, y, w, h});
  uploadHeightRect(s, x, y, w, h, heights, stride);
}

double fakeCloseUpMs = 0;

// A 200 x 100 x 20 job seen from straight above, its live relief made by the program's own
// sync; the block is hidden so that the relief shows.
class ReliefSurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(kReliefW, kReliefH);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    app_->renderer = driver.ctx().renderer;
    DocumentPtr doc = newDocument();
    doc->job.width = doc->baseWidth = 200;
    doc->job.height = doc->baseHeight = 100;
    doc->job.thickness = doc->baseThickness = 20;
    app_->doc = doc;
    app_->view3D.showMaterialBlock = false;
    syncRelief(*app_);
    fakeCloseUpMs = 1000;
    setCloseUpClock([] { return fakeCloseUpMs; });
    heightUploads.clear();
    inView3DContext([&] {
      releaseSceneCache3D(*app_);
      app_->renderer3d = newRenderer3D();
    });
    look({100, 50, 0}, 400);
  }
  void TearDown() override {
    setCloseUpClock(nullptr);
    setHeightRectUpload(nullptr);
    inView3DContext([&] {
      releaseSceneCache3D(*app_);
      dropAppState(app_);
    });
  }
  static void inView3DContext(const std::function<void()>& f) {
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
  }
  void look(Vec3 target, double distance) {
    OrbitCamera& camera = app_->renderer3d->camera;
    setViewByName(camera, "top");
    camera.target = target;
    camera.distance = distance;
    setViewSize(*app_->renderer3d, kReliefW, kReliefH);
  }
  Vec2 screenOf(const Vec3& p) { return projectToScreen(app_->renderer3d->camera, p); }
  const test::UiPicture& frames(int n = 2) {
    return test::UiDriver::get().run(
        test::UiScript{}, [&](UiContext&, int) { drawView3D(*app_, kReliefView); }, n);
  }
  Relief& relief() { return *app_->relief; }
  // A flat square leaf of side mm from (x, y) mm, whole cells, height z.
  ComponentRef leafAt(double x, double y, double side, float z) {
    const auto cells = [&](double mm) { return static_cast<std::int64_t>(mm / relief().cell); };
    return leaf(cells(x - relief().ox), cells(y - relief().oy), cells(side), cells(side), z);
  }
  // A flat leaf of w x h relief cells at cell (cx, cy), height z.
  ComponentRef leaf(std::int64_t cx, std::int64_t cy, std::int64_t w, std::int64_t h, float z) {
    ComponentRef c = newComponent(relief(), "Leaf", "shape");
    c->field = newHeightGrid(w, h,
                             {relief().ox + static_cast<double>(cx) * relief().cell,
                              relief().oy + static_cast<double>(cy) * relief().cell},
                             relief().cell, z);
    c->cellX = cx;
    c->cellY = cy;
    addComponent(relief(), c, true);
    return c;
  }
  // A component from a source eight times finer than the relief cell, n source cells a side,
  // centred on (x, y) mm: a plate 1 mm high with a ridge two source cells wide and 4 mm high
  // along its middle column.
  ComponentRef fineComponent(double x, double y, std::int64_t n) {
    auto source = std::make_shared<ReliefSource>();
    source->grid.w = source->grid.h = n;
    source->grid.cell = 1;
    source->grid.data.assign(static_cast<std::size_t>(n * n), 1.0f);
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t i = n / 2 - 1; i <= n / 2; ++i)
        source->grid.data[static_cast<std::size_t>(j * n + i)] = 4.0f;
    source->mask.assign(source->grid.data.size(), 1);
    source->cx = static_cast<double>(n) / 2;
    source->cy = static_cast<double>(n) / 2;
    const double f = relief().cell / 8;
    const double m[4] = {f, 0, 0, f};
    ComponentRef c = newComponent(relief(), "Fine", "shape");
    const Vec2 t{(x - relief().ox) / relief().cell, (y - relief().oy) / relief().cell};
    EXPECT_TRUE(renderComponentFromSource(*c, source, m, t, 1, 0, relief().cell,
                                          {relief().ox, relief().oy}));
    addComponent(relief(), c, true);
    return c;
  }

  AppStateRef app_;
};

// Red well above green: the selection colour (232, 128, 112) under any light, never the
// material's (205, 192, 168).
bool reddish(const test::Rgba& p) { return p.r > 40 && p.r > 1.45 * p.g; }
bool materialTint(const test::Rgba& p) { return p.r > 40 && p.r < 1.25 * p.g && p.g > p.b; }

TEST_F(ReliefSurfaceTest, TheReliefShowsTheSelectionColourOnlyOnTheSelectedComponent) {
  const ComponentRef a = leafAt(20, 20, 30, 2);
  const ComponentRef b = leafAt(120, 20, 30, 2);
  app_->componentSelection.ids = {a->id};
  const test::UiPicture& pic = frames();
  ASSERT_TRUE(app_->view3D.reliefSurface);
  EXPECT_EQ(app_->view3D.reliefSurface->cols, relief().width);
  const double top = stockTopZ(app_->doc->job);
  // Off the middles and edges, where the selection box draws its handles and height pins.
  const Vec2 onA = screenOf({28, 28, top}), onB = screenOf({128, 28, top});
  const Vec2 bare = screenOf({90, 80, top});
  EXPECT_TRUE(reddish(pic.at(onA.x, onA.y)));
  EXPECT_TRUE(materialTint(pic.at(onB.x, onB.y)));
  EXPECT_TRUE(materialTint(pic.at(bare.x, bare.y)));
  // A change of selection repaints from the next frame on.
  app_->componentSelection.ids = {b->id};
  const test::UiPicture& after = frames();
  EXPECT_TRUE(materialTint(after.at(onA.x, onA.y)));
  EXPECT_TRUE(reddish(after.at(onB.x, onB.y)));
}

std::vector<HeightUpload> highlightUploads;
void countingHighlightUpload(const GpuTexture&, std::int64_t x, std::int64_t y, std::int64_t w,
                             std::int64_t h, std::span<const std::byte>) {
  highlightUploads.push_back({x, y, w, h});
}

// A live handle drag repaints the highlight and uploads the heights only where the step
// changed cells, frame after frame; the surface is not built again.
TEST_F(ReliefSurfaceTest, ALiveComponentDragRepaintsOnlyTheCellsItChanges) {
  const ComponentRef c = leaf(20, 20, 10, 10, 2);
  selectComponent(*app_, c->id, false);
  frames(1);
  ASSERT_TRUE(app_->view3D.reliefSurface);
  const HeightFieldSurfaceObject* surface = app_->view3D.reliefSurface.get();
  highlightUploads.clear();
  setHeightRectUpload(countingUpload);
  setTextureRegionUpload(countingHighlightUpload);
  beginComponentDrag(*app_, 7, {0, 0}, false, false);
  for (const double factor : {1.5, 2.0, 1.2}) {
    app_->componentDrag.scaleX = app_->componentDrag.scaleY = factor;
    previewComponentEdit(*app_);
    frames(1);
  }
  setTextureRegionUpload(nullptr);
  EXPECT_EQ(app_->view3D.reliefSurface.get(), surface);
  ASSERT_EQ(heightUploads.size(), 3u);
  ASSERT_EQ(highlightUploads.size(), 3u);
  // Every rectangle lies within the cells of the largest step, 20 cells from (20, 20).
  for (const std::vector<HeightUpload>* list : {&heightUploads, &highlightUploads})
    for (const HeightUpload& r : *list) {
      EXPECT_GE(r.x, 20);
      EXPECT_GE(r.y, 20);
      EXPECT_LE(r.x + r.w, 40);
      EXPECT_LE(r.y + r.h, 40);
    }
  cancelComponentEdit(*app_);
}

// Traced by drag_upload_trace.py: each of the 5 marked frames takes one live step of a scale
// drag and draws the view between two glFinish calls; the texture uploads between them may
// cover only the cells the drag reaches, never the whole relief.
TEST_F(ReliefSurfaceTest, LiveDragFramesForTheTrace) {
  const ComponentRef c = leaf(20, 20, 10, 10, 2);
  selectComponent(*app_, c->id, false);
  frames(2);
  beginComponentDrag(*app_, 7, {0, 0}, false, false);
  const double factors[] = {1.5, 2.0, 1.2, 1.8, 1.4};
  test::UiDriver::get().run(
      test::UiScript{},
      [&](UiContext&, int frame) {
        if (frame < 1) return drawView3D(*app_, kReliefView);
        gpuFinish();
        app_->componentDrag.scaleX = app_->componentDrag.scaleY = factors[frame - 1];
        previewComponentEdit(*app_);
        drawView3D(*app_, kReliefView);
        gpuFinish();
      },
      6);
  cancelComponentEdit(*app_);
  EXPECT_EQ(c->field->w, 14);
}

TEST_F(ReliefSurfaceTest, AnEditUploadsOnlyItsCellsAndAResizedReliefRebuildsTheSurface) {
  leaf(10, 10, 20, 20, 2);
  frames(1);
  ASSERT_TRUE(app_->view3D.reliefSurface);
  const HeightFieldSurfaceObject* first = app_->view3D.reliefSurface.get();
  const std::int64_t rows = relief().height;
  setHeightRectUpload(countingUpload);
  recomposeRegion(relief(), 12, 14, 17, 15);
  app_->reliefHighlight.dirtyRect = {true, 12, 14, 17, 15};
  frames(1);
  ASSERT_EQ(heightUploads.size(), 1u);
  EXPECT_EQ(heightUploads[0].x, 12);
  EXPECT_EQ(heightUploads[0].y, 14);
  EXPECT_EQ(heightUploads[0].w, 6);
  EXPECT_EQ(heightUploads[0].h, 2);
  EXPECT_FALSE(app_->reliefHighlight.dirtyRect.valid);
  frames(1);
  EXPECT_EQ(heightUploads.size(), 1u) << "a still frame uploads nothing";
  EXPECT_EQ(app_->view3D.reliefSurface.get(), first);
  // A material of another size gives a relief of another size: a new surface, the highlight
  // repainted in full.
  app_->doc->job.width = app_->doc->baseWidth = 150;
  app_->reliefRedraw = true;
  frames(1);
  ASSERT_TRUE(app_->view3D.reliefSurface);
  ASSERT_NE(relief().height, rows);
  EXPECT_EQ(app_->view3D.reliefSurface->cols, relief().width);
  EXPECT_EQ(app_->view3D.reliefSurface->rows, relief().height);
  EXPECT_EQ(app_->view3D.reliefHighlight, app_->view3D.reliefSurface->colorTex);
  EXPECT_EQ(app_->reliefHighlight.key, "");
}

TEST_F(ReliefSurfaceTest, NearAFineComponentTheCloseUpComesAfterItsQuietTimeAndNeverDuringADrag) {
  const double cell = relief().cell;
  const ComponentRef fine = fineComponent(100, 50, 64);
  const double top = stockTopZ(app_->doc->job);
  // Far away the relief cell is fine enough: no close-up.
  look({100, 50, top}, 4000 * cell);
  frames(1);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  look({100, 50, top}, 15 * cell);
  // A sculpting drag that changed the relief holds the rebuild back.
  app_->pointer.viewDrag = 13;
  const test::UiPicture coarse = frames(1);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  EXPECT_TRUE(app_->reliefCloseUp.deferred);
  // After the drag the deferred rebuild comes at once.
  app_->pointer.viewDrag = 0;
  const test::UiPicture& detailed = frames(1);
  ASSERT_TRUE(app_->reliefCloseUp.shown);
  const HeightFieldSurfaceObject& s = *app_->reliefCloseUp.surface;
  EXPECT_LT(s.cell, cell * 0.8);
  EXPECT_LE(s.cols * s.rows, kCloseUpCellBudget);
  EXPECT_DOUBLE_EQ(s.zOffset, app_->view3D.reliefSurface->zOffset);
  // Across the ridge, thinner than a relief cell, the picture changes where the coarse relief
  // had smeared it into slopes.
  int most = 0;
  for (double x = 100 - 2 * cell; x <= 100 + 2 * cell; x += cell / 8) {
    const Vec2 p = screenOf({x, 50, top});
    const test::Rgba now = detailed.at(p.x, p.y), was = coarse.at(p.x, p.y);
    most =
        std::max(most, std::abs(now.r - was.r) + std::abs(now.g - was.g) + std::abs(now.b - was.b));
  }
  EXPECT_GT(most, 20);
  // On the flat plate away from the ridge the close-up looks as the relief did.
  const Vec2 plate = screenOf({100 + 3 * cell, 50 + 3 * cell, top});
  const test::Rgba now = detailed.at(plate.x, plate.y), was = coarse.at(plate.x, plate.y);
  EXPECT_LE(std::abs(now.r - was.r) + std::abs(now.g - was.g) + std::abs(now.b - was.b), 12);
  const std::int64_t built = app_->reliefCloseUp.rebuilds;
  // A relief change waits 250 ms of quiet before the close-up is rebuilt.
  fine->zScale = 1.5;
  relief().dirty = true;
  frames(1);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  fakeCloseUpMs += 240;
  frames(1);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  fakeCloseUpMs += 20;
  frames(1);
  EXPECT_TRUE(app_->reliefCloseUp.shown);
  EXPECT_EQ(app_->reliefCloseUp.rebuilds, built + 1);
  // A selection change rebuilds at once, and the fit-model tool shows none.
  fakeCloseUpMs += 1000;
  app_->componentSelection.ids = {fine->id};
  frames(1);
  EXPECT_TRUE(app_->reliefCloseUp.shown);
  EXPECT_EQ(app_->reliefCloseUp.rebuilds, built + 2);
  app_->reliefHighlight.fitModelMode = true;
  frames(1);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
}

TEST_F(ReliefSurfaceTest, OnlyComponentsFinerThanTheReliefAndViewsOfEightPixelsAskForACloseUp) {
  // A component at the relief's own cell, however near the camera: none.
  leafAt(90, 40, 20, 3);
  const double top = stockTopZ(app_->doc->job);
  look({100, 50, top}, 10 * relief().cell);
  frames(1);
  EXPECT_EQ(closeUpRegion(*app_, kReliefH).wantedCell, HUGE_VAL);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  fineComponent(100, 50, 64);
  frames(1);
  EXPECT_TRUE(app_->reliefCloseUp.shown);
  EXPECT_LT(closeUpRegion(*app_, kReliefH).wantedCell, relief().cell);
  EXPECT_EQ(closeUpRegion(*app_, 7).wantedCell, HUGE_VAL);
  // Looking away from it, the component leaves the region.
  look({100 + 4000 * relief().cell, 50, top}, 10 * relief().cell);
  EXPECT_EQ(closeUpRegion(*app_, kReliefH).wantedCell, HUGE_VAL);
}

TEST_F(ReliefSurfaceTest, ThePreviewOfAFinishingPassGetsAStockCloseUpThatFollowsItsMoves) {
  fineComponent(100, 50, 64);
  ToolpathPtr tp = newToolpath("Finish", "3D Finishing", newTool("Ball", tkBallNose, 3));
  tp->sheet = app_->doc->activeSheet;
  tp->safeZ = 5;
  tp->homeZ = 15;
  for (int i = 0; i < 40; ++i) {
    const double y = 45 + 0.25 * i;
    tp->moves.push_back({mkFeed, i % 2 ? 105.0 : 95.0, y, -0.5});
  }
  app_->doc->toolpaths = {tp};
  app_->settings.simResolution = 128;
  app_->mainWindow.viewRect = kReliefView;
  app_->dock.activeFeature = fkPreview;
  app_->simulation.shown = true;
  inView3DContext([&] { startPreview(*app_, 0); });
  app_->simulation.speed = 4000;
  look({100, 50, stockTopZ(app_->doc->job)}, 15 * relief().cell);
  for (int i = 0; i < 20 && !app_->stockCloseUp.visible; ++i) frames(1);
  ASSERT_TRUE(app_->simulation.stock);
  ASSERT_TRUE(app_->stockCloseUp.visible);
  StockSimObject& sim = *app_->simulation.stock;
  const StockSimObject& close = *app_->stockCloseUp.shown;
  EXPECT_TRUE(close.cols >= 64 || close.rows >= 64);
  EXPECT_LT(close.cell, sim.cell);
  EXPECT_EQ(close.drawnCount, sim.drawnCount);
  EXPECT_FALSE(app_->reliefCloseUp.shown);
  // Rewound below the close-up's count, the close-up starts again from uncut stock.
  inView3DContext([&] { restartStockSim(sim); });
  EXPECT_TRUE(advanceSimTo(*app_->stockCloseUp.shown, 0));
  EXPECT_EQ(app_->stockCloseUp.shown->drawnCount, 0);
}

TEST(ModelFitBanner, NamesOnlyTheOverhangsBeyondTwoHundredthsOfAMillimetre) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  EXPECT_EQ(overhangMessage(*app, 0.02, 0.5),
            "The model reaches 0.5 mm below the bottom of the material.");
  EXPECT_EQ(overhangMessage(*app, 0.3, 0.5),
            "The model reaches 0.3 mm above the top and 0.5 mm below the bottom of the material.");
  EXPECT_EQ(overhangMessage(*app, 1.25, 0),
            "The model reaches 1.25 mm above the top of the material.");
  EXPECT_EQ(overhangMessage(*app, 0.02, 0.02), "");
  app->doc->job.units = unInches;
  EXPECT_EQ(overhangMessage(*app, 0, 25.4),
            "The model reaches 1 in below the bottom of the material.");
  dropAppState(app);
}

// The banner of a model deeper than the material: drawn at the top of the view; a press on it
// outside its button leaves the camera and the drag alone, the button starts the fit.
TEST_F(ReliefSurfaceTest, TheFitBannerTakesItsPressAndItsButtonStartsTheFit) {
  leafAt(20, 20, 40, 25);
  frames(1);
  const std::string message = modelFitBannerText(*app_);
  ASSERT_EQ(message, "The model reaches 5 mm below the bottom of the material.");
  FitBannerLayout layout, narrow;
  inView3DContext([&] {
    layout = modelFitBannerLayout(*app_, kReliefView, message);
    narrow = modelFitBannerLayout(*app_, {0, 0, 150, 300}, message);
  });
  EXPECT_EQ(narrow.banner.w, 150 - 16) << "a narrow view: 16 px narrower, centred";
  EXPECT_EQ(narrow.banner.x, 8);
  const test::UiPicture& pic = frames();
  EXPECT_EQ(layout.banner.y, 10);
  EXPECT_NEAR(layout.banner.x + layout.banner.w / 2, kReliefW / 2.0, 0.5);
  const Color danger = test::UiDriver::get().ctx().theme.dangerColor;
  EXPECT_GT(pic.count(withAlpha(danger, 1), layout.banner, 90), 10) << "the outline and the icon";
  const OrbitCamera before = app_->renderer3d->camera;
  const Vec2 onBanner{layout.banner.x + 12, layout.banner.y + layout.banner.h / 2};
  test::UiScript drag;
  drag.moveTo(onBanner.x, onBanner.y).next().press(onBanner.x, onBanner.y).next();
  drag.moveTo(onBanner.x + 60, onBanner.y + 80).next().moveTo(onBanner.x + 90, onBanner.y + 120);
  test::UiDriver::get().run(drag, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  EXPECT_EQ(app_->pointer.viewDrag, 0);
  EXPECT_EQ(app_->renderer3d->camera.yaw, before.yaw);
  EXPECT_EQ(app_->renderer3d->camera.pitch, before.pitch);
  EXPECT_FALSE(app_->reliefHighlight.fitModelMode);
  test::UiScript release;
  release.release(onBanner.x + 90, onBanner.y + 120).next();
  const Vec2 button{layout.button.x + layout.button.w / 2, layout.button.y + layout.button.h / 2};
  release.moveTo(button.x, button.y).next().click(button.x, button.y).next();
  test::UiDriver::get().run(release, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  EXPECT_TRUE(app_->reliefHighlight.fitModelMode);
  EXPECT_EQ(app_->pointer.viewDrag, 0);
  // While the fit runs there is no banner; nor while the simulation is shown.
  const test::UiPicture& during = frames();
  EXPECT_LT(during.count(withAlpha(danger, 1), layout.banner, 90), 3);
  app_->reliefHighlight.fitModelMode = false;
  View3DFrame simulated;
  simulated.view = kReliefView;
  simulated.simShown = true;
  bool tookPress = true;
  inView3DContext([&] { tookPress = modelFitBanner3D(*app_, simulated, true); });
  const test::UiPicture& withSim = test::UiDriver::get().picture();
  EXPECT_FALSE(tookPress);
  EXPECT_LT(withSim.count(withAlpha(danger, 1), layout.banner, 90), 3);
}

std::vector<Vec2> dabs;

// The Sculpt brush on the one selected component: its ring at the relief's heights in the
// brush's orange, one undo step a stroke; off the relief a press orbits.
TEST_F(ReliefSurfaceTest, TheSculptBrushShowsOnTheReliefAndSculptsWhereItIsDragged) {
  const ComponentRef leafC = leafAt(40, 20, 60, 3);
  app_->componentSelection.ids = {leafC->id};
  app_->dock.activeFeature = fkSculpt;
  app_->modelingForms.brush.diameter = 20;
  const double base = [&] {
    frames(1);
    return static_cast<double>(app_->view3D.reliefSurface->zOffset);
  }();
  const Vec3 centre{70, 50, base + reliefHeightAt(relief(), {70, 50})};
  const Vec2 c = screenOf(centre);
  test::UiScript hover;
  hover.moveTo(c.x, c.y).next().moveTo(c.x, c.y + 1).next();
  const test::UiPicture& pic =
      test::UiDriver::get().run(hover, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  ASSERT_TRUE(app_->sculpt.brushOverRelief);
  const Vec2 at = app_->sculpt.brushCentre;
  const Color orange = hexColor(0xFF8A00, 1);
  for (int k = 0; k < 48; k += 12) {
    const double a = k * 2 * 3.141592653589793 / 48;
    const Vec2 p{at.x + 10 * std::cos(a), at.y + 10 * std::sin(a)};
    const Vec2 q = screenOf({p.x, p.y, base + reliefHeightAt(relief(), p)});
    EXPECT_GT(pic.count(orange, {q.x - 2, q.y - 2, 5, 5}, 40), 0) << "ring point " << k;
  }
  EXPECT_GT(pic.count(orange, {c.x - 2, c.y - 3, 5, 5}, 40), 4) << "the centre disc";
  const std::size_t steps = app_->reliefUndo.modelUndo.size();
  dabs.clear();
  setSculptDabObserver([](Vec2 p, Vec2) { dabs.push_back(p); });
  test::UiScript stroke;
  stroke.press(c.x, c.y + 1).next();
  for (int i = 1; i <= 4; ++i) stroke.moveTo(c.x + 10 * i, c.y + 1).next();
  stroke.release(c.x + 40, c.y + 1).next();
  test::UiDriver::get().run(stroke, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  ASSERT_EQ(app_->reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(app_->reliefUndo.modelUndo.back().label, "Sculpt");
  EXPECT_EQ(app_->pointer.viewDrag, 0);
  setSculptDabObserver(nullptr);
  ASSERT_GE(dabs.size(), 2u);
  EXPECT_NEAR(dabs.front().x, at.x, 0.5);
  const Vec3 end = [&] {
    const ReliefPointerHit h = reliefPointUnderPointer(*app_, c.x + 40, c.y + 1);
    return h.point;
  }();
  EXPECT_NEAR(dabs.back().x, end.x, 0.5) << "the stroke followed the pointer over the relief";
  EXPECT_NEAR(dabs.back().y, end.y, 0.5);
  // Off the block the brush is not over the relief and the press orbits.
  test::UiScript off;
  off.moveTo(5, 5).next().press(5, 5).next().moveTo(8, 9).next();
  test::UiDriver::get().run(off, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  EXPECT_FALSE(app_->sculpt.brushOverRelief);
  EXPECT_EQ(app_->pointer.viewDrag, dkOrbit);
  test::UiScript up;
  up.release(8, 9).next();
  test::UiDriver::get().run(up, [&](UiContext&, int) { drawView3D(*app_, kReliefView); });
  EXPECT_EQ(app_->reliefUndo.modelUndo.size(), steps + 1);
}

// A sculpt stroke's frames, for the trace (sculpt_upload_trace.py): after a first frame that
// uploads the relief whole, the press and the drag's frames are marked by glFinish pairs; each
// height upload they make is printed as "dirty x y w h of cols rows", which the trace must show
// as the only height sub-uploads of those frames.
TEST_F(ReliefSurfaceTest, SculptStrokeFramesForTheTrace) {
  const ComponentRef leafC = leafAt(40, 20, 60, 3);
  app_->componentSelection.ids = {leafC->id};
  app_->dock.activeFeature = fkSculpt;
  app_->modelingForms.brush.diameter = 10;
  frames(1);
  ASSERT_TRUE(app_->view3D.reliefSurface);
  const Vec2 c = screenOf({60, 50, static_cast<double>(app_->view3D.reliefSurface->zOffset)});
  heightUploads.clear();
  setHeightRectUpload(countingUpload);
  test::UiScript stroke;
  stroke.moveTo(c.x, c.y).next().press(c.x, c.y).next();
  for (int i = 1; i <= 4; ++i) stroke.moveTo(c.x + 8 * i, c.y).next();
  stroke.release(c.x + 32, c.y).next();
  test::UiDriver::get().run(stroke, [&](UiContext&, int frame) {
    const bool marked = frame >= 1 && frame <= 5;
    if (marked) gpuFinish();
    drawView3D(*app_, kReliefView);
    if (marked) gpuFinish();
  });
  setHeightRectUpload(nullptr);
  EXPECT_EQ(app_->reliefUndo.modelUndo.back().label, "Sculpt");
  ASSERT_GE(heightUploads.size(), 3u);
  for (const HeightUpload& u : heightUploads) {
    EXPECT_LT(u.w * u.h, relief().width * relief().height / 4);
    std::printf("dirty %lld %lld %lld %lld of %lld %lld\n", static_cast<long long>(u.x),
                static_cast<long long>(u.y), static_cast<long long>(u.w),
                static_cast<long long>(u.h), static_cast<long long>(relief().width),
                static_cast<long long>(relief().height));
  }
}

// In a two-sided job the other side's relief shows through the block, mirrored onto this side,
// tinted blue; not with showOtherSide off, nor in a one-sided job.
TEST_F(ReliefSurfaceTest, TheOtherSidesReliefShowsOnlyInATwoSidedJob) {
  leafAt(120, 10, 30, 2);  // this side's model, away from the probe
  app_->doc->job.doubleSided = true;
  const ReliefRef other = reliefOfSide(*app_, 1);
  ASSERT_TRUE(other);
  ComponentRef c = newComponent(*other, "Back", "shape");
  const auto cells = [&](double mm) { return static_cast<std::int64_t>(mm / other->cell); };
  c->field = newHeightGrid(cells(40), cells(40), {other->ox + 20, other->oy + 20}, other->cell, 3);
  c->cellX = cells(20);
  c->cellY = cells(20);
  addComponent(*other, c, true);
  // Turned over about the stock's middle in y: (20..60, 20..60) lands on y 40..80.
  const Vec2 probe = screenOf({40, 70, stockTopZ(app_->doc->job)});
  const auto pixel = [&] { return frames().at(probe.x, probe.y); };
  const test::Rgba shown = pixel();
  app_->settings.showOtherSide = false;
  const test::Rgba hidden = pixel();
  EXPECT_GT(shown.b - shown.r, hidden.b - hidden.r + 15)
      << test::describe(shown) << " " << test::describe(hidden);
  app_->settings.showOtherSide = true;
  app_->doc->job.doubleSided = false;
  const test::Rgba single = pixel();
  EXPECT_LE(std::abs(single.b - hidden.b) + std::abs(single.r - hidden.r), 6)
      << test::describe(single) << " " << test::describe(hidden);
}

}  // namespace
}  // namespace torlen
