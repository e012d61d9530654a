// Component pictures rendered for real with Mesa's software OpenGL (llvmpipe) in the window's
// context on Xvfb, read back and probed cell by cell.
#include "views/view2d/pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "document/document.h"
#include "imaging/bitmap.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "simulation/scene/scene.h"
#include "support/ui_driver.h"
#include "views/view2d/view2d.h"

namespace torlen {
namespace {

// Runs f in one frame of the window, whose OpenGL context is current only then.
void inWindowContext(const std::function<void()>& f) {
  // The tests read what f wrote as soon as this returns, so f has to have run by then; that also
  // makes it fine for f to capture locals by reference.
  test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
}

// A flat grid with each cell at the same height. No mask is set here; tests that need a slope or a
// hole write it into the field or the mask themselves.
ComponentRef pictureComponent(std::int64_t w, std::int64_t h, float height) {
  ComponentRef c = newComponent();
  c->id = 7;
  c->field = newHeightGrid(w, h, {0, 0}, 1, height);
  return c;
}

// An application state with a 3D renderer made in the window's context; its GPU objects go
// in that context too.
class ComponentPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    // The window has to be set up first, because the renderer in the next step is made inside one
    // of its frames.
    test::UiDriver::get().setUp(64, 64);
    app_ = newAppState(nullptr);
    inWindowContext([&] { app_->renderer3d = newRenderer3D(); });
  }
  void TearDown() override {
    // Left to the fixture's destructor, the state would go after the frame, with no context
    // current for deleting the renderer's GPU objects.
    inWindowContext([&] { app_.reset(); });
  }
  AppStateRef app_;
};

TEST(ComponentPictureSizes, ScaledToTheLongerSideNeverBelowOnePixel) {
  struct SizeCase {
    std::int64_t w, h;
    int maxSize;
    std::int64_t largest, wantW, wantH;
  };
  // The cap is the smaller of maxSize and largest, and a picture under it is not enlarged: 100 x
  // 50 stays as it is. Fractions are dropped: 5000 x 100 capped at 4096 gives 100 * 4096 / 5000 =
  // 81.92, so 81. The short side of 1 x 10000 would come to 0.08 and is raised to 1, as are both
  // sides when maxSize is 0.
  const SizeCase cases[] = {{4096, 1024, 2048, 16384, 2048, 512}, {100, 50, 2048, 16384, 100, 50},
                            {1, 10000, 768, 16384, 1, 768},       {3, 7, 0, 16384, 1, 1},
                            {5000, 100, 8192, 4096, 4096, 81},    {768, 768, 768, 16384, 768, 768}};
  for (const SizeCase& c : cases) {
    const PictureSize size = componentPictureSize(c.w, c.h, c.maxSize, c.largest);
    EXPECT_EQ(size.w, c.wantW) << c.w << " x " << c.h;
    EXPECT_EQ(size.h, c.wantH) << c.w << " x " << c.h;
  }
}

TEST(ComponentPictureKeys, ChangeWithEveryCellTheZScaleAndTheMask) {
  ComponentRef c = pictureComponent(100, 80, 1);
  // A component that was given no height grid has the empty key, so a key that is not empty also
  // tells that there is something to draw.
  EXPECT_EQ(componentPictureKey(*newComponent()), "");
  const std::string key = componentPictureKey(*c);
  EXPECT_FALSE(key.empty());
  // zOffset stays out of the key: lifting the whole component must not cost a new picture.
  c->zOffset = 3;
  EXPECT_EQ(componentPictureKey(*c), key);
  const std::function<void(Component&)> changes[] = {
      [](Component& k) { k.zScale = 2; },
      // Cell 1 is not one in 61: a key that samples cells would miss it.
      [](Component& k) { k.field->data[1] += 0.001f; },
      [](Component& k) { k.mask.assign(100 * 80, 1); },
      [](Component& k) {
        // The same mask as in the change before except for cell 1, so that single zero has to tell
        // the two keys apart.
        k.mask.assign(100 * 80, 1);
        k.mask[1] = 0;
      },
  };
  std::set<std::string> keys{key};
  for (const auto& change : changes) {
    // Each change goes on a new clone, so the keys differ by one change at a time and not by a
    // growing sum of them.
    ComponentRef changed = cloneComponent(*c);
    change(*changed);
    keys.insert(componentPictureKey(*changed));
  }
  // The set drops equal keys, so two changes that share a key, or one that keeps the original key,
  // leave fewer than 4 + 1 = 5.
  EXPECT_EQ(keys.size(), std::size(changes) + 1);
}

TEST(ComponentPictureKeys, BitmapKeysAreFoundAtAnyDepth) {
  const auto bitmapObject = [](std::int64_t id) {
    auto object = std::make_shared<DocObject>();
    object->kind = okBitmap;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->id = id;
    object->bitmap = bitmap;
    return object;
  };
  const auto group = [](std::vector<DocObjectPtr> children) {
    auto object = std::make_shared<DocObject>();
    object->kind = okGroup;
    object->children = std::move(children);
    return object;
  };
  // Bitmap 42 lies two levels below the top and 41 three, beside a plain object that has no bitmap
  // to give.
  const DocObjectPtr top =
      group({std::make_shared<DocObject>(), group({group({bitmapObject(41)}), bitmapObject(42)})});
  std::set<std::int64_t> keys;
  // The three calls add to one set: the first walks the tree, the second gets a bitmap as the root
  // itself, and the third must add nothing.
  collectBitmapKeys(*top, keys);
  collectBitmapKeys(*bitmapObject(43), keys);
  collectBitmapKeys(*std::make_shared<DocObject>(), keys);
  EXPECT_EQ(keys, (std::set<std::int64_t>{41, 42, 43}));
}

TEST_F(ComponentPictureTest, MaskedCellsAreClearAndTheRestIsShadedTan) {
  ComponentRef c = pictureComponent(40, 30, 2);
  c->mask.assign(40 * 30, 1);
  // A square hole of 10 x 10 cells, off centre in both directions so that a flipped or transposed
  // picture fails the probe.
  for (int y = 5; y < 15; ++y)
    for (int x = 10; x < 20; ++x) c->mask[static_cast<std::size_t>(y * 40 + x)] = 0;
  ImagePtr image;
  inWindowContext([&] { image = componentPictureImage(*app_, *c, kViewPictureSize); });
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 40);
  ASSERT_EQ(image->height, 30);
  // The surface spans the cell centres, so the outer half cells are the renderer's to leave
  // out; every cell inside them is probed.
  for (int row = 1; row < 29; ++row)
    for (int x = 1; x < 39; ++x) {
      // The hole's cell rows 5 to 14 are therefore picture rows 24 down to 15.
      const int cellY = 29 - row;  // rows from the top, cells from the bottom
      const std::uint8_t* p = &image->pixels[static_cast<std::size_t>((row * 40 + x) * 4)];
      const bool masked = cellY >= 5 && cellY < 15 && x >= 10 && x < 20;
      ASSERT_EQ(p[3], masked ? 0 : 255) << x << ", " << cellY;
      if (masked) continue;
      // #CDC0A8 under a light: the same hue, darker or lighter as a whole.
      ASSERT_GT(p[0], 40);
      // Multiplying by 205 / red undoes the light, as 205, 192, 168 is the tan in decimal. A pixel
      // at half light, 102, 96, 84, gives 192.9 and 168.8, both within 4. The lower bound on red
      // keeps the divisor away from zero.
      EXPECT_NEAR(p[1] * 205.0 / p[0], 192, 4) << x << ", " << cellY;
      EXPECT_NEAR(p[2] * 205.0 / p[0], 168, 4) << x << ", " << cellY;
    }
  // These calls run outside a frame, with no context current, so without a height grid they have
  // to give up before any OpenGL work.
  EXPECT_FALSE(componentPictureImage(*app_, *newComponent(), kViewPictureSize));
  EXPECT_FALSE(renderComponentPicture(*app_, *newComponent(), kViewPictureSize));
}

TEST_F(ComponentPictureTest, KeptPicturesRenderAnewOnlyWhenTheComponentChanged) {
  ReliefRef relief = newRelief(48, 32, {0, 0}, 48);
  ComponentRef c = pictureComponent(48, 32, 0);
  for (std::int64_t y = 0; y < 32; ++y)
    for (std::int64_t x = 0; x < 48; ++x)
      c->field->data[static_cast<std::size_t>(y * 48 + x)] = static_cast<float>(x % 9);
  addComponent(*relief, c, false);
  composeRelief(*relief);
  ComponentPicture kept;
  std::vector<std::uint8_t> before(48 * 32 * 4), after(before.size());
  inWindowContext([&] {
    // Nothing is kept yet, so this call has to render. The calls after it pass the same kept
    // picture and get its framebuffer back as long as nothing they look at has changed.
    GpuFramebuffer first = refreshComponentPicture(*app_, kept, *c, relief->generation);
    ASSERT_TRUE(first);
    readFramebufferPixels(first, 0, 0, 48, 32, before);
    EXPECT_EQ(refreshComponentPicture(*app_, kept, *c, relief->generation), first);
    c->zOffset = 5;
    EXPECT_EQ(refreshComponentPicture(*app_, kept, *c, relief->generation), first);
    c->zScale = 3;
    GpuFramebuffer scaled = refreshComponentPicture(*app_, kept, *c, relief->generation);
    EXPECT_NE(scaled, first);
    c->zScale = 1;
    GpuFramebuffer reference = refreshComponentPicture(*app_, kept, *c, relief->generation);
    ASSERT_TRUE(reference);
    // Read again at scale 1, since this rendering is the one the edited cell is compared with.
    readFramebufferPixels(reference, 0, 0, 48, 32, before);

    // One cell that a sampling key would not read, then a composition.
    const std::size_t cell = 10 * 48 + 20;
    // Cell 500, at column 20 of row 10, goes from 20 % 9 = 2 to 8. The generation has not moved,
    // so the next refresh must still hand out the old pixels.
    c->field->data[cell] += 6;
    GpuFramebuffer same = refreshComponentPicture(*app_, kept, *c, relief->generation);
    readFramebufferPixels(same, 0, 0, 48, 32, after);
    EXPECT_EQ(after, before);
    // Composing moves the relief's generation on, which makes the next refresh look at the cells
    // again.
    composeRelief(*relief);
    GpuFramebuffer fresh = refreshComponentPicture(*app_, kept, *c, relief->generation);
    readFramebufferPixels(fresh, 0, 0, 48, 32, after);
    bool changedNearCell = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        for (int k = 0; k < 3; ++k) {
          // A cell's height changes the slope, and so the shade, of its neighbours too, hence the
          // 3 x 3 block. Rows here count from the bottom like the cells, and k stops before alpha.
          const std::size_t at = ((10 + dy) * 48 + 20 + dx) * 4 + k;
          changedNearCell |= after[at] != before[at];
        }
    EXPECT_TRUE(changedNearCell);
    // Has to happen inside the frame, while the context that owns the framebuffer is current.
    releaseComponentPicture(kept);
  });
}

}  // namespace
}  // namespace torlen
