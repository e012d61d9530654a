/*
 * Checks which colours paintReliefHighlight uploads for a rectangle of relief cells, and when the
 * highlight's key and dirty rectangle change. The upload hook is replaced by recordUpload, which
 * keeps each region in the global uploads list, so the tests compare bytes without a graphics
 * device. Each test starts from an empty list and a texture with one texel per relief cell.
 */
#include "commands/tools/relief3d/highlight.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "commands/command_fixtures.h"
#include "gpu/gpu_objects.h"
#include "state/units/units.h"

namespace torlen {
namespace {

struct Upload {
  std::int64_t x, y, w, h;
  std::vector<std::uint8_t> rgba;
};
std::vector<Upload> uploads;

void recordUpload(const GpuTexture&, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                  std::span<const std::byte> rgba) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rgba.data());
  // The bytes are copied because the span only refers to the painter's buffer, which need not
  // outlive the call.
  uploads.push_back({x, y, w, h, {bytes, bytes + rgba.size()}});
}

// A 100 x 100 mm job at 2 mm a cell (50 x 50 cells) with a texture of the relief's size that
// records what is uploaded into it.
class ReliefHighlightTest : public testing::Test {
 protected:
  void SetUp() override {
    uploads.clear();
    setTextureRegionUpload(recordUpload);
    app_ = test::commandApp(100, 100);
    app_->relief = newRelief(100, 100, {0, 0}, 50);
    texture_ = std::make_shared<GpuTextureObject>(gbOpenGL);
    // The sizes must match the relief's 50 x 50 cells, since painting is skipped when they differ.
    texture_->width = app_->relief->width;
    texture_->height = app_->relief->height;
    app_->view3D.reliefHighlight = texture_;
  }
  // The hook is global, so it is taken out again before other tests run.
  void TearDown() override { setTextureRegionUpload(nullptr); }
  static bool is(const Upload& u, std::int64_t x, std::int64_t y, const std::uint8_t (&c)[4]) {
    // Four bytes per cell, counted from the upload's own corner. In an upload at (11, 0) that is
    // 11 wide, cell (12, 1) starts at byte (1 * 11 + 1) * 4 = 48. The cell must lie inside the
    // upload, as nothing here checks it.
    return std::memcmp(u.rgba.data() + ((y - u.y) * u.w + (x - u.x)) * 4, c, 4) == 0;
  }
  AppStateRef app_;
  GpuTexture texture_;
};

TEST_F(ReliefHighlightTest, SelectedCellsUnderTheMaskAreHighlightedInTheRectangleOnly) {
  ASSERT_EQ(app_->relief->width, 50);
  const ComponentRef masked = test::commandLeaf(*app_->relief, 10, 10, 4, 3);
  masked->mask = {1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1};
  const ComponentRef hidden = test::commandLeaf(*app_->relief, 20, 20, 2, 2);
  hidden->visible = false;
  app_->componentSelection.ids = {masked->id, hidden->id};
  // Both ends of the rectangle are included: columns 11..21 make a width of 11, and rows 0..11 a
  // height of 12.
  paintReliefHighlight(*app_, 11, -5, 21, 11);  // clamped to rows 0..11
  ASSERT_EQ(uploads.size(), 1u);
  const Upload& u = uploads[0];
  EXPECT_EQ(u.x, 11);
  EXPECT_EQ(u.y, 0);
  EXPECT_EQ(u.w, 11);
  EXPECT_EQ(u.h, 12);
  for (std::int64_t y = 0; y <= 11; ++y)
    for (std::int64_t x = 11; x <= 21; ++x) {
      const std::int64_t i = x - 10, j = y - 10;
      // Component columns start at 10, so cell (11, 10) is mask[1], which is 0 and stays material,
      // while (12, 10) is mask[2] and is highlighted.
      const bool on = i >= 0 && i < 4 && j >= 0 && j < 3 && masked->mask[j * 4 + i] != 0;
      EXPECT_TRUE(is(u, x, y, on ? kHighlightSelected : kHighlightMaterial)) << x << "," << y;
    }
  // A relief whose size no longer matches the texture is not painted.
  texture_->width = 49;
  paintReliefHighlight(*app_, 0, 0, 49, 49);
  EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(ReliefHighlightTest, FitModeMarksTheCellsMoreThanATolerancePastTheMaterial) {
  Relief& relief = *app_->relief;
  relief.modelTop = 5;
  relief.composed =
      newHeightGrid(relief.width, relief.height, {relief.ox, relief.oy}, relief.cell, 0);
  const double top = currentStockTopZ(*app_), bottom = currentStockBottomZ(*app_);
  // Heights that put the cell 0.01 and 0.03 mm above the top and below the bottom.
  const double offsets[] = {top + 0.01, top + 0.03, bottom - 0.01, bottom - 0.03};
  // A height equal to modelTop lies at the stock's top, so z turns into a height as z - top + 5.
  // The first two cells get 5.01 and 5.03, on either side of the tolerance.
  for (int i = 0; i < 4; ++i)
    relief.composed->data[static_cast<std::size_t>(i)] =
        static_cast<float>(offsets[i] - top + relief.modelTop);
  app_->reliefHighlight.fitModelMode = true;
  paintReliefHighlight(*app_, 0, 0, 4, 0);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(is(uploads[0], 0, 0, kHighlightMaterial));
  EXPECT_TRUE(is(uploads[0], 1, 0, kHighlightOutside));
  EXPECT_TRUE(is(uploads[0], 2, 0, kHighlightMaterial));
  EXPECT_TRUE(is(uploads[0], 3, 0, kHighlightOutside));
  EXPECT_TRUE(is(uploads[0], 4, 0, kHighlightMaterial));  // height 0: 5 mm below the top
}

TEST_F(ReliefHighlightTest, KeysFollowTheSelectionAndItsPlaces) {
  const ComponentRef a = test::commandLeaf(*app_->relief, 1, 2, 2, 2);
  const ComponentRef b = test::commandLeaf(*app_->relief, 5, 5, 2, 2);
  EXPECT_EQ(reliefHighlightKey(*app_), "");
  app_->componentSelection.ids = {a->id, b->id};
  const std::string key = reliefHighlightKey(*app_);
  EXPECT_EQ(key, reliefHighlightKey(*app_));
  // Moving a component changes neither the ids nor their order, so the key must hold positions
  // too, or the old highlight would stay in place.
  b->cellX = 6;
  EXPECT_NE(reliefHighlightKey(*app_), key);
  app_->reliefHighlight.fitModelMode = true;
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(reliefHighlightKey(*app_).rfind("fit:", 0), 0u);

  addReliefDirtyRect(*app_, 4, 5, 6, 7);
  // The two rectangles are joined by taking the smaller of each low bound and the larger of each
  // high one: x from 4..6 and 1..5 becomes 1..6, y from 5..7 and 6..9 becomes 5..9.
  addReliefDirtyRect(*app_, 1, 6, 5, 9);
  const DirtyCellRect& r = app_->reliefHighlight.dirtyRect;
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(std::vector<std::int64_t>({r.x0, r.y0, r.x1, r.y1}),
            std::vector<std::int64_t>({1, 5, 6, 9}));
}

}  // namespace
}  // namespace torlen
