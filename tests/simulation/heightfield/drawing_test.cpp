// Oracles: numpy (surface_oracle.py) shades each cell centre of a top-down picture in float64
// (a sine field, a paraboloid and a relief composed by the relief model); the solid and crack
// checks project the grid's outline with the camera and look for the background inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "relief/height_sampling.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/heightfield/outline_fixture.h"
#include "simulation/heightfield/relief_fixture.h"
#include "simulation/simulation_gl_test.h"
#include "support/test_support.h"

namespace torlen {
namespace {

class HeightFieldDrawTest : public test::SimulationRendererTest {};

// A grid to draw: cols by rows square cells of size cell, with its lower corner at origin. z gives
// the height at a world position, and gray goes both to the drawing and to the oracle.
struct Field {
  const char* name;
  std::int64_t cols, rows;
  double cell;
  Vec2 origin;
  std::function<double(double, double)> z;
  bool gray;
};

TEST_F(HeightFieldDrawTest, TopDownPictureMatchesTheShadingOfEachCell) {
  HeightGridRef relief = test::composedTestRelief();
  const Field fields[] = {
      {"sine",
       64,
       48,
       1.0,
       {-20, 7},
       [](double x, double y) { return 6 * std::sin(x / 2.5) * std::cos(y / 3.5); },
       false},
      {"paraboloid",
       40,
       56,
       0.5,
       {3, -11},
       [](double x, double y) { return 0.3 * ((x - 13) * (x - 13) + (y + 4) * (y + 4)); },
       true},
      {"relief",
       relief->w,
       relief->h,
       relief->cell,
       {relief->ox, relief->oy},
       [&relief](double x, double y) {
         // The grid has the relief's own size, cell and origin, so the samples fall on the
         // relief's cell centres. The lambda holds a reference, so relief has to outlive the loop
         // over fields.
         return sampleHeightGrid(*relief, {x, y});
       },
       false},
  };
  // A fixed seed gives the same colours on each run.
  std::mt19937 rng(37);
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    HeightFieldSurface s = newHeightFieldSurface(f.cols, f.rows, f.origin, f.cell);
    std::vector<float> z(static_cast<std::size_t>(f.cols * f.rows));
    std::vector<std::uint8_t> rgba(z.size() * 4);
    for (std::int64_t j = 0; j < f.rows; ++j)
      for (std::int64_t i = 0; i < f.cols; ++i) {
        std::size_t k = static_cast<std::size_t>(j * f.cols + i);
        // Heights are taken at cell centres: the first cell of the sine field, with origin (-20,
        // 7) and cell 1, is sampled at (-19.5, 7.5).
        z[k] = static_cast<float>(f.z(f.origin.x + (static_cast<double>(i) + 0.5) * f.cell,
                                      f.origin.y + (static_cast<double>(j) + 0.5) * f.cell));
        // Random colours in neighbouring cells make a picture that is shifted, flipped or has
        // swapped channels fail.
        for (int c = 0; c < 3; ++c) rgba[k * 4 + static_cast<std::size_t>(c)] = rng() % 256;
        rgba[k * 4 + 3] = 255;
      }
    uploadHeights(*s, z);
    uploadColors(*s, rgba);
    // One pixel for each cell, so index k means the same cell in the heights, the colours, the
    // picture and the depths.
    GpuFramebuffer target = newGpuFramebuffer(f.cols, f.rows, true, 0, tfRGBA8, true);
    OrbitCamera before = renderer_->camera;
    // From here to the blend mode, the state is set to unusual values on purpose. The checks after
    // renderSurfaceTopDown then show that it puts back the view, the viewport, the scissor and the
    // blending.
    setViewSize(*renderer_, 300, 200);
    Mat4 viewProj = renderer_->viewProj;
    setViewport(3, 4, 50, 60);
    setScissor(1, 2, 30, 40);
    setBlendMode(bmAlpha);
    renderSurfaceTopDown(*renderer_, *s, target, f.gray);
    EXPECT_EQ(renderer_->viewProj.m, viewProj.m);
    EXPECT_EQ(renderer_->camera.pitch, before.pitch);
    EXPECT_EQ(getViewport(), (GpuRect{3, 4, 50, 60}));
    EXPECT_TRUE(scissorEnabled());
    EXPECT_TRUE(blendEnabled());
    // The scissor and blending would otherwise cut and mix the second drawing below.
    noScissor();
    setBlendMode(bmOff);

    // The eye of the top-down camera, as the picture uses it.
    OrbitCamera top = renderer_->camera;
    double w = static_cast<double>(f.cols) * f.cell, h = static_cast<double>(f.rows) * f.cell;
    // For the paraboloid, 40 by 56 cells of 0.5 are 20 by 28 wide; the target is (13, 3, 0) and
    // the distance 4 * 28 + 100 = 212. The pitch stops 0.001 short of a right angle, so the eye is
    // not exactly above the target and the oracle needs its true position.
    top.target = {f.origin.x + w / 2, f.origin.y + h / 2, 0};
    top.yaw = 0;
    top.pitch = std::acos(-1.0) / 2 - 0.001;
    top.distance = 4 * std::max(w, h) + 100;
    Vec3 eye = cameraEye(top);
    test::TempDir dir;
    std::ostringstream head;
    // 17 significant digits bring a double back unchanged; the stream's default of 6 would give
    // the oracle a slightly different eye and origin.
    head.precision(17);
    head << f.cols << " " << f.rows << " " << f.cell << " " << f.origin.x << " " << f.origin.y
         << " " << eye.x << " " << eye.y << " " << eye.z << " " << top.lightDirection.x << " "
         << top.lightDirection.y << " " << top.lightDirection.z << " " << f.gray << "\n";
    std::string text = head.str();
    Bytes input(text.begin(), text.end());
    // After the text line come the raw bytes: first one 4-byte float for each cell, then four
    // colour bytes for each cell, both row by row.
    const auto* zb = reinterpret_cast<const std::uint8_t*>(z.data());
    input.insert(input.end(), zb, zb + z.size() * 4);
    input.insert(input.end(), rgba.begin(), rgba.end());
    test::writeFile(dir / "in.bin", input);
    // The environment must hold TORLEN_SOURCE_DIR, as the script's path starts with it.
    std::string script = std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                         "/tests/simulation/heightfield/surface_oracle.py";
    test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " +
                    test::shellQuote((dir / "in.bin").string()) + " " +
                    test::shellQuote((dir / "out.bin").string()));
    Bytes raw = test::readFile(dir / "out.bin");
    // The oracle answers with five 8-byte doubles for each cell: colour in the first three, as 0
    // to 1, and in the fifth a flag that is 0 where the colour is not to be compared. The size
    // must match before the memcpy below fills want.
    ASSERT_EQ(raw.size(), z.size() * 5 * 8);
    std::vector<double> want(z.size() * 5);
    std::memcpy(want.data(), raw.data(), raw.size());

    std::vector<std::uint8_t> got = test::targetPixels(target);
    std::vector<float> depth(z.size());
    readFramebufferFloats(target, 0, 0, f.cols, f.rows, depth);
    int checked = 0, worst = 0;
    // Depth 0.5 stands for z = 0 and smaller depths lie higher: 0.49995 gives (0.5 - 0.49995) *
    // 200000 = 10. The outermost ring of cells is left out of both the depth and the colour
    // comparison.
    double worstDepth = 0;
    for (std::int64_t j = 1; j + 1 < f.rows; ++j)
      for (std::int64_t i = 1; i + 1 < f.cols; ++i) {
        std::size_t k = static_cast<std::size_t>(j * f.cols + i);
        // Orthographic depth over -100000 ... 100000.
        worstDepth = std::max(worstDepth, std::abs((0.5 - depth[k]) * 200000 - z[k]));
        // The depth of such a cell has been compared already; only its colour is passed over.
        if (want[k * 5 + 4] == 0) continue;
        ++checked;
        for (std::size_t c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(int{got[k * 4 + c]} -
                                           static_cast<int>(std::lround(want[k * 5 + c] * 255))));
      }
    EXPECT_LE(worst, 2);
    // Keeps the test from passing on a mostly skipped picture. For the sine field 62 * 46 = 2852
    // inner cells give a limit of 2566.
    EXPECT_GT(checked, (f.cols - 2) * (f.rows - 2) * 9 / 10);
    // A float just above 0.5 changes in steps of about 6e-8, which is 0.012 in height over this
    // range, so an exact match is not possible.
    EXPECT_LT(worstDepth, 0.03);

    // The same heights as depths of the simulation's encoding draw the same picture.
    auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    // The margins keep the encoded values inside 0 to 1. Heights from 0 to 7 would give a range of
    // -1 to 9, with the lowest at 0.1 and the highest at 0.8.
    double nearZ = *lo - 1, farZ = *hi + 2;
    std::vector<float> encoded(z.size());
    for (std::size_t k = 0; k < z.size(); ++k)
      encoded[k] = static_cast<float>((z[k] - nearZ) / (farZ - nearZ));
    // This texture is handed to the draw in place of the uploaded heights, together with nearZ and
    // farZ to decode it. The colours still come from the surface.
    GpuTexture depthHeights = newGpuTexture(
        f.cols, f.rows, tfDepth32F, std::as_bytes(std::span<const float>(encoded)), false, true);
    GpuFramebuffer second = newGpuFramebuffer(f.cols, f.rows, true, 0, tfRGBA8, true);
    // drawSurfaceTop draws with the renderer's own camera and projection, so the top-down view is
    // set by hand here, over the same -100000 to 100000 depth range.
    renderer_->camera = top;
    renderer_->viewProj =
        orthoProjection(f.origin.x, f.origin.x + w, f.origin.y, f.origin.y + h, -100000, 100000);
    renderTo(second, clearOp(0, 0, 0, 0, true));
    drawSurfaceTop(*renderer_, *s, depthHeights, nullptr, true, nearZ, farZ, 0, f.gray, false, 0,
                   nullptr, nullptr, {0, 0, 0, 0}, false, 0, 0, 1, true, Rect{});
    endRenderTo(nullptr);
    std::vector<std::uint8_t> again = test::targetPixels(second);
    // Compared with the first picture instead of the oracle, which allows a closer limit: at most
    // 1 of 255, for rounding in the encoded heights.
    int worstAgain = 0;
    for (std::int64_t j = 1; j + 1 < f.rows; ++j)
      for (std::int64_t i = 1; i + 1 < f.cols; ++i) {
        std::size_t k = static_cast<std::size_t>(j * f.cols + i);
        if (want[k * 5 + 4] == 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
          worstAgain = std::max(worstAgain, std::abs(int{again[k * 4 + c]} - int{got[k * 4 + c]}));
      }
    EXPECT_LE(worstAgain, 1);
    setDepthTest(false);
    freeGpuTexture(depthHeights);
    freeGpuFramebuffer(second);
    freeGpuFramebuffer(target);
    releaseSurfaceGpu(*s);
  }
}

// Matches the clear colour (1, 0, 1) used by the tests below, exactly and without looking at
// alpha. A pixel that still has it was not drawn over.
bool isMagenta(const std::uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; }

TEST_F(HeightFieldDrawTest, StockWithPocketsIsAClosedSolid) {
  constexpr std::int64_t kCols = 90, kRows = 70;
  constexpr double kCell = 1, kTop = 10, kBottom = -5;
  HeightFieldSurface s = newHeightFieldSurface(kCols, kRows, {0, 0}, kCell);
  std::vector<float> z(kCols * kRows, static_cast<float>(kTop));
  // Both corners are included. The height is set, not lowered, so where two cuts overlapped the
  // later one would win.
  auto cut = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, double d) {
    for (std::int64_t j = y0; j <= y1; ++j)
      for (std::int64_t i = x0; i <= x1; ++i)
        z[static_cast<std::size_t>(j * kCols + i)] = static_cast<float>(d);
  };
  cut(10, 10, 40, 30, 2);  // pockets inside the top, none through a side
  // The deepest pocket, at -3, stays above the bottom at -5, so the solid has no hole through it.
  cut(50, 20, 80, 60, -3);
  cut(15, 40, 30, 62, 6);
  uploadHeights(*s, z);
  constexpr int kW = 160, kH = 120;
  GpuFramebuffer target = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  // The fixed seed gives the same 12 views on each run, so the view number in a failure can be
  // reproduced. Negative pitches look from below and bring the bottom face into the picture.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> yaw(-3.1, 3.1), pitch(-1.4, 1.4);
  std::vector<Vec3> corners;
  // The outline runs through the centres of the border cells, x from 0.5 to 89.5, not along the
  // outer cell edges at 0 and 90. With edges at the full size the mask would reach past the drawn
  // solid.
  for (double x : {0.5, kCols - 0.5})
    for (double y : {0.5, kRows - 0.5})
      for (double zc : {kBottom, kTop}) corners.push_back({x, y, zc});
  for (int view = 0; view < 12; ++view) {
    OrbitCamera& c = renderer_->camera;
    c.target = {45, 35, 2};
    c.yaw = yaw(rng);
    c.pitch = pitch(rng);
    c.distance = 220;
    // Views 0, 3, 6 and 9 are orthographic, the others perspective.
    c.orthographic = view % 3 == 0;
    setViewSize(*renderer_, kW, kH);
    renderTo(target, clearOp(1, 0, 1, 1, true));
    setViewport(0, 0, kW, kH);
    // Top, bottom and sides go into one target and share its depth buffer. Only together do they
    // close the solid: without one of them the background would show through from some views.
    drawSurfaceTop(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, false, true, kBottom, nullptr,
                   nullptr, {0, 0, 0, 0}, true, 0, 0, 1, true, Rect{});
    drawSurfaceBottom(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, kBottom, 1, nullptr,
                      nullptr, {0, 0, 0, 0});
    drawSurfaceSides(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, kBottom, 1,
                     {120, 90, 60, 255}, nullptr, nullptr);
    endRenderTo(nullptr);
    std::vector<std::uint8_t> px = test::targetPixels(target);
    // The solid is convex apart from its pockets, so its outline on screen is that of its eight
    // projected corners, and every pixel of the mask should be covered.
    std::vector<std::uint8_t> inside = test::projectedOutlineMask(c, corners, kW, kH, 2);
    int holes = 0, insideCount = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
      if (!inside[i]) continue;
      ++insideCount;
      holes += isMagenta(&px[i * 4]);
    }
    EXPECT_EQ(holes, 0) << "view " << view << " yaw " << c.yaw << " pitch " << c.pitch;
    // An empty mask would give zero holes as well, so the solid has to fill a fair part of the 160
    // by 120 picture.
    EXPECT_GT(insideCount, 500) << "view " << view;
  }
  setDepthTest(false);
  freeGpuFramebuffer(target);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldDrawTest, LevelsMeetWithoutCracks) {
  // 8 m of gently sloped ground seen low across from one edge: near blocks at full detail, far
  // ones every eighth cell, by distance alone (measured, the gentle slopes would be coarsened).
  renderer_->hfOptions.frag = 0;
  constexpr std::int64_t kN = 1024;
  constexpr double kCell = 8;
  HeightFieldSurface s = newHeightFieldSurface(kN, kN, {0, 0}, kCell);
  // The slopes stay gentle: along x at most 0.01 + 0.3 / 50 = 0.016. A gap between two levels
  // would therefore be narrow, and only the background colour gives it away.
  auto ground = [](double x, double y) { return 0.01 * x + 0.02 * y + 0.3 * std::sin(x / 50); };
  std::vector<float> z(static_cast<std::size_t>(kN * kN));
  for (std::int64_t j = 0; j < kN; ++j)
    for (std::int64_t i = 0; i < kN; ++i)
      z[static_cast<std::size_t>(j * kN + i)] = static_cast<float>(
          ground((static_cast<double>(i) + 0.5) * kCell, (static_cast<double>(j) + 0.5) * kCell));
  uploadHeights(*s, z);
  constexpr int kW = 80;
  GpuFramebuffer target = newGpuFramebuffer(kW, kW, true, 0, tfRGBA8, false);
  OrbitCamera& c = renderer_->camera;
  c.yaw = 0;
  c.pitch = 0.15;
  // This distance puts the eye 300 above the target's height, as 300 / sin(0.15) * sin(0.15) =
  // 300. The target's y below takes the horizontal part into account, so the eye stands at (4096,
  // -200, 300), just outside the middle of the near edge.
  c.distance = 300 / std::sin(0.15);
  c.target = {4096, -200 + c.distance * std::cos(0.15), 0};
  setViewSize(*renderer_, kW, kW);
  renderTo(target, clearOp(1, 0, 1, 1, true));
  drawSurfaceTop(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, false, false, 0, nullptr,
                 nullptr, {0, 0, 0, 0}, true, 0, 0, 1, true, Rect{});
  endRenderTo(nullptr);
  // These three show that the picture really holds blocks from full detail to every eighth cell.
  // With a single level there would be no seams to test.
  EXPECT_EQ(s->stats.finestLevel, 0);
  EXPECT_EQ(s->stats.finestSpacing, 1);
  EXPECT_EQ(s->stats.coarsestSpacing, 8);
  std::vector<Vec3> corners;
  // The corners take the ground's height at the border cell centres, so the mask follows the tilt
  // of the land.
  for (double x : {0.5 * kCell, (kN - 0.5) * kCell})
    for (double y : {0.5 * kCell, (kN - 0.5) * kCell}) corners.push_back({x, y, ground(x, y)});
  std::vector<std::uint8_t> inside = test::projectedOutlineMask(c, corners, kW, kW, 2);
  std::vector<std::uint8_t> px = test::targetPixels(target);
  int cracks = 0, covered = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (!inside[i]) continue;
    ++covered;
    cracks += isMagenta(&px[i * 4]);
  }
  EXPECT_EQ(cracks, 0);
  // At least a third of the 6400 pixels must be looked at, or the absence of cracks would say
  // little.
  EXPECT_GT(covered, kW * kW / 3);
  setDepthTest(false);
  freeGpuFramebuffer(target);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldDrawTest, HolesThroughShowTheBackgroundOnlyThere) {
  constexpr std::int64_t kCols = 64, kRows = 64;
  constexpr double kTop = 4, kBottom = 0;
  HeightFieldSurface s = newHeightFieldSurface(kCols, kRows, {0, 0}, 1);
  std::vector<float> z(kCols * kRows, static_cast<float>(kTop));
  // Height 0 equals kBottom, so no material is left in these 21 by 21 cells and the background has
  // to show through.
  for (std::int64_t j = 20; j <= 40; ++j)
    for (std::int64_t i = 24; i <= 44; ++i) z[static_cast<std::size_t>(j * kCols + i)] = 0;
  uploadHeights(*s, z);
  constexpr int kW = 128;
  GpuFramebuffer target = newGpuFramebuffer(kW, kW, true, 0, tfRGBA8, false);
  OrbitCamera& c = renderer_->camera;
  c.target = {32, 32, 0};
  c.yaw = 0;
  c.pitch = std::acos(-1.0) / 2 - 0.001;
  c.orthographic = 1;
  // Half the view is then distance * tan(fieldOfView / 2) = 32, so the 64 cells fill the 128
  // pixels.
  c.distance = 32 / std::tan(c.fieldOfView / 2);  // the grid fills the view
  setViewSize(*renderer_, kW, kW);
  renderTo(target, clearOp(1, 0, 1, 1, true));
  // The top, the bottom and the sides are all drawn, since each of them could wrongly cover the
  // hole.
  drawSurfaceTop(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, false, true, kBottom, nullptr,
                 nullptr, {0, 0, 0, 0}, true, 0, 0, 1, true, Rect{});
  drawSurfaceBottom(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, kBottom, 1, nullptr, nullptr,
                    {0, 0, 0, 0});
  drawSurfaceSides(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, kBottom, 1, {0, 0, 0, 0},
                   nullptr, nullptr);
  endRenderTo(nullptr);
  std::vector<std::uint8_t> px = test::targetPixels(target);
  int wrong = 0, seen = 0;
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) {
      // World position of the pixel centre (2 pixels a cell).
      double wx = (x + 0.5) / 2, wy = (y + 0.5) / 2;
      bool magenta = isMagenta(&px[static_cast<std::size_t>((y * kW + x) * 4)]);
      // The hole's cell centres span 24.5 ... 44.5; a cell's margin either side is unsure.
      bool deepInHole = wx > 25.5 && wx < 43.5 && wy > 21.5 && wy < 39.5;
      // The stock counts from one cell outside the hole's outer cell centres and one cell inside
      // the grid's border. Pixels between the two zones are judged by neither rule.
      bool deepInStock = (wx < 23.5 || wx > 45.5 || wy < 19.5 || wy > 41.5) && wx > 1 && wx < 63 &&
                         wy > 1 && wy < 63;
      if (deepInHole) seen += magenta;
      if ((deepInHole && !magenta) || (deepInStock && magenta)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // The inner zone is 18 by 18 cells, or 36 * 36 = 1296 pixels, so more than 1000 of them have to
  // show the background.
  EXPECT_GT(seen, 1000);
  setDepthTest(false);
  freeGpuFramebuffer(target);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldDrawTest, SmoothBlocksDrawTheSameThroughTheirOwnProgram) {
  // Flat ground with bumps: once measured, the flat blocks are smooth and the bumps are not.
  constexpr std::int64_t kN = 257;
  HeightFieldSurface s = newHeightFieldSurface(kN, kN, {0, 0}, 1);
  std::vector<float> z(static_cast<std::size_t>(kN * kN), 0.0f);
  for (std::int64_t j = 0; j < kN; ++j)
    for (std::int64_t i = 0; i < kN; ++i) {
      // One bump in each 64 by 64 cells, centred at 32, 96 and so on. Its height is 6 in the
      // middle and falls to 6 - 0.03 * 200 = 0 at the rim, so it joins the flat ground without a
      // step.
      double dx = static_cast<double>(i % 64) - 32, dy = static_cast<double>(j % 64) - 32;
      double r2 = dx * dx + dy * dy;
      if (r2 < 200) z[static_cast<std::size_t>(j * kN + i)] = static_cast<float>(6 - 0.03 * r2);
    }
  uploadHeights(*s, z);
  // With wait at 0 no frame stops for a block read, and with late at 1 a read is looked at first
  // in the next frame. The test therefore has to draw extra frames before the blocks count as
  // measured.
  renderer_->hfOptions.wait = 0;
  renderer_->hfOptions.late = 1;
  OrbitCamera& c = renderer_->camera;
  c.target = {128, 128, 0};
  c.yaw = 0.6;
  c.pitch = 0.7;
  c.distance = 330;
  constexpr int kW = 160;
  setViewSize(*renderer_, kW, kW);
  GpuFramebuffer target = newGpuFramebuffer(kW, kW, true, 0, tfRGBA8, false);
  // gpuFinish lets the reads started in this frame complete, so the next frame can use them.
  auto frame = [&] {
    renderTo(target, clearOp(1, 0, 1, 1, true));
    drawSurfaceTop(*renderer_, *s, nullptr, nullptr, false, 0, 1, 0, false, false, 0, nullptr,
                   nullptr, {0, 0, 0, 0}, true, 0, 0, 1, true, Rect{});
    endRenderTo(nullptr);
    gpuFinish();
    return test::targetPixels(target);
  };
  frame();
  frame();  // the block reads have arrived
  std::vector<std::uint8_t> own = frame();
  // Both kinds of block must be in the picture, or one of the two programs would not be tried.
  ASSERT_GT(s->stats.smoothInstances, 0);
  ASSERT_LT(s->stats.smoothInstances, s->stats.instances);
  GpuShader smooth = renderer_->smoothBlocksProgram;
  renderer_->smoothBlocksProgram = nullptr;  // every block through the full program
  std::vector<std::uint8_t> full = frame();
  // The program is put back at once, so the renderer again holds what it had before the test.
  renderer_->smoothBlocksProgram = smooth;
  // Counts single bytes, alpha included, that differ by more than 1.
  int differing = 0, background = 0;
  for (std::size_t i = 0; i < own.size(); ++i)
    differing += std::abs(int{own[i]} - int{full[i]}) > 1;
  for (std::size_t i = 0; i < own.size(); i += 4) background += isMagenta(&own[i]);
  EXPECT_EQ(differing, 0);
  EXPECT_LT(background, kW * kW / 2);  // the ground fills most of the picture
  freeGpuFramebuffer(target);
  releaseSurfaceGpu(*s);
}

}  // namespace
}  // namespace torlen
