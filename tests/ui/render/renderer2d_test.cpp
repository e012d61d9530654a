// Oracle: Mesa's rasteriser, read back; batching checked against the command lists.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu_atlas.h"
#include "support/test_support.h"
#include "ui/render/render.h"
#include "ui/render/render_steps.h"
#include "ui_gl_fixture.h"

namespace torlen {
namespace {

using test::channel;

// Each test draws through the fixture's renderer and checks two things: the pixels read back, and
// the counters the flush leaves on renderer_. The counters describe the latest flush, so they are
// read before another frame is drawn. Tests about state that lasts between frames hold their own
// target open and call beginFrame2D and flushRenderer2D themselves.
class Renderer : public test::UiGlTest {};

const Color red = rgba(1, 0, 0, 1), blue = rgba(0, 0, 1, 1);

TEST_F(Renderer, AnEmptyFrameDrawsNothing) {
  const auto px = frame(8, 8, [](Renderer2D&) {});
  EXPECT_EQ(renderer_->lastDrawCalls, 0);
  EXPECT_EQ(renderer_->lastVertexCount, 0);
  // The target starts cleared to zero, so a stray draw would show as a byte that is not zero.
  for (std::uint8_t b : px) ASSERT_EQ(b, 0);
}

TEST_F(Renderer, BatchesMergeRunsOfOneTextureAndClip) {
  GlyphAtlasPtr atlas = newGlyphAtlas(
      loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, gpuAtlasTextureMaker());
  // The cast holds because the atlas was given gpuAtlasTextureMaker; the test needs the GPU
  // texture itself to free it at the end.
  const auto* texture = static_cast<const GpuAtlasTexture*>(atlas->texture.get());
  frame(64, 32, [](Renderer2D& r) {
    fillRect(r, {0, 0, 10, 10}, red);
    fillRect(r, {20, 0, 10, 10}, blue);
  });
  EXPECT_EQ(renderer_->lastDrawCalls, 1);
  EXPECT_EQ(renderer_->lastVertexCount, 8);

  // Shapes sample no texture and join the text's command; at most the three of strict batching.
  frame(64, 32, [&](Renderer2D& r) {
    fillRect(r, {0, 0, 10, 10}, red);
    drawText(r, *atlas, "Ab", 12, 20, 13, whiteColor);
    fillRect(r, {40, 0, 10, 10}, blue);
  });
  EXPECT_LE(renderer_->lastDrawCalls, 3);
  EXPECT_EQ(renderer_->lastDrawCalls, 2);
  // Two rectangles and two glyphs, four vertices each.
  EXPECT_EQ(renderer_->lastVertexCount, 16);

  // A texture change always cuts; a clip change cuts too.
  frame(64, 32, [&](Renderer2D& r) {
    drawTexture(r, renderer_->whiteTexture, {0, 0, 4, 4}, red, 0, 0, 1, 1);
    drawText(r, *atlas, "A", 12, 20, 13, whiteColor);
    pushClip(r, {0, 0, 30, 30});
    fillRect(r, {0, 0, 10, 10}, red);
    popClip(r);
  });
  // One command for the white texture, one for the atlas, one for the rectangle under the clip.
  EXPECT_EQ(renderer_->lastDrawCalls, 3);
  freeGpuTexture(texture->texture());
}

TEST_F(Renderer, QuadsAndTrianglesPastTheFirstFramesIndicesStillDraw) {
  // A first frame of a single quad keeps whatever index storage it sets up small, so the next
  // frame has to outgrow it.
  frame(8, 8, [](Renderer2D& r) { fillRect(r, {0, 0, 1, 1}, red); });
  // Many more quads than the first frame's, then a triangle and a quad after them.
  const auto px = frame(64, 64, [](Renderer2D& r) {
    for (int i = 0; i < 1000; ++i) fillRect(r, {0, 0, 1, 1}, blue);
    fillTriangle(r, {0, 32}, {32, 32}, {0, 64}, red);
    fillRect(r, {48, 48, 16, 16}, red);
  });
  // A thousand small quads, the triangle padded to four vertices, and the last quad.
  EXPECT_EQ(renderer_->lastVertexCount, 4 * 1002);
  EXPECT_EQ(channel(px, 64, 4, 52, 0), 255);   // inside the triangle
  // The hypotenuse runs along x + y = 64: 4 + 52 falls short of it, 28 + 60 lies beyond.
  EXPECT_EQ(channel(px, 64, 28, 60, 0), 0);    // past its hypotenuse
  EXPECT_EQ(channel(px, 64, 56, 56, 0), 255);  // the last quad
  EXPECT_EQ(channel(px, 64, 0, 0, 2), 255);
}

TEST_F(Renderer, QuadsThatCannotCoverAPixelAreNotSubmitted) {
  const auto px = frame(32, 32, [](Renderer2D& r) {
    fillRect(r, {40, 0, 8, 8}, red);  // right of the window
    pushClip(r, {0, 0, 16, 32});
    fillRect(r, {20, 0, 8, 8}, red);  // right of the clip
    fillRect(r, {0, 0, 8, 8}, blue);
    fillRect(r, {12, 12, 8, 8}, red);  // across the clip's edge: drawn up to it
    setLayer(r, 1);
    fillRect(r, {0, 40, 8, 8}, red);  // below the window, in a later layer
    setLayer(r, 0);
    popClip(r);
    fillRect(r, {24, 24, 8, 8}, blue);
  });
  // Three of the six rectangles survive, 3 x 4 = 12: the two blue ones and the red one that
  // crosses the clip's edge.
  EXPECT_EQ(renderer_->lastVertexCount, 12);
  EXPECT_EQ(channel(px, 32, 4, 4, 2), 255);
  EXPECT_EQ(channel(px, 32, 14, 14, 0), 255);
  // The rectangle reaches x = 20 but the clip ends at 16, so column 14 is red and column 17 is
  // not.
  EXPECT_EQ(channel(px, 32, 17, 14, 0), 0);
  EXPECT_EQ(channel(px, 32, 28, 28, 2), 255);
  // This pixel lies inside the rectangle that was right of the clip.
  EXPECT_EQ(channel(px, 32, 24, 4, 0), 0);
}

TEST_F(Renderer, LaterLayersCoverEarlierOnesWhateverTheOrder) {
  int layer0Commands = 0;
  const auto px = frame(16, 16, [&](Renderer2D& r) {
    fillRect(r, {0, 0, 16, 16}, blue);
    setLayer(r, 2);
    fillRect(r, {4, 4, 8, 8}, red);
    // Going back to layer 0 after drawing elsewhere opens a new command there, although texture
    // and clip are the same. This second blue fill would hide the red square if commands ran in
    // call order.
    setLayer(r, 0);
    fillRect(r, {0, 0, 16, 16}, blue);
    // A layer may hold commands without vertices, so only those with a count are taken.
    for (const DrawCmd& c : r.layers[0]) layer0Commands += c.count > 0;
  });
  EXPECT_EQ(layer0Commands, 2);
  // Two commands from layer 0 and one from layer 2.
  EXPECT_EQ(renderer_->lastDrawCalls, 3);
  EXPECT_EQ(channel(px, 16, 8, 8, 0), 255);
  EXPECT_EQ(channel(px, 16, 8, 8, 2), 0);
  EXPECT_EQ(channel(px, 16, 1, 1, 2), 255);
}

TEST_F(Renderer, FractionalClipsScissorEveryPartlyCoveredPixel) {
  const int w = 48, h = 40;
  // The expected pixels are half open, x0 to x1 and y0 to y1: the near edge rounds down and the
  // far edge up. In the first case 10.3 + 20.2 = 30.5 gives columns 10 to 30, and 5.7 + 9.9 = 15.6
  // gives rows 5 to 15. The second clip is smaller than a pixel and still opens the whole of pixel
  // 0,0.
  struct ClipCase {
    UiRect clip;
    int x0, y0, x1, y1;
  };
  for (const ClipCase& c :
       {ClipCase{{10.3, 5.7, 20.2, 9.9}, 10, 5, 31, 16}, ClipCase{{0.5, 0.5, 0.2, 0.2}, 0, 0, 1, 1},
        ClipCase{{7, 3, 11, 13}, 7, 3, 18, 16}}) {
    const auto px = frame(w, h, [&](Renderer2D& r) {
      pushClip(r, c.clip);
      // The fill covers the whole target, so the edges read back are the scissor's alone.
      fillRect(r, {0, 0, w, h}, red);
      popClip(r);
    });
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(channel(px, w, x, y, 3), inside ? 255 : 0) << x << "," << y;
      }
  }
}

TEST_F(Renderer, ClipStacksIntersectAndPopSafely) {
  beginFrame2D(*renderer_, 100, 80);
  EXPECT_EQ(currentClip(*renderer_).w, 100);
  // A pop with nothing pushed must leave the stack usable for the pushes that follow.
  popClip(*renderer_);
  // The clips span 10 to 60 and 70 to 80 and do not meet; their intersection has to come out with
  // a zero side, not a negative one.
  pushClip(*renderer_, {10, 10, 50, 50});
  pushClip(*renderer_, {70, 70, 10, 10});
  const UiRect none = currentClip(*renderer_);
  EXPECT_TRUE(none.w == 0 || none.h == 0);
  // Each layer has its own clip stack: layer 3 starts with the whole window while layer 0 still
  // holds two clips.
  setLayer(*renderer_, 3);
  EXPECT_EQ(currentClip(*renderer_).h, 80);
  EXPECT_EQ(currentLayer(*renderer_), 3);
  setLayer(*renderer_, 0);
  // Back on layer 0, one pop drops the empty clip and uncovers the first, whose x is 10.
  popClip(*renderer_);
  EXPECT_EQ(currentClip(*renderer_).x, 10);
  // The clips are left pushed at the end of the frame, and the empty intersection must let no
  // pixel through. The loop reads only the alpha bytes.
  const auto px = frame(20, 20, [](Renderer2D& r) {
    pushClip(r, {0, 0, 10, 10});
    pushClip(r, {12, 12, 5, 5});
    fillRect(r, {0, 0, 20, 20}, red);
  });
  for (std::size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 0);
}

TEST_F(Renderer, YOffsetShiftsPictureAndScissor) {
  const int w = 32, h = 200;
  GpuFramebuffer target = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
  renderTo(target, clearOp(0, 0, 0, 0, false));
  beginFrame2D(*renderer_, w, h);
  // Set after beginFrame2D and before the flush, the offset moves everything up by 100: the
  // rectangle at y 100 to 110 lands on rows 0 to 9, the clip at 150 to 160 on rows 50 to 59.
  renderer_->yOffset = 100;
  fillRect(*renderer_, {0, 100, 4, 10}, red);
  pushClip(*renderer_, {8, 150, 8, 10});
  // Tall enough to cover every row after the shift, so the blue band's edges come from the
  // scissor.
  fillRect(*renderer_, {0, 0, w, 400}, blue);
  flushRenderer2D(*renderer_);
  endRenderTo(nullptr);
  const auto px = test::pixelsOf(target);
  freeGpuFramebuffer(target);
  // Rows are stored from the bottom up; this turns a row counted from the top into its index, so
  // yTop 0 reads row 199.
  const auto at = [&](int x, int yTop, int ch) {
    return px[(static_cast<std::size_t>(h - 1 - yTop) * w + x) * 4 + ch];
  };
  EXPECT_EQ(at(1, 0, 0), 255);
  EXPECT_EQ(at(1, 9, 0), 255);
  EXPECT_EQ(at(1, 10, 0), 0);
  EXPECT_EQ(at(10, 49, 2), 0);
  EXPECT_EQ(at(10, 50, 2), 255);
  EXPECT_EQ(at(10, 59, 2), 255);
  EXPECT_EQ(at(10, 60, 2), 0);
  // Put back so that later frames on this renderer are not shifted.
  renderer_->yOffset = 0;
}

// A width of 1e12, a NaN and an infinity have no 32-bit integer scissor. Pushing them is accepted;
// the flush is what throws.
TEST_F(Renderer, ClipsBeyondThirtyTwoBitsOrNotFiniteAreRefused) {
  for (const UiRect& clip :
       {UiRect{0, 0, 1e12, 10}, UiRect{std::nan(""), 0, 10, 10}, UiRect{0, 0, INFINITY, 10}}) {
    beginFrame2D(*renderer_, 16, 16);
    pushClip(*renderer_, clip);
    fillRect(*renderer_, {0, 0, 4, 4}, red);
    EXPECT_THROW(flushRenderer2D(*renderer_), OverflowError);
    // The exception leaves the flush part way, so the mesh and scissor state it may have set is
    // undone by hand before the next round.
    unbindMesh();
    noScissor();
  }
}

// Frames are flushed into one target left open, as a window's frames are drawn one after another.
TEST_F(Renderer, AFrameLikeTheLastDrawnOneIsLeftOutUntilAPictureChanges) {
  GpuFramebuffer target = newGpuFramebuffer(32, 32, false, 1, tfRGBA8, false);
  renderTo(target, clearOp(0, 0, 0, 0, false));
  const std::vector<std::byte> texel(4, std::byte{255});
  const GpuTexture texture = newGpuTexture(1, 1, tfRGBA8, texel, false, true);
  // Runs one whole frame into the open target and tells whether the flush left it out.
  const auto leftOut = [&](const std::function<void(Renderer2D&)>& draw) {
    beginFrame2D(*renderer_, 32, 32);
    draw(*renderer_);
    flushRenderer2D(*renderer_);
    return renderer_->frameUnchanged;
  };
  // Two quads, 8 vertices, one of them textured so that a change to the texture bears on the
  // frame.
  const auto square = [&](Renderer2D& r) {
    fillRect(r, {0, 0, 10, 10}, red);
    drawTexture(r, texture, {10, 10, 4, 4}, red, 0, 0, 1, 1);
  };
  EXPECT_FALSE(leftOut(square));  // not asked for
  renderer_->reuseUnchanged = true;
  EXPECT_TRUE(leftOut(square));              // asked for: equal to the frame drawn before
  EXPECT_EQ(renderer_->lastVertexCount, 8);  // the shown frame's counts stay
  // One pixel of height is enough to count as a change, and the drawn frame becomes the one the
  // next is compared with. So the square after it is drawn once more and only its repeat is left
  // out.
  EXPECT_FALSE(leftOut([](Renderer2D& r) { fillRect(r, {0, 0, 10, 11}, red); }));
  EXPECT_FALSE(leftOut(square));
  EXPECT_TRUE(leftOut(square));
  // The quads are the same as before; only the clip of their commands differs.
  EXPECT_FALSE(leftOut([&](Renderer2D& r) {
    pushClip(r, {0, 0, 20, 20});
    square(r);
    popClip(r);
  }));
  EXPECT_FALSE(leftOut(square));
  // The same list over a texture whose pixels changed, or after a draw into another target.
  updateGpuTexture(texture, 0, 0, 1, 1, texel, 0, 0);
  // The upload wrote the same bytes the texel already had, so it is the update itself that forces
  // the draw, and only once.
  EXPECT_FALSE(leftOut(square));
  EXPECT_TRUE(leftOut(square));
  // Leaving for another target and coming back breaks the link to the last drawn frame, though
  // neither the list nor the texture changed.
  GpuFramebuffer other = newGpuFramebuffer(8, 8, false, 1, tfRGBA8, false);
  renderTo(other, clearOp(0, 0, 0, 0, false));
  endRenderTo(nullptr);
  EXPECT_FALSE(leftOut(square));
  renderer_->reuseUnchanged = false;
  EXPECT_FALSE(leftOut(square));
  endRenderTo(nullptr);
  freeGpuFramebuffer(other);
  freeGpuFramebuffer(target);
  freeGpuTexture(texture);
}

// A window that keeps its picture: each frame clears and redraws only the tiles whose quads,
// textures or state changed, and the picture must be the one a whole redraw gives.
TEST_F(Renderer, AKeptPictureRedrawsOnlyWhatChangedWithTheWholeRedrawsPixels) {
  constexpr int kW = 160, kH = 96;  // five by three tiles
  GlyphAtlasPtr atlas = newGlyphAtlas(
      loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, gpuAtlasTextureMaker());
  std::vector<std::byte> texels(4 * 4 * 4, std::byte{200});
  const GpuTexture picture = newGpuTexture(4, 4, tfRGBA8, texels, false, true);
  // Each field drives one change in the picture, so a step can alter one thing and expect damage
  // only where that shows.
  struct Scene {
    Color caret = blue, underPopup = red;
    bool markFirst = false;
  };
  const auto draw = [&](Renderer2D& r, const Scene& s) {
    // The background drawn next hides this mark, so the pixels stay the same. It does push every
    // later quad one place down the list, and that shift must not damage their tiles.
    if (s.markFirst) fillRect(r, {2, 2, 4, 4}, whiteColor);
    fillRect(r, {0, 0, 160, 96}, rgba(0.9, 0.9, 0.9, 1));
    drawText(r, *atlas, "Kept", 4, 16, 12, blue);
    drawTexture(r, picture, {100, 8, 16, 16}, whiteColor, 0, 0, 1, 1);
    fillRect(r, {50, 30, 20, 20}, s.underPopup);
    fillRect(r, {130, 70, 2, 12}, s.caret);
    setLayer(r, 1);
    // The popup is translucent and on layer 1, so a change beneath it has to be redrawn together
    // with the popup over it.
    fillRoundRect(r, {40, 20, 60, 50}, 4, rgba(0.2, 0.6, 0.2, 0.8));
    setLayer(r, 0);
  };
  const Color clear = rgba(0.1, 0.2, 0.3, 1);
  GpuFramebuffer window = newGpuFramebuffer(kW, kH, false, 1, tfRGBA8, false);
  // The window's target stays open through all the kept frames and is closed near the end of the
  // test.
  renderTo(window, clearOp(0, 0, 0, 0, false));
  // A frame into the kept picture, begun as the window's is: the clear held back.
  const auto kept = [&](const Scene& s, int width = 160) {
    // The order matters: the held-back clear first, then the frame and its list, and redrawDamage
    // raised only around the flush. The damage returned is what that flush chose to redraw.
    beginKeptWindowFrame(kW, kH, clear.r, clear.g, clear.b, 1, false);
    beginFrame2D(*renderer_, width, kH);
    draw(*renderer_, s);
    renderer_->redrawDamage = true;
    flushRenderer2D(*renderer_);
    renderer_->redrawDamage = false;
    return renderer_->damage;
  };
  // The reference is drawn by a second renderer, so the first one's record of its last frame is
  // not disturbed.
  Renderer2DRef other = newRenderer2D();
  // Redraws the scene whole into a target of its own and counts the bytes in which the window
  // differs; zero means the partial redraws left the right picture.
  const auto bytesAmiss = [&](const Scene& s) {
    GpuFramebuffer whole = newGpuFramebuffer(kW, kH, false, 1, tfRGBA8, false);
    renderTo(whole, clearOp(clear.r, clear.g, clear.b, 1, false));
    beginFrame2D(*other, kW, kH);
    draw(*other, s);
    flushRenderer2D(*other);
    endRenderTo(nullptr);
    const std::vector<std::uint8_t> want = test::pixelsOf(whole), got = test::pixelsOf(window);
    freeGpuFramebuffer(whole);
    std::size_t amiss = 0;
    for (std::size_t i = 0; i < want.size(); ++i) amiss += want[i] != got[i];
    return amiss;
  };
  using Rects = std::vector<GpuRect>;
  Scene s;
  EXPECT_EQ(kept(s), (Rects{{0, 0, kW, kH}}));  // the first frame is drawn whole
  EXPECT_TRUE(renderer_->damageWhole);
  EXPECT_EQ(bytesAmiss(s), 0u);
  EXPECT_EQ(kept(s), Rects{});  // nothing changed: nothing drawn
  EXPECT_TRUE(renderer_->frameUnchanged);

  struct Step {
    const char* what;
    std::function<void()> change;
    Rects damage;  // pixels from the bottom-left corner
  };
  const Step steps[] = {
      {"the caret's colour, in one tile", [&] { s.caret = red; }, {{128, 0, 32, 32}}},
      {"a quad under the popup", [&] { s.underPopup = blue; }, {{32, 32, 64, 64}}},
      {"a quad put first in the list", [&] { s.markFirst = true; }, {{0, 64, 32, 32}}},
      {"the picture's texels",
       [&] { updateGpuTexture(picture, 0, 0, 1, 1, std::span(texels).first(4), 0, 0); },
       {{96, 64, 32, 32}}},
  };
  for (const Step& step : steps) {
    // Changes add up in the one scene, so each expected damage is measured against the step
    // before; reordering the steps keeps it valid only if each still changes a single thing.
    step.change();
    EXPECT_EQ(kept(s), step.damage) << step.what;
    EXPECT_FALSE(renderer_->damageWhole) << step.what;
    EXPECT_EQ(bytesAmiss(s), 0u) << step.what;
  }
  // The popup stays over what changed beneath it.
  const std::vector<std::uint8_t> shown = test::pixelsOf(window);
  // The pixel at x 60 and 40 rows from the top, inside both the popup and the quad that turned
  // blue. With the popup over it green is 0.6 x 0.8 = 0.48 and blue 0.2 x 0.8 + 0.2 = 0.36; the
  // bare quad would have no green.
  const std::size_t under = (static_cast<std::size_t>(kH - 1 - 40) * kW + 60) * 4;
  EXPECT_GT(shown[under + 1], shown[under + 2]);

  // Drawn whole: a new size, a clear already made, a window that lost its picture (an expose).
  EXPECT_EQ(kept(s, kW - 10), (Rects{{0, 0, kW - 10, kH}}));
  EXPECT_EQ(kept(s), (Rects{{0, 0, kW, kH}}));
  beginWindowFrame(kW, kH, clear.r, clear.g, clear.b, 1, false);
  beginFrame2D(*renderer_, kW, kH);
  draw(*renderer_, s);
  renderer_->redrawDamage = true;
  flushRenderer2D(*renderer_);
  renderer_->redrawDamage = false;
  EXPECT_TRUE(renderer_->damageWhole);
  // Overwriting this value is enough to make the next frame whole, though the scene is the same.
  renderer_->drawnChanges = -1;
  EXPECT_EQ(kept(s), (Rects{{0, 0, kW, kH}}));
  EXPECT_EQ(bytesAmiss(s), 0u);
  forgetKeptPicture(*renderer_);
  EXPECT_EQ(kept(s), (Rects{{0, 0, kW, kH}}));
  endRenderTo(nullptr);
  releaseRenderer2DGpu(*other);
  freeGpuFramebuffer(window);
  freeGpuTexture(picture);
}

// The draws are split so that large quads pay only for the modes and blending they need; the
// pixels must stay those of each command drawn whole with every mode, blended.
TEST_F(Renderer, SplitDrawsGiveThePixelsOfWholeCommands) {
  GlyphAtlasPtr atlas = newGlyphAtlas(
      loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, gpuAtlasTextureMaker());
  // The colour bytes step by 37 modulo 251 so that neighbouring texels differ and a shifted sample
  // shows; every fourth byte is an opaque alpha.
  std::vector<std::byte> texels(64 * 64 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = std::byte(i % 4 == 3 ? 255 : (i * 37) % 251);
  const GpuTexture picture = newGpuTexture(64, 64, tfRGBA8, texels, false, true);
  // Large opaque and translucent areas overlap text, outlines, a shadow and pictures, so a split
  // that changed the order, the mode or the blending of a part would alter some pixel.
  const auto scene = [&](Renderer2D& r) {
    fillRect(r, {0, 0, 300, 200}, rgba(0.2, 0.3, 0.4, 1));
    drawText(r, *atlas, "Split draws", 10, 20, 12, whiteColor);
    fillRoundRect(r, {20, 30, 200, 120}, 9, rgba(0.8, 0.7, 0.1, 0.9));
    drawText(r, *atlas, "over a panel", 30, 60, 12, blue);
    strokeRoundRect(r, {4, 4, 40, 20}, 5, 1.5, red);
    drawTexture(r, picture, {150, 60, 130, 130}, whiteColor, 0, 0, 1, 1);
    drawLine(r, {150, 60}, {280, 190}, 2.5, rgba(1, 1, 1, 0.5));
    fillRect(r, {100, 100, 190, 90}, rgba(0, 1, 0, 0.4));
    strokeCircle(r, 60, 160, 25, 2, red);
    drawShadow(r, {200, 20, 80, 30}, 6, 4, rgba(0, 0, 0, 0.5));
    drawTexture(r, picture, {10, 120, 50, 50}, rgba(1, 1, 1, 0.7), 0, 0, 1, 1);
    fillRect(r, {240, 0, 60, 60}, blue);
  };
  const auto split = frame(300, 200, scene);
  // Kept now because the next frame overwrites the counter.
  const std::int64_t splitDraws = renderer_->lastDrawCalls;
  setWholeCommandDraws(true);
  const auto whole = frame(300, 200, scene);
  // The switch is not part of the renderer, so it has to be put back for whatever is drawn
  // afterwards.
  setWholeCommandDraws(false);
  // Shows that the first frame really was split; otherwise the two pictures would agree for no
  // reason.
  EXPECT_GT(splitDraws, renderer_->lastDrawCalls);
  ASSERT_EQ(split.size(), whole.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < split.size(); ++i) differing += split[i] != whole[i];
  EXPECT_EQ(differing, 0u);
  freeGpuTexture(picture);
  freeGpuTexture(static_cast<const GpuAtlasTexture*>(atlas->texture.get())->texture());
}

// An opaque picture standing upright (the 3D view's) is copied into the target rather than drawn:
// the pixels must be those its draw gives, within its clip and the damage.
TEST_F(Renderer, AnUprightOpaquePictureIsCopiedWithThePixelsItsDrawGives) {
  std::vector<std::byte> texels(64 * 64 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = std::byte(i % 4 == 3 ? 255 : (i * 37) % 251);
  // A render target's texture, as the 3D view's picture is: linear filtering.
  const GpuTexture picture = newGpuTexture(64, 64, tfRGBA8, texels, true, true);
  // The same texels without linear filtering, for the cases where filtering decides whether a copy
  // matches.
  const GpuTexture sharp = newGpuTexture(64, 64, tfRGBA8, texels, false, true);
  // s0, t0 belong to the rectangle's top-left corner and s1, t1 to its bottom-right. An upright
  // picture therefore has t running from 1 down to 0, as its first row is the bottom one. A null
  // texture stands for the filtered picture.
  struct Case {
    const char* what;
    UiRect rect;
    double s0, t0, s1, t1;
    Color tint;
    UiRect clip;
    bool copied;
    int tolerance;  // per channel; a scaled copy filters as the draw does, within rounding
    const GpuTexture* texture = nullptr;
  };
  const UiRect everywhere{0, 0, 160, 120};
  // The copied cases have whole-pixel edges, no tint, upright coordinates and no shrinking. The
  // part from 0.25 to 0.75 is 32 of 64 texels on 32 pixels, still one to one, so it must match
  // exactly; only the enlarged copy is allowed a difference of 1.
  const Case cases[] = {
      {"at its own size", {20, 10, 64, 64}, 0, 1, 1, 0, whiteColor, everywhere, true, 0},
      {"under a clip", {20, 10, 64, 64}, 0, 1, 1, 0, whiteColor, {30, 20, 17, 9}, true, 0},
      {"scaled up", {10, 0, 128, 110}, 0, 1, 1, 0, whiteColor, everywhere, true, 1},
      {"a part of it", {20, 10, 32, 32}, 0.25, 0.75, 0.75, 0.25, whiteColor, everywhere, true, 0},
      {"unfiltered at its own size", {20, 10, 64, 64}, 0, 1, 1, 0, whiteColor, everywhere, true, 0,
       &sharp},
      // Drawn: a copy would not give the draw's pixels.
      {"on half pixels", {20.5, 10.5, 64, 64}, 0, 1, 1, 0, whiteColor, everywhere, false, 0},
      {"scaled up, unfiltered", {10, 0, 128, 110}, 0, 1, 1, 0, whiteColor, everywhere, false, 0,
       &sharp},
      {"shrunk", {20, 10, 32, 32}, 0, 1, 1, 0, whiteColor, everywhere, false, 0},
      {"tinted", {20, 10, 64, 64}, 0, 1, 1, 0, rgba(1, 0.5, 1, 1), everywhere, false, 0},
      {"mirrored", {20, 10, 64, 64}, 0, 0, 1, 1, whiteColor, everywhere, false, 0},
  };
  for (const Case& c : cases) {
    const GpuTexture& texture = c.texture ? *c.texture : picture;
    const auto scene = [&](Renderer2D& r) {
      fillRect(r, {0, 0, 160, 120}, rgba(0.2, 0.3, 0.4, 1));
      pushClip(r, c.clip);
      // Only drawOpaqueTexture promises an opaque, untinted picture; the tinted case has to go
      // through the ordinary call.
      if (c.tint == whiteColor)
        drawOpaqueTexture(r, texture, c.rect, c.s0, c.t0, c.s1, c.t1);
      else
        drawTexture(r, texture, c.rect, c.tint, c.s0, c.t0, c.s1, c.t1);
      popClip(r);
      fillRect(r, {0, 50, 160, 4}, red);  // drawn after the copy, over it
    };
    const auto copied = frame(160, 120, scene);
    EXPECT_EQ(renderer_->lastBlits, c.copied ? 1 : 0) << c.what;
    // The same scene with copying switched off is the reference. The switch is restored before any
    // assertion can leave the test.
    setTextureBlits(false);
    const auto drawn = frame(160, 120, scene);
    setTextureBlits(true);
    EXPECT_EQ(renderer_->lastBlits, 0) << c.what;
    ASSERT_EQ(copied.size(), drawn.size());
    int worst = 0;
    for (std::size_t i = 0; i < copied.size(); ++i)
      worst = std::max(worst, std::abs(int{copied[i]} - int{drawn[i]}));
    EXPECT_LE(worst, c.tolerance) << c.what;
  }

  // In a kept picture only the damage is redrawn: the copy too stays within it.
  GpuFramebuffer window = newGpuFramebuffer(160, 120, false, 1, tfRGBA8, false);
  renderTo(window, clearOp(0, 0, 0, 0, false));
  Color mark = blue;
  const auto kept = [&] {
    beginKeptWindowFrame(160, 120, 0, 0, 0, 1, false);
    beginFrame2D(*renderer_, 160, 120);
    // The picture fills the window, so a copy that ignored the damage would repaint all of it;
    // only the small mark changes between the two frames.
    drawOpaqueTexture(*renderer_, picture, {0, 0, 160, 120}, 0, 1, 1, 0);
    fillRect(*renderer_, {100, 90, 4, 4}, mark);
    renderer_->redrawDamage = true;
    flushRenderer2D(*renderer_);
    renderer_->redrawDamage = false;
  };
  kept();
  // The window's picture is painted over: a copy past the damage would show on it.
  renderTo(window, clearOp(0, 1, 0, 1, false));
  endRenderTo(nullptr);
  mark = red;
  kept();
  EXPECT_EQ(renderer_->lastBlits, 1);
  ASSERT_EQ(renderer_->damage.size(), 1u);
  const GpuRect d = renderer_->damage.front();
  const std::vector<std::uint8_t> after = test::pixelsOf(window);
  std::size_t changedOutside = 0, pictureInside = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      // Both the bytes read back and the damage count rows from the bottom, so no flip is needed
      // here.
      const std::uint8_t* p = &after[(static_cast<std::size_t>(y) * 160 + x) * 4];
      // The picture's colour bytes stay at 250 or less and the mark has no green, so neither can
      // be mistaken for the painted window.
      const bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
      const bool inside = x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
      if (!inside) changedOutside += !green;
      if (inside) pictureInside += !green;
    }
  EXPECT_EQ(changedOutside, 0u);
  // Every pixel of the damage was repainted, so the copy filled it to its edges.
  EXPECT_EQ(pictureInside, static_cast<std::size_t>(d.width * d.height));
  endRenderTo(nullptr);
  freeGpuFramebuffer(window);
  freeGpuTexture(picture);
  freeGpuTexture(sharp);
}

TEST_F(Renderer, GlslangAcceptsBothStages) {
  // A missing validator fails the test instead of skipping it, so the shaders cannot go unchecked
  // unnoticed.
  if (std::system("command -v glslangValidator > /dev/null") != 0)
    GTEST_FAIL() << "glslangValidator (glslang-tools) is missing";
  test::TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // validator opens it. The extension tells the validator which stage it holds.
  std::ofstream(dir / "ui.vert") << renderer2DVertexSource();
  std::ofstream(dir / "ui.frag") << renderer2DFragmentSource();
  // The values 0 to 3 give each combination of two bits, one fragment shader apiece, beside the
  // one built with the default argument.
  for (std::uint32_t groups = 0; groups < 4; ++groups)
    std::ofstream(dir / ("ui" + std::to_string(groups) + ".frag"))
        << renderer2DFragmentSource(groups);
  for (const char* stage : {"ui.vert", "ui.frag", "ui0.frag", "ui1.frag", "ui2.frag", "ui3.frag"}) {
    const auto result =
        test::runCommand("glslangValidator " + test::shellQuote((dir / stage).string()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

}  // namespace
}  // namespace torlen
