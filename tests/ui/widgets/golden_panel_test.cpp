// Oracle: ImageMagick's compare against pictures reviewed by eye. A change meant to alter them
// rewrites them with
//   TORLEN_UPDATE_UI_FIXTURES=1 build/debug/tests/ui/torlen_ui_tests --gtest_filter='GoldenPanel*'
// and the new PNGs under tests/fixtures/ui/ go up for review.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../render/ui_gl_fixture.h"
#include "gpu/gpu_atlas.h"
#include "support/test_support.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Draws a panel of text, boxes and shapes in theme colours off-screen, in both themes at scales 1
// and 1.5, and compares each picture with a stored PNG. panel() issues one frame's drawing; the
// test runs it twice per picture, since the link's hover and tooltip are checked only on the
// second frame. The pixels are then read back, turned top row first, and passed through files to
// the convert and compare commands. The two glyph atlases are loaded once, shared by the four
// contexts and freed at the end.
class GoldenPanel : public test::UiGlTest {};

void panel(UiContext& ctx) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  fillRect(r, {0, 0, static_cast<double>(ctx.windowWidth), static_cast<double>(ctx.windowHeight)},
           ctx.theme.panelFill);
  beginArea(ctx, {insetPx(ctx), insetPx(ctx), 220 * s, 400 * s});
  paragraph(ctx,
            "Feeds and speeds come from the cutting speed and feed guide of the tool maker, "
            "updated yearly.",
            false, 0,
            {{"cutting speed and feed guide of the tool maker", "https://example.org/speeds"}});
  label(ctx, "A file name far too long to show whole.nc", 200 * s, 0, true, false, {});
  // The field is built by hand from a fill, a one-pixel outline and text, all in one rectangle
  // taken from the layout, so the card below starts under it.
  const UiRect field = nextRect(ctx, rowPx(ctx), 0);
  fillRoundRect(r, field, cornerRadius(ctx), ctx.theme.buttonFill);
  strokeRoundRect(r, field, cornerRadius(ctx), 1, ctx.theme.focusBorderColor);
  drawUiText(ctx, "12.5 mm", {field.x + 6 * s, field.y, field.w, field.h}, ctx.theme.textColor, 0,
             0, false);
  const UiRect card = nextRect(ctx, 40 * s, 120 * s);
  drawShadow(r, card, cornerRadius(ctx), 6 * s, ctx.theme.shadowColor);
  fillRoundRect(r, card, cornerRadius(ctx), ctx.theme.popupFill);
  strokeRect(r, {card.x + 130 * s, card.y, 60 * s, 40 * s}, 2 * s, ctx.theme.borderColor);
  endArea(ctx);
  // From here on the shapes are placed by hand, outside the area, around y = 230 s: 345 pixels
  // down a picture 390 high at scale 1.5.
  const double y = 230 * s;
  fillCircle(r, 30 * s, y, 12 * s, ctx.theme.accentColor);
  strokeCircle(r, 70 * s, y, 12 * s, 3 * s, ctx.theme.dangerColor);
  drawDashedLine(r, {95 * s, y - 10 * s}, {200 * s, y + 10 * s}, 2 * s, ctx.theme.textColor, 6 * s,
                 4 * s);
  std::vector<Vec2> star;
  // Ten corners 2 pi / 10 apart alternate between radii 18 s and 8 s, which makes a concave
  // outline. Sine goes to x and cosine is subtracted from y, so corner 0 points straight up, at
  // (215 s, y - 18 s).
  for (int i = 0; i < 10; ++i) {
    const double a = i * 0.6283185307179586, rad = (i % 2 ? 8 : 18) * s;
    star.push_back({215 * s + rad * std::sin(a), y - rad * std::cos(a)});
  }
  fillPolygon(r, star.data(), star.size(), ctx.theme.successColor);
}

TEST_F(GoldenPanel, LightAndDarkAtTwoScales) {
  GlyphAtlasPtr regular =
      loadGlyphAtlas("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", gpuAtlasTextureMaker());
  GlyphAtlasPtr bold = loadGlyphAtlas("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                      gpuAtlasTextureMaker());
  // TORLEN_SOURCE_DIR must be set, because a path cannot be built from the null pointer getenv
  // returns otherwise.
  const fs::path fixtures = fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/ui";
  const bool update = std::getenv("TORLEN_UPDATE_UI_FIXTURES") != nullptr;
  test::TempDir dir;
  for (double scale : {1.0, 1.5}) {
    for (bool dark : {false, true}) {
      const std::string name =
          std::string("panel_") + (dark ? "dark" : "light") + (scale == 1 ? "_1x" : "_1.5x");
      SCOPED_TRACE(name);
      auto window = std::make_shared<OsWindow>();
      // 240 x 260 or 360 x 390 pixels; both scales give whole numbers, so the casts drop nothing.
      const int w = static_cast<int>(240 * scale), h = static_cast<int>(260 * scale);
      window->width = w;
      window->height = h;
      window->scale = scale;
      UiContextRef ctx = newUiContext(window, renderer_, regular, bold);
      ctx->theme = dark ? darkTheme() : lightTheme();
      // Two frames with the pointer resting on the link's second line: hovered, underlined and
      // with its tooltip.
      InputEvent move;
      move.kind = ieMouseMove;
      move.x = 40 * scale;
      // One and a half line heights below the top of the text is the middle of its second line.
      move.y = insetPx(*ctx) + 1 * scale + fontLineHeight(*regular, textPx(*ctx)) * 1.5;
      feedInputEvent(*ctx, move);
      GpuFramebuffer target = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
      // Each frame clears the target first, so the pixels read back are those of the second frame
      // alone.
      for (int f = 0; f < 2; ++f) {
        renderTo(target, clearOp(0, 0, 0, 0, false));
        beginUiFrame(*ctx, f == 0 ? 0.016 : 1.0);
        panel(*ctx);
        if (f == 1) {
          ASSERT_FALSE(ctx->tooltip.empty());
        }
        drawTooltip(*ctx);
        endUiFrame(*ctx);
        endRenderTo(nullptr);
      }
      const std::vector<std::uint8_t> bottomUp = test::pixelsOf(target);
      freeGpuFramebuffer(target);
      std::vector<std::uint8_t> px;
      // OpenGL's first row is the bottom one and the PNG's is the top one, so the rows are copied
      // from h - 1 down, w * 4 bytes each.
      for (int y = h - 1; y >= 0; --y)
        px.insert(px.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * w * 4,
                  bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * w * 4);
      EXPECT_EQ(ctx->cursor, curHand);  // the link is hovered
      const fs::path raw = dir / (name + ".rgba"), png = dir / (name + ".png");
      // The temporary stream is closed at the end of this statement, so the file is complete when
      // convert reads it.
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      // The raw file has no header, so its size, depth and channel order are given on the command
      // line.
      test::runOrFail("convert -size " + size + " -depth 8 rgba:" + raw.string() + " " +
                      png.string());
      const fs::path want = fixtures / (name + ".png");
      // After an update the comparison below runs against the copy just made.
      if (update) fs::copy_file(png, want, fs::copy_options::overwrite_existing);
      ASSERT_TRUE(fs::exists(want));
      // compare prints its count on stderr, hence the redirection, and exits non-zero for pictures
      // that differ, so its exit code is no sign of failure here.
      const auto res = test::runCommand("compare -metric AE -fuzz 3% " + png.string() + " " +
                                        want.string() + " null: 2>&1");
      const double differing = std::atof(res.output.c_str());
      // Half a percent: 312 of 62400 pixels at scale 1 and 702 of 140400 at 1.5.
      EXPECT_LE(differing, 0.005 * w * h) << res.output;
    }
  }
  freeGpuTexture(static_cast<const GpuAtlasTexture&>(*regular->texture).texture());
  freeGpuTexture(static_cast<const GpuAtlasTexture&>(*bold->texture).texture());
}

}  // namespace
}  // namespace torlen
