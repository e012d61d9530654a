#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/app/state_frame.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;
struct GlyphAtlas;

// The G-code Preview window: a whole program, one row per line, its words coloured by kind,
// only the visible rows tokenized and drawn.

// The text cut at every "\r\n", "\n" and "\r", without the line ends; an empty last line (after
// a final line end) is dropped, so an empty text has no lines.
TextLines cutGcodeLines(std::string text);
// Stores the program, cuts it into lines and opens the window.
void openGcodePreview(AppState& app, std::string text);
void gcodePreviewWindow(AppState& app);

// The colour of a token kind of the line tokenizer in the theme; kinds outside 0 to 12 take the
// parameters' colour. Dark themes are those whose field background adds up to less than 1.5.
Color gcodeTokenColor(const Theme& theme, int kind);
// Draws one line word by word in its token colours, from x on the baseline; stops once x has
// passed the right edge of the renderer's clip, so a very long line costs a screen width.
void drawGcodeLine(UiContext& ctx, GlyphAtlas& font, std::string_view line, double x,
                   double baseline, double size);
// The rows of a list of count rows, each rowHeight high from contentTop, that meet the span
// visibleTop..visibleBottom: first and last inclusive, last < first when none. Computed in
// floating point and clamped before conversion, so a scale or scroll that is not a number or
// huge gives an empty or clamped range.
struct RowRange {
  std::int64_t first = 0, last = -1;
};
RowRange visibleRows(double visibleTop, double visibleBottom, double contentTop, double rowHeight,
                     std::int64_t count);
// The lines in a scrolled area named id, one coloured row each, only the visible rows drawn;
// bottomPad is added below the last row.
void drawGcodeRows(AppState& app, const char* id, const UiRect& area, const TextLines& lines,
                   double bottomPad);

}  // namespace torlen
