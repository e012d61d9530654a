// The 2D drawing passes and their caches in real frames with Mesa's software OpenGL (llvmpipe)
// on Xvfb: the toolpath picture probed pixel by pixel, the GPU layer's texture bytes and render
// target counts, and the flatten counter of the outline cache.
#include "views/view2d/passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "commands/components/components.h"
#include "document/document.h"
#include "document/stock.h"
#include "geometry/path/shapes.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "imaging/bitmap.h"
#include "relief/relief.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "toolpaths/toolpath.h"
#include "ui/render/primitives.h"
#include "views/view2d/passes_steps.h"
#include "views/view2d/view2d.h"
#include "views/view2d/view2d_oracle.h"

namespace torlen {
namespace {

constexpr int kPassW = 400, kPassH = 300;

void inPassContext(const std::function<void()>& f) {
  test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
}

// A state on the driver's window: a document, the UI's renderer and a 3D renderer, the view
// filling the window at 2 px/mm about (100, 75).
class PassesTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(kPassW, kPassH);
    app_ = newAppState(nullptr);
    app_->doc = newDocument();
    app_->ui = driver.contextRef();
    app_->renderer = driver.ctx().renderer;
    app_->view.view2D = View2D{{100, 75}, 2, UiRect{0, 0, kPassW, kPassH}};
    inPassContext([&] { app_->renderer3d = newRenderer3D(); });
  }
  void TearDown() override {
    inPassContext([&] {
      releaseView2DPasses(*app_);
      app_.reset();
    });
  }
  const test::UiPicture& frame(const std::function<void(AppState&)>& draw) {
    return test::UiDriver::get().run(test::UiScript{}, [&](UiContext& ui, int) {
      fillRect(*ui.renderer, UiRect{0, 0, kPassW, kPassH}, whiteColor);
      draw(*app_);
    });
  }
  // A toolpath with one straight move in its colour, its batch in the state's list.
  void addToolpath(Vec2 a, Vec2 b, std::uint32_t colour, bool visible, std::int64_t sheet = 0) {
    ToolpathPtr tp = std::make_shared<Toolpath>();
    tp->visible = visible;
    tp->sheet = sheet;
    app_->doc->toolpaths.push_back(tp);
    LineBatch batch;
    inPassContext([&] { batch = newLineBatch(); });
    addLine(*batch, {a.x, a.y, 0}, {b.x, b.y, 0}, colour);
    app_->command.toolpathLines.push_back(batch);
    // The list is given in the cache's place: nothing is to be rebuilt.
    app_->command.toolpathDrawingsStale = false;
  }
  AppStateRef app_;
};

// The lines are drawn with the 3D renderer: a 2D view shown before the 3D view ever was makes
// it, so a toolpath calculated in the 2D view shows at once.
TEST_F(PassesTest, ToolpathsShowBeforeThe3DViewWasEverDrawn) {
  inPassContext([&] { app_->renderer3d = nullptr; });
  const std::uint32_t red = packColor(1, 0, 0, 1);
  addToolpath({20, 39.75}, {180, 39.75}, red, true);
  const test::UiPicture& pic = frame([](AppState& app) { drawToolpaths2D(app); });
  const Vec2 mid = worldToScreen2D(app_->view.view2D, {100.25, 39.75});
  EXPECT_TRUE(pic.near(mid.x, mid.y, Color{1, 0, 0, 1}, 8)) << test::describe(pic.at(mid.x, mid.y));
  EXPECT_TRUE(app_->renderer3d);
}

TEST_F(PassesTest, ToolpathsShowInTheirColoursAndHiddenOnesMakeNoTarget) {
  const std::uint32_t red = packColor(1, 0, 0, 1), blue = packColor(0, 0, 1, 1);
  // On pixel centres: y 39.75 mm is row 220 of the screen.
  addToolpath({20, 39.75}, {180, 39.75}, red, true);
  addToolpath({20, 99.75}, {180, 99.75}, blue, true);
  addToolpath({20, 70}, {180, 70}, red, false);
  addToolpath({20, 120}, {180, 120}, red, true, 1);  // on sheet 2
  const test::UiPicture& pic = frame([](AppState& app) { drawToolpaths2D(app); });
  EXPECT_EQ(app_->frameValues.toolpathSegments2D, 2);
  const Vec2 mid = worldToScreen2D(app_->view.view2D, {100.25, 39.75});
  EXPECT_TRUE(pic.near(mid.x, mid.y, Color{1, 0, 0, 1}, 8)) << test::describe(pic.at(mid.x, mid.y));
  const Vec2 blueMid = worldToScreen2D(app_->view.view2D, {100.25, 99.75});
  EXPECT_TRUE(pic.near(blueMid.x, blueMid.y, Color{0, 0, 1, 1}, 8));
  for (const double y : {70.0, 120.0}) {
    const Vec2 hidden = worldToScreen2D(app_->view.view2D, {100, y});
    EXPECT_TRUE(pic.near(hidden.x + 0.5, hidden.y, whiteColor)) << y;
  }
  const GpuFramebuffer target = view2DPasses(*app_).toolpathTarget;
  ASSERT_TRUE(target);
  EXPECT_EQ(target->width, kPassW);

  // Nothing drawable: no target is made and no segment counted.
  releaseView2DPasses(*app_);
  for (const ToolpathPtr& tp : app_->doc->toolpaths) tp->visible = false;
  const std::int64_t made = gl::glFramebuffersMade();
  frame([](AppState& app) { drawToolpaths2D(app); });
  EXPECT_EQ(app_->frameValues.toolpathSegments2D, 0);
  EXPECT_EQ(gl::glFramebuffersMade(), made);
  EXPECT_FALSE(view2DPasses(*app_).toolpathTarget);

  // A view 5 px wide makes 8 px targets.
  app_->doc->toolpaths[0]->visible = true;
  app_->view.view2D.rect = UiRect{10, 10, 5, 3};
  frame([](AppState& app) { drawToolpaths2D(app); });
  ASSERT_TRUE(view2DPasses(*app_).toolpathTarget);
  EXPECT_EQ(view2DPasses(*app_).toolpathTarget->width, 8);
  EXPECT_EQ(view2DPasses(*app_).toolpathTarget->height, 8);
  EXPECT_EQ(view2DPasses(*app_).toolpathResolve->width, 8);
}

// An error while the lines are drawn leaves no target bound, no timer running and the fixed
// state as the UI renderer had it.
TEST_F(PassesTest, AnErrorInTheToolpathPassLeavesTheGpuStateAsItWas) {
  addToolpath({20, 40}, {180, 40}, packColor(1, 0, 0, 1), true);
  bool raised = false;
  std::size_t depthAfter = 99;
  bool scissorAfter = false, blendAfter = false;
  GpuRect viewportBefore, viewportAfter;
  inPassContext([&] {
    // A renderer without its programs makes the line draw raise.
    app_->renderer3d = std::make_shared<Renderer3DObject>();
    setScissorEnabled(true);
    setBlendEnabled(true);
    viewportBefore = getViewport();
    try {
      drawToolpaths2D(*app_);
    } catch (const std::exception&) {
      raised = true;
    }
    depthAfter = gl::glRenderTargetDepth();
    scissorAfter = scissorEnabled();
    blendAfter = blendEnabled();
    viewportAfter = getViewport();
    EXPECT_FALSE(gpuTimerBusy(view2DPasses(*app_).toolpathTimer));
    setScissorEnabled(false);
  });
  EXPECT_TRUE(raised);
  EXPECT_EQ(depthAfter, 0u);
  EXPECT_TRUE(scissorAfter);
  EXPECT_TRUE(blendAfter);
  EXPECT_EQ(viewportAfter, viewportBefore);
}

// Ten frames of a still scene, the toolpath pass between two line-width markers that
// toolpath_trace_check.py finds in an apitrace dump: three toolpaths drawn, one hidden. Alone it
// checks that each frame lays the picture over the view as one textured quad.
TEST_F(PassesTest, StillFramesOfThreeToolpathsAndAHiddenOne) {
  const std::uint32_t colour = packColor(0.2, 0.6, 0.1, 1);
  for (int i = 0; i < 4; ++i)
    addToolpath({10, 10.0 + 20 * i}, {190, 130.0 - 20 * i}, colour, i != 2);
  for (int f = 0; f < 10; ++f) {
    std::int64_t quads = -1;
    frame([&](AppState& app) {
      setLineWidth(3.25);
      const std::size_t first = app.renderer->vertices.size();
      drawToolpaths2D(app);
      setLineWidth(3.75);
      quads = 0;
      for (std::size_t i = first; i < app.renderer->vertices.size(); i += 4)
        quads += app.renderer->vertices[i].mode == dmTexture;
    });
    EXPECT_EQ(quads, 1) << "frame " << f;
    EXPECT_EQ(app_->frameValues.toolpathSegments2D, 3);
  }
}

// A component on sheet 2 of the other side shows only while sheet 2 is active, dashed, with its
// label at the topmost screen corner after the mirror (a numpy model of the mirror).
TEST_F(PassesTest, OtherSideComponentsShowOnTheirSheetLabelledAtTheTopCorner) {
  Document& doc = *app_->doc;
  doc.job.doubleSided = true;
  app_->settings.showOtherSide = true;
  app_->relief = newRelief(doc.job.width, doc.job.height, {0, 0}, 100);
  app_->view.view2D = View2D{{150, 100}, 1.2, UiRect{0, 0, kPassW, kPassH}};  // the whole stock
  for (const bool flipHorizontal : {false, true}) {
    doc.job.flipHorizontal = flipHorizontal;
    ReliefRef other = reliefOfSide(*app_, 1);
    ASSERT_TRUE(other);
    other->components.clear();
    ComponentRef c = newComponent();
    c->id = 40;
    c->name = "Leaf";
    c->field = newHeightGrid(10, 6, {0, 0}, other->cell, 1);
    c->cellX = 3;
    c->cellY = 4;
    c->sheet = 2;
    other->components.push_back(c);
    const CellBounds b = componentCellBounds(*c);
    const double x0 = other->ox + static_cast<double>(c->cellX + b.x0) * other->cell;
    const double y0 = other->oy + static_cast<double>(c->cellY + b.y0) * other->cell;
    const Rect stock = stockRect(doc.job);
    const View2D& view = app_->view.view2D;
    const nlohmann::json input = {
        {{"rect",
          {x0, y0, x0 + static_cast<double>(b.x1 - b.x0 + 1) * other->cell,
           y0 + static_cast<double>(b.y1 - b.y0 + 1) * other->cell}},
         {"stock", {stock.minX, stock.minY, stock.maxX, stock.maxY}},
         {"flipHorizontal", flipHorizontal},
         {"view", {view.rect.x, view.rect.y, view.rect.w, view.rect.h}},
         {"center", {view.center.x, view.center.y}},
         {"zoom", view.zoom}}};
    const nlohmann::json model = test::runViewOracle("overlay_oracle.py", "otherside", input);
    const Vec2 corner{model[0]["corner"][0], model[0]["corner"][1]};
    for (const std::int64_t sheet : {0, 1}) {
      doc.activeSheet = sheet;
      std::int64_t dashes = 0, glyphs = 0;
      Vec2 firstGlyph;
      frame([&](AppState& app) {
        const std::size_t first = app.renderer->vertices.size();
        drawOtherSideComponents(app);
        for (std::size_t i = first; i + 3 < app.renderer->vertices.size(); i += 4) {
          const Vertex2D& v = app.renderer->vertices[i];
          if (v.mode == dmSegment) ++dashes;
          if (v.mode == dmGlyph && glyphs++ == 0)
            firstGlyph = {app.renderer->vertices[i].x, app.renderer->vertices[i + 2].y};
        }
      });
      if (sheet == 0) {
        EXPECT_EQ(dashes + glyphs, 0) << flipHorizontal;
        continue;
      }
      EXPECT_GE(dashes, 4) << flipHorizontal;   // at least one dash an edge
      EXPECT_EQ(glyphs, 15) << flipHorizontal;  // "Leaf (other side)" less its two spaces
      // The first glyph starts at the corner + 4 px, its foot on the baseline 4 px above it.
      EXPECT_NEAR(firstGlyph.x, corner.x + 4, 3) << flipHorizontal;
      EXPECT_NEAR(firstGlyph.y, corner.y - 4, 2) << flipHorizontal;
    }
  }
}

// A component's picture is rendered once and drawn from the cache in still frames; a change of
// its heights renders it again, and deleting it frees it.
TEST_F(PassesTest, ComponentPicturesAreRenderedOncePerChange) {
  app_->relief = newRelief(app_->doc->job.width, app_->doc->job.height, {0, 0}, 100);
  ComponentRef c = newComponent();
  c->id = 12;
  c->name = "Rose";
  c->field = newHeightGrid(40, 30, {0, 0}, app_->relief->cell, 2);
  app_->relief->components.push_back(c);
  frame([](AppState& app) { drawComponents2D(app); });
  ASSERT_TRUE(view2DPasses(*app_).componentPictures.contains(12));
  const std::int64_t made = gl::glFramebuffersMade();
  for (int i = 0; i < 3; ++i) frame([](AppState& app) { drawComponents2D(app); });
  EXPECT_EQ(gl::glFramebuffersMade(), made);
  c->field->data[5] = 4;
  ++app_->relief->generation;
  frame([](AppState& app) { drawComponents2D(app); });
  EXPECT_EQ(gl::glFramebuffersMade(), made + 1);
  app_->relief->components.clear();
  app_->relief->components.push_back(newComponent());
  frame([](AppState& app) { drawComponents2D(app); });
  EXPECT_FALSE(view2DPasses(*app_).componentPictures.contains(12));
}

std::shared_ptr<DocObject> bitmapObject(std::int64_t w, std::int64_t h) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = w;
  bitmap->height = h;
  bitmap->pixels.assign(static_cast<std::size_t>(w * h * 4), 200);
  auto object = std::make_shared<DocObject>();
  object->kind = okBitmap;
  object->bitmap = bitmap;
  object->size = {static_cast<double>(w), static_cast<double>(h)};
  return object;
}

TEST_F(PassesTest, EightStaleBitmapTexturesStayAndANinthFreesAllNine) {
  for (int i = 0; i < 10; ++i) app_->doc->objects.push_back(bitmapObject(16, 16));
  std::int64_t bytesWithAll = 0;
  inPassContext([&] {
    const std::int64_t before = gl::glTextureTotal();
    for (const DocObjectPtr& object : app_->doc->objects)
      EXPECT_TRUE(bitmapTexture(*app_, *object->bitmap));
    bytesWithAll = gl::glTextureTotal();
    EXPECT_GT(bytesWithAll, before);
    // A second call gives the same texture.
    const DocObjectPtr& first = app_->doc->objects[0];
    EXPECT_TRUE(sameGpuTexture(bitmapTexture(*app_, *first->bitmap),
                               view2DPasses(*app_).bitmapTextures[first->bitmap->id].texture));
  });
  app_->doc->objects.resize(2);  // eight deleted
  inPassContext([&] {
    pruneBitmapTextures(*app_);
    EXPECT_EQ(gl::glTextureTotal(), bytesWithAll);
    EXPECT_EQ(view2DPasses(*app_).bitmapTextures.size(), 10u);
  });
  app_->doc->objects.resize(1);  // a ninth
  inPassContext([&] {
    pruneBitmapTextures(*app_);
    EXPECT_EQ(view2DPasses(*app_).bitmapTextures.size(), 1u);
    EXPECT_LT(gl::glTextureTotal(), bytesWithAll);
  });
}

// A bitmap wider than the device allows is uploaded box-filtered to fit, with its aspect; the
// frame goes on drawing it instead of failing every frame.
TEST_F(PassesTest, ABitmapLargerThanTheDeviceIsDownsampledToFit) {
  std::int64_t largest = 0;
  inPassContext([&] { largest = gpuMaxTextureSize(); });
  const DocObjectPtr object = bitmapObject(largest + 2000, 3);
  inPassContext([&] {
    const GpuTexture texture = bitmapTexture(*app_, *object->bitmap);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, largest);
    EXPECT_EQ(texture->height, 3);
  });
  EXPECT_TRUE(app_->statusMessage.empty()) << app_->statusMessage;

  // Past the texture memory budget: the failure is kept under the image key and said once.
  const DocObjectPtr heavy = bitmapObject(2048, 1536);
  setenv("TORLEN_GL_MEMORY_MB", "4", 1);
  inPassContext([&] {
    gl::forgetGlTextureLimits();
    EXPECT_FALSE(bitmapTexture(*app_, *heavy->bitmap));
    EXPECT_EQ(app_->statusMessage, "Bitmap too large to show: 2048 x 1536 px");
    app_->statusMessage.clear();
    EXPECT_FALSE(bitmapTexture(*app_, *heavy->bitmap));
    EXPECT_TRUE(app_->statusMessage.empty()) << app_->statusMessage;
  });
  unsetenv("TORLEN_GL_MEMORY_MB");
  inPassContext([] { gl::forgetGlTextureLimits(); });

  struct SizeCase {
    std::int64_t w, h, largest, wantW, wantH;
  };
  const SizeCase sizes[] = {{100, 50, 16384, 100, 50},
                            {20000, 10000, 16384, 16384, 8192},
                            {3, 90000, 16384, 1, 16384},
                            {16384, 16384, 16384, 16384, 16384}};
  for (const SizeCase& c : sizes) {
    const TextureSize size = bitmapUploadSize(c.w, c.h, c.largest);
    EXPECT_EQ(size.w, c.wantW) << c.w << " x " << c.h;
    EXPECT_EQ(size.h, c.wantH) << c.w << " x " << c.h;
  }
  Bitmap checker;
  checker.width = 4;
  checker.height = 2;
  checker.pixels = {0,  0,  0,  0,  10, 20, 30, 40,  100, 100, 100, 100, 0, 0, 0,  0,
                    20, 40, 60, 80, 30, 60, 90, 120, 0,   0,   0,   0,   4, 8, 12, 16};
  const Bytes half = boxFilterRgba(checker, 2, 1);
  EXPECT_EQ(half, (Bytes{15, 30, 45, 60, 26, 27, 28, 29}));
}

TEST_F(PassesTest, OutlinesAreFlattenedAgainOnlyPastAQuarterOfTheirTolerance) {
  const Path circle = circlePath({100, 75}, 40);
  const std::uint64_t key = (std::uint64_t{7} << 20) + 1;
  const std::int64_t start = flatPathFlattenCount(*app_);
  const Polyline first = cachedFlatPath(*app_, circle, key);
  EXPECT_EQ(flatPathFlattenCount(*app_), start + 1);
  app_->view.view2D.zoom = 2 * 1.2;
  EXPECT_EQ(cachedFlatPath(*app_, circle, key), first);
  EXPECT_EQ(flatPathFlattenCount(*app_), start + 1);
  app_->view.view2D.zoom = 2 * 1.3;
  const Polyline finer = cachedFlatPath(*app_, circle, key);
  EXPECT_EQ(flatPathFlattenCount(*app_), start + 2);
  EXPECT_GT(finer.size(), first.size());
  // An edit of the path flattens it again at once.
  const Path bigger = circlePath({100, 75}, 41);
  cachedFlatPath(*app_, bigger, key);
  EXPECT_EQ(flatPathFlattenCount(*app_), start + 3);
}

// Outlines of deleted objects go once the cache holds more than twice what a frame draws; the
// Trace Image preview's stay while its page is open.
TEST_F(PassesTest, TheOutlineCacheDropsObjectsThatAreGone) {
  for (std::int64_t id = 1; id <= 6; ++id) {
    auto object = std::make_shared<DocObject>();
    object->id = id;
    object->path = rectPath(static_cast<double>(id), 0, 5, 5);
    app_->doc->objects.push_back(object);
    cachedFlatPath(*app_, object->path, (static_cast<std::uint64_t>(id) << 20) + 1);
  }
  const std::uint64_t otherSide = (std::uint64_t{1} << 60) + (std::uint64_t{2} << 20) + 1;
  const std::uint64_t trace = 0xF000000000 + 1;
  cachedFlatPath(*app_, rectPath(0, 0, 1, 1), otherSide);
  cachedFlatPath(*app_, rectPath(0, 0, 1, 1), trace);
  app_->dock.activeFeature = fkTraceBitmap;
  app_->doc->objects.erase(app_->doc->objects.begin() + 2, app_->doc->objects.end());  // 1, 2
  // The frame before drew every outline: nothing is dropped yet.
  pruneBitmapTextures(*app_);
  EXPECT_EQ(view2DPasses(*app_).flatPathCache.size(), 8u);
  // The next frame draws two.
  cachedFlatPath(*app_, app_->doc->objects[0]->path, (std::uint64_t{1} << 20) + 1);
  cachedFlatPath(*app_, app_->doc->objects[1]->path, (std::uint64_t{2} << 20) + 1);
  pruneBitmapTextures(*app_);
  std::set<std::uint64_t> kept;
  for (const auto& [k, entry] : view2DPasses(*app_).flatPathCache) kept.insert(k);
  EXPECT_EQ(kept, (std::set<std::uint64_t>{(std::uint64_t{1} << 20) + 1,
                                           (std::uint64_t{2} << 20) + 1, otherSide, trace}));
  // With the page closed the preview's outline goes too.
  app_->dock.activeFeature = fkNone;
  pruneBitmapTextures(*app_);
  EXPECT_FALSE(view2DPasses(*app_).flatPathCache.contains(trace));
  EXPECT_EQ(flatPathKeyObject(otherSide), 2);
}

}  // namespace
}  // namespace torlen
