#pragma once

#include <cstdint>

#include "fonts/atlas/atlas.h"

namespace torlen {

// A pen walking code points as measureText does: kerning with the previous glyph, then the
// advance, summed from 0 in that order, so its width after any prefix is that prefix's measure.
struct TextPen {
  GlyphAtlas* atlas;
  double size;
  int px;
  double width = 0;
  std::int64_t prev = 0;
  bool ok;
  TextPen(GlyphAtlas& a, double s)
      : atlas(&a), size(s), px(atlasPixelSize(s)), ok(textSizeInRange(s)) {}
  // Restarts the walk.
  void reset() {
    width = 0;
    prev = 0;
  }
  void add(char32_t cp) {
    if (!ok) return;
    const std::int64_t g = glyphIndex(*atlas->font, cp);
    if (prev != 0) width += atlasKerning(*atlas, prev, g, size);
    width += atlasGlyph(*atlas, g, px).advance;
    prev = g;
  }
};

}  // namespace torlen
