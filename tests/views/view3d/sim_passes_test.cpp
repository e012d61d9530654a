// The simulation's extra passes in the views' window: the translucent stock's shading and the
// GPU state it leaves behind, the laser spot's meshes and their key, and when the trace outlines
// are rebuilt.
#include "views/view3d/sim_passes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "document/document.h"
#include "gpu/gl/gl_types.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/camera.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "tools/tool.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

class SimPassesTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(400, 300);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    DocumentPtr doc = newDocument();
    doc->job.width = doc->baseWidth = 100;
    doc->job.height = doc->baseHeight = 100;
    doc->job.thickness = doc->baseThickness = 10;
    app_->doc = doc;
    inContext([&] {
      releaseSceneCache3D(*app_);
      ensureViewTargets(*app_, 64, 48, false);
      app_->renderer3d = newRenderer3D();
      setViewSize(*app_->renderer3d, 64, 48);
    });
  }
  void TearDown() override {
    inContext([&] {
      releaseSceneCache3D(*app_);
      dropAppState(app_);
    });
  }
  static void inContext(const std::function<void()>& f) {
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
  }
  AppStateRef app_;
};

struct GlDepthState {
  bool colourWrite = false, depthWrite = false;
  int depthFunc = 0;
};
GlDepthState readDepthState() {
  GlDepthState s;
  gl::GLboolean mask[4] = {};
  gl::glGetBooleanv(0x0C23, mask);  // GL_COLOR_WRITEMASK
  s.colourWrite = mask[0] && mask[1] && mask[2];
  gl::GLboolean depth = 0;
  gl::glGetBooleanv(0x0B72, &depth);  // GL_DEPTH_WRITEMASK
  s.depthWrite = depth != 0;
  gl::GLint func = 0;
  gl::glGetIntegerv(0x0B74, &func);  // GL_DEPTH_FUNC
  s.depthFunc = func;
  return s;
}

// An error in either pass leaves colour writes, depth writes and the depth test less as they
// must be for every later draw.
TEST_F(SimPassesTest, TheTranslucentStockRestoresTheGpuStateOnAnError) {
  for (const double failing : {1.0, 0.55}) {
    inContext([&] {
      Renderer3DObject& r = *app_->renderer3d;
      std::vector<double> seen;
      EXPECT_THROW(translucentPasses(r,
                                     [&](double alpha) {
                                       seen.push_back(alpha);
                                       if (alpha == failing) throw std::runtime_error("lost");
                                     }),
                   std::runtime_error);
      const GlDepthState s = readDepthState();
      EXPECT_TRUE(s.colourWrite) << failing;
      EXPECT_TRUE(s.depthWrite) << failing;
      EXPECT_EQ(s.depthFunc, 0x0201) << failing;  // GL_LESS
      EXPECT_EQ(r.depthOnly, 0) << failing;
    });
  }
  inContext([&] {
    Renderer3DObject& r = *app_->renderer3d;
    std::vector<std::pair<double, GlDepthState>> passes;
    translucentPasses(r, [&](double alpha) { passes.emplace_back(alpha, readDepthState()); });
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_FALSE(passes[0].second.colourWrite) << "the depth pass writes depth alone";
    EXPECT_EQ(passes[1].first, 0.55);
    EXPECT_FALSE(passes[1].second.depthWrite);
    EXPECT_EQ(passes[1].second.depthFunc, 0x0203);  // GL_LEQUAL
  });
}

// Seen from above, a grey face over the whole view and a second one below it over the view's
// upper half (the stock's top and bottom), drawn as the translucent stock over a red square
// behind them on the left half: two faces shade a pixel as one does, and the red shows through.
TEST_F(SimPassesTest, TheTranslucentStockShadesEachPixelOnce) {
  inContext([&] {
    Renderer3DObject& r = *app_->renderer3d;
    setViewByName(r.camera, "top");
    r.camera.target = {0, 0, 0};
    r.camera.distance = 100;
    setViewSize(r, 64, 48);
    MeshBatch behind = newMeshBatch(), faces = newMeshBatch();
    addQuad(*behind, {-60, -60, -8}, {0, -60, -8}, {0, 60, -8}, {-60, 60, -8},
            packColor(1, 0, 0, 1));
    const std::uint32_t grey = packColor(0.6, 0.6, 0.6, 1);
    addQuad(*faces, {-60, -60, 0}, {60, -60, 0}, {60, 60, 0}, {-60, 60, 0}, grey);
    addQuad(*faces, {-60, 0, -4}, {60, 0, -4}, {60, 60, -4}, {-60, 60, -4}, grey);
    SceneCache3D& cache = ensureViewTargets(*app_, 64, 48, false);
    renderTo(cache.resolve, clearOp(0, 0, 0.2, 1, true));
    setDepthTest(true);
    setDepthWrite(true);
    drawMeshBatch(r, *behind, identityMatrix(), 1, false, true, false, false);
    translucentPasses(r, [&](double alpha) {
      drawMeshBatch(r, *faces, identityMatrix(), alpha, false, true, false, false);
    });
    endRenderTo(nullptr);
    std::vector<std::uint8_t> pixels(64 * 48 * 4);
    readFramebufferPixels(cache.resolve, 0, 0, 64, 48, pixels);
    // The pixel under a point on the faces' plane (rows from the bottom).
    auto at = [&](double x, double y) {
      const Vec2 p = projectToScreen(r.camera, {x, y, 0});
      const auto px = static_cast<std::size_t>(p.x), row = static_cast<std::size_t>(47 - p.y);
      const std::size_t i = (row * 64 + px) * 4;
      return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const auto twoFaces = at(10, 8), oneFace = at(10, -8);
    const auto redTwo = at(-10, 8), redOne = at(-10, -8);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(twoFaces[c], oneFace[c], 1) << "channel " << c;
      EXPECT_NEAR(redTwo[c], redOne[c], 1) << "channel " << c;
    }
    EXPECT_GT(redOne[0] - oneFace[0], 40) << "the red square shows through";
    EXPECT_LT(redOne[0], 250) << "behind the grey stock";
    EXPECT_GT(oneFace[1], 60) << "the stock is drawn";
    releaseMeshBatchGpu(*behind);
    releaseMeshBatchGpu(*faces);
  });
}

TEST_F(SimPassesTest, TheLaserSpotKeepsItsMeshesWhileTheToolStaysTheSame) {
  Tool laser;
  laser.kind = tkLaser;
  laser.diameter = 0.1;
  inContext([&] {
    drawLaserSpot(*app_, laser, {10, 10, 0});
    SceneCache3D& c = *sceneCache3D(*app_);
    EXPECT_NEAR(c.laserKey[0], 0.12, 1e-12) << "a 0.1 mm beam gets the 0.12 mm marker";
    EXPECT_EQ(c.laserKey[1], 0);
    EXPECT_EQ(c.laserKey[2], kLaserHeadHeight) << "no focal length: from 25 mm above";
    EXPECT_EQ(c.laserBeam->dirty, 0);
    const std::size_t built = c.laserBeam->vertices.size();
    EXPECT_GT(built, 0u);
    const MeshBatch beam = c.laserBeam;
    drawLaserSpot(*app_, laser, {20, 10, -1});
    EXPECT_EQ(c.laserBeam, beam);
    EXPECT_EQ(c.laserBeam->dirty, 0) << "the same tool elsewhere rebuilds nothing";
    EXPECT_EQ(c.laserBeam->vertices.size(), built);
    // The beam's ends in its own frame: down to the tool point from 25 mm above.
    double low = 1e9, high = -1e9;
    for (const MeshVertex& m : c.laserBeam->vertices) {
      low = std::min(low, double{m.z});
      high = std::max(high, double{m.z});
    }
    EXPECT_NEAR(low, 0, 1e-6);
    EXPECT_NEAR(high, 25, 1e-6);
    laser.focalLength = 3;
    drawLaserSpot(*app_, laser, {20, 10, -1});
    EXPECT_EQ(c.laserKey[1], -3);
    EXPECT_EQ(c.laserKey[2], 0);
  });
}

TEST_F(SimPassesTest, TraceOutlinesRebuildOnlyWhenTheirKeyChanges) {
  TraceImageState& t = app_->traceImage;
  Path open;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}}) {
    Vertex v;
    v.p = p;
    open.verts.push_back(v);
  }
  Path square = open;
  square.closed = true;
  t.previewPaths = {open, square};
  t.shownKey = "a";
  inContext([&] {
    drawTracePreview3D(*app_);
    SceneCache3D& c = *sceneCache3D(*app_);
    // The open path's two lines, the closed one's three.
    EXPECT_EQ(lineBatchLen(*c.traceOutline), 2 * 5);
    EXPECT_EQ(c.traceOutline->dirty, 0);
    drawTracePreview3D(*app_);
    EXPECT_EQ(c.traceOutline->dirty, 0) << "nothing changed: not rebuilt";
    t.previewPaths.pop_back();
    drawTracePreview3D(*app_);
    EXPECT_EQ(lineBatchLen(*c.traceOutline), 2 * 2) << "one path fewer: rebuilt";
    const std::string before = c.traceKey;
    t.shownKey = "b";
    drawTracePreview3D(*app_);
    EXPECT_NE(c.traceKey, before);
  });
}

}  // namespace
}  // namespace torlen
