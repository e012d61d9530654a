// Sweeps cut out of a flat stock seen from above, drawn by Mesa and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulation/scene/scene.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/sweep/sweep.h"

namespace torlen {
namespace {

// Draws swept volumes cut into flat stock and judges them by the colour of single pixels. The
// fixture looks down on the stock with an orthographic camera, so a world point maps to a pixel by
// plain arithmetic. drawCuts draws the stock, copies its depth and draws the cuts over it. probeAt
// then adds a sheet to the same target to find out which depth the cuts left there, so it has to
// follow the drawCuts it examines.
constexpr int kCutView = 32;  // pixels; half a millimetre each over -8 … 8
// Cells are 1 mm wide and start at (-8, -8), so cell 4 begins at -4.
constexpr int kCutCells = 16;

// Holds the targets and stock textures the tests share. SetUp runs for each test, so heights
// written by one test do not reach the next.
class SweptCutsTest : public test::SimulationRendererTest {
 protected:
  void SetUp() override {
    test::SimulationRendererTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so this one has to stop
    // by itself before it uses the renderer.
    if (HasFatalFailure()) return;
    OrbitCamera& c = renderer_->camera;
    c.target = {0, 0, 0};
    c.yaw = 0;
    // Just short of straight down. The tilt of 0.001 moves a point 5 mm deep by about 0.005 mm on
    // the picture, far less than a pixel.
    c.pitch = std::acos(-1.0) / 2 - 0.001;
    c.orthographic = 1;
    // Makes distance * tan(fieldOfView / 2) equal 8, the half height of the view in millimetres.
    // At 40 degrees the distance is about 21.98.
    c.distance = 8 / std::tan(c.fieldOfView / 2);
    setViewSize(*renderer_, kCutView, kCutView);
    target_ = newGpuFramebuffer(kCutView, kCutView, true, 0, tfRGBA8, true);
    // Same size and formats as target_, because drawCuts copies the depth from one to the other.
    sceneDepth_ = newGpuFramebuffer(kCutView, kCutView, true, 0, tfRGBA8, true);
    const std::vector<std::uint8_t> grey(kCutCells * kCutCells * 4, 128);
    colours_ =
        newGpuTexture(kCutCells, kCutCells, tfRGBA8, std::as_bytes(std::span(grey)), false, true);
    const std::vector<float> top(kCutCells * kCutCells, 1.0f);  // z 0 between -10 and 0
    heights_ =
        newGpuTexture(kCutCells, kCutCells, tfR32F, std::as_bytes(std::span(top)), false, true);
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when these handles are still empty.
    for (const GpuFramebuffer& f : {target_, sceneDepth_})
      if (f) freeGpuFramebuffer(f);
    for (const GpuTexture& t : {colours_, heights_})
      if (t) freeGpuTexture(t);
    test::SimulationRendererTest::TearDown();
  }

  // A closed box wound counter-clockwise seen from outside, as the sweep meshes are.
  static StaticMesh boxSweep(const Vec3& lo, const Vec3& hi) {
    std::vector<SweepVertex> v;
    std::vector<std::uint32_t> idx;
    const Vec3 mid = (lo + hi) * 0.5, half = (hi - lo) * 0.5;
    for (int axis = 0; axis < 3; ++axis)
      for (double s : {-1.0, 1.0}) {
        Vec3 n, u, w;
        double* nn = &n.x;
        nn[axis] = s;
        (&u.x)[(axis + 1) % 3] = 1;
        // Since w is n x u, u x w gives n again, so the corner order below runs counter-clockwise
        // seen from outside for either sign of s. For the top face n is +z, u is +x and w is +y.
        w = cross(n, u);
        const Vec3 centre = mid + Vec3{n.x * half.x, n.y * half.y, n.z * half.z};
        const Vec3 du{u.x * half.x, u.y * half.y, u.z * half.z};
        const Vec3 dw{w.x * half.x, w.y * half.y, w.z * half.z};
        // Each face gets four vertices of its own, so that its normal stays flat up to the edges:
        // 24 vertices and 36 indices for the box.
        const auto first = static_cast<std::uint32_t>(v.size());
        for (const Vec3& p :
             {centre - du - dw, centre + du - dw, centre + du + dw, centre - du + dw}) {
          SweepVertex sv{};
          sv.pos[0] = static_cast<float>(p.x), sv.pos[1] = static_cast<float>(p.y),
          sv.pos[2] = static_cast<float>(p.z);
          sv.normal[0] = static_cast<float>(n.x), sv.normal[1] = static_cast<float>(n.y),
          sv.normal[2] = static_cast<float>(n.z);
          sv.seg = -1;
          v.push_back(sv);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(first + k);
      }
    const auto bytes = std::as_bytes(std::span(v));
    // The two closing zeros give an empty cutter range; the blade test passes a real one.
    return newStaticMesh(bytes, static_cast<std::int64_t>(bytes.size()), idx,
                         static_cast<std::int64_t>(idx.size()), 0, 0);
  }
  static SweepItem item(const StaticMesh& mesh, const Vec3& colour) {
    SweepItem it;
    it.mesh = mesh;
    // Draws the whole mesh unless a test lowers the limit.
    it.indexLimit = mesh->indexCount;
    it.cutColor = colour;
    return it;
  }

  // Draws the grey stock top at z 0 and the cuts; the picture read back.
  std::vector<std::uint8_t> drawCuts(const std::vector<SweepItem>& items, double alpha,
                                     bool march) {
    MeshBatch stock = newMeshBatch();
    addQuad(*stock, {-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0}, packColor(0.5, 0.5, 0.5, 1));
    renderTo(target_, clearOp(0, 0, 0, 1, true));
    drawMeshBatch(*renderer_, *stock, identityMatrix(), 1, false, true, false, false);
    endRenderTo(nullptr);
    // The cut pass reads the stock's depth as a texture while it draws into target_. Sampling the
    // depth attached to the current target would be a feedback loop, hence the copy.
    copyFramebufferDepth(target_, sceneDepth_);
    // A default ClearOp clears nothing, so the stock stays under the cuts.
    renderTo(target_, ClearOp{});
    drawSweptCuts(*renderer_, items.data(), static_cast<std::int64_t>(items.size()),
                  framebufferDepthTexture(sceneDepth_), colours_, {-8, -8}, 1, alpha,
                  march ? heights_ : nullptr, -10, 0, {0, 0, 0, 0});
    endRenderTo(nullptr);
    return test::targetPixels(target_);
  }
  // A green sheet at height z drawn after the cuts: where it shows, the cut's depth lies below.
  std::vector<std::uint8_t> probeAt(double z) {
    MeshBatch sheet = newMeshBatch();
    addQuad(*sheet, {-8, -8, z}, {8, -8, z}, {8, 8, z}, {-8, 8, z}, packColor(0, 1, 0, 1));
    // Keeps the picture and its depth, so the sheet is hidden wherever something nearer was
    // written. The sheet then stays in the target until the next drawCuts clears it.
    renderTo(target_, ClearOp{});
    drawMeshBatch(*renderer_, *sheet, identityMatrix(), 1, false, true, false, false);
    endRenderTo(nullptr);
    return test::targetPixels(target_);
  }

  GpuFramebuffer target_, sceneDepth_;
  GpuTexture colours_, heights_;
};

// The pixel over world point (x, y).
const std::uint8_t* pixelOver(const std::vector<std::uint8_t>& px, double x, double y) {
  // Two pixels per millimetre from -8: x = 0.2 gives 16.4, so column 16. Row 0 is the bottom of
  // the picture, so rows grow with y. Coordinates must stay below 8, which would already give 32.
  const int col = static_cast<int>(std::floor((x + 8) * 2)),
            row = static_cast<int>(std::floor((y + 8) * 2));
  return &px[static_cast<std::size_t>((row * kCutView + col) * 4)];
}
bool isStockGrey(const std::uint8_t* p) {
  return std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 128) <= 2;
}
// Stock grey and the red and blue cuts all fail the test on the green channel.
bool isProbe(const std::uint8_t* p) { return p[1] > 240 && p[0] < 10 && p[2] < 10; }

TEST_F(SweptCutsTest, NoItemsDrawNothingAndMakeNoTargets) {
  const std::vector<std::uint8_t> px = drawCuts({}, 1, true);
  EXPECT_TRUE(isStockGrey(pixelOver(px, 0, 0)));
  // With no items the draw has to end before it makes the counting target, even though heights
  // were passed.
  EXPECT_EQ(renderer_->countTarget, nullptr);
}

TEST_F(SweptCutsTest, OnlySweepsThroughTheSurfaceCut) {
  struct Case {
    std::string name;
    double z0, z1;
    bool march;
    bool cut;
  };
  // A cut shows when the surface at z 0 lies between the box's floor and top: -2 … 1 holds it, -3
  // … -1 and 1 … 3 do not.
  const Case cases[] = {
      {"under the surface", -3, -1, false, false},
      {"in the air above", 1, 3, true, false},
      {"through the surface", -2, 1, false, true},
      {"through the surface, marching", -2, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StaticMesh box = boxSweep({-4, -4, c.z0}, {4, 4, c.z1});
    std::vector<std::uint8_t> px = drawCuts({item(box, {1, 0, 0})}, 1, c.march);
    EXPECT_TRUE(isStockGrey(pixelOver(px, -6, -6)));
    const std::uint8_t* centre = pixelOver(px, 0.2, 0.2);
    if (c.cut) {
      // The lit floor of the cut in its own colour.
      EXPECT_GT(centre[0], 200);
      EXPECT_LT(centre[1], 40);
    } else {
      EXPECT_TRUE(isStockGrey(centre));
    }
    // The cut's depth is written: a sheet under the surface shows through the cut only.
    px = probeAt(-1.5);
    // The sheet at -1.5 lies under the stock top but above the cut floor at -2, so it shows only
    // where the cut replaced the stock's depth.
    EXPECT_EQ(isProbe(pixelOver(px, 0.2, 0.2)), c.cut);
    EXPECT_FALSE(isProbe(pixelOver(px, -6, -6)));
  }
}

TEST_F(SweptCutsTest, SeeThroughStockGetsSeeThroughCutsWithoutDepth) {
  StaticMesh box = boxSweep({-4, -4, -2}, {4, 4, 1});
  std::vector<std::uint8_t> px = drawCuts({item(box, {1, 0, 0})}, 0.5, false);
  const std::uint8_t* centre = pixelOver(px, 0.2, 0.2);
  // Red is 0.5 * 255 + 0.5 * 128 = 191.5; green keeps about half of the grey, 64.
  EXPECT_NEAR(centre[0], 191, 8);  // half red over the grey
  EXPECT_NEAR(centre[1], 66, 8);
  px = probeAt(-1.5);
  // The depth is still the stock's at z 0, which hides the sheet.
  EXPECT_FALSE(isProbe(pixelOver(px, 0.2, 0.2)));
}

TEST_F(SweptCutsTest, OverlappingSweepsShowTheDeepestExitWall) {
  StaticMesh shallow = boxSweep({-4, -4, -2}, {0, 4, 1});
  // The boxes overlap for x in -2 … 0, with floors at -2 and -5.
  StaticMesh deep = boxSweep({-2, -4, -5}, {4, 4, 1});
  std::vector<std::uint8_t> px =
      drawCuts({item(shallow, {1, 0, 0}), item(deep, {0, 0, 1})}, 1, false);
  struct Spot {
    double x;
    bool red;
  };
  // One spot in the shallow box alone, one in both and one in the deep box alone. In the overlap
  // the deeper floor wins, so the spot at -0.8 is blue.
  for (const Spot& s : {Spot{-3.2, true}, Spot{-0.8, false}, Spot{2.2, false}}) {
    SCOPED_TRACE(s.x);
    const std::uint8_t* p = pixelOver(px, s.x, 0.2);
    EXPECT_EQ(p[0] > 200 && p[2] < 40, s.red);
    EXPECT_EQ(p[2] > 200 && p[0] < 40, !s.red);
  }
  // Where the shallow cut lies inside the deep one, the depth is the deep floor's.
  px = probeAt(-3.5);
  // The sheet at -3.5 is under the shallow floor at -2 but above the deep one at -5.
  EXPECT_FALSE(isProbe(pixelOver(px, -3.2, 0.2)));
  EXPECT_TRUE(isProbe(pixelOver(px, -0.8, 0.2)));
  EXPECT_TRUE(isProbe(pixelOver(px, 2.2, 0.2)));
}

TEST_F(SweptCutsTest, AWallInAirMarchesOnToTheStockSurface) {
  StaticMesh box = boxSweep({-4, -4, -2}, {4, 4, 1});
  struct Case {
    std::string name;
    float pocket;  // stored height under the sweep: 0.4 is z -6, 0 the underside
    bool wallPass;
    bool stockShows;
  };
  // The sweep's floor at -2 hangs in air in all three cases. Only the first has both the wall pass
  // and stock further down for the march to hit; the others keep the sweep's red.
  const Case cases[] = {
      {"pocket under the floor", 0.4f, true, true},
      {"wall pass off", 0.4f, false, false},
      {"hole through the stock", 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> pocket(8 * 8, c.pocket);  // the cells under x, y in -4 … 4
    // Cells 4 to 11 each way; the heights around them stay at the full 1.0.
    updateGpuTexture(heights_, 4, 4, 8, 8, std::as_bytes(std::span(pocket)), 0, 8);
    // Set afresh for each case, as the renderer lives through the whole loop.
    renderer_->wallPassOn = c.wallPass ? 1 : 0;
    std::vector<std::uint8_t> px = drawCuts({item(box, {1, 0, 0})}, 1, true);
    const std::uint8_t* centre = pixelOver(px, 0.2, 0.2);
    if (c.stockShows) {
      // The lit grey of the pocket's floor, not the sweep's red.
      EXPECT_NEAR(centre[0], centre[2], 3);
      EXPECT_GT(centre[1], 110);
    } else {
      EXPECT_GT(centre[0], 200);
      EXPECT_LT(centre[1], 40);
    }
    // Between the sweep's floor at -2 and the pocket's at -6, so the sheet shows only if the depth
    // written is the pocket's.
    px = probeAt(-4);
    EXPECT_EQ(isProbe(pixelOver(px, 0.2, 0.2)), c.stockShows);
  }
}

TEST_F(SweptCutsTest, ABladeSweptThroughTheSurfaceCutsItsOwnOutline) {
  // A T-slot blade: radius 5 for 3 mm over the tip, open above; its tip 1.5 mm under the top.
  ProfileSamples blade;
  // 512 samples over 5.11 mm put them 0.01 mm apart, so sample 300 sits at 3 mm. Above it outer
  // and inner are both 2, which leaves the profile no width.
  blade.height = 5.11;
  for (int i = 0; i < 512; ++i) {
    blade.outer.push_back(i <= 300 ? 5 : 2);
    blade.inner.push_back(i < 300 ? 0 : 2);
  }
  blade.maxDepth = 5;
  // The blade fills z -1.5 … 1.5 and so crosses the surface at 0. Its outline is the 4 mm path
  // widened by 5 all round: x -7 … 7, y -5 … 5, with round ends.
  const ToolSegment path[] = {{{-2, 0, -1.5}, {2, 0, -1.5}, 0}};
  const UndercutSweep sweep = buildUndercutSweep(blade, path, 1);
  ASSERT_FALSE(sweep.indices.empty());
  const auto bytes = std::as_bytes(std::span(sweep.vertices));
  StaticMesh mesh = newStaticMesh(bytes, static_cast<std::int64_t>(bytes.size()), sweep.indices,
                                  static_cast<std::int64_t>(sweep.indices.size()),
                                  sweep.cutterFirst, sweep.cutterCount);
  const SweepCut cut = sweepCutAt(sweep, 1, false, {2, 0, -1.5});
  SweepItem it = item(mesh, {1, 0, 0});
  // Replaces the full index count set by item() with the part belonging to this point of the path.
  it.indexLimit = cut.indexLimit;
  it.cutStep = cut.cutStep;
  it.showCutter = cut.showCutter ? 1 : 0;
  const std::vector<std::uint8_t> px = drawCuts({it}, 1, true);
  for (const Vec2& inside : {Vec2{0.2, 0.2}, Vec2{-6.2, 0.2}, Vec2{0.2, 4.2}}) {
    const std::uint8_t* p = pixelOver(px, inside.x, inside.y);
    EXPECT_TRUE(p[0] > 200 && p[1] < 40) << inside.x << ", " << inside.y;
  }
  // The last point lies inside the outline's bounding box but about 5.94 from the path's end at
  // (2, 0), so it stays grey only if the end is round.
  for (const Vec2& outside : {Vec2{7.7, 0.2}, Vec2{0.2, -5.8}, Vec2{6.2, 4.2}})
    EXPECT_TRUE(isStockGrey(pixelOver(px, outside.x, outside.y))) << outside.x << ", " << outside.y;

  // Half way along, the cut ends at the cutter.
  const SweepCut halfWay = sweepCutAt(sweep, 1, true, {0, 0, -1.5});
  it.indexLimit = halfWay.indexLimit;
  it.cutStep = halfWay.cutStep;
  // Stopping within a segment also needs the cutter's place and directions, which the finished
  // path above did without.
  it.cutPos = halfWay.cutPos;
  it.cutLeft = halfWay.cutLeft;
  it.cutFwd = halfWay.cutFwd;
  it.showCutter = halfWay.showCutter ? 1 : 0;
  const std::vector<std::uint8_t> half = drawCuts({it}, 1, true);
  const std::uint8_t* start = pixelOver(half, -6.2, 0.2);
  EXPECT_TRUE(start[0] > 200 && start[1] < 40);
  // With the cutter at x = 0 its radius reaches only to 5, so 6.2 is still uncut, while the start
  // reaches back to -7 and covers -6.2.
  EXPECT_TRUE(isStockGrey(pixelOver(half, 6.2, 0.2)));
}

}  // namespace
}  // namespace torlen
