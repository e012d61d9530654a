#pragma once

// Rich text for tests: metrics over the program's five DejaVu fonts, measured with the glyph
// atlases, and a drawer of laid-out lines with the 2D renderer's primitives in a fixed palette.

#include <array>
#include <map>
#include <string>
#include <utility>

#include "fonts/atlas/glyph_atlas.h"
#include "richtext/layout/layout.h"
#include "ui/render/color.h"
#include "ui/render/renderer2d.h"

namespace torlen::test {

// Regular, bold, oblique, bold oblique and mono, by the layout's font index.
using RichFonts = std::array<GlyphAtlasPtr, 5>;

// makeTexture may be empty for fonts that only measure.
RichFonts loadRichFonts(const AtlasTextureMaker& makeTexture);
void freeRichFonts(RichFonts& fonts);

// Screen metrics at the size; imageSizeOf answers from the table (unknown pictures: no size).
RichMetrics richHostMetrics(const RichFonts& fonts, double fontSize,
                            std::map<std::string, std::pair<double, double>> images = {});

// The colour of each of the 18 colour roles.
const std::array<Color, 18>& richTestPalette();

// Draws every item of the layout with its top-left corner at (x, y).
void drawRichLines(Renderer2D& renderer, const RichFonts& fonts, const RichLayout& layout,
                   double x, double y, const std::array<Color, 18>& palette);

}  // namespace torlen::test
