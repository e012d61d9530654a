// Oracle: numpy (measure_oracle.py) recomputes the normal texture and every block's error codes
// and class bit in float64 from the heights the GPU measured (a sine field with a step, a
// paraboloid, a relief composed by the relief model, a simulated stock cut through).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gl/gl.h"
#include "relief/height_sampling.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/heightfield/heightfield_steps.h"
#include "simulation/heightfield/relief_fixture.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_fixture.h"
#include "support/test_support.h"

namespace torlen {
namespace {

class HeightFieldMeasureTest : public test::SimulationRendererTest {};

// The normal texture's 10-bit components per cell, read as they are stored.
std::vector<std::uint32_t> storedNormals(const HeightFieldSurfaceObject& s) {
  std::vector<std::uint32_t> words(static_cast<std::size_t>(s.cols * s.rows));
  auto& target = static_cast<gl::GlFramebuffer&>(*s.normalTarget);
  gl::GLint read = 0;
  gl::glGetIntegerv(gl::kGlReadFramebufferBinding, &read);
  gl::glBindFramebuffer(gl::kGlReadFramebuffer, target.framebuffer);
  gl::glReadPixels(0, 0, static_cast<gl::GLsizei>(s.cols), static_cast<gl::GLsizei>(s.rows),
                   gl::kGlRgba, gl::kGlUnsignedInt2101010Rev, words.data());
  gl::glBindFramebuffer(gl::kGlReadFramebuffer, static_cast<gl::GLuint>(read));
  return words;
}

// Measures and takes in reads until no block is stale (a few rounds at most).
void measureUntilFresh(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                       const SurfaceMeasureParams& params) {
  for (int round = 0; round < 8 && (s.staleNow > 0 || !s.pendingReads.empty()); ++round) {
    ASSERT_TRUE(measureBlocks(r, s, params));
    collectReads(s, true, false);
  }
  EXPECT_EQ(s.staleNow, 0);
}

struct MeasuredOracle {
  std::vector<std::int32_t> normals;  // per cell: three codes and the sure flag
  std::vector<std::int32_t> blocks;   // per block: three codes, the class bit, three sure flags
};

MeasuredOracle runMeasureOracle(const HeightFieldSurfaceObject& s, const SurfaceMeasureParams& p,
                                const std::vector<float>& raw) {
  test::TempDir dir;
  std::ostringstream head;
  head.precision(17);
  head << s.cols << " " << s.rows << " " << s.cell << " " << double{p.zScale} << " "
       << double{p.zOffset} << " " << int{p.depthMode} << " " << double{p.depthNear} << " "
       << double{p.depthFar} << " " << double{p.classLo} << " " << double{p.classHi} << " "
       << int{p.classFlat} << "\n";
  std::string text = head.str();
  Bytes input(text.begin(), text.end());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.data());
  input.insert(input.end(), bytes, bytes + raw.size() * 4);
  test::writeFile(dir / "in.bin", input);
  std::string script = std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                       "/tests/simulation/heightfield/measure_oracle.py";
  test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " +
                  test::shellQuote((dir / "in.bin").string()) + " " +
                  test::shellQuote((dir / "out.bin").string()));
  Bytes out = test::readFile(dir / "out.bin");
  std::size_t cells = static_cast<std::size_t>(s.cols * s.rows) * 4;
  std::size_t blocks = static_cast<std::size_t>(s.blocksX * s.blocksY) * 7;
  EXPECT_EQ(out.size(), (cells + blocks) * 4);
  MeasuredOracle m{std::vector<std::int32_t>(cells), std::vector<std::int32_t>(blocks)};
  std::memcpy(m.normals.data(), out.data(), cells * 4);
  std::memcpy(m.blocks.data(), out.data() + cells * 4, blocks * 4);
  return m;
}

// The measured textures and block information against the oracle: normals within one 10-bit
// step, block codes equal (off by one only where float32 rounding may take the neighbouring
// code), class bits equal. Returns the number of blocks holding cells in and out of the class.
int expectMatchesMeasureOracle(const HeightFieldSurfaceObject& s, const SurfaceMeasureParams& p,
                               const std::vector<float>& raw, const std::string& what) {
  MeasuredOracle want = runMeasureOracle(s, p, raw);
  std::vector<std::uint32_t> normals = storedNormals(s);
  int badNormals = 0, sureNormals = 0;
  for (std::size_t k = 0; k < normals.size(); ++k) {
    if (!want.normals[k * 4 + 3]) continue;
    ++sureNormals;
    for (std::size_t c = 0; c < 3; ++c) {
      auto got = static_cast<std::int32_t>((normals[k] >> (10 * c)) & 1023);
      if (std::abs(got - want.normals[k * 4 + c]) > 1 && ++badNormals <= 3)
        ADD_FAILURE() << what << ": normal of cell " << k % static_cast<std::size_t>(s.cols) << ", "
                      << k / static_cast<std::size_t>(s.cols) << " component " << c << " is " << got
                      << ", the oracle's " << want.normals[k * 4 + c];
    }
  }
  EXPECT_EQ(badNormals, 0) << what;
  EXPECT_GT(sureNormals, static_cast<int>(normals.size()) * 9 / 10) << what;
  int bad = 0, sure = 0, mixed = 0;
  for (std::size_t b = 0; b < s.blockInfo.size(); ++b) {
    const std::int32_t* w = &want.blocks[b * 7];
    std::uint32_t info = s.blockInfo[b];
    EXPECT_EQ(static_cast<std::int32_t>(info >> 24), w[3]) << what << ": class of block " << b;
    mixed += w[3];
    for (std::size_t level = 0; level < 3; ++level) {
      auto got = static_cast<std::int32_t>((info >> (8 * level)) & 0xFF);
      bool exact = w[4 + level] != 0;
      sure += exact;
      if ((exact ? got != w[level] : std::abs(got - w[level]) > 1) && ++bad <= 5)
        ADD_FAILURE() << what << ": block " << b % static_cast<std::size_t>(s.blocksX) << ", "
                      << b / static_cast<std::size_t>(s.blocksX) << " level " << level + 1
                      << " has code " << got << ", the oracle " << w[level]
                      << (exact ? "" : " (either side)");
    }
  }
  EXPECT_EQ(bad, 0) << what;
  EXPECT_GT(sure, static_cast<int>(s.blockInfo.size()) * 3 * 8 / 10) << what;
  return mixed;
}

std::vector<float> fieldHeights(const HeightFieldSurfaceObject& s,
                                const std::function<double(double, double)>& z) {
  std::vector<float> raw(static_cast<std::size_t>(s.cols * s.rows));
  for (std::int64_t j = 0; j < s.rows; ++j)
    for (std::int64_t i = 0; i < s.cols; ++i)
      raw[static_cast<std::size_t>(j * s.cols + i)] =
          static_cast<float>(z(s.originX + (static_cast<double>(i) + 0.5) * s.cell,
                               s.originY + (static_cast<double>(j) + 0.5) * s.cell));
  return raw;
}

TEST_F(HeightFieldMeasureTest, FieldsMatchTheRecomputation) {
  struct Field {
    const char* name;
    std::int64_t cols, rows;
    double cell, zScale, zOffset;
    std::function<double(double, double)> raw;
  };
  const Field fields[] = {
      // A step makes steep faces, where the normal comes from the 7 x 7 plane.
      {"sine with a step", 97, 73, 0.5, 1, 0,
       [](double x, double y) { return 3 * std::sin(x / 4) * std::cos(y / 5) + (x > 4 ? 4 : 0); }},
      {"scaled paraboloid", 65, 81, 1, 0.5, 2,
       [](double x, double y) { return 0.02 * ((x - 30) * (x - 30) + (y - 45) * (y - 45)); }},
  };
  for (const Field& f : fields) {
    HeightFieldSurface s = newHeightFieldSurface(f.cols, f.rows, {-20, 7}, f.cell);
    s->zScale = f.zScale;
    s->zOffset = f.zOffset;
    std::vector<float> raw = fieldHeights(*s, f.raw);
    uploadHeights(*s, raw);
    SurfaceMeasureParams p = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
    measureUntilFresh(*renderer_, *s, p);
    EXPECT_EQ(expectMatchesMeasureOracle(*s, p, raw, f.name), 0);
    releaseSurfaceGpu(*s);
  }
}

TEST_F(HeightFieldMeasureTest, ReliefPlaneClassRemeasuresTheWholeSurface) {
  HeightGridRef relief = test::composedTestRelief();
  HeightFieldSurface s =
      newHeightFieldSurface(relief->w, relief->h, {relief->ox, relief->oy}, relief->cell);
  std::vector<float> raw(relief->data.begin(), relief->data.end());
  uploadHeights(*s, raw);
  SurfaceMeasureParams plain = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
  measureUntilFresh(*renderer_, *s, plain);
  for (std::uint32_t info : s->blockInfo) ASSERT_EQ(info >> 24, 0u);
  EXPECT_EQ(expectMatchesMeasureOracle(*s, plain, raw, "relief"), 0);

  // With the plane pass on, everything is measured again and the blocks that cross the zero
  // plane hold both classes.
  std::uint64_t before = s->generation;
  SurfaceMeasureParams plane = measureParams(*s, nullptr, false, 0, 1, false, 0, true, 0, nullptr);
  EXPECT_FALSE(sameMeasureParams(plain, plane));
  ASSERT_TRUE(measureBlocks(*renderer_, *s, plane));
  EXPECT_EQ(s->generation, before + 1);
  collectReads(*s, true, false);
  EXPECT_EQ(s->staleNow, 0);
  EXPECT_GT(expectMatchesMeasureOracle(*s, plane, raw, "relief with its zero plane"), 4);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldMeasureTest, StockCutThroughMarksItsHoleBorders) {
  StockSim sim = test::pocketedTestStock(192);  // 0.25 mm cells
  measureSimStock(*sim, *renderer_);
  HeightFieldSurfaceObject& s = *sim->surface;
  SurfaceMeasureParams p = s.measuredWith;
  EXPECT_EQ(p.classFlat, 1);
  EXPECT_EQ(p.classLo, -1e30f);
  EXPECT_FLOAT_EQ(p.classHi, static_cast<float>(rawFromWorldZ(s, true, -6, 0, -6 + 0.001)));
  measureUntilFresh(*renderer_, s, p);
  std::vector<float> depth(static_cast<std::size_t>(sim->cols * sim->rows));
  readFramebufferFloats(sim->simFramebuffer, 0, 0, sim->cols, sim->rows, depth);
  EXPECT_GT(expectMatchesMeasureOracle(s, p, depth, "pocketed stock"), 20);
}

TEST_F(HeightFieldMeasureTest, OffOrUnrenderableTurnsMeasuringOff) {
  HeightFieldSurface s = newHeightFieldSurface(40, 30, {0, 0}, 1);
  SurfaceMeasureParams p = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
  renderer_->hfOptions.frag = 0;
  EXPECT_FALSE(measureBlocks(*renderer_, *s, p));
  EXPECT_FALSE(s->normalTex);
  EXPECT_FALSE(s->blockTex);
  prepareSurface(*renderer_, *s, nullptr, false, 0, 1, false, 0, true, 0, false, 0, true, nullptr);
  EXPECT_EQ(s->fragShaded, 0);

  // A normal texture the GPU cannot render into: measuring stops for the renderer.
  renderer_->hfOptions.frag = 1;
  s->normalTex = newGpuTexture(40, 30, tfDepth32F, {}, false, true);
  EXPECT_FALSE(measureBlocks(*renderer_, *s, p));
  EXPECT_EQ(renderer_->hfOptions.frag, 0);
  EXPECT_FALSE(s->normalTex);
  EXPECT_FALSE(s->normalTarget);
  HeightFieldSurface other = newHeightFieldSurface(40, 30, {0, 0}, 1);
  EXPECT_FALSE(measureBlocks(*renderer_, *other, p));
  releaseSurfaceGpu(*s);
  releaseSurfaceGpu(*other);
}

TEST_F(HeightFieldMeasureTest, ReadsCarryTheirGeneration) {
  HeightFieldSurface s = newHeightFieldSurface(100, 60, {0, 0}, 1);  // 13 x 8 blocks
  uploadHeights(*s, fieldHeights(*s, [](double x, double y) { return std::sin(x / 7) + y / 30; }));
  SurfaceMeasureParams p = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);

  // A read that lands after a newer mark leaves the blocks marked since stale.
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  ASSERT_EQ(s->pendingReads.size(), 1u);
  markSurfaceRectDirty(*s, 20, 20, 30, 25);  // blocks 2 ... 3 by 2 ... 3
  collectReads(*s, true, false);
  EXPECT_TRUE(s->pendingReads.empty());
  for (std::int64_t by = 0; by < s->blocksY; ++by)
    for (std::int64_t bx = 0; bx < s->blocksX; ++bx) {
      bool marked = bx >= 2 && bx <= 3 && by >= 2 && by <= 3;
      EXPECT_EQ(s->blockInfo[static_cast<std::size_t>(by * s->blocksX + bx)] >> 24,
                marked ? 255u : 0u)
          << bx << ", " << by;
    }
  EXPECT_EQ(s->staleNow, 4);
  measureUntilFresh(*renderer_, *s, p);

  // With late on (and no wait), a read is first looked at in the next frame.
  markSurfaceRectDirty(*s, 50, 30, 50, 30);
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  gpuFinish();
  collectReads(*s, false, true);
  EXPECT_EQ(s->pendingReads.size(), 1u);
  EXPECT_EQ(s->pendingReads[0].seen, 1);
  EXPECT_GT(s->staleNow, 0);
  collectReads(*s, false, true);
  EXPECT_TRUE(s->pendingReads.empty());
  EXPECT_EQ(s->staleNow, 0);

  // New parameters drop the reads in flight and measure everything again.
  markSurfaceRectDirty(*s, 0, 0, 5, 5);
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  ASSERT_EQ(s->pendingReads.size(), 1u);
  GpuReadback old = s->pendingReads[0].readback;
  s->zScale = 2;
  SurfaceMeasureParams scaled =
      measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
  ASSERT_TRUE(measureBlocks(*renderer_, *s, scaled));
  ASSERT_EQ(s->pendingReads.size(), 1u);
  EXPECT_NE(s->pendingReads[0].readback.get(), old.get());
  EXPECT_EQ(s->pendingReads[0].width, s->blocksX);
  EXPECT_EQ(s->staleNow, s->blocksX * s->blocksY);
  collectReads(*s, true, false);
  EXPECT_EQ(s->staleNow, 0);
  releaseSurfaceGpu(*s);
}

TEST_F(HeightFieldMeasureTest, ManyTilesAreMeasuredOverTheirUnion) {
  // 640 x 512 cells: 5 x 4 = 20 dirty tiles. A change to the heights that is not marked shows
  // only where a pass drew: inside the union of twenty marked tiles, not between sixteen.
  for (int marked : {16, 20}) {
    HeightFieldSurface s = newHeightFieldSurface(640, 512, {0, 0}, 1);
    std::vector<float> flat(static_cast<std::size_t>(640 * 512), 0.0f);
    uploadHeights(*s, flat);
    SurfaceMeasureParams p = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
    measureUntilFresh(*renderer_, *s, p);
    // A bump in tile (2, 1), written behind the surface's back.
    std::vector<float> bump(16 * 16);
    for (std::size_t k = 0; k < bump.size(); ++k)
      bump[k] = 0.05f * static_cast<float>((k % 16) * (k % 16));
    updateGpuTexture(s->heightTex, 300, 180, 16, 16, std::as_bytes(std::span<const float>(bump)), 0,
                     0);
    // One cell in the middle of each tile (of all but four around the bump's for sixteen); none
    // of those cells' blocks is the bump's.
    int n = 0;
    for (std::int64_t ty = 0; ty < 4; ++ty)
      for (std::int64_t tx = 0; tx < 5; ++tx) {
        if (marked == 16 && (tx == 2 || tx == 3) && (ty == 1 || ty == 2)) continue;
        markSurfaceRectDirty(*s, 128 * tx + 64, 128 * ty + 64, 128 * tx + 64, 128 * ty + 64);
        ++n;
      }
    ASSERT_EQ(n, marked);
    measureUntilFresh(*renderer_, *s, p);
    std::uint32_t info = s->blockInfo[static_cast<std::size_t>(23 * s->blocksX + 38)];
    if (marked == 20)
      EXPECT_NE(info & 0xFFFFFF, 0u) << "the union was not measured";
    else
      EXPECT_EQ(info & 0xFFFFFF, 0u) << "a pass drew outside its sixteen tiles";
    releaseSurfaceGpu(*s);
  }
}

TEST_F(HeightFieldMeasureTest, GapSpacesReadsWhileLittleChanges) {
  renderer_->hfOptions.gap = 100;
  renderer_->hfOptions.blocks = 2048;
  HeightFieldSurface s = newHeightFieldSurface(640, 512, {0, 0}, 1);  // 80 x 64 blocks
  SurfaceMeasureParams p = measureParams(*s, nullptr, false, 0, 1, false, 0, false, 0, nullptr);
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));  // every block changed: read at once
  ASSERT_EQ(s->pendingReads.size(), 1u);
  collectReads(*s, true, false);
  std::int64_t firstRead = s->lastReadStart;

  // A small change waits until 100 ms have passed since the last read began.
  markSurfaceRectDirty(*s, 10, 10, 12, 12);
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  if (msSince(firstRead) < 90) {
    EXPECT_TRUE(s->pendingReads.empty());
    EXPECT_FALSE(isEmpty(s->readRegion));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  EXPECT_EQ(s->pendingReads.size(), 1u);
  EXPECT_GE(static_cast<double>(s->lastReadStart - firstRead) / 1e6, 100);
  collectReads(*s, true, false);

  // A change of 2048 blocks or more is read at once.
  markSurfaceRectDirty(*s, 0, 0, 639, 255);  // 80 x 32 blocks and the row beside them
  ASSERT_TRUE(measureBlocks(*renderer_, *s, p));
  EXPECT_EQ(s->pendingReads.size(), 1u);
  collectReads(*s, true, false);
  EXPECT_EQ(s->staleNow, 0);
  releaseSurfaceGpu(*s);
}

TEST(HeightFieldBlockCodes, ErrorCodesRoundUp) {
  struct Code {
    double mm;
    int code;
  };
  const Code codes[] = {{0, 0},          {-1, 0},   {1e-6, 1},  {1e-5, 1},
                        {1.00001e-5, 2}, {2e-5, 9}, {1e-4, 28}, {1e30, 254}};
  for (const Code& c : codes) EXPECT_EQ(blockErrorCode(c.mm), c.code) << c.mm;
  // Within the clamps, a code not above the tolerance's code means an error within it; an error
  // a quarter of a power of two below the tolerance always passes.
  for (double mm : {3e-5, 0.001, 0.07, 2.5}) {
    EXPECT_GT(blockErrorCode(mm * 1.0001), toleranceCode(mm)) << mm;
    EXPECT_LE(blockErrorCode(mm * 0.84), toleranceCode(mm)) << mm;
  }
}

}  // namespace
}  // namespace torlen
