/*
 * Draws the two pictures of the fit check: the design from above with gaps and collisions marked,
 * and a vertical cut through the pocket with the male piece pressed in. The top view returns its
 * horizontal mapping and the cross-section uses it, so a feature stands at the same screen x in
 * both; the top view therefore has to be drawn first. Heights are measured from the board surface
 * at 0, with the pocket below it as negative values. Without a valid result the top view still
 * shows the outlines and the section line, while the cross-section shows just its frame.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/inlaywizard/inlaywizard.h"
#include "geometry/polygon/polyline.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

const Color kOutline = hexColor(0x7A5233, 1);
const Color kGap = hexColor(0xF0A060, 1);
const Color kHit = hexColor(0xE03131, 1);
const Color kBoard = hexColor(0xE9D8B4, 1);
const Color kMale = hexColor(0xA9764B, 1);
const Color kUnreached = hexColor(0xF2B8B8, 1);
const Color kBoardLine = hexColor(0xB8986A, 1);

void frameBox(UiContext& ui, Renderer2D& r, const UiRect& rect) {
  fillRect(r, rect, ui.theme.buttonFill);
  strokeRect(r, rect, 1, ui.theme.lineColor);
}

}  // namespace

FitViewMapping drawInlayTopView(AppState& app, const UiRect& rect,
                                const std::vector<Polyline>& regions, double sectionY,
                                const InlayFitResult& result) {
  FitViewMapping map;
  if (!app.ui || !app.ui->renderer) return map;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  frameBox(ui, r, rect);
  if (regions.empty()) return map;
  const Rect b = polylinesBounds(regions);
  const double m = 10 * s;
  const double bw = b.maxX - b.minX, bh = b.maxY - b.minY;
  // The smaller of the two ratios lets the whole design fit inside the margins, and the 1e-6
  // avoids dividing by zero for a flat one. A 100 by 100 design in a 400 by 170 box at UI scale 1
  // gets min(150 / 100, 380 / 100) = 1.5 and starts 125 from the left edge.
  map.scale =
      std::min((rect.h - 2 * m) / std::max(bh, 1e-6), (rect.w - 2 * m) / std::max(bw, 1e-6));
  map.left = rect.x + (rect.w - bw * map.scale) / 2;
  map.minX = b.minX;
  const double bottom = rect.y + (rect.h + bh * map.scale) / 2;
  // Screen y grows downwards and design y upwards, so heights are subtracted from the bottom edge
  // of the drawing.
  auto at = [&](double x, double y) {
    return Vec2{map.left + (x - map.minX) * map.scale, bottom - (y - b.minY) * map.scale};
  };
  std::vector<Vec2> screen;
  for (const Polyline& line : regions) {
    screen.clear();
    for (const Vec2& p : line) screen.push_back(at(p.x, p.y));
    if (screen.size() >= 2) drawPolyline(r, screen.data(), screen.size(), 1.5 * s, kOutline, true);
  }
  if (result.valid) {
    const FitGrid& g = result.pocketHeights;
    // Marks are at least 2 pixels wide, so a single cell stays visible on a large design.
    const double c = g.cell, t = std::max(c * map.scale, 2.0);
    if (result.gapCount > 0)
      for (std::int64_t j = 0; j < g.ny; ++j) {
        std::int64_t i = 0;
        while (i < g.nx) {
          if (!result.gapMask[static_cast<std::size_t>(j * g.nx + i)]) {
            ++i;
            continue;
          }
          // Neighbouring gap cells in a row become one rectangle. A run from 3 up to but not
          // including 6 covers three cells: two cell steps between the outer centres plus one mark
          // width.
          const std::int64_t start = i;
          while (i < g.nx && result.gapMask[static_cast<std::size_t>(j * g.nx + i)]) ++i;
          const Vec2 p = at(gridNodeX(g, start), gridNodeY(g, j));
          fillRect(
              r,
              {p.x - t / 2, p.y - t / 2, static_cast<double>(i - start - 1) * c * map.scale + t, t},
              kGap);
        }
      }
    // Drawn after the gaps, so a red mark stays on top where the two meet.
    if (result.hitCount > 0)
      for (std::int64_t j = 0; j < g.ny; ++j)
        for (std::int64_t i = 0; i < g.nx; ++i)
          if (result.hitMask[static_cast<std::size_t>(j * g.nx + i)]) {
            const Vec2 p = at(gridNodeX(g, i), gridNodeY(g, j));
            fillRect(r, {p.x - t / 2, p.y - t / 2, t, t}, kHit);
          }
  }
  const double y = at(0, sectionY).y;
  drawLineXY(r, rect.x + 4 * s, y, rect.x + rect.w - 4 * s, y, 2 * s, ui.theme.accentColor);
  return map;
}

// Returns pixels per unit of height. Unless true scale is asked for, the range from 3 above the
// backing to 2 below the deepest point fills the height less 16: backing 2, depth and seat 3 and a
// height of 216 give 200 / 10 = 20. The range must stay the same as the one in
// drawInlayCrossSection.
double sectionVerticalScale(const InlayFitResult& result, double height, bool trueScale,
                            double scale) {
  if (trueScale) return scale;
  const double top = result.backing + 3;
  const double bottom = -2 - std::max(result.pocketDepth, result.seat);
  return (height - 16) / (top - bottom);
}

void drawInlayCrossSection(AppState& app, const UiRect& rect, const InlayFitResult& result,
                           std::int64_t row, bool trueScale, const FitViewMapping& map,
                           double gapLimit) {
  if (!app.ui || !app.ui->renderer) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  frameBox(ui, r, rect);
  if (!result.valid || !(map.scale > 0)) return;
  const auto [pocket, male] = sectionProfiles(result, row);
  if (pocket.empty()) return;
  const FitGrid& g = result.pocketHeights;
  const double c = g.cell, cs = c * map.scale;
  auto colX = [&](std::int64_t i) { return (gridNodeX(g, i) - map.minX) * map.scale + map.left; };
  const double top = result.backing + 3;
  const double bottom = -2 - std::max(result.pocketDepth, result.seat);
  // The middle of the height range sits at the middle of the box. At true scale the range can be
  // taller than the box, and the clip cuts the rest.
  const double middle = (top + bottom) / 2, surfaceY = rect.y + rect.h / 2;
  const double vs = sectionVerticalScale(result, rect.h, trueScale, map.scale);
  auto hy = [&](double h) { return surfaceY - (h - middle) * vs; };
  // Only columns that can reach the box are drawn; the extra cell width on each side keeps those
  // cut by its edges.
  std::int64_t first = 0, last = g.nx - 1;
  while (first < g.nx && colX(first) + cs < rect.x) ++first;
  while (last >= first && colX(last) - cs > rect.x + rect.w) --last;
  pushClip(r, rect);
  // The extra half pixel closes seams between neighbouring columns, and the minimum of 1 keeps
  // very narrow cells visible.
  const double cw = std::max(cs + 0.5, 1.0);
  for (std::int64_t i = first; i <= last; ++i) {
    const double p = pocket[static_cast<std::size_t>(i)], q = male[static_cast<std::size_t>(i)];
    const double x = colX(i) - cs / 2;
    // The added box height carries the board past the lower edge at any scale; the clip trims it.
    fillRect(r, {x, hy(p), cw, std::max(0.0, hy(bottom) - hy(p)) + rect.h}, kBoard);
    // An infinite male height means there is no male material over this column, so a pocket there
    // is open from its floor to the surface.
    if (std::isinf(q)) {
      if (p < -1e-6)
        fillRect(r, {x, hy(0), cw, hy(p) - hy(0)}, std::isinf(gapLimit) ? kGap : kUnreached);
    } else {
      fillRect(r, {x, hy(top), cw, hy(q) - hy(top)}, kMale);
      if (p < -1e-6 && p + 0.001 < q) {
        // The gap is filled no higher than the surface, even where the male's underside is above
        // it. With the floor at -5 and a gapLimit of 0.3, a male at -4.8 leaves 0.2 and is drawn
        // as a glue gap; one at -3 leaves 2 and is drawn as unreached.
        const double gy = hy(std::min(q, 0.0));
        if (gy < hy(p)) fillRect(r, {x, gy, cw, hy(p) - gy}, q - p <= gapLimit ? kGap : kUnreached);
      }
    }
  }
  std::vector<Vec2> line;
  for (std::int64_t i = first; i <= last; ++i) line.push_back({colX(i), hy(pocket[i])});
  if (line.size() >= 2) drawPolyline(r, line.data(), line.size(), 1, kBoardLine, false);
  line.clear();
  // Ends the current stretch of the male outline, so no line is drawn across columns without male
  // material.
  auto flush = [&] {
    if (line.size() >= 2) drawPolyline(r, line.data(), line.size(), 1, kOutline, false);
    line.clear();
  };
  for (std::int64_t i = first; i <= last; ++i) {
    if (std::isinf(male[i])) {
      flush();
      continue;
    }
    line.push_back({colX(i), hy(male[i])});
  }
  // The last stretch has no empty column after it to end it.
  flush();
  drawDashedLine(r, {rect.x, hy(0)}, {rect.x + rect.w, hy(0)}, 1,
                 withAlpha(ui.theme.textColor, 0.6), 6, 4);
  popClip(r);
  char text[48];
  // Otherwise the label tells how much heights are stretched against widths: 20 pixels per unit of
  // height over 5 per unit of width reads "depth x4.0".
  if (trueScale)
    std::snprintf(text, sizeof text, "true scale");
  else
    std::snprintf(text, sizeof text, "depth x%.1f", vs / map.scale);
  drawUiText(ui, text, {rect.x + 6 * s, rect.y + rect.h - 20 * s, 140 * s, 18 * s},
             ui.theme.dimTextColor, 0, smallTextPx(ui), false);
}

}  // namespace torlen
