/*
 * Draws a tool's dimensioned diagram into a given rectangle. cutterPicture fills a style from the
 * UI scale, the theme and two callbacks, has buildCutterDiagram lay out shapes, lines and labels,
 * and then paints them in layers. The layout has its own origin, so the shape helpers and the line
 * and label loops all shift it by the same offset.
 */
#include <cmath>

#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "tools/cutterdiagram/cutterdiagram.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void fillDiagramPart(Renderer2D& r, const std::vector<Vec2>& points, Vec2 at, Color c) {
  // Too few points to enclose an area, so callers may pass an empty neck or shank without testing
  // it.
  if (points.size() < 3) return;
  std::vector<Vec2> placed;
  placed.reserve(points.size());
  for (const Vec2 p : points) placed.push_back(p + at);
  fillPolygon(r, placed.data(), placed.size(), c);
}

void strokeDiagramPart(Renderer2D& r, const std::vector<Vec2>& points, Vec2 at, double width,
                       Color c, bool closed) {
  if (points.size() < 2) return;
  std::vector<Vec2> placed;
  placed.reserve(points.size());
  for (const Vec2 p : points) placed.push_back(p + at);
  drawPolyline(r, placed.data(), placed.size(), width, c, closed);
}

}  // namespace

DiagramColours diagramColours(bool dark) {
  if (dark) return {hexColor(0xC9CED6, 1), hexColor(0x14161A, 1)};
  return {hexColor(0xF1F3F6, 1), hexColor(0x2B2F35, 1)};
}

void cutterPicture(AppState& app, const Tool& tool, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  const double scale = ctx.scale;
  const double s = std::round(ctx.theme.smallTextSize * scale);
  // Strokes and dashes grow with the text: at s = 21 the unit is 2, so the 1.2 outline is 2.4
  // wide.
  const double m = s / 10.5;
  DiagramStyle style;
  style.unit = m;
  style.textHeight = s * 1.25;
  // The layout measures labels through the same context that later draws them. The callbacks hold
  // references, so the style must not outlive this call.
  style.labelWidth = [&ctx](const std::string& text) {
    return measureDiagramText(ctx, text).width;
  };
  style.lengthLabel = [&app, &tool](double mm) { return formatDiagramLength(app, mm, tool); };
  style.width = rect.w - 16 * scale;
  style.height = rect.h - 16 * scale;
  style.maxToolWidth = 150 * scale;
  style.showReach = true;
  const CutterDiagram diagram = buildCutterDiagram(tool, style);
  // Returning before the background is filled leaves the rectangle untouched.
  if (diagram.outline.size() < 3) return;

  const Theme& theme = ctx.theme;
  const Color panel = theme.panelFill;
  // The weights add up to 1, so a grey panel of 0.2 gives 0.2 and counts as dark.
  const bool dark = 0.3 * panel.r + 0.59 * panel.g + 0.11 * panel.b < 0.5;
  const DiagramColours colours = diagramColours(dark);
  Renderer2D& r = *ctx.renderer;
  fillRoundRect(r, rect, 4 * scale, theme.buttonFill);
  const Vec2 at{rect.x + (rect.w - diagram.width) / 2, rect.y + (rect.h - diagram.height) / 2};

  // Order matters: the translucent tints go over the body, and the outline over both so that it
  // stays crisp.
  fillDiagramPart(r, diagram.outline, at, colours.body);
  fillDiagramPart(r, diagram.neck, at, withAlpha(colours.ink, 0.06));
  fillDiagramPart(r, diagram.shank, at, withAlpha(colours.ink, 0.12));
  strokeDiagramPart(r, diagram.outline, at, 1.2 * m, colours.ink, true);
  const Color accent = theme.accentColor;
  fillDiagramPart(r, diagram.cuttingPart, at, withAlpha(accent, 0.35));
  strokeDiagramPart(r, diagram.cuttingPart, at, 1.2 * m, accent, true);
  for (const Polyline& flute : diagram.flutes)
    strokeDiagramPart(r, flute, at, 0.9 * m, withAlpha(accent, 0.7), false);
  for (const DiagramLine& line : diagram.lines) {
    const Vec2 a = line.from + at, b = line.to + at;
    if (line.kind == dlCentre)
      drawDashedLine(r, a, b, 0.8 * m, withAlpha(theme.dimTextColor, 0.7), 5 * m, 3 * m);
    else if (line.kind == dlReach)
      drawDashedLine(r, a, b, m, theme.dangerColor, 4 * m, 3 * m);
    else
      drawLine(r, a, b, 0.8 * m, theme.dimTextColor);
  }
  for (const DiagramLabel& text : diagram.labels)
    drawUiText(ctx, text.text, UiRect{text.x + at.x, text.y + at.y, text.width + 1, text.height},
               text.kind == dkReach ? theme.dangerColor : theme.dimTextColor, 0, s, false);
}

}  // namespace torlen
