// The simulated stock as the 3D view draws it: the colour textures that each choice of the
// sim's flags draws with, probed on pixels; the measured, coarsened frame against the
// full-detail frame from seeded viewpoints; the scene-depth capture off screen and in a window
// on Xvfb, compared with the depth that was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/material.h"
#include "gpu/gl/gl.h"
#include "gpu/gl/gl_steps.h"
#include "platform/x11/x11.h"
#include "simulation/heightfield/outline_fixture.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_fixture.h"
#include "support/egl_context.h"
#include "support/x_server.h"

namespace torlen {
namespace {

// Kept at namespace scope so that the initializer registers the environment before the tests run;
// the window case needs its X server. googletest owns the object and deletes it.
const auto* kStockDrawingXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

class StockDrawingTest : public test::SimulationRendererTest {};

// Until every block's information has arrived.
void measureStockFully(StockSimObject& sim, Renderer3DObject& r) {
  // One pass may leave blocks stale, so measuring and collecting the reads alternate. The limit of
  // six rounds turns a read that never arrives into a failed expectation instead of a hang.
  for (int round = 0; round < 6 && (sim.surface->dirty || sim.surface->staleNow > 0); ++round) {
    measureSimStock(sim, r);
    collectReads(*sim.surface, true, false);
  }
  EXPECT_EQ(sim.surface->staleNow, 0);
}

// Draws one whole frame with the renderer's current camera, which the caller sets beforehand. The
// magenta clear is what the probes call background and what the crack count looks for, so the
// colours must change together.
void drawStockFrame(StockSimObject& sim, Renderer3DObject& r, const GpuFramebuffer& target) {
  renderTo(target, clearOp(1, 0, 1, 1, true));
  drawSimStockTop(sim, r, 0, 1, true, Rect{});
  if (!simBottomHidden(sim, cameraEye(r.camera))) drawSimStockBottom(sim, r, 0, 1);
  drawSimStockSides(sim, r, 0, 1);
  endRenderTo(nullptr);
  setDepthTest(false);
}

enum ProbeColour { pcCut, pcSkin, pcUnderside, pcBackground };
const char* const kProbeNames[] = {"cut", "skin", "underside", "background"};

// The nearest in hue of the cut colour (red), Pine's skin, the underside's blue and magenta.
ProbeColour probeColour(const std::uint8_t* p) {
  // The rows follow the order of ProbeColour, because the index of the best row is cast to it.
  // Both sides are divided by their channel sums, so shading that only scales brightness drops
  // out: (180, 20, 20) and (90, 10, 10) both become (0.82, 0.09, 0.09), exactly the cut colour's
  // share.
  const double refs[4][3] = {{0.9, 0.1, 0.1}, {0.86, 0.72, 0.5}, {0.1, 0.2, 0.9}, {1, 0, 1}};
  // The floor of 1 avoids dividing by zero on a black pixel. Its shares are then all 0 and the
  // skin is its nearest reference, at a squared distance of about 0.35.
  double sum = std::max(1, p[0] + p[1] + p[2]);
  int best = 0;
  double bestD = 1e30;
  for (int k = 0; k < 4; ++k) {
    double rs = refs[k][0] + refs[k][1] + refs[k][2], d = 0;
    for (int c = 0; c < 3; ++c) d += std::pow(p[c] / sum - refs[k][c] / rs, 2);
    if (d < bestD) bestD = d, best = k;
  }
  return static_cast<ProbeColour>(best);
}

ProbeColour probeAt(const std::vector<std::uint8_t>& px, const OrbitCamera& camera, int w, int h,
                    Vec3 world) {
  Vec2 s = projectToScreen(camera, world);
  // The screen's y counts down from the top and the pixel rows count up from the bottom: with h =
  // 240, screen row 0 is pixel row 239. Nothing is clamped, so the point must project inside the
  // view.
  int x = static_cast<int>(s.x), y = h - 1 - static_cast<int>(s.y);
  return probeColour(&px[static_cast<std::size_t>((y * w + x) * 4)]);
}

// Depths of two 24-bit buffers agree within one step of 24 bits (the copy may round through
// float once).
void expectSameDepths(const std::vector<float>& got, const std::vector<float>& want) {
  // A fatal assertion leaves only this helper, which is enough to keep the loop from indexing past
  // the shorter buffer.
  ASSERT_EQ(got.size(), want.size());
  int bad = 0;
  // One step of a 24-bit depth is 1 / 16777215. The limit of 1.5 steps accepts a difference of one
  // step despite float rounding and rejects two. The first three mismatches are printed, the rest
  // only counted.
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::abs(double{got[i]} - double{want[i]}) > 1.5 / 16777215 && ++bad <= 3)
      ADD_FAILURE() << "depth " << i << " is " << got[i] << ", drawn " << want[i];
  EXPECT_EQ(bad, 0);
}

// Straight down (or up) at the stock, orthographic, the stock filling the width.
void lookStraight(OrbitCamera& c, bool fromBelow) {
  // Halfway down the 6 mm thick stock, so views from above and from below are framed alike.
  c.target = {0, 0, -3};
  c.yaw = 0;
  // A thousandth of a radian short of vertical. Over the stock's 6 mm that shifts a point sideways
  // by at most about 0.006 mm, far less than a pixel.
  c.pitch = (fromBelow ? -1 : 1) * (std::acos(-1.0) / 2 - 0.001);
  c.orthographic = 1;
  // Makes half the view's height 18 mm at the target. At 320 x 240 the view is then 36 mm high and
  // 48 mm wide, the stock's own width, or about 6.7 pixels a millimetre.
  c.distance = 18 / std::tan(c.fieldOfView / 2);
}

TEST_F(StockDrawingTest, ColourTexturesFollowTheSimsFlags) {
  constexpr int kW = 320, kH = 240;
  // Created without simulating, because recording has to be on before the cuts are made for their
  // colours to be kept.
  StockSim sim = test::pocketedTestStock(192, {0.9f, 0.1f, 0.1f}, 0, false);
  sim->recordCutColours = true;
  advanceStockSim(*sim, -1);
  measureStockFully(*sim, *renderer_);
  GpuFramebuffer target = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  // The first point is more than 7 mm from the nearest path of the 3 mm radius tool, the second
  // lies on the pocket's middle row at y = -4, and the third is the first one's place on the
  // bottom face.
  const Vec3 uncut{-20, 12, 0}, pocket{-9, -4, -3}, underUncut{-20, 12, -6};
  const Rgb pine = skinColor(0);
  // The casts truncate rather than round, and the base colour is compared with these bytes
  // exactly.
  const Rgba8 skinBytes{static_cast<std::uint8_t>(255 * pine[0]),
                        static_cast<std::uint8_t>(255 * pine[1]),
                        static_cast<std::uint8_t>(255 * pine[2]), 255};
  struct Case {
    bool show, record, underside;
    ProbeColour top, floor, bottom;
  };
  // Cut colours were recorded: switching the flags shows them or the skin without simulating
  // again. An underside (the stock turned over) colours the bottom face unless the skin shows.
  const Case cases[] = {
      {true, true, false, pcSkin, pcCut, pcSkin},      {false, true, false, pcSkin, pcSkin, pcSkin},
      {true, false, false, pcSkin, pcCut, pcSkin},     {false, false, false, pcSkin, pcCut, pcSkin},
      {true, true, true, pcSkin, pcCut, pcUnderside},  {false, true, true, pcSkin, pcSkin, pcSkin},
      {true, false, true, pcSkin, pcCut, pcUnderside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("show ") + (c.show ? "1" : "0") + ", record " +
                 (c.record ? "1" : "0") + (c.underside ? ", underside" : ""));
    sim->showToolpathColours = c.show;
    sim->recordCutColours = c.record;
    // Rebuilds only when the case differs from the sim's state: the first four cases have no
    // underside, the fifth creates it and the last two reuse it.
    if (c.underside != static_cast<bool>(sim->undersideHeights)) {
      auto cells = static_cast<std::size_t>(sim->cols * sim->rows);
      // Every height equals the stock's bottom, so the underside changes the colour of that face
      // but not its shape.
      sim->undersideHeights =
          c.underside ? std::make_shared<std::vector<float>>(cells, -6.0f) : nullptr;
      sim->undersideColours = nullptr;
      if (c.underside) {
        // Four bytes a cell. The blue written here is the probe's underside reference scaled to
        // bytes, so the two must stay in step.
        sim->undersideColours = std::make_shared<std::vector<std::uint8_t>>(cells * 4);
        for (std::size_t k = 0; k < cells; ++k)
          std::copy_n(Rgba8{25, 50, 230, 255}.begin(), 4, sim->undersideColours->begin() + 4 * k);
      }
      // The arrays were replaced directly, not by a simulation step, so the change is announced by
      // hand before the blocks are measured again.
      ++sim->undersideGeneration;
      markSurfaceAllDirty(*sim->surface);
      measureStockFully(*sim, *renderer_);
    }
    // The one combination that hides cut colours already recorded. With both flags off the colour
    // texture is still drawn, and the pocket still shows its cut colour.
    bool skinShown = c.record && !c.show;
    GpuTexture top = simSurfaceColours(*sim);
    EXPECT_EQ(top.get(), skinShown ? sim->skinTexture.get() : sim->colourTexture.get());
    EXPECT_EQ(simBaseColour(*sim), (c.show ? Rgba8{0, 0, 0, 0} : skinBytes));
    EXPECT_EQ(simBottomHidden(*sim, {0, 0, 4}), !c.underside);  // 10 mm above the bottom
    EXPECT_FALSE(simBottomHidden(*sim, {0, 0, -10}));

    lookStraight(renderer_->camera, false);
    setViewSize(*renderer_, kW, kH);
    drawStockFrame(*sim, *renderer_, target);
    std::vector<std::uint8_t> px = test::targetPixels(target);
    const OrbitCamera& cam = renderer_->camera;
    // This compares pointers into one name table, so equal entries mean equal colours, and a
    // failure prints the names instead of numbers.
    EXPECT_EQ(kProbeNames[probeAt(px, cam, kW, kH, uncut)], kProbeNames[c.top]);
    EXPECT_EQ(kProbeNames[probeAt(px, cam, kW, kH, pocket)], kProbeNames[c.floor]);
    // The slot is cut to -8, below the bottom at -6, so the view passes right through the stock.
    EXPECT_EQ(kProbeNames[probeAt(px, cam, kW, kH, {6, 0, -6})], kProbeNames[pcBackground]);

    lookStraight(renderer_->camera, true);
    setViewSize(*renderer_, kW, kH);
    drawStockFrame(*sim, *renderer_, target);
    px = test::targetPixels(target);
    EXPECT_EQ(kProbeNames[probeAt(px, renderer_->camera, kW, kH, underUncut)],
              kProbeNames[c.bottom]);
    EXPECT_EQ(kProbeNames[probeAt(px, renderer_->camera, kW, kH, {6, 0, -6})],
              kProbeNames[pcBackground]);
  }

  // Simulated without shown or recorded colours, the cut pass leaves the skin in place.
  StockSim plain = test::pocketedTestStock(192, {0.9f, 0.1f, 0.1f}, 0, false);
  // Set before simulating, unlike the switches above: no cut colour reaches the texture, so the
  // pocket shows skin where the case with both flags off showed the cut.
  plain->showToolpathColours = false;
  advanceStockSim(*plain, -1);
  lookStraight(renderer_->camera, false);
  setViewSize(*renderer_, kW, kH);
  drawStockFrame(*plain, *renderer_, target);
  std::vector<std::uint8_t> px = test::targetPixels(target);
  EXPECT_EQ(kProbeNames[probeAt(px, renderer_->camera, kW, kH, pocket)], kProbeNames[pcSkin]);
  freeGpuFramebuffer(target);
}

TEST_F(StockDrawingTest, CoarsenedFrameMatchesFullDetail) {
  constexpr int kW = 320, kH = 240;
  StockSim sim = test::pocketedTestStock(192);
  measureStockFully(*sim, *renderer_);
  HeightFieldSurfaceObject& s = *sim->surface;
  GpuFramebuffer measured = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  GpuFramebuffer full = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  std::vector<Vec3> corners;
  // The box runs through the centres of the outermost cells: with 0.25 mm cells, x reaches 23.875
  // rather than 24.
  for (double x : {-24.0 + sim->cell / 2, 24.0 - sim->cell / 2})
    for (double y : {-16.0 + sim->cell / 2, 16.0 - sim->cell / 2})
      for (double z : {sim->zBottom, sim->zTop}) corners.push_back({x, y, z});
  // The fixed seed repeats the same views on each run. Yaw, pitch and distance come from one
  // generator, so another draw in between would change the views that follow.
  std::mt19937_64 rng(117);
  std::uniform_real_distribution<double> yaw(-3.1, 3.1), pitch(0.3, 1.45), distance(80, 150);
  for (int view = 0; view < 8; ++view) {
    OrbitCamera& c = renderer_->camera;
    c.target = {0, 0, -3};
    c.yaw = yaw(rng);
    // Views 3 and 7 look from below; views 1, 4 and 7 are orthographic, so view 7 covers both at
    // once.
    c.pitch = view % 4 == 3 ? -pitch(rng) : pitch(rng);  // some from below
    c.distance = distance(rng);
    c.orthographic = view % 3 == 1;
    setViewSize(*renderer_, kW, kH);
    drawStockFrame(*sim, *renderer_, measured);
    EXPECT_EQ(s.fragShaded, 1);
    // Without smoothed blocks the comparison would set full detail against itself. The statistics
    // are checked before the second draw replaces them.
    EXPECT_GT(s.stats.smoothInstances, 0) << "view " << view;
    // Blocks with holes and material are never coarsened by their error.
    for (std::size_t b = 0; b < s.blockInfo.size(); ++b)
      if ((s.blockInfo[b] >> 24) == 1) {
        EXPECT_EQ(s.blockLevel[b] & 0x80, 0) << b;
      }

    // Full detail with the same shading: every block at level 0, none coarsened by its error.
    HeightFieldOptions options = renderer_->hfOptions;
    renderer_->hfOptions.ease = 0;
    renderer_->hfOptions.dist = 1e-9;
    drawStockFrame(*sim, *renderer_, full);
    // The renderer serves the next view too, whose first frame has to be coarsened again.
    renderer_->hfOptions = options;
    EXPECT_EQ(s.stats.smoothInstances, 0);
    EXPECT_EQ(s.stats.coarsestSpacing, 1);

    std::vector<std::uint8_t> a = test::targetPixels(measured), b = test::targetPixels(full);
    std::vector<std::uint8_t> inside = test::projectedOutlineMask(c, corners, kW, kH, 2);
    int count = 0, close = 0, cracks = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
      if (!inside[i]) continue;
      const std::uint8_t *p = &a[i * 4], *q = &b[i * 4];
      // Magenta in the full frame is a real opening, such as the slot. Magenta in the measured
      // frame alone is a crack between blocks, and not even one is allowed.
      bool holeThere = q[0] == 255 && q[1] == 0 && q[2] == 255;
      cracks += !holeThere && p[0] == 255 && p[1] == 0 && p[2] == 255;
      ++count;
      close +=
          std::abs(p[0] - q[0]) <= 2 && std::abs(p[1] - q[1]) <= 2 && std::abs(p[2] - q[2]) <= 2;
    }
    EXPECT_EQ(cracks, 0) << "view " << view;
    EXPECT_GT(count, 4000) << "view " << view;
    // The product is divided as integers, rounding down: of 4001 pixels at least 3960 must be
    // close, so 41 may differ.
    EXPECT_GE(close, count * 99 / 100) << "view " << view << ": " << count - close << " of "
                                       << count << " pixels differ by more than 2";
  }
  freeGpuFramebuffer(measured);
  freeGpuFramebuffer(full);
}

TEST_F(StockDrawingTest, SceneDepthIsCapturedOffScreen) {
  StockSim sim = test::pocketedTestStock(96);
  GpuFramebuffer target = newGpuFramebuffer(160, 120, true, 0, tfRGBA8, false);
  setViewByName(renderer_->camera, "iso");
  fitCameraToBox(renderer_->camera, Box3{-24, -16, -6, 24, 16, 0}, 160, 120, 10);
  setViewSize(*renderer_, 160, 120);
  renderTo(target, clearOp(0, 0, 0, 1, true));
  drawSimStockTop(*sim, *renderer_, 0, 1, true, Rect{});
  drawSimStockSides(*sim, *renderer_, 0, 1);
  // Taken while the target is still bound, since the capture is given only the sim and works on
  // what is being drawn.
  SceneDepthCapture first = captureSceneDepth(*sim);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.viewport, (GpuRect{0, 0, 160, 120}));
  GpuTexture texture = sim->sceneDepthTexture;
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->format, tfDepth24Stencil8);
  EXPECT_TRUE(captureSceneDepth(*sim).ok);
  EXPECT_EQ(sim->sceneDepthTexture.get(), texture.get());  // one size, one texture
  // The capture takes the viewport's size, so this smaller one needs a new texture.
  setViewport(20, 10, 100, 80);
  SceneDepthCapture part = captureSceneDepth(*sim);
  endRenderTo(nullptr);
  setDepthTest(false);
  EXPECT_TRUE(part.ok);
  EXPECT_NE(sim->sceneDepthTexture.get(), texture.get());
  EXPECT_EQ(sim->sceneDepthTexture->width, 100);
  EXPECT_EQ(sim->sceneDepthTexture->height, 80);
  std::vector<float> drawn(100 * 80), captured(100 * 80);
  // Reads the target from the viewport's corner, because texel (0, 0) of the capture corresponds
  // to pixel (20, 10) here.
  readFramebufferFloats(target, 20, 10, 100, 80, drawn);
  readFramebufferFloats(sim->sceneDepthFramebuffer, 0, 0, 100, 80, captured);
  expectSameDepths(captured, drawn);
  // Cleared pixels keep depth 1. Requiring 2000 of the 8000 to be nearer proves that the stock was
  // in view, as two empty buffers would also agree.
  EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](float d) { return d < 1; }), 2000);
  freeGpuFramebuffer(target);
}

// The window's default framebuffer: 24-bit depth with 8-bit stencil, as the capture needs.
TEST_F(StockDrawingTest, SceneDepthIsCapturedFromTheWindow) {
  test::releaseOffscreenGlContext();
  X11WindowRef w = createNativeWindow("Torlen", 320, 240, false);
  makeNativeWindowCurrent(*w);
  // The entry points and the tracked GPU state belong to the previous context, so both are renewed
  // once the window's context is current.
  gl::loadGlEntryPoints(&glProcAddress);
  setGraphicsApi(gaOpenGL);
  resetGpuState();
  {
    // A renderer of its own, as the fixture's was made in the offscreen context. The inner scope
    // ends its life before the window is destroyed.
    Renderer3D r = newRenderer3D();
    StockSim sim = test::pocketedTestStock(96);
    setViewByName(r->camera, "iso");
    fitCameraToBox(r->camera, Box3{-24, -16, -6, 24, 16, 0}, 320, 240, 10);
    setViewSize(*r, 320, 240);
    bindWindowTarget();
    beginWindowFrame(320, 240, 1, 0, 1, 1, true);
    drawSimStockTop(*sim, *r, 0, 1, true, Rect{});
    drawSimStockSides(*sim, *r, 0, 1);
    setViewport(16, 24, 200, 150);
    SceneDepthCapture c = captureSceneDepth(*sim);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.viewport, (GpuRect{16, 24, 200, 150}));
    std::vector<float> captured(200 * 150), window(200 * 150);
    readFramebufferFloats(sim->sceneDepthFramebuffer, 0, 0, 200, 150, captured);
    // Framebuffer 0 is the window itself. This binding goes straight to GL, past the wrappers, and
    // the state is reset after the block.
    gl::glBindFramebuffer(gl::kGlReadFramebuffer, 0);
    gl::glReadPixels(16, 24, 200, 150, gl::kGlDepthComponent, gl::kGlFloat, window.data());
    expectSameDepths(captured, window);
    EXPECT_GT(std::count_if(window.begin(), window.end(), [](float d) { return d < 1; }), 5000);
    EXPECT_EQ(gl::glGetError(), gl::kGlNoError);
    // The sim's GPU objects must be released while the context that made them is still current.
    releaseStockSimGpu(*sim);
  }
  resetGpuState();
  destroyNativeWindow(*w);
  std::string reason;
  // Gives the tests that follow an offscreen context again, with its own entry points and a fresh
  // state.
  ASSERT_TRUE(test::makeOffscreenGlContext(reason)) << reason;
  gl::loadGlEntryPoints(&test::offscreenGlProc);
  resetGpuState();
}

}  // namespace
}  // namespace torlen
