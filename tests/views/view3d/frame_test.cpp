// The 3D view's frames rendered for real with Mesa's software OpenGL (llvmpipe) in the window
// of the views' test program on Xvfb: the targets through the GPU layer's objects, the scene by
// pixel probes of the window, the unwind of a frame that stops early, and the picture capture.
#include "views/view3d/view3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc_status.h"
#include "commands/components/components.h"
#include "document/document.h"
#include "document/material.h"
#include "document/stock.h"
#include "gpu/gl/gl_steps.h"
#include "imaging/image.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_fixtures.h"
#include "ui/render/renderer2d.h"
#include "views/view2d/passes.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/frame_steps.h"
#include "views/view3d/playback.h"
#include "views/view3d/scene_refresh.h"
#include "views/view3d/swept_preview.h"
#include "views/view3d/view3d_oracle.h"

namespace torlen {
namespace {

constexpr int kW = 400, kH = 300;
constexpr UiRect kView{0, 0, kW, kH};

void inView3DContext(const std::function<void()>& f) {
  test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
}

// A pixel's colour is near (r, g, b) within tol in every channel.
bool isColour(const test::Rgba& p, int r, int g, int b, int tol) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Pixels of a square of half-side radius around (x, y) near (r, g, b).
int colourAround(const test::UiPicture& pic, Vec2 at, int r, int g, int b, int tol,
                 int radius = 3) {
  int n = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      n += isColour(pic.at(at.x + dx, at.y + dy), r, g, b, tol);
  return n;
}

// Pixels of the square around (x, y) tinted magenta, as the toolpath lines of these tests are
// drawn: green well below red and blue, which neither the background nor the block shows.
int magentaAround(const test::UiPicture& pic, Vec2 at, int radius = 3) {
  int n = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const test::Rgba p = pic.at(at.x + dx, at.y + dy);
      n += p.g < std::min(p.r, p.b) - 40;
    }
  return n;
}

// A box of a picture: [x0, x1) x [y0, y1) and the colour 0xRRGGBB its pixels are counted for.
struct ProbeBox {
  int x0, y0, x1, y1;
  std::uint32_t rgb;
  int tolerance;
};

// Per box, its pixels within tolerance of its colour, counted by PIL on the picture saved as PNG.
std::vector<int> probeWithPil(const test::UiPicture& pic, const std::vector<ProbeBox>& boxes) {
  test::TempDir dir;
  const std::string png = (dir / "view.png").string();
  pic.savePng(png);
  nlohmann::json in{{"png", png}, {"boxes", nlohmann::json::array()}};
  for (const ProbeBox& b : boxes)
    in["boxes"].push_back({b.x0, b.y0, b.x1, b.y1, b.rgb, b.tolerance});
  return test::runView3dOracle("probe", in).get<std::vector<int>>();
}

// A 3D view with a 200 x 100 x 20 job, seen from straight above and framed, in a window of
// kW x kH; the scene cache goes with each test.
class View3DFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(kW, kH);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    app_->renderer = driver.ctx().renderer;
    DocumentPtr doc = newDocument();
    doc->job.width = doc->baseWidth = 200;
    doc->job.height = doc->baseHeight = 100;
    doc->job.thickness = doc->baseThickness = 20;
    app_->doc = doc;
    app_->settings.simResolution = 128;
    inView3DContext([&] {
      releaseSceneCache3D(*app_);
      app_->renderer3d = newRenderer3D();
    });
    look("top");
  }
  void TearDown() override {
    view3DPassHook() = nullptr;
    inView3DContext([&] {
      releaseSceneCache3D(*app_);
      dropAppState(app_);
    });
  }

  // The camera from a named direction, framing the stock box.
  void look(const char* name) {
    OrbitCamera& camera = app_->renderer3d->camera;
    setViewByName(camera, name);
    const JobSetup& job = app_->doc->job;
    const Rect r = stockRect(job);
    Box3 box;
    box.minX = r.minX;
    box.minY = r.minY;
    box.maxX = r.maxX;
    box.maxY = r.maxY;
    box.minZ = stockBottomZ(job);
    box.maxZ = stockTopZ(job);
    fitCameraToBox(camera, box, kW, kH, 30);
    setViewSize(*app_->renderer3d, kW, kH);
  }
  Vec2 screenOf(const Vec3& p) { return projectToScreen(app_->renderer3d->camera, p); }

  const test::UiPicture& frames(int n = 2) {
    return test::UiDriver::get().run(
        test::UiScript{}, [&](UiContext&, int) { drawView3D(*app_, kView); }, n);
  }
  // A toolpath of one cut of the colour from a to b, its home at a.
  void addToolpathLine(const Vec3& a, const Vec3& b, std::uint32_t colour, std::int64_t side = 0) {
    auto t = std::make_shared<Toolpath>();
    t->sheet = app_->doc->activeSheet;
    t->side = side;
    t->homeX = a.x;
    t->homeY = a.y;
    t->homeZ = a.z;
    t->color = {static_cast<float>(colour & 255) / 255, static_cast<float>(colour >> 8 & 255) / 255,
                static_cast<float>(colour >> 16 & 255) / 255};
    addFeed(*t, b, 1000);
    app_->doc->toolpaths.push_back(t);
    app_->command.toolpathDrawingsStale = true;
  }
  void showPreview() {
    app_->dock.activeFeature = fkPreview;
    app_->simulation.shown = true;
  }
  // A bumpy 200 x 100 relief surface as the view holds it, 2 mm cells, heights -7 to -1.
  void bumpyRelief() {
    syncRelief(*app_);
    app_->relief->components.push_back(newComponent());
    app_->relief->dirty = false;
    app_->view3D.reliefSurfaceDirty = false;
    inView3DContext([&] {
      app_->view3D.reliefSurface = newHeightFieldSurface(100, 50, {0, 0}, 2);
      std::vector<float> heights(100 * 50);
      for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 100; ++i)
          heights[static_cast<std::size_t>(j * 100 + i)] =
              static_cast<float>(-4 + 3 * std::sin(i * 0.2) * std::cos(j * 0.3));
      uploadHeights(*app_->view3D.reliefSurface, heights);
    });
  }

  AppStateRef app_;
};

constexpr std::uint32_t kMagenta = 0xFFu | 0x00u << 8 | 0xFFu << 16 | 0xFFu << 24;

// The first frame makes the camera and frames the block in it, as Zoom Extents leaves it.
TEST_F(View3DFrameTest, TheFirstFrameFramesTheBlock) {
  inView3DContext([&] { app_->renderer3d = nullptr; });
  app_->mainWindow.viewRect = kView;
  frames(1);
  ASSERT_TRUE(app_->renderer3d);
  const OrbitCamera first = app_->renderer3d->camera;
  zoomExtents3D(*app_);
  const OrbitCamera& framed = app_->renderer3d->camera;
  EXPECT_NEAR(first.target.x, framed.target.x, 1e-9);
  EXPECT_NEAR(first.target.y, framed.target.y, 1e-9);
  EXPECT_NEAR(first.target.z, framed.target.z, 1e-9);
  EXPECT_NEAR(first.distance, framed.distance, 1e-9);
}

TEST_F(View3DFrameTest, TargetsFollowTheSizeAndTheSampleRequest) {
  inView3DContext([&] {
    SceneCache3D& c = ensureViewTargets(*app_, 120, 90, true);
    EXPECT_EQ(c.multisampled->samples, 4);
    EXPECT_EQ(c.resolve->samples, 0);
    const GpuFramebuffer ms = c.multisampled, rs = c.resolve;
    ensureViewTargets(*app_, 120, 90, true);
    EXPECT_EQ(c.multisampled, ms) << "the same size twice replaces nothing";
    EXPECT_EQ(c.resolve, rs);
    ensureViewTargets(*app_, 121, 90, true);
    EXPECT_NE(c.multisampled, ms) << "a one-pixel resize replaces both";
    EXPECT_NE(c.resolve, rs);
    EXPECT_EQ(c.width, 121);
    ensureViewTargets(*app_, 121, 90, false);
    EXPECT_EQ(c.multisampled->samples, 0) << "antialiasing off: single-sampled at the same size";
    EXPECT_EQ(c.requestedSamples, 0);
    ensureViewTargets(*app_, 5, 5, true);
    EXPECT_EQ(c.multisampled->width, 8);
    EXPECT_EQ(c.resolve->height, 8);
  });
}

TEST_F(View3DFrameTest, RefusedMultisamplingFallsBackOncePerSize) {
  inView3DContext([&] {
    gl::setMultisampleRefused(true);
    const std::int64_t asked = gl::glMultisampleRequests();
    SceneCache3D& c = ensureViewTargets(*app_, 64, 48, true);
    ensureViewTargets(*app_, 64, 48, true);
    gl::setMultisampleRefused(false);
    EXPECT_EQ(c.multisampled->samples, 0);
    EXPECT_EQ(c.requestedSamples, 4);
    EXPECT_TRUE(c.resolve);
    EXPECT_EQ(gl::glMultisampleRequests() - asked, 1);
  });
}

TEST_F(View3DFrameTest, ALostResolveTargetIsMadeAgain) {
  inView3DContext([&] {
    SceneCache3D& c = ensureViewTargets(*app_, 64, 48, true);
    freeGpuFramebuffer(c.resolve);
    c.resolve.reset();  // as when making it failed
    ensureViewTargets(*app_, 64, 48, true);
    ASSERT_TRUE(c.resolve);
    EXPECT_EQ(c.resolve->width, 64);
  });
}

TEST_F(View3DFrameTest, BackgroundRowsAreTheThemeGradient) {
  app_->view3D.showMaterialBlock = false;
  const test::UiPicture& pic = frames();
  int top = 0, bottom = 0;
  for (int x = 0; x < kW; ++x) {
    top += isColour(pic.at(x, 0), 0xC9, 0xD6, 0xE6, 1);
    bottom += isColour(pic.at(x, kH - 1), 0xED, 0xF1, 0xF6, 1);
  }
  EXPECT_EQ(top, kW) << test::describe(pic.at(0, 0));
  EXPECT_EQ(bottom, kW) << test::describe(pic.at(0, kH - 1));
  const std::vector<int> pil =
      probeWithPil(pic, {{0, 0, kW, 1, 0xC9D6E6, 1}, {0, kH - 1, kW, kH, 0xEDF1F6, 1}});
  EXPECT_EQ(pil, (std::vector<int>{kW, kW})) << "PIL's reading of the saved picture";
}

TEST_F(View3DFrameTest, TheBlockRebuildsOnlyOnAChangeOfSkin) {
  frames();
  SceneCache3D& c = *sceneCache3D(*app_);
  EXPECT_EQ(c.block->dirty, 0);
  EXPECT_EQ(c.background->dirty, 0);
  const std::uint32_t first = c.block->vertices.at(0).colour;
  frames();
  EXPECT_EQ(c.block->dirty, 0) << "two identical frames rebuild nothing";
  EXPECT_EQ(c.background->dirty, 0);
  EXPECT_EQ(c.edges->dirty, 0);
  EXPECT_EQ(c.axes->dirty, 0);
  const std::uint8_t other = currentSheetSkin(*app_) == 3 ? 4 : 3;
  app_->doc->job.skin = std::string(skinName(other));
  ASSERT_EQ(currentSheetSkin(*app_), other);
  inView3DContext([&] { materialBlockPass(*app_); });
  EXPECT_EQ(c.block->dirty, 1);
  const Rgb want = skinColor(other);
  EXPECT_EQ(c.block->vertices.at(0).colour, packColor(want[0], want[1], want[2], 1));
  EXPECT_NE(c.block->vertices.at(0).colour, first);
}

TEST_F(View3DFrameTest, TheWorkAxesStartAtTheWorkOrigin) {
  struct Case {
    StockOrigin origin;
    Vec3 alongX;  // a point on the X axis, a fifth of its length from the origin
  };
  // The axes are 0.15 x 100 = 15 mm long.
  const Case cases[] = {{soBottomLeft, {5, 0, 0}}, {soCenter, {5, 0, 0}}};
  for (const Case& k : cases) {
    app_->doc->job.origin = k.origin;
    look("top");
    const test::UiPicture& pic = frames();
    EXPECT_GT(colourAround(pic, screenOf(k.alongX), 220, 40, 40, 40, 1), 0)
        << "origin " << int(k.origin);
    // The projected origin of the other case shows no X axis here.
    const Vec3 away = k.origin == soCenter ? Vec3{-95, -45, 0} : Vec3{105, 55, 0};
    EXPECT_EQ(colourAround(pic, screenOf(away), 220, 40, 40, 40, 2), 0)
        << "origin " << int(k.origin);
  }
}

TEST_F(View3DFrameTest, WithZZeroOnTheBedTheAxesShowThroughTheModel) {
  struct Case {
    ZZero zZero;
    float reliefZ;  // a flat relief over the whole stock, above the work origin
    bool shown;
  };
  const Case cases[] = {{zzMachineBed, 10, true}, {zzMaterialSurface, 5, false}};
  app_->relief = std::make_shared<Relief>();
  app_->relief->components.push_back(newComponent());
  app_->relief->dirty = false;
  app_->view3D.reliefSurfaceDirty = false;
  app_->view3D.showMaterialBlock = false;
  app_->doc->job.origin = soCenter;  // the axes in the middle, away from the triad
  for (const Case& c : cases) {
    app_->doc->job.zZero = c.zZero;
    look("top");
    inView3DContext([&] {
      app_->view3D.reliefSurface = newHeightFieldSurface(100, 50, {-100, -50}, 2);
      uploadHeights(*app_->view3D.reliefSurface, std::vector<float>(100 * 50, c.reliefZ));
    });
    const test::UiPicture& pic = frames();
    EXPECT_EQ(colourAround(pic, screenOf({5, 0.5, 0}), 220, 40, 40, 40, 1) > 0, c.shown)
        << "Z zero " << int(c.zZero);
    inView3DContext([&] { app_->view3D.reliefSurface.reset(); });
  }
}

// The toolpath under the pointer gets its arrows and the ring around its start and end markers;
// the other toolpath only its discs.
TEST_F(View3DFrameTest, TheHoveredToolpathsMarkersGetTheirRing) {
  app_->settings.showToolpaths3D = true;
  app_->view3D.showMaterialBlock = false;
  // A flat relief over the material, so that the markers are drawn on its surface.
  syncRelief(*app_);
  Relief& relief = *app_->relief;
  ComponentRef plate = newComponent(relief, "Plate", "shape");
  plate->field = newHeightGrid(relief.width, relief.height, {relief.ox, relief.oy}, relief.cell, 1);
  addComponent(relief, plate, true);
  const double z = stockTopZ(app_->doc->job) + 0.5;
  addToolpathLine({20, 30, z}, {180, 30, z}, kMagenta);
  addToolpathLine({20, 70, z}, {180, 70, z}, kMagenta);
  const auto ringAt = [&](const test::UiPicture& pic, const Vec3& p) {
    const Vec2 at = screenOf(p);
    int n = 0;
    for (const Vec2 d : {Vec2{10, 0}, Vec2{-10, 0}, Vec2{0, 10}, Vec2{0, -10}})
      n += colourAround(pic, at + d, 47, 168, 75, 45, 1) > 0;
    return n;
  };
  for (const double y : {30.0, 70.0}) {
    test::UiScript script;
    script.moveTo(screenOf({100, y, z}).x, screenOf({100, y, z}).y);
    const test::UiPicture& pic = test::UiDriver::get().run(
        script, [&](UiContext&, int) { drawView3D(*app_, kView); }, 3);
    // A toolpath of one feed move starts and ends where that move ends.
    const Vec3 hovered{180, y, z}, other{180, 100 - y, z};
    EXPECT_GE(ringAt(pic, hovered), 3) << y;
    EXPECT_EQ(ringAt(pic, other), 0) << y;
    EXPECT_GT(colourAround(pic, screenOf(other), 47, 168, 75, 45, 1), 0) << "its disc, " << y;
  }
}

// The arrows of the hovered toolpath point the way its moves run: each arrow's arms spread
// wider at its tail than at its head.
TEST_F(View3DFrameTest, TheArrowsPointTheWayTheMovesRun) {
  app_->settings.showToolpaths3D = true;
  const double z = stockTopZ(app_->doc->job);
  for (const bool forwards : {true, false}) {
    app_->doc->toolpaths.clear();
    if (forwards)
      addToolpathLine({20, 50, z}, {180, 50, z}, kMagenta);
    else
      addToolpathLine({180, 50, z}, {20, 50, z}, kMagenta);
    const Vec2 pointer = screenOf({100, 50, z});
    test::UiScript script;
    script.moveTo(pointer.x, pointer.y);
    const test::UiPicture& pic = test::UiDriver::get().run(
        script, [&](UiContext&, int) { drawView3D(*app_, kView); }, 3);
    const auto magenta = [&](int x, int y) {
      const test::Rgba p = pic.at(x, y);
      return p.g < std::min(p.r, p.b) - 40;
    };
    // Per column, how far off the line the arrows' arms reach.
    const int line = static_cast<int>(std::lround(pointer.y));
    std::vector<int> spread(kW, 0);
    for (int x = 0; x < kW; ++x)
      for (int d = 2; d <= 14; ++d)
        if (magenta(x, line - d) || magenta(x, line + d)) spread[x] = d;
    // Each run of columns with arms is one arrow: compare its two ends.
    int tailWider = 0, headWider = 0;
    for (int x = 0; x < kW;) {
      if (spread[x] == 0) {
        ++x;
        continue;
      }
      const int first = x;
      while (x < kW && spread[x] > 0) ++x;
      const int last = x - 1;
      if (last - first < 3) continue;
      const int left = std::max(spread[first], spread[first + 1]);
      const int right = std::max(spread[last], spread[last - 1]);
      // Moving to +x the tail is on the left.
      if ((left > right) == forwards && left != right) ++tailWider;
      if ((left < right) == forwards && left != right) ++headWider;
    }
    EXPECT_GE(tailWider, 3) << forwards;
    EXPECT_EQ(headWider, 0) << forwards;
  }
}

TEST(AxisGizmo, SideOnAxesAre26PixelsAlongTheScreen) {
  struct Case {
    const char* view;
    Vec3 axis;
    Vec2 want;
  };
  const Case cases[] = {{"front", {1, 0, 0}, {26, 0}},  {"front", {0, 0, 1}, {0, -26}},
                        {"front", {0, 1, 0}, {0, 0}},   {"top", {1, 0, 0}, {26, 0}},
                        {"top", {0, 1, 0}, {0, -26}},   {"right", {0, 1, 0}, {26, 0}},
                        {"right", {0, 0, 1}, {0, -26}}, {"back", {1, 0, 0}, {-26, 0}}};
  for (const Case& c : cases) {
    OrbitCamera camera;
    setViewByName(camera, c.view);
    const Vec2 d = axisGizmoOffset(c.axis.x, c.axis.y, c.axis.z, viewMatrix(camera));
    EXPECT_NEAR(d.x, c.want.x, 0.05) << c.view << " " << c.axis.x << c.axis.y << c.axis.z;
    EXPECT_NEAR(d.y, c.want.y, 0.05) << c.view << " " << c.axis.x << c.axis.y << c.axis.z;
  }
}

// Off the named views too: the triad's arms against a numpy model of the camera's view matrix.
TEST(AxisGizmo, ArmsFollowTheViewMatrixModel) {
  nlohmann::json in = nlohmann::json::array();
  std::vector<std::pair<OrbitCamera, Vec3>> cases;
  for (const double yaw : {-0.61, 0.3, 2.0, -2.8})
    for (const double pitch : {0.61, 0.1, -0.4, 1.2})
      for (const Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        OrbitCamera camera;
        camera.yaw = yaw;
        camera.pitch = pitch;
        cases.emplace_back(camera, axis);
        in.push_back({{"yaw", yaw}, {"pitch", pitch}, {"axis", {axis.x, axis.y, axis.z}}});
      }
  const nlohmann::json want = test::runView3dOracle("gizmo", in);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& [camera, axis] = cases[k];
    const Vec2 d = axisGizmoOffset(axis.x, axis.y, axis.z, viewMatrix(camera));
    EXPECT_NEAR(d.x, want[k][0].get<double>(), 1e-3) << in[k].dump();
    EXPECT_NEAR(d.y, want[k][1].get<double>(), 1e-3) << in[k].dump();
  }
}

TEST_F(View3DFrameTest, TheTriadIsDrawnInTheLowerLeftCorner) {
  look("front");
  const test::UiPicture& pic = frames();
  // X points right from (40, kH - 40): its line, and its label at the line's end + (3, 4).
  EXPECT_GT(colourAround(pic, {53, kH - 40}, 0xDC, 0x28, 0x28, 30, 1), 0);
  int label = 0;
  for (int y = kH - 50; y < kH - 34; ++y)
    for (int x = 68; x < 80; ++x) {
      const test::Rgba p = pic.at(x, y);
      label += p.r - p.g > 60 && p.r - p.b > 60;
    }
  EXPECT_GT(label, 3);
  // Z points up.
  EXPECT_GT(colourAround(pic, {40, kH - 53}, 0x28, 0x5A, 0xDC, 30, 1), 0);
  // The label is inked in the X axis's red: each of its pixels, as PIL reads them, is 0xDC2828
  // laid over the background by the glyph's coverage.
  test::TempDir dir;
  const std::string png = (dir / "triad.png").string();
  pic.savePng(png);
  const nlohmann::json ink = test::runView3dOracle(
      "ink", {{"png", png}, {"box", {68, kH - 50, 80, kH - 34}}, {"ink", 0xDC2828}});
  EXPECT_GT(ink["inked"].get<int>(), 3) << ink.dump();
  EXPECT_GT(ink["strongest"].get<double>(), 0.8) << ink.dump();
  EXPECT_LT(ink["off"].get<double>(), 6) << ink.dump();
}

TEST_F(View3DFrameTest, ToolpathLinesFollowTheirSettingsAndBatches) {
  app_->view3D.showMaterialBlock = false;
  addToolpathLine({20, 50, 0}, {180, 50, 0}, kMagenta);
  // A second toolpath without moves draws nothing.
  app_->doc->toolpaths.push_back(std::make_shared<Toolpath>());
  const Vec2 probe = screenOf({100, 50, 0});
  app_->settings.showToolpaths3D = true;
  EXPECT_GT(magentaAround(frames(), probe), 0);
  EXPECT_EQ(app_->view3D.stats.toolpathSegments, 1);
  app_->settings.showToolpaths3D = false;
  EXPECT_EQ(magentaAround(frames(), probe), 0);
  EXPECT_EQ(app_->view3D.stats.toolpathSegments, 0);
}

// The machine view draws the job's own path with showToolpathsMachine, never the design's
// toolpaths, and the travel envelope of the profile with its showEnvelope.
TEST_F(View3DFrameTest, TheMachineViewDrawsTheJobPathAndTheEnvelope) {
  app_->view3D.showMaterialBlock = false;
  app_->settings.showToolpaths3D = true;
  app_->view.activeView = 2;
  app_->view3D.jobShown = true;
  addToolpathLine({20, 30, 0}, {180, 30, 0}, kMagenta);
  addToolpathLine({20, 70, 0}, {180, 70, 0}, kMagenta);
  app_->machine.machineJob.toolpaths.push_back(app_->doc->toolpaths.back());
  app_->doc->toolpaths.pop_back();
  app_->machine.machineJob.program = {"G1X180Y70F1000"};
  MachineProfile profile = newMachineProfile("Bench");
  profile.travel = {190, 90, 40};
  profile.showEnvelope = false;
  app_->machines = {profile};
  app_->machine.axisDirection = {1, 1, 1};
  const Vec2 job = screenOf({100, 70, 0}), design = screenOf({100, 30, 0});
  const Vec2 edge = screenOf({190, 50, 40});
  app_->settings.showToolpathsMachine = true;
  const test::UiPicture withPath = frames();
  EXPECT_GT(magentaAround(withPath, job), 0);
  EXPECT_EQ(magentaAround(withPath, design), 0);
  EXPECT_EQ(app_->view3D.stats.toolpathSegments, 1);
  // The envelope's blue, half see-through: blue well above red, as neither the background
  // nor the block has it.
  const auto envelopeAt = [&](const test::UiPicture& pic) {
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      const test::Rgba p = pic.at(edge.x + dx, edge.y);
      n += p.b > p.r + 60;
    }
    return n;
  };
  EXPECT_EQ(envelopeAt(withPath), 0);
  app_->settings.showToolpathsMachine = false;
  app_->machines[0].showEnvelope = true;
  const test::UiPicture& without = frames();
  EXPECT_EQ(magentaAround(without, job), 0);
  EXPECT_GT(envelopeAt(without), 0) << "the envelope's X edge";
}

TEST_F(View3DFrameTest, TheSimulationClipsToolpathsBelowTheirClipZ) {
  app_->settings.showToolpaths3D = true;
  look("front");
  // A toolpath that cuts nothing below the stock, drawn as a vertical line beside the stock from
  // 10 mm above its top to 10 mm below its bottom.
  auto t = std::make_shared<Toolpath>();
  t->sheet = app_->doc->activeSheet;
  app_->doc->toolpaths.push_back(t);
  rebuildToolpathBatches(*app_);
  inView3DContext([&] {
    LineBatch batch = newLineBatch();
    addLine(*batch, {230, 50, 10}, {230, 50, -30}, kMagenta);
    app_->view3D.toolpathBatches = {batch};
  });
  const Vec2 above = screenOf({230, 50, 5}), below = screenOf({230, 50, -25});
  const test::UiPicture& plain = frames();
  EXPECT_GT(magentaAround(plain, above, 1), 0);
  EXPECT_GT(magentaAround(plain, below, 1), 0);
  showPreview();
  const test::UiPicture& clipped = frames();
  ASSERT_TRUE(app_->simulation.stock);
  EXPECT_GT(magentaAround(clipped, above, 1), 0);
  EXPECT_EQ(magentaAround(clipped, below, 1), 0);
}

TEST(OtherSideMirror, TurnsTheOtherSideOverOntoThisOne) {
  struct Case {
    bool flipHorizontal;
    double cell;
    Vec3 in, want;
  };
  // Stock (0, 0)-(200, 100), top 0, bottom -20: the middle is at -10.
  const Case cases[] = {{false, 0, {30, 20, -5}, {30, 80, -15.05}},
                        {true, 0, {30, 20, -5}, {170, 20, -15.05}},
                        {false, 0.4, {0, 0, 0}, {0, 100, -20.2}},
                        {true, 0.06, {200, 100, -20}, {0, 100, -0.05}}};
  for (const Case& c : cases) {
    JobSetup job;
    job.width = 200;
    job.height = 100;
    job.thickness = 20;
    job.flipHorizontal = c.flipHorizontal;
    const auto& m = otherSideMirror(job, c.cell).m;
    const Vec3 got{m[0] * c.in.x + m[4] * c.in.y + m[8] * c.in.z + m[12],
                   m[1] * c.in.x + m[5] * c.in.y + m[9] * c.in.z + m[13],
                   m[2] * c.in.x + m[6] * c.in.y + m[10] * c.in.z + m[14]};
    EXPECT_NEAR(got.x, c.want.x, 1e-4) << c.flipHorizontal << " " << c.cell;
    EXPECT_NEAR(got.y, c.want.y, 1e-4) << c.flipHorizontal << " " << c.cell;
    EXPECT_NEAR(got.z, c.want.z, 1e-4) << c.flipHorizontal << " " << c.cell;
  }
}

// The mirror against a numpy model (a half turn about the stock's centre line, lowered by e),
// for origins and Z zeros that move the stock off (0, 0, 0).
TEST(OtherSideMirror, EqualsTheHalfTurnModel) {
  const std::vector<Vec3> points{{0, 0, 0}, {30, 20, -5}, {-70, 44, -18}, {130, -60, 3}};
  nlohmann::json in = nlohmann::json::array();
  std::vector<std::pair<JobSetup, double>> cases;
  for (const StockOrigin origin : {soBottomLeft, soCenter})
    for (const ZZero zZero : {zzMaterialSurface, zzMachineBed})
      for (const bool flip : {false, true})
        for (const double cell : {0.0, 0.5}) {
          JobSetup job;
          job.width = 200;
          job.height = 100;
          job.thickness = 20;
          job.origin = origin;
          job.zZero = zZero;
          job.flipHorizontal = flip;
          const Rect r = stockRect(job);
          nlohmann::json c{{"rect", {r.minX, r.minY, r.maxX, r.maxY}},
                           {"top", stockTopZ(job)},
                           {"bottom", stockBottomZ(job)},
                           {"flip", flip},
                           {"cell", cell},
                           {"points", nlohmann::json::array()}};
          for (const Vec3& p : points) c["points"].push_back({p.x, p.y, p.z});
          in.push_back(c);
          cases.emplace_back(job, cell);
        }
  const nlohmann::json want = test::runView3dOracle("mirror", in);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& m = otherSideMirror(cases[k].first, cases[k].second).m;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Vec3& p = points[i];
      const double got[3] = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[a], want[k][i][a].get<double>(), 1e-4) << in[k].dump() << " point " << i;
    }
  }
}

TEST_F(View3DFrameTest, TheOtherSidesToolpathsAreTurnedOverWhileTheSimulationIsShown) {
  app_->settings.showToolpaths3D = true;
  app_->doc->job.doubleSided = true;
  // Beside the stock, so that nothing hides it, on the bottom side.
  addToolpathLine({100, -8, -2}, {140, -8, -2}, kMagenta, 1);
  const Vec2 own = screenOf({120, -8, -2});
  // The line's end turned over by the numpy model of the mirror, with the stock's cell.
  const auto turned = [&](double cell) {
    const JobSetup& job = app_->doc->job;
    const Rect r = stockRect(job);
    const nlohmann::json want = test::runView3dOracle(
        "mirror", nlohmann::json::array({{{"rect", {r.minX, r.minY, r.maxX, r.maxY}},
                                          {"top", stockTopZ(job)},
                                          {"bottom", stockBottomZ(job)},
                                          {"flip", job.flipHorizontal},
                                          {"cell", cell},
                                          {"points", {{140, -8, -2}}}}}));
    const auto& q = want[0][0];
    return screenOf({q[0].get<double>(), q[1].get<double>(), q[2].get<double>()});
  };
  const test::UiPicture& modelView = frames();
  EXPECT_EQ(magentaAround(modelView, own), 0);
  EXPECT_EQ(magentaAround(modelView, turned(0)), 0);
  showPreview();
  const test::UiPicture& simulated = frames();
  ASSERT_TRUE(app_->simulation.stock);
  EXPECT_EQ(magentaAround(simulated, own), 0);
  EXPECT_GT(magentaAround(simulated, turned(app_->simulation.stock->cell), 1), 0);
}

// A two-sided Preview cuts the other side first: until the stock is turned over the lines and
// the swept tool drawn over it are that side's.
TEST(SimulationSide, IsTheOtherSideUntilTheStockIsTurnedOver) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->doc->activeSide = 1;
  EXPECT_EQ(simulationSide(*app), 1) << "no simulation";
  app->simulation.stock = std::make_shared<StockSimObject>();
  StockSimObject& sim = *app->simulation.stock;
  sim.flipIndex = 4;
  EXPECT_EQ(simulationSide(*app), 1) << "a one-sided job";
  app->doc->job.doubleSided = true;
  EXPECT_EQ(simulationSide(*app), 0) << "before the flip";
  sim.flipped = true;
  EXPECT_EQ(simulationSide(*app), 1) << "after the flip";
  sim.flipped = false;
  sim.flipIndex = -1;
  EXPECT_EQ(simulationSide(*app), 1) << "nothing of the other side to cut";
}

TEST_F(View3DFrameTest, TheSimulatedToolIsDrawnOnlyWhileTheSimulationIsShown) {
  look("front");
  app_->view3D.simToolPosValid = true;
  app_->simulation.toolPos = {100, 50, 0};
  const Vec2 probe = screenOf({100, 50, 15});
  // The preview has ended: the tool's last position leaves no marker over the model.
  EXPECT_EQ(colourAround(frames(), probe, 20, 20, 20, 25, 1), 0);
  showPreview();
  EXPECT_GT(colourAround(frames(), probe, 20, 20, 20, 25, 1), 0);
}

TEST_F(View3DFrameTest, APassThatRaisesUnwindsTheFrame) {
  bool raised = false;
  std::size_t clipsBefore = 0, clipsAfter = 0;
  view3DPassHook() = [] { throw ValueError("a pass failed"); };
  test::UiDriver::get().run(test::UiScript{}, [&](UiContext& ui, int) {
    Renderer2D& r = *ui.renderer;
    clipsBefore = r.clips[static_cast<std::size_t>(r.currentLayer)].size();
    try {
      drawView3D(*app_, kView);
    } catch (const ValueError& e) {
      raised = std::string(e.what()) == "a pass failed";
    }
    clipsAfter = r.clips[static_cast<std::size_t>(r.currentLayer)].size();
    EXPECT_EQ(gl::glRenderTargetDepth(), 0u) << "the view's target is no longer bound";
  });
  EXPECT_TRUE(raised);
  EXPECT_EQ(clipsAfter, clipsBefore);
  view3DPassHook() = nullptr;
  bool glError = true;
  const test::UiPicture& pic = test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) {
    while (gl::glHadError()) {}
    drawView3D(*app_, kView);
    // A second timer query begun while the first still ran would be an error here.
    glError = gl::glHadError();
  });
  EXPECT_FALSE(glError);
  EXPECT_TRUE(isColour(pic.at(kW / 2, 0), 0xC9, 0xD6, 0xE6, 1)) << test::describe(pic.at(200, 0));
}

// Whatever the drawing before the view left enabled or set, the frame draws the same picture:
// after the UI's own state, the GL defaults a window's first frame meets, and a stranger state.
TEST_F(View3DFrameTest, TheSamePictureWhateverStateTheDrawingBeforeLeft) {
  app_->settings.showToolpaths3D = true;
  // A bumpy relief surface as the view holds it, toolpaths crossing over it.
  syncRelief(*app_);
  app_->relief->components.push_back(newComponent());
  app_->relief->dirty = false;
  app_->view3D.reliefSurfaceDirty = false;
  inView3DContext([&] {
    app_->view3D.reliefSurface = newHeightFieldSurface(100, 50, {0, 0}, 2);
    std::vector<float> heights(100 * 50);
    for (int j = 0; j < 50; ++j)
      for (int i = 0; i < 100; ++i)
        heights[static_cast<std::size_t>(j * 100 + i)] =
            static_cast<float>(-4 + 3 * std::sin(i * 0.2) * std::cos(j * 0.3));
    uploadHeights(*app_->view3D.reliefSurface, heights);
  });
  addToolpathLine({20, 30, -3}, {180, 70, -3}, kMagenta);
  addToolpathLine({20, 70, -3}, {180, 30, -3}, kMagenta);
  look("iso");
  const auto picture = [&](const std::function<void()>& before) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(kW * kH * 4));
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) {
      before();
      drawView3D(*app_, kView);
      readFramebufferPixels(sceneCache3D(*app_)->resolve, 0, 0, kW, kH, p);
    });
    return p;
  };
  const auto differing = [](const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < a.size(); ++k) n += a[k] != b[k];
    return n;
  };
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"the GL defaults", [] { setBlendMode(bmOff); }},
      {"a stranger state",
       [] {
         setBlendMode(bmMax);
         setDepthFunc(dfAlways);
         setCullFront(true);
         setColorWrite(false);
         setScissor(0, 0, 16, 16);
       }},
      {"the UI's state again", [] {}},
  };
  frames(4);
  const std::vector<std::uint8_t> usual = picture([] {});
  for (const Case& c : cases) EXPECT_EQ(differing(usual, picture(c.before)), 0u) << c.what;
}

// The light path (no multisampling, one target) draws the full path's picture but for the
// smoothing of edges and the relief's coarser level of detail: at most 3 % of the pixels differ
// by more than 24 in a channel, and on average a channel differs by less than 2.
TEST_F(View3DFrameTest, TheLightPathDrawsTheFullPathsPicture) {
  app_->settings.showToolpaths3D = true;
  bumpyRelief();
  addToolpathLine({20, 30, 1}, {180, 70, 1}, kMagenta);
  look("iso");
  const auto picture = [&] {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(kW * kH * 4));
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) {
      drawView3D(*app_, kView);
      readFramebufferPixels(sceneCache3D(*app_)->resolve, 0, 0, kW, kH, p);
    });
    return p;
  };
  frames(3);
  const std::vector<std::uint8_t> full = picture();
  EXPECT_EQ(app_->view3D.stats.samples, 4);
  setLightScenePath(*app_->renderer3d, true);
  frames(3);
  const std::vector<std::uint8_t> light = picture();
  const SceneCache3D& c = *sceneCache3D(*app_);
  EXPECT_EQ(app_->view3D.stats.samples, 0);
  EXPECT_EQ(c.multisampled, c.resolve) << "drawn straight into the picture";
  EXPECT_EQ(c.shown, c.resolve) << "a still camera gets the full size";
  std::size_t far = 0;
  double sum = 0;
  for (std::size_t k = 0; k < full.size(); k += 4) {
    int worst = 0;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const int d = std::abs(full[k + ch] - light[k + ch]);
      worst = std::max(worst, d);
      sum += d;
    }
    far += worst > 24;
  }
  const double pixels = kW * kH;
  EXPECT_LE(static_cast<double>(far), 0.03 * pixels);
  EXPECT_LT(sum / (3 * pixels), 2.0);
  EXPECT_GT(magentaAround(frames(), {kW / 2.0, kH / 2.0}, 140), 20) << "the toolpath is drawn";
}

// While the camera moves the light path draws at half size: the lines still show, the hover
// pick reads the reduced depth at the pointer's place, and the first still frame is full size.
TEST_F(View3DFrameTest, TheLightPathHalvesThePictureWhileTheCameraMoves) {
  app_->settings.showToolpaths3D = true;
  bumpyRelief();
  addToolpathLine({20, 50, 0}, {180, 50, 0}, kMagenta);
  setLightScenePath(*app_->renderer3d, true);
  View3DState& v = app_->view3D;
  const auto frameAt = [&](double x, double y, const std::function<void()>& before) {
    test::UiScript script;
    script.moveTo(x, y);
    return test::UiDriver::get().run(script, [&](UiContext&, int) {
      before();
      drawView3D(*app_, kView);
    });
  };
  frameAt(150, 100, [] {});
  const Vec3 still = v.hoverPoint;
  ASSERT_TRUE(v.hoverOnModel);
  const SceneCache3D& c = *sceneCache3D(*app_);
  EXPECT_EQ(c.shown, c.resolve);
  // A turn of the camera so small that the point under the pointer barely moves.
  app_->frameValues.idleRedraw = true;
  const test::UiPicture& moving = frameAt(151, 100, [&] { app_->renderer3d->camera.yaw += 1e-4; });
  ASSERT_TRUE(c.reduced);
  EXPECT_EQ(c.shown, c.reduced);
  EXPECT_EQ(c.reduced->width, kW / 2);
  EXPECT_EQ(c.reduced->height, kH / 2);
  EXPECT_GT(magentaAround(moving, screenOf({100, 50, 0})), 0);
  EXPECT_TRUE(v.hoverOnModel) << "the pick found the relief";
  EXPECT_NEAR(v.hoverPoint.x, still.x, 3);
  EXPECT_NEAR(v.hoverPoint.y, still.y, 3);
  EXPECT_NEAR(v.hoverPoint.z, still.z, 1);
  // Frames due only to the loop's timer keep an unchanged picture, but never a reduced one.
  frameAt(151, 100, [] {});
  EXPECT_EQ(c.shown, c.resolve) << "a still camera draws the full picture again";
  frameAt(151, 100, [] {});
  EXPECT_EQ(c.shown, c.resolve);
  app_->frameValues.idleRedraw = false;
  inView3DContext([&] {
    const std::shared_ptr<Image> image = captureView3D(*app_);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, kW);
  });
}

// TORLEN_3D_PATH chooses the path; otherwise a software renderer gets the light one.
TEST(LightScenePath, TheEnvironmentChoosesElseTheRenderer) {
  const char* before = std::getenv("TORLEN_3D_PATH");
  const std::string kept = before ? before : "";
  struct Case {
    const char* value;  // nullptr: unset
    bool software, light;
  };
  const Case cases[] = {{nullptr, true, true}, {nullptr, false, false}, {"light", false, true},
                        {"full", true, false}, {"", true, true},        {"other", false, false}};
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("TORLEN_3D_PATH", c.value, 1);
    else
      ::unsetenv("TORLEN_3D_PATH");
    EXPECT_EQ(wantsLightScenePath(c.software), c.light)
        << (c.value ? c.value : "unset") << " " << c.software;
  }
  if (before)
    ::setenv("TORLEN_3D_PATH", kept.c_str(), 1);
  else
    ::unsetenv("TORLEN_3D_PATH");
  Renderer3DObject r;
  const double dist = r.hfOptions.dist;
  setLightScenePath(r, true);
  setLightScenePath(r, true);
  EXPECT_EQ(r.hfOptions.dist, 2 * dist) << "twice the spacing, once";
  setLightScenePath(r, false);
  EXPECT_EQ(r.hfOptions.dist, dist);
}

TEST_F(View3DFrameTest, AStillPointerTriggersNoHoverPickWhateverTheCameraDoes) {
  auto frameAt = [&](double x, double y) {
    test::UiScript script;
    script.moveTo(x, y);
    test::UiDriver::get().run(script, [&](UiContext&, int) { drawView3D(*app_, kView); });
  };
  View3DState& v = app_->view3D;
  frameAt(200, 150);
  EXPECT_TRUE(v.pointerOver3D);
  EXPECT_EQ(v.hoverPickPointer.x, 200);
  const Vec3 first = v.hoverPoint;
  // The status bar's position is the point under the pointer, not the origin.
  EXPECT_TRUE(app_->view.pointer3dOver);
  EXPECT_EQ(app_->view.pointer3d.x, first.x);
  EXPECT_EQ(app_->view.pointer3d.y, first.y);
  EXPECT_EQ(app_->view.pointer3dHasZ, v.hoverOnModel);
  EXPECT_TRUE(first.x != 0 || first.y != 0);
  // The camera moves under a still pointer: the point stays.
  app_->renderer3d->camera.target = {40, 30, -5};
  app_->renderer3d->camera.yaw += 0.4;
  frameAt(200, 150);
  EXPECT_EQ(v.hoverPoint.x, first.x);
  EXPECT_EQ(v.hoverPoint.y, first.y);
  // A forced pick and a moved pointer pick again.
  v.hoverPickPointer = {-1, -1};
  frameAt(200, 150);
  EXPECT_NE(v.hoverPoint.x, first.x);
  EXPECT_EQ(v.hoverPickPointer.x, 200);
  app_->renderer3d->camera.target = {10, 10, 0};
  frameAt(210, 150);
  EXPECT_EQ(v.hoverPickPointer.x, 210);
  // Outside the view nothing is picked.
  frameAt(kW + 50, 150);
  EXPECT_FALSE(v.pointerOver3D);
  EXPECT_EQ(v.hoverPickPointer.x, 210);
}

// Traced by still_frames_trace.py: from the second frame on, each drawView3D of a still scene
// lies between two glFinish calls, and between them nothing may be uploaded or
// read back.
TEST_F(View3DFrameTest, StillFramesForTheTrace) {
  app_->settings.showToolpaths3D = true;
  addToolpathLine({20, 50, 0}, {180, 50, 0}, kMagenta);
  test::UiScript still;
  still.moveTo(kW / 2.0, kH / 2.0);
  // Frame 0 picks what is under the pointer and frame 1 shows the direction arrows of the move
  // found there; the 19 marked frames after them change nothing.
  test::UiDriver::get().run(
      still,
      [&](UiContext&, int frame) {
        if (frame > 1) gpuFinish();
        drawView3D(*app_, kView);
        if (frame > 1) gpuFinish();
      },
      21);
  EXPECT_TRUE(app_->view3D.pointerOver3D);
  EXPECT_EQ(app_->view3D.hoverPickPointer.x, kW / 2.0);
}

// The pointer moves one pixel each frame: each of the 19 marked frames reads the depth under it
// once (the trace counts the reads).
TEST_F(View3DFrameTest, MovingPointerFramesForTheTrace) {
  test::UiScript moving;
  for (int frame = 0; frame < 21; ++frame)
    moving.next(frame > 0 ? 1 : 0).moveTo(kW / 2.0 + frame, kH / 2.0);
  test::UiDriver::get().run(
      moving,
      [&](UiContext&, int frame) {
        if (frame > 1) gpuFinish();
        drawView3D(*app_, kView);
        if (frame > 1) gpuFinish();
      },
      21);
  EXPECT_EQ(app_->view3D.hoverPickPointer.x, kW / 2.0 + 20);
}

TEST_F(View3DFrameTest, CaptureGivesTheLastPictureTopRowFirst) {
  inView3DContext([&] { EXPECT_EQ(captureView3D(*app_), nullptr) << "before the first frame"; });
  app_->view3D.showMaterialBlock = false;
  frames();
  inView3DContext([&] {
    const std::shared_ptr<Image> image = captureView3D(*app_);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, kW);
    ASSERT_EQ(image->height, kH);
    ASSERT_EQ(image->channels, 4);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(kW * kH * 4));
    readFramebufferPixels(sceneCache3D(*app_)->resolve, 0, 0, kW, kH, raw);
    bool opaque = true, flipped = true;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 4;
        const std::size_t from = (static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4;
        opaque = opaque && image->pixels[at + 3] == 255;
        for (int ch = 0; ch < 3; ++ch)
          flipped = flipped && image->pixels[at + ch] == raw[from + ch];
      }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(flipped);
    EXPECT_NEAR(image->pixels[0], 0xC9, 1) << "the first row is the top";
  });
}

TEST_F(View3DFrameTest, OutOfGpuMemoryWithASimulationStopsBeforeDrawing) {
  struct Case {
    bool simulation;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    if (c.simulation) showPreview();
    std::optional<std::string> error;
    bool viewQuad = false;
    std::size_t clipsBefore = 0, clipsAfter = 0;
    frames(1);  // the stock exists before the budget is set
    {
      test::ScopedEnv budget("TORLEN_GL_MEMORY_MB", "1");
      gl::forgetGlTextureLimits();
      test::UiDriver::get().run(test::UiScript{}, [&](UiContext& ui, int) {
        Renderer2D& r = *ui.renderer;
        clipsBefore = r.clips[static_cast<std::size_t>(r.currentLayer)].size();
        try {
          drawView3D(*app_, kView);
        } catch (const GpuMemoryError& e) {
          error = e.what();
        }
        clipsAfter = r.clips[static_cast<std::size_t>(r.currentLayer)].size();
        const GpuTexture picture = sceneCache3D(*app_)->resolve->colorTexture;
        for (const auto& layer : r.layers)
          for (const DrawCmd& cmd : layer) viewQuad = viewQuad || cmd.texture == picture;
      });
    }
    gl::forgetGlTextureLimits();
    if (c.simulation) {
      EXPECT_EQ(error, std::optional<std::string>("The GPU is out of memory"));
      EXPECT_FALSE(viewQuad) << "no picture of the view in that frame";
    } else {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_TRUE(viewQuad);
    }
    EXPECT_EQ(clipsAfter, clipsBefore);
  }
}

// Starting the preview plays it through the view's frames: each frame cuts what is due and
// the tool is placed, until the queue is cut and play stops by itself.
TEST_F(View3DFrameTest, APreviewPlaysThroughTheFramesToTheEnd) {
  ToolpathPtr tp = newToolpath("Pass", "Profile", newTool("Mill", tkEndMill, 6));
  tp->sheet = app_->doc->activeSheet;
  tp->safeZ = 5;
  tp->homeZ = 15;
  tp->moves = {
      {mkRapid, 20, 50, 5}, {mkFeed, 20, 50, -2}, {mkFeed, 180, 50, -2}, {mkRapid, 180, 50, 5}};
  app_->doc->toolpaths = {tp};
  app_->mainWindow.viewRect = kView;
  showPreview();
  inView3DContext([&] { startPreview(*app_, 0); });
  app_->simulation.speed = 40;  // 10 mm of path a frame at 60 frames a second
  frames(3);
  ASSERT_TRUE(app_->simulation.stock);
  StockSimObject& sim = *app_->simulation.stock;
  ASSERT_GT(simMoveCount(sim), 0);
  EXPECT_TRUE(app_->simulation.playing);
  EXPECT_TRUE(app_->view3D.simToolPosValid);
  EXPECT_TRUE(simulationAnimating(*app_));
  const double x = app_->simulation.toolPos.x;
  frames(3);
  EXPECT_NE(app_->simulation.toolPos.x, x) << "the tool moves from frame to frame";
  app_->simulation.speed = 4000;
  for (int i = 0; i < 50 && app_->simulation.playing; ++i) frames(1);
  EXPECT_FALSE(app_->simulation.playing);
  EXPECT_TRUE(isSimDone(sim));
  const Vec3 last = segmentEnd(sim, simMoveCount(sim) - 1);
  EXPECT_NEAR(app_->simulation.toolPos.x, last.x, 1e-5) << "at the end of the last move";
  EXPECT_NEAR(app_->simulation.toolPos.z, last.z, 1e-5);
}

// A T-slot cutter entering through the front wall 12 mm deep: the height field keeps the neck's
// notch, and the swept-tool pass opens the slot's shoulders on either side of it in the wall.
// Everything away from the sweep is drawn as without the pass.
TEST_F(View3DFrameTest, AnUndercuttingToolpathsSlotShowsInTheSimulatedStock) {
  ToolPtr tSlot;
  for (const ToolPtr& tool : test::builtinFormTools())
    if (tool->name.rfind("T-Slot", 0) == 0) tSlot = tool;
  ASSERT_TRUE(tSlot);
  ToolpathPtr tp = newToolpath("Slot", "Profile", tSlot);
  tp->sheet = app_->doc->activeSheet;
  tp->safeZ = 5;
  tp->homeX = 100;
  tp->homeY = -20;
  tp->homeZ = 15;
  tp->moves = {{mkRapid, 100, -20, 5},
               {mkPlunge, 100, -20, -12},
               {mkFeed, 100, 60, -12},
               {mkFeed, 100, -20, -12},
               {mkRapid, 100, -20, 5}};
  app_->doc->toolpaths = {tp};
  app_->command.toolpathDrawingsStale = true;
  app_->settings.simSolidSides = true;
  app_->settings.simResolution = 512;
  app_->mainWindow.viewRect = kView;
  look("front");
  showPreview();
  inView3DContext([&] { startPreview(*app_, 0); });
  app_->simulation.speed = 4000;
  for (int i = 0; i < 60 && app_->simulation.playing; ++i) frames(1);
  ASSERT_TRUE(app_->simulation.stock);
  ASSERT_TRUE(isSimDone(*app_->simulation.stock));
  const std::vector<SweepItem> items = sweptToolpathItems(*app_, *app_->simulation.stock);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_GT(items[0].indexLimit, 0);
  // The pictures with the pass and without it (the pass finds no items without the simulated
  // toolpaths): changed pixels and those of them outside the rectangle lo … hi.
  struct Change {
    int left = 0, right = 0, outside = 0;
  };
  auto change = [&](double notchLeft, double notchRight, Vec2 lo, Vec2 hi) {
    const test::UiPicture with = frames();
    const std::vector<ToolpathPtr> simulated = app_->simulation.toolpaths;
    app_->simulation.toolpaths.clear();
    const test::UiPicture without = frames();
    app_->simulation.toolpaths = simulated;
    Change c;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const test::Rgba a = with.at(x, y), b = without.at(x, y);
        if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
        c.left += x < notchLeft;
        c.right += x > notchRight;
        c.outside += !(x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y);
      }
    return c;
  };
  // From the front: changes on both sides of the neck's notch, within the slot's outline.
  {
    const Vec2 lo = screenOf({100 - 10 - 2, 0, 2}), hi = screenOf({100 + 10 + 2, 0, -14});
    const Change c = change(screenOf({96, 0, 0}).x, screenOf({104, 0, 0}).x, lo, hi);
    EXPECT_GT(c.left, 10);
    EXPECT_GT(c.right, 10);
    EXPECT_EQ(c.outside, 0) << "of " << c.left + c.right << " changed pixels beside the notch";
  }
  // See-through, from above at an angle: the cuts are laid over the translucent stock where the
  // neck's groove opens into the slot, and nowhere outside the sweep's box.
  app_->settings.simSolidSides = false;
  look("iso");
  Vec2 lo{1e9, 1e9}, hi{-1e9, -1e9};
  for (const double x : {88.0, 112.0})
    for (const double y : {-32.0, 72.0})
      for (const double z : {-14.0, 2.0}) {
        const Vec2 p = screenOf({x, y, z});
        lo = {std::min(lo.x, p.x - 2), std::min(lo.y, p.y - 2)};
        hi = {std::max(hi.x, p.x + 2), std::max(hi.y, p.y + 2)};
      }
  const Change c = change(kW, -1, lo, hi);
  EXPECT_GT(c.left, 10);
  EXPECT_EQ(c.outside, 0) << "of " << c.left << " changed pixels";
}

// A red image lies on the material top over its rectangle, translucent, outlined when selected;
// nothing of it shows with the images turned off or when it lies on another sheet.
TEST_F(View3DFrameTest, DocumentImagesLieOnTheMaterialTop) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = bitmap->height = 4;
  for (int i = 0; i < 16; ++i) bitmap->pixels.insert(bitmap->pixels.end(), {255, 0, 0, 255});
  auto image = std::make_shared<DocObject>();
  image->kind = okBitmap;
  image->bitmap = bitmap;
  image->origin = {40, 20};
  image->size = {60, 40};
  image->sheet = app_->doc->activeSheet;
  app_->doc->objects.push_back(image);
  app_->settings.showImages3D = true;
  const Vec2 inside = screenOf({70, 40, 0}), outside = screenOf({150, 60, 0});
  const Vec2 edge = screenOf({55, 20, 0});  // away from the selection's handles
  auto red = [](const test::Rgba& p) { return p.r > p.g + 60 && p.r > p.b + 60; };
  const test::UiPicture shown = frames();
  EXPECT_TRUE(red(shown.at(inside.x, inside.y)));
  EXPECT_FALSE(red(shown.at(outside.x, outside.y)));
  EXPECT_EQ(magentaAround(shown, edge, 2), 0) << "no outline unless selected";
  image->selected = true;
  EXPECT_GT(magentaAround(frames(), edge, 2), 0);
  app_->settings.showImages3D = false;
  EXPECT_FALSE(red(frames().at(inside.x, inside.y)));
  app_->settings.showImages3D = true;
  image->sheet = app_->doc->activeSheet + 1;
  EXPECT_FALSE(red(frames().at(inside.x, inside.y)));
  inView3DContext([&] { releaseView2DPasses(*app_); });
}

// A model tab's top face shows in its orange under the light, and in the lighter orange while it
// is dragged.
TEST_F(View3DFrameTest, ATabsTopIsOrangeAndLighterWhileDragged) {
  app_->view3D.showMaterialBlock = false;
  const double top = stockTopZ(app_->doc->job);
  const TabOutline tab{0, {{90, 40}, {110, 40}, {110, 60}, {90, 60}}, top - 5, top};
  view3DPassHook() = [&] { drawModelTabBoxes(*app_, {tab}); };
  const Vec2 c = screenOf({100, 50, top});
  const test::Rgba plain = frames(1).at(c.x, c.y);
  EXPECT_GT(plain.r, 120) << test::describe(plain);
  EXPECT_NEAR(plain.g / static_cast<double>(plain.r), 137 / 255.0, 0.05) << test::describe(plain);
  EXPECT_LT(plain.b, 12) << test::describe(plain);
  // The first frame of a move draws the dragged tab before its input ends the drag.
  app_->markerDrags.slidingTab = 0;
  beginViewDrag(app_->pointer, dv3D, dkTabMove);
  const test::Rgba lit = frames(1).at(c.x, c.y);
  // Red may saturate under the light; blue against green holds.
  EXPECT_GT(lit.b, 60) << test::describe(lit);
  EXPECT_NEAR(lit.b / static_cast<double>(lit.g), 77 / 183.0, 0.05) << test::describe(lit);
  EXPECT_GT(lit.g, plain.g + 20) << test::describe(lit);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The slot of the read-back cases: a 10 mm end mill along y = 50 from x = 20 to 180, 6 mm
// deep, cut to the end in the Preview; its walls stand at y = 45 and 55.
class View3DSlotTest : public View3DFrameTest {
 protected:
  void cutSlot(const std::string& skin = "Pine") {
    ToolpathPtr tp = newToolpath("Slot", "Profile", newTool("Mill", tkEndMill, 10));
    tp->sheet = app_->doc->activeSheet;
    tp->safeZ = 5;
    tp->homeZ = 15;
    tp->moves = {
        {mkRapid, 20, 50, 5}, {mkFeed, 20, 50, -6}, {mkFeed, 180, 50, -6}, {mkRapid, 180, 50, 5}};
    app_->doc->toolpaths = {tp};
    app_->doc->job.skin = skin;
    app_->command.toolpathDrawingsStale = true;
    app_->settings.simResolution = 512;
    app_->mainWindow.viewRect = kView;
    showPreview();
    inView3DContext([&] { startPreview(*app_, 0); });
    app_->simulation.speed = 4000;
    for (int i = 0; i < 60 && app_->simulation.playing; ++i) frames(1);
    ASSERT_TRUE(app_->simulation.stock);
    ASSERT_TRUE(isSimDone(*app_->simulation.stock));
  }
  Pick3D pickAt(const Vec2& p) {
    Pick3D pick;
    inView3DContext([&] { pick = depthPick3D(*app_, p.x, p.y); });
    return pick;
  }
};

// The colour channel c lit with unit normal n as the 3D view lights a wall: the key light from
// the camera's light direction, the fixed fill light and the ambient floor, no highlight.
double litWall(double c, const Vec3& n, const Vec3& light) {
  const Vec3 fill = normalisedOrZero(Vec3{-0.4, -0.3, 0.6});
  return c * (0.30 + 0.62 * std::max(dot(n, normalisedOrZero(light)), 0.0) +
              0.35 * std::max(dot(n, fill), 0.0));
}

// A slot cut across the stock, seen from the corner: the point picked on the uncut top, from the
// depth read back, lies on the stock's top within 0.01 mm, with and without multisampling (a
// resolved picture keeps the depth of one sample, not of the pixel's centre), next to the slot
// as far from it.
TEST_F(View3DSlotTest, APickOnTheTopOfACutStockLiesOnTheTop) {
  look("iso");
  cutSlot();
  for (const bool antialias : {true, false}) {
    app_->settings.antialias3D = antialias;
    frames();
    ASSERT_EQ(sceneCache3D(*app_)->multisampled->samples > 1, antialias);
    for (const Vec3& at :
         {Vec3{10, 80, 0}, Vec3{60, 20, 0}, Vec3{150, 85, 0}, Vec3{190, 10, 0}, Vec3{100, 62, 0}}) {
      const Pick3D pick = pickAt(screenOf(at));
      ASSERT_TRUE(pick.hit) << at.x << ", " << at.y;
      EXPECT_NEAR(pick.point.z, at.z, 0.01) << at.x << ", " << at.y << " antialias " << antialias;
      EXPECT_NEAR(pick.point.x, at.x, 1) << at.x << ", " << at.y;
      EXPECT_NEAR(pick.point.y, at.y, 1) << at.x << ", " << at.y;
    }
  }
}

// The slot's far wall, seen from behind (the wall at y = 45, facing the light) and from the front
// (the wall at y = 55, facing away), in a plain white stock: along its whole length, near the
// camera where the stock is drawn at full detail as far from it where it is drawn with every 2nd
// or 4th cell, and over its height, the wall is lit as its normal says. The reference spans the
// wall's true normal (0, +-1, 0) and the normal the grid gives a cliff one cell wide (the
// least-squares plane over 7 cells that steep faces take rises 42 * depth / (196 * cell) across
// it), within 3/255. A coarser level once lit the wall as a slope that flattened with the level,
// its top and foot as the flat top and floor beside it.
TEST_F(View3DSlotTest, TheFarWallIsLitAsItsNormalSaysAtEveryLevel) {
  const std::string skin = "Acrylic (white)";
  look("iso");
  cutSlot(skin);
  app_->settings.antialias3D = false;
  const HeightFieldSurfaceObject& s = *app_->simulation.stock->surface;
  const double rise = 42 * 6 / (196 * s.cell);
  struct Case {
    const char* name;
    double turn, wallY, facing;
  };
  for (const Case& c :
       {Case{"from behind", std::numbers::pi, 45, 1}, Case{"from the front", 0, 55, -1}}) {
    const Vec3 across{0, c.facing, 0};
    const Vec3 tilted = normalisedOrZero(Vec3{0, c.facing * rise, 1});
    std::set<int> levels;
    // Framed, the near end is drawn at full detail and the rest with every 2nd cell; further
    // away with every 2nd and 4th.
    for (const double away : {1.0, 1.6}) {
      OrbitCamera& camera = app_->renderer3d->camera;
      look("iso");
      camera.yaw += c.turn;
      camera.distance *= away;
      const test::UiPicture picture = frames();
      int seen = 0;
      for (double x = 25; x <= 175; x += 10)
        for (const double z : {-4.5, -3.0, -1.5}) {
          const Vec2 p = screenOf({x, c.wallY, z});
          const Pick3D pick = pickAt(p);
          // Only pixels of the wall itself: the near edge hides its foot from some places.
          if (!pick.hit || std::abs(pick.point.y - c.wallY) > 0.5 || pick.point.z < -5.8 ||
              pick.point.z > -0.2)
            continue;
          ++seen;
          const auto bx = static_cast<std::size_t>((x - s.originX) / s.cell / 8);
          const auto by = static_cast<std::size_t>((c.wallY - s.originY) / s.cell / 8);
          levels.insert(s.blockLevel[by * static_cast<std::size_t>(s.blocksX) + bx] & 3);
          const std::array<double, 3> colour = shadeAt(skinFromName(skin), x, c.wallY);
          const test::Rgba got = picture.at(p.x, p.y);
          const int channel[3] = {got.r, got.g, got.b};
          bool lit = true;
          for (std::size_t k = 0; k < 3; ++k) {
            const double a = 255 * litWall(colour[k], across, camera.lightDirection);
            const double b = 255 * litWall(colour[k], tilted, camera.lightDirection);
            lit = lit && std::min(a, b) - 3 <= channel[k] && channel[k] <= std::max(a, b) + 3;
          }
          EXPECT_TRUE(lit) << c.name << " at " << x << ", " << z << ": " << test::describe(got)
                           << " where the true normal gives "
                           << 255 * litWall(colour[0], across, camera.lightDirection)
                           << " and the grid's "
                           << 255 * litWall(colour[0], tilted, camera.lightDirection) << " in red";
        }
      EXPECT_GT(seen, 30) << c.name << ", " << away << " times as far";
    }
    EXPECT_EQ(levels, (std::set<int>{0, 1, 2})) << c.name << ": the levels the wall was drawn at";
  }
}

// The slot turned over with the stock, seen from below and in front: the wall at y = 55 of the
// underside looks the same along its whole length, whether the stock there is drawn at full
// detail or with every 2nd or 4th cell, within 3/255 of its full-detail look. The underside's
// slope at a coarser level once spread the cliff over the level's cells, the wall lighter the
// coarser the level.
TEST_F(View3DSlotTest, TheTurnedOverSlotsWallLooksAlikeAtEveryLevel) {
  look("iso");
  cutSlot("Acrylic (white)");
  inView3DContext([&] { flipStock(*app_->simulation.stock); });
  app_->settings.antialias3D = false;
  const HeightFieldSurfaceObject& s = *app_->simulation.stock->surface;
  const double bottom = stockBottomZ(app_->doc->job);
  std::map<int, std::vector<test::Rgba>> byLevel;
  for (const double away : {0.8, 1.6}) {
    OrbitCamera& camera = app_->renderer3d->camera;
    look("iso");
    camera.pitch = -camera.pitch;
    camera.distance *= away;
    const test::UiPicture picture = frames();
    for (double x = 25; x <= 175; x += 10)
      for (const double z : {bottom + 1.5, bottom + 3, bottom + 4.5}) {
        const Vec2 p = screenOf({x, 55, z});
        const Pick3D pick = pickAt(p);
        if (!pick.hit || std::abs(pick.point.y - 55) > 0.5 || pick.point.z < bottom + 0.2 ||
            pick.point.z > bottom + 5.8)
          continue;
        const auto bx = static_cast<std::size_t>((x - s.originX) / s.cell / 8);
        const auto by = static_cast<std::size_t>((55 - s.originY) / s.cell / 8);
        byLevel[s.blockLevel[by * static_cast<std::size_t>(s.blocksX) + bx] & 3].push_back(
            picture.at(p.x, p.y));
      }
  }
  ASSERT_EQ(byLevel.size(), 3u) << "the wall drawn at levels 0, 1 and 2";
  ASSERT_GT(byLevel[0].size(), 10u);
  const test::Rgba fine = byLevel[0].front();
  for (const auto& [level, pixels] : byLevel)
    for (const test::Rgba& p : pixels)
      EXPECT_TRUE(std::abs(p.r - fine.r) <= 3 && std::abs(p.g - fine.g) <= 3 &&
                  std::abs(p.b - fine.b) <= 3)
          << "level " << level << ": " << test::describe(p) << ", at full detail "
          << test::describe(fine);
}

}  // namespace
}  // namespace torlen
