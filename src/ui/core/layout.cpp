/*
 * Hands out widget rects from a stack of layout areas, either one below the other or across the
 * columns of a row. beginArea opens an area, nextRect advances its cursor, and endArea closes it
 * and passes its lowest used edge to the parent. A row runs from row through its cells to endRow,
 * which stores the measured cell widths under the row's id. The next row call with that id reads
 * them to decide whether the cells must stack, so a change in widths asks for another frame.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/errors.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

LayoutArea& top(UiContext& ctx) {
  if (ctx.layoutDepth == 0) throw IndexError("layout: no area is open");
  return ctx.layoutStack[ctx.layoutDepth - 1];
}

// Whether cells of the widths measured overflow the room the row's columns give them, the room
// of a column without a width of its own running to the area's right edge.
bool measuresOverflow(const LayoutArea& a, const std::vector<double>& measured, double gap) {
  const std::size_t k = a.colWidths.size();
  double x = a.x;
  for (std::size_t j = 0; j < measured.size(); ++j) {
    double room;
    if (j < k && a.colWidths[j] > 0)
      room = a.colWidths[j];
    else if (a.x + a.w - x > 0)
      room = a.x + a.w - x;
    else
      room = 0;
    // Half a pixel of slack keeps rounding from counting as overflow.
    if (measured[j] > room + 0.5) return true;
    x += room + gap;
  }
  return false;
}

}  // namespace

void beginArea(UiContext& ctx, const UiRect& rect) {
  // layoutStack only grows: layoutDepth says how many areas are open, and closed entries stay for
  // reuse.
  if (ctx.layoutDepth == ctx.layoutStack.size()) ctx.layoutStack.emplace_back();
  LayoutArea& a = ctx.layoutStack[ctx.layoutDepth++];
  // The vectors are taken out before the reset below, which would otherwise throw away their
  // capacity.
  std::vector<double> widths = std::move(a.colWidths), measured = std::move(a.measured);
  widths.clear();
  measured.clear();
  a = LayoutArea{};
  a.colWidths = std::move(widths);
  a.measured = std::move(measured);
  a.x = rect.x;
  a.y = rect.y;
  a.w = rect.w;
  a.h = rect.h;
  a.cursorY = rect.y;
  a.usedBottom = rect.y;
  a.usedRight = rect.x;
}

LayoutArea& currentArea(UiContext& ctx) { return top(ctx); }

UiRect areaRect(UiContext& ctx) {
  const LayoutArea& a = top(ctx);
  return {a.x, a.y, a.w, a.h};
}

LayoutArea popArea(UiContext& ctx) {
  // The row's vectors stay with the stack for the next frame's area, so a pop never allocates.
  LayoutArea& a = top(ctx);
  std::vector<double> widths = std::move(a.colWidths), measured = std::move(a.measured);
  // Copied after the two vectors were moved out, so the returned area has empty colWidths and
  // measured.
  LayoutArea out = a;
  a.colWidths = std::move(widths);
  a.measured = std::move(measured);
  --ctx.layoutDepth;
  return out;
}

LayoutArea endArea(UiContext& ctx) {
  LayoutArea out = popArea(ctx);
  if (ctx.layoutDepth > 0) {
    LayoutArea& parent = top(ctx);
    // Only the bottom edge reaches the parent. Its cursor does not move, so the caller must make
    // room for the child itself.
    parent.usedBottom = std::max(parent.usedBottom, out.usedBottom);
  }
  return out;
}

UiRect nextRect(UiContext& ctx, double h, double w) {
  LayoutArea& a = top(ctx);
  const double gap = gapPx(ctx);
  if (!a.inRow) {
    const UiRect r{a.x, a.cursorY, w > 0 ? w : a.w, h};
    a.cursorY += h + gap;
    a.usedBottom = std::max(a.usedBottom, a.cursorY);
    return r;
  }
  const double hh = h > 0 ? h : a.rowH;
  UiRect r;
  if (a.stacked) {
    // rowX is still at the left edge for the first cell, which therefore stays on the row's first
    // line. Each later cell moves down a line.
    if (a.rowX > a.x) a.rowY += a.rowH + gap;
    r = UiRect{a.x, hh <= a.rowH ? a.rowY + (a.rowH - hh) / 2 : a.rowY, a.w, hh};
    // Keeps rowY + rowH at the bottom of a tall cell: with rowH 24 and a cell of 60, rowY moves
    // down by 36, so the next line starts below it.
    if (hh > a.rowH) a.rowY += hh - a.rowH;
    a.rowX = a.x + a.w + gap;
  } else if (a.labelAbove && a.colIndex == 0) {
    // The first cell gets a line of its own and the other columns restart at the left edge on the
    // line below, sharing that line as usual.
    r = UiRect{a.x, a.rowY + (a.rowH - hh) / 2, a.w, hh};
    a.rowY += a.rowH + gap;
    a.rowX = a.x;
    a.colIndex = 1;
    a.usedBottom = std::max(a.usedBottom, a.rowY);
    return r;
  } else {
    const auto i = static_cast<std::size_t>(a.colIndex);
    double cw;
    // The column's own width wins over the caller's w, and with neither the cell runs to the
    // area's right edge.
    if (i < a.colWidths.size() && a.colWidths[i] > 0)
      cw = a.colWidths[i];
    else if (w > 0)
      cw = w;
    else
      cw = a.x + a.w - a.rowX;
    r = UiRect{a.rowX, a.rowY + (a.rowH - hh) / 2, cw, hh};
    a.rowX += cw + gap;
  }
  a.colIndex += 1;
  a.usedRight = std::max(a.usedRight, a.rowX);
  a.usedBottom = std::max(a.usedBottom, a.rowY + a.rowH);
  return r;
}

double availableWidth(UiContext& ctx) {
  const LayoutArea& a = top(ctx);
  if (a.inRow && !a.stacked) return a.x + a.w - a.rowX;
  return a.w;
}

void row(UiContext& ctx, double height, std::initializer_list<double> widths) {
  row(ctx, height, widths.begin(), widths.size());
}

// A positive width is in pixels, a negative one is a share of what is left, and zero leaves the
// width to the cell. In an area 312 wide with gap 6, {100, -1, -3} leaves 200 to share, giving 50
// and 150.
void row(UiContext& ctx, double height, const double* widths, std::size_t k) {
  LayoutArea& a = top(ctx);
  a.inRow = true;
  a.stacked = a.labelAbove = false;
  a.colIndex = 0;
  a.rowY = a.cursorY;
  a.rowH = height;
  a.rowX = a.x;
  a.colWidths.clear();
  a.measured.clear();

  const WidgetId parent = ctx.idStack.empty() ? 0 : ctx.idStack.back();
  // The row's number under the current parent goes into its id, so adding a row before it changes
  // which stored widths it finds.
  const int n = ctx.rowCounters[parent]++;
  a.rowId = widgetIdNum(ctx, "\x01row", n);

  const double gap = gapPx(ctx);
  if (k > 0) {
    double fixed = 0, shares = 0;
    for (std::size_t i = 0; i < k; ++i) {
      if (widths[i] > 0) fixed += widths[i];
      if (widths[i] < 0) shares += -widths[i];
    }
    const double gaps = static_cast<double>(k - 1) * gap;
    const double free = std::max(0.0, a.w - fixed - gaps);
    for (std::size_t i = 0; i < k; ++i)
      a.colWidths.push_back(widths[i] > 0   ? widths[i]
                            : widths[i] < 0 ? -widths[i] / shares * free
                                            : 0);
    a.stacked = fixed + gaps > a.w + 0.5;
    if (!a.stacked && k != 1 && widths[0] > 0 && shares > 0) {
      const bool narrow = !ctx.windowStack.empty() && ctx.windowStack.back().narrow;
      if (narrow || widths[0] >= 50 * ctx.scale) {
        double narrowest = INFINITY;
        for (std::size_t i = 0; i < k; ++i)
          if (widths[i] < 0) narrowest = std::min(narrowest, a.colWidths[i]);
        // Shares too narrow to use put the first column above them. In an area 160 wide at scale 1
        // with gap 6, {120, -1} leaves 34, under 45, so the second column gets all 160 on its own
        // line.
        if (narrowest < (narrow ? 90 : 45) * ctx.scale) {
          a.labelAbove = true;
          a.colWidths[0] = a.w;
          const double free2 =
              std::max(0.0, a.w - (fixed - widths[0]) - static_cast<double>(k - 2) * gap);
          for (std::size_t i = 0; i < k; ++i)
            if (widths[i] < 0) a.colWidths[i] = -widths[i] / shares * free2;
        }
      }
    }
  }
  // Remembers that the widths alone forced the stacking, since endRow checks only the choice that
  // came from measured cells.
  a.stackedByWidths = a.stacked;
  if (!a.stacked) {
    const auto it = ctx.rowWidths.find(a.rowId);
    // These widths were stored by an earlier endRow, as this row's own cells are not measured yet.
    if (it != ctx.rowWidths.end() && measuresOverflow(a, it->second, gap)) {
      a.stacked = true;
      a.labelAbove = false;
    }
  }
  if (a.stacked) ctx.stackedRows += 1;
}

void noteCellWidth(UiContext& ctx, double width) {
  LayoutArea& a = top(ctx);
  if (!a.inRow) return;
  const auto i = static_cast<std::size_t>(a.colIndex);
  // colIndex names the cell still to be placed, so the width must be noted before nextRect takes
  // that cell. Several notes for one cell keep the widest.
  if (a.measured.size() <= i) a.measured.resize(i + 1, 0.0);
  a.measured[i] = std::max(a.measured[i], width);
}

void endRow(UiContext& ctx) {
  LayoutArea& a = top(ctx);
  // The row was laid out with the stored widths. If the widths just measured would have decided
  // otherwise, the rects already given out do not fit and the layout is marked unsettled.
  if (!a.stackedByWidths && measuresOverflow(a, a.measured, gapPx(ctx)) != a.stacked)
    ctx.layoutUnsettled = true;
  const auto it = ctx.rowWidths.find(a.rowId);
  if (a.measured.empty()) {
    if (it != ctx.rowWidths.end()) {
      ctx.rowWidths.erase(it);
      ctx.needsFrame = true;
    }
  } else if (it == ctx.rowWidths.end()) {
    ctx.rowWidths.emplace(a.rowId, a.measured);
    ctx.needsFrame = true;
  } else if (it->second != a.measured) {
    it->second.assign(a.measured.begin(), a.measured.end());
    ctx.needsFrame = true;
  }
  a.inRow = false;
  a.stacked = false;
  a.cursorY = a.rowY + a.rowH + gapPx(ctx);
  a.usedBottom = std::max(a.usedBottom, a.cursorY);
}

void skipCell(UiContext& ctx) {
  LayoutArea& a = top(ctx);
  if (!a.inRow) return;
  // A stacked cell or a label above its row would take a line of its own, so skipping it only
  // advances the column and leaves no blank line.
  if (a.stacked || (a.labelAbove && a.colIndex == 0)) {
    a.colIndex += 1;
    return;
  }
  nextRect(ctx, a.rowH, 0);
}

void space(UiContext& ctx, double d) {
  LayoutArea& a = top(ctx);
  if (!a.inRow) {
    a.cursorY += d;
    a.usedBottom = std::max(a.usedBottom, a.cursorY);
  } else if (!a.stacked) {
    a.rowX += d;
  }
}

void indent(UiContext& ctx, double d) {
  LayoutArea& a = top(ctx);
  a.x += d;
  a.w -= d;
}

// Must be given the same d as the indent it undoes, as nothing records the amount.
void unindent(UiContext& ctx, double d) {
  LayoutArea& a = top(ctx);
  a.x -= d;
  a.w += d;
}

double cursorY(UiContext& ctx) { return top(ctx).cursorY; }
void setCursorY(UiContext& ctx, double y) { top(ctx).cursorY = y; }
void noteContentBottom(UiContext& ctx, double y) {
  LayoutArea& a = top(ctx);
  a.usedBottom = std::max(a.usedBottom, y);
}

}  // namespace torlen
