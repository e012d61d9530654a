#pragma once

// Rich text for tests: metrics over the program's five DejaVu fonts, measured with the glyph
// atlases, and a drawer of laid-out lines with the 2D renderer's primitives in a fixed palette.

#include <array>
#include <map>
#include <string>
#include <utility>

#include "fonts/atlas/glyph_atlas.h"
#include "richtext/editor/editor.h"
#include "richtext/layout/layout.h"
#include "ui/core/context.h"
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
void drawRichLines(Renderer2D& renderer, const RichFonts& fonts, const RichLayout& layout, double x,
                   double y, const std::array<Color, 18>& palette);

// An editable rich text in real frames: it keeps a RichEditor, lays its document out again
// when the version or the width changes, maps the frame's keys, typed text, mouse and the
// platform clipboard to editor calls, and draws the text, the selection and the caret.
class RichTextHost {
 public:
  RichTextHost(const RichFonts& fonts, std::string_view markdown, double fontSize = 14);
  RichEditor& editor() { return *editor_; }
  const RichLayout& layout() const { return layout_; }
  // The editor's input, layout and drawing for one frame, its top-left corner at (x, y).
  void frame(UiContext& ctx, double x, double y, double width);
  static Color selectionColour();
  static Color caretColour();

 private:
  void layOut(double width);
  void typeRune(std::int64_t rune);
  void handleKey(UiContext& ctx, const KeyPress& key);
  void mouse(UiContext& ctx, double x, double y);
  void draw(UiContext& ctx, double x, double y);

  const RichFonts& fonts_;
  RichMetrics metrics_;
  RichEditorRef editor_;
  RichLayout layout_;
  std::int64_t laidOutVersion_ = -1;
  double laidOutWidth_ = -1;
};

}  // namespace torlen::test
