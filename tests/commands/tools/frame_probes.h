#pragma once

// What the drawing tests of the editing tools share: a UI context on DejaVu Sans with theme
// colours that tell the parts of an overlay apart, and counts of pixels by colour.

#include <cstdint>
#include <vector>

#include "fonts/atlas/atlas.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu_atlas.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/color.h"
#include "ui/render/ui_gl_fixture.h"

namespace torlen::test {

// Surface blue, border and accent green, text white, dimmed text grey.
inline void useProbeUi(AppState& app, const Renderer2DRef& renderer, double scale) {
  GlyphAtlasPtr atlas = newGlyphAtlas(
      loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, gpuAtlasTextureMaker());
  app.ui = newUiContext(nullptr, renderer, atlas, atlas);
  UiContext& ui = *app.ui;
  ui.scale = scale;
  ui.theme.panelFill = rgba(0, 0, 1, 1);
  ui.theme.borderColor = rgba(0, 1, 0, 1);
  ui.theme.accentColor = rgba(0, 1, 0, 1);
  ui.theme.textColor = rgba(1, 1, 1, 1);
  ui.theme.dimTextColor = rgba(0.5, 0.5, 0.5, 1);
}

struct Rgba {
  int r, g, b, a;
};
inline Rgba pixelAt(const std::vector<std::uint8_t>& px, int width, int x, int y) {
  return {channel(px, width, x, y, 0), channel(px, width, x, y, 1), channel(px, width, x, y, 2),
          channel(px, width, x, y, 3)};
}
// Pixels in [x0, x1) x [y0, y1) for which the test holds.
template <class Test>
int countPixels(const std::vector<std::uint8_t>& px, int width, int x0, int y0, int x1, int y1,
                Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(pixelAt(px, width, x, y)) ? 1 : 0;
  return n;
}
inline bool isRed(Rgba p) { return p.a > 100 && p.r > 150 && p.g < 110 && p.b < 110; }
inline bool isGreen(Rgba p) { return p.a > 100 && p.g > 150 && p.r < 110 && p.b < 110; }

}  // namespace torlen::test
