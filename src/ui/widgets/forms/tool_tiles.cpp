/*
 * Draws two kinds of tool panel button. alignPad lays nine buttons in a grid, where one index from
 * 0 to 8 gives a cell's place, id, tooltip, picture and return value. toolTile first settles its
 * width against the current row, starting a new row if needed, and only then takes its rectangle,
 * reads the pointer and draws icon and caption. Both return this frame's click and leave the
 * selection to the caller.
 */
#include "ui/widgets/forms/tool_tiles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/buttons.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

// The order is row by row, matching col = i % 3 and row = i / 3 in the drawing and layout code.
constexpr std::string_view kAlignCellNames[9] = {"Top left",    "Top",    "Top right",
                                                 "Left",        "Centre", "Right",
                                                 "Bottom left", "Bottom", "Bottom right"};

// The picture of anchor cell i in the button's inner square: the square, the edges the anchor
// lies on, a cross for the centre, and the mark placed at the anchor.
void drawAnchorPicture(Renderer2D& r, const UiRect& inner, int i, double s, Color ink, Color mark) {
  // Cell 5 gives col 2 and row 1: the right edge, halfway down. Corner cells get two thick edges,
  // the other side cells one, and cell 4 the cross.
  const int col = i % 3, row = i / 3;
  const double x0 = inner.x, y0 = inner.y, x1 = inner.x + inner.w, y1 = inner.y + inner.h;
  strokeRect(r, inner, 1, withAlpha(ink, 0.4));
  if (col == 0) drawLineXY(r, x0, y0, x0, y1, 2 * s, ink);
  if (col == 2) drawLineXY(r, x1, y0, x1, y1, 2 * s, ink);
  if (row == 0) drawLineXY(r, x0, y0, x1, y0, 2 * s, ink);
  if (row == 2) drawLineXY(r, x0, y1, x1, y1, 2 * s, ink);
  if (i == 4) {
    const Color cross = withAlpha(ink, 0.6);
    drawLineXY(r, x0, (y0 + y1) / 2, x1, (y0 + y1) / 2, 1, cross);
    drawLineXY(r, (x0 + x1) / 2, y0, (x0 + x1) / 2, y1, 1, cross);
  }
  // The mark moves by 0, half or all of the room left beside it. An inner side of 22.8 gives a
  // mark of 9.576 at offsets 0, 6.612 and 13.224.
  const double m = 0.42 * inner.w;
  fillRoundRect(r, UiRect{x0 + (inner.w - m) * col / 2, y0 + (inner.h - m) * row / 2, m, m},
                1.5 * s, withAlpha(mark, 0.85));
}

}  // namespace

std::string_view alignCellName(int cell) {
  return cell >= 0 && cell < 9 ? kAlignCellNames[cell] : std::string_view();
}

int alignPad(UiContext& ctx, std::string_view name, bool disabled) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  // The pitch is a 38 s cell plus a 4 s gap, and two pitches plus a cell make the pad: 84 + 38 =
  // 122.
  const double cell = 38 * s, pitch = 42 * s, padSize = 122 * s;
  const UiRect line = nextRect(ctx, padSize, 0);
  const double spare = (line.w - padSize) / 2;
  const double left = line.x + (spare > 0 ? spare : 0), top = line.y;
  // name + ".pad", on the stack when it fits.
  char small[96];
  std::string big;
  std::string_view padName;
  // Names of up to 92 characters fit beside the suffix. padName only views small or big, so both
  // must live until the loop is done.
  if (name.size() + 4 <= sizeof small) {
    std::copy(name.begin(), name.end(), small);
    std::copy_n(".pad", 4, small + name.size());
    padName = std::string_view(small, name.size() + 4);
  } else {
    big.assign(name);
    big += ".pad";
    padName = big;
  }
  const Color ink = disabled ? t.disabledTextColor : t.textColor;
  const Color mark = disabled ? ink : t.accentColor;
  Renderer2D& r = *ctx.renderer;
  int clicked = -1;
  for (int i = 0; i < 9; ++i) {
    const UiRect rect{left + (i % 3) * pitch, top + (i / 3) * pitch, cell, cell};
    // The picture is drawn after the button, so it lies on top of the button's fill.
    if (buttonAt(ctx, widgetIdNum(ctx, padName, i), "", rect, bkNormal, icNone, disabled, false))
      clicked = i;
    tooltipLast(ctx, kAlignCellNames[i]);
    const double inset = 0.2 * cell;
    drawAnchorPicture(r, UiRect{rect.x + inset, rect.y + inset, cell - 2 * inset, cell - 2 * inset},
                      i, s, ink, mark);
  }
  return clicked;
}

bool toolTile(UiContext& ctx, Icon icon, std::string_view label, std::string_view tooltip,
              bool selected, double size) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  const double gap = gapPx(ctx);
  // Part of the id, so tiles with the same label but different icons stay apart.
  const std::int64_t iconNumber = icon;
  const WidgetId id = joinedWidgetId(ctx, "tool", label, &iconNumber);
  double w = size, h = size;
  LayoutArea& area = currentArea(ctx);
  if (!(size > 0)) {
    h = toolTilePx(s);
    w = 56 * s;
    // With s = 1 and a gap of 4, three tiles need 176. An area of 160 gives floor(152 / 3) = 50
    // each; one of 140 would give 44, under the limit, so the tile stays 56 wide.
    if (area.inRow && 3 * w + 2 * gap > area.w + 0.5) {
      const double third = std::floor((area.w - 2 * gap) / 3);
      if (third >= 46 * s) w = third;
    }
  }
  // The first tile of a row never wraps, so one wider than the area does not leave an empty row
  // behind. The 0.5 absorbs rounding.
  if (area.inRow && area.colIndex > 0 && area.rowX + w > area.x + area.w + 0.5) {
    // Copied first, because area refers to the layout state that endRow and row work on.
    const double rowH = area.rowH;
    endRow(ctx);
    row(ctx, rowH, {});
  }
  const UiRect rect = nextRect(ctx, h, w);
  const Interaction in = interact(ctx, id, rect, 1);

  Renderer2D& r = *ctx.renderer;
  Color iconInk = t.textColor;
  if (in.held || selected) {
    fillRoundRect(r, rect, cornerRadius(ctx), t.selectedFill);
    if (selected) {
      strokeRoundRect(r, rect, cornerRadius(ctx), 1, t.accentColor);
      iconInk = t.accentColor;
    }
  } else if (in.hovered) {
    fillRoundRect(r, rect, cornerRadius(ctx), t.hoverFill);
  }
  drawIcon(r, icon, UiRect{rect.x + (rect.w - 24 * s) / 2, rect.y + 5 * s, 24 * s, 24 * s}, iconInk,
           1);

  GlyphAtlas& atlas = *ctx.regularAtlas;
  const double textSize = smallTextPx(ctx);
  const double lineStep = fontLineHeight(atlas, textSize) - s;
  const double lines = 1 + static_cast<double>(std::count(label.begin(), label.end(), '\n'));
  const double captionTop = rect.y + 31 * s;
  // Centres the caption in the room under the icon. With s = 1, height 66 and two lines of 14, 32
  // - 28 leaves 4, so it moves down 2; a caption that is too tall keeps its top.
  const double offset =
      std::max(0.0, (rect.y + rect.h - 3 * s - captionTop - lines * lineStep) / 2);
  double baseline = captionTop + offset + fontAscent(atlas, textSize);
  // Each line is centred by its own width. The last part is drawn before the loop ends, so a label
  // without a line break runs through once.
  for (std::size_t from = 0;;) {
    const std::size_t nl = label.find('\n', from);
    const std::string_view part = label.substr(from, nl == std::string_view::npos ? nl : nl - from);
    const double pw = measureText(atlas, part, textSize);
    drawText(r, atlas, part, rect.x + (rect.w - pw) / 2, baseline, textSize, t.textColor);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
    baseline += lineStep;
  }

  if (!tooltip.empty()) tooltipLast(ctx, tooltip);
  reportLabel(ctx, label, rect);
  if (in.clicked) {
    std::string said = "Tool: ";
    said += label;
    std::replace(said.begin(), said.end(), '\n', ' ');
    announce(said);
  }
  return in.clicked;
}

}  // namespace torlen
