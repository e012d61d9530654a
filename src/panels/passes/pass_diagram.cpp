/*
 * Draws a cross-section of the cut with one band and one line per pass, and lets the user edit the
 * passes on it. drawPassDiagram handles the pointer first, then asks the plan for its depths again
 * so that an edit shows in the same frame, paints from back to front, and runs the context menu
 * last. The selected, dragged and menu passes are indexes kept in PassEditorState between frames,
 * so they are checked against the list before use. PassDiagramFrame supplies the conversion
 * between depth and pixels.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/document.h"
#include "panels/passes/passes.h"
#include "panels/passes/passes_steps.h"
#include "state/app_state.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Holds the material tones, which depend on how light the theme is, and the theme colours used as
// they are.
struct DiagramColours {
  Color material, edge, cleared;
  Color field, border, text, dim, accent, hover, danger, success;
};

DiagramColours diagramColours(const Theme& theme) {
  const Color& panel = theme.panelFill;
  // The weights follow the eye's sensitivity to red, green and blue; a weighted brightness under
  // one half counts as dark.
  const bool dark = 0.3 * panel.r + 0.59 * panel.g + 0.11 * panel.b < 0.5;
  DiagramColours c;
  if (dark) {
    c.material = hexColor(0x8A6A45, 1);
    c.edge = hexColor(0xC9A675, 1);
    c.cleared = hexColor(0x5A4A36, 0.45);
  } else {
    c.material = hexColor(0xE2C79A, 1);
    c.edge = hexColor(0x9C7A48, 1);
    c.cleared = hexColor(0xC9B08A, 0.35);
  }
  c.field = theme.onAccentTextColor;
  c.border = theme.borderColor;
  c.text = theme.textColor;
  c.dim = theme.dimTextColor;
  c.accent = theme.accentColor;
  c.hover = theme.accentHoverColor;
  c.danger = theme.dangerColor;
  c.success = theme.successColor;
  return c;
}

// The deepest pass (below last when set) whose line lies within reach of y; -1 for none.
std::int64_t passLineNear(const PassDiagramFrame& f, std::span<const double> depths, double y,
                          double reach, std::int64_t last) {
  std::int64_t found = -1;
  // Depths run downwards, so the last match is the deepest. With lines at 100, 104 and 120, a
  // reach of 5 and y at 102, the second is found.
  for (std::int64_t i = 0; i < last; ++i)
    if (std::abs(passDepthY(f, depths[static_cast<std::size_t>(i)]) - y) <= reach) found = i;
  return found;
}

void fillBand(Renderer2D& r, const PassDiagramFrame& f, double d0, double d1, Color c) {
  const double y0 = passDepthY(f, d0), y1 = passDepthY(f, d1);
  const double h0 = passCutHalfWidth(f, d0), h1 = passCutHalfWidth(f, d1);
  // The half width is taken at both depths, so the band gets slanted sides wherever the cut
  // narrows as it goes down.
  const Vec2 band[4] = {{f.cx - h0, y0}, {f.cx + h0, y0}, {f.cx + h1, y1}, {f.cx - h1, y1}};
  fillConvexPolygon(r, band, 4, c);
}

void drawDiagramTool(Renderer2D& r, const PassDiagramFrame& f, const Tool* tool, double depth,
                     const UiRect& rect, double s, Color text) {
  const double top = rect.y + 2 * s;
  // A tip above the frame is held at its top edge, so the outline never turns upside down.
  const double tipY = std::max(passDepthY(f, depth), top);
  std::vector<Vec2> outline;
  if (!f.vTool) {
    outline = {{f.cx - f.flatHalf, top},
               {f.cx + f.flatHalf, top},
               {f.cx + f.flatHalf, tipY},
               {f.cx - f.flatHalf, tipY}};
  } else {
    // The shank is at least two scaled pixels wider than the tip on each side, so the V stays
    // visible with a tiny tool or none.
    const double shank = std::max((tool ? toolRadius(*tool) : 0) * f.v, 2 * s + f.tipHalf);
    // The V widens by v·tan per mm of height, k pixels per mm.
    const double slope = f.v * f.tanHalf / f.k;
    // Height at which the V reaches the shank: slope 0.2, shank 12 and tip 2 give 50 pixels. A
    // slope of 0 gives a square shoulder.
    const double rise = slope > 0 ? (shank - f.tipHalf) / slope : 0;
    const double joinY = std::max(top, tipY - rise);
    outline = {{f.cx - shank, top},      {f.cx + shank, top},      {f.cx + shank, joinY},
               {f.cx + f.tipHalf, tipY}, {f.cx - f.tipHalf, tipY}, {f.cx - shank, joinY}};
  }
  fillConvexPolygon(r, outline.data(), outline.size(), withAlpha(text, 0.1));
  drawPolyline(r, outline.data(), outline.size(), 1, withAlpha(text, 0.45), true);
}

// Handles this frame's pointer over the diagram; edits the plan through the pass edits.
void passDiagramPointer(AppState& app, const PassContext& pass, std::span<const double> depths,
                        const PassDiagramFrame& f, const UiRect& pointerRect,
                        std::int64_t& hovered) {
  UiContext& ui = *app.ui;
  PassEditorState& ed = app.panelWindows.passEditor;
  const auto n = static_cast<std::int64_t>(depths.size());
  const WidgetId id = widgetId(ui, "passdiagram");
  const Interaction hit = interact(ui, id, pointerRect);
  const bool inches = app.settings.inches;
  const double pointerDepth = passYDepth(f, ui.mouse.y);
  // A finger gets a wider reach than the pointer.
  const double lineReach = pickSize(ui, 5, 12);
  hovered = -1;
  // The last pass is left out, because the resize cursor would promise a drag that it does not
  // allow.
  if (hit.hovered && std::abs(ui.mouse.x - f.cx) <= f.drawW / 2)
    hovered = passLineNear(f, depths, ui.mouse.y, lineReach, n - 1);
  if (hit.pressed) {
    // The last pass can be selected, never dragged.
    const std::int64_t found = passLineNear(f, depths, ui.mouse.y, lineReach, n);
    // A press away from every line stores -1 and so clears the selection.
    ed.selected = found;
    ed.dragged = found >= 0 && found < n - 1 ? found : -1;
  }
  if (ed.dragged >= 0) {
    if (!hit.held) {
      ed.dragged = -1;
    } else {
      // The depth under the pointer is rounded, with Shift passed on to the rounding, before the
      // step is worked out against the start and cut depths.
      const PassDrag drag =
          passDragStep(depths, ed.dragged, roundPassDepth(pointerDepth, inches, shiftHeld(ui)),
                       pass.startDepth, pass.cutDepth);
      if (drag.moved) {
        setPassDepths(pass, drag.depths);
        // The step reports the index of the moved pass in the new list; following it keeps the
        // same pass in hand in the next frame.
        ed.selected = ed.dragged = drag.index;
      }
    }
  }
  if (hovered >= 0 || ed.dragged >= 0) ui.cursor = curSizeNS;
  if (ui.doubleClicked[kLeftButton] && hit.hovered)
    addPassAt(app, pass, depths, roundPassDepth(pointerDepth, inches, false));
  if (rightClickedOn(ui, pointerRect)) {
    // The pass and depth are stored at the click, because the menu stays open over later frames
    // while the pointer moves on to its items.
    ed.menuPass = passLineNear(f, depths, ui.mouse.y, pickSize(ui, 7, 12), n - 1);
    ed.menuDepth = roundPassDepth(pointerDepth, inches, false);
    if (ed.menuPass >= 0) ed.selected = ed.menuPass;
    openContextMenu(ui, "passdiagram", ui.mouse);
  }
}

void passDiagramMenu(AppState& app, const PassContext& pass, std::span<const double> depths) {
  UiContext& ui = *app.ui;
  PassEditorState& ed = app.panelWindows.passEditor;
  if (!beginContextMenu(ui, "passdiagram", 200 * ui.scale, false)) return;
  std::string savedScope = std::move(ui.menuLabelPrefix);
  // Replaced only while the items are built, and put back before the menu ends. The early return
  // above comes before the change, so it has nothing to restore.
  ui.menuLabelPrefix = "passes";
  const auto n = static_cast<std::int64_t>(depths.size());
  // The list may have changed since the menu opened. The last pass cannot be deleted, so its index
  // counts as none.
  const std::int64_t menuPass = ed.menuPass >= 0 && ed.menuPass < n - 1 ? ed.menuPass : -1;
  if (menuItem(ui, "Delete pass", "Delete", menuPass >= 0, false, icDelete))
    deletePass(app, pass, depths, menuPass);
  if (menuItem(ui, "Add pass here", {}, canAddPassAt(pass, depths, ed.menuDepth), false, icPlus))
    addPassAt(app, pass, depths, ed.menuDepth);
  menuSeparator(ui);
  if (menuItem(ui, "Space evenly", {}, pass.plan->mode != pmEvenCount)) {
    pass.plan->mode = pmEvenCount;
    // Keeps the present number of passes, so only their spacing changes.
    pass.plan->count = n;
  }
  if (menuItem(ui, "Use pass depth", {}, pass.plan->mode != pmFromPassDepth)) {
    pass.plan->mode = pmFromPassDepth;
    // The number of passes can change in this mode, so the old selection would mean a different
    // pass.
    ed.selected = -1;
  }
  ui.menuLabelPrefix = std::move(savedScope);
  endMenu(ui);
}

}  // namespace

void drawPassDiagram(AppState& app, const PassContext& pass, std::span<const double> given,
                     const std::vector<bool>& cleared, const UiRect& rect) {
  if (!app.ui || !pass.plan) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  PassEditorState& ed = app.panelWindows.passEditor;
  const double s = ui.scale;
  const double thickness = app.doc ? app.doc->job.thickness : 0;
  const PassDiagramFrame f = passDiagramFrame(rect, s, pass.cutDepth, thickness, pass.tool.get());
  const UiRect pointerRect{f.drawX, rect.y, f.drawW, rect.h};
  reportLabel(ui, "Pass diagram", rect);

  // Indexes from an earlier frame that no longer fit this list do nothing.
  auto fitIndexes = [&](std::int64_t n) {
    // The last pass may be selected but neither dragged nor deleted: with four passes, selected
    // may be 3 and the other two at most 2.
    if (ed.selected >= n) ed.selected = -1;
    if (ed.dragged >= n - 1) ed.dragged = -1;
    if (ed.menuPass >= n - 1) ed.menuPass = -1;
  };
  // Must run before the pointer is handled, which uses the dragged index on this list.
  fitIndexes(static_cast<std::int64_t>(given.size()));
  std::int64_t hovered = -1;
  passDiagramPointer(app, pass, given, f, pointerRect, hovered);
  // An edit this frame changed the plan: draw the list it gives now.
  std::vector<double> depths(given.begin(), given.end());
  const PassDepthList now = passDepthList(pass);
  // When the plan is refused, the given list stays on screen. The hovered index is dropped with
  // the old list it belonged to.
  if (now.refusal.empty() && now.depths != depths) {
    depths = now.depths;
    hovered = -1;
  }
  const auto n = static_cast<std::int64_t>(depths.size());
  // The edited list can be shorter, and the selected index is used on it below.
  fitIndexes(n);

  const DiagramColours c = diagramColours(ui.theme);
  const double h = smallTextPx(ui);
  const double labelX = f.drawX + f.drawW + 4 * s;
  fillRoundRect(r, rect, 4 * s, c.field);
  strokeRoundRect(r, rect, 4 * s, 1, c.border);
  pushClip(r, rect);

  const double y0 = passDepthY(f, 0);
  // With no material bottom to show, the material runs on to just above the frame's lower edge.
  const double bottom = f.showBottom ? passDepthY(f, thickness) : rect.y + rect.h - 16 * s;
  fillRect(r, UiRect{f.drawX, y0, f.drawW, std::max(0.0, bottom - y0)}, c.material);
  // Paints the whole cut in the background colour first, so that the translucent bands do not mix
  // with the material.
  fillBand(r, f, 0, pass.cutDepth, c.field);
  const double S = pass.startDepth;
  if (S > 0.000000001) {
    const double yS = passDepthY(f, S);
    fillRect(r, UiRect{f.drawX, y0, f.drawW, std::max(0.0, yS - y0)}, c.cleared);
    drawDashedLine(r, {f.drawX, yS}, {f.drawX + f.drawW, yS}, 1, c.dim, 5 * s, 3 * s);
    drawUiTextAt(ui, "Start depth", labelX, yS + 0.35 * h, c.dim, h, false);
  }
  drawLineXY(r, f.drawX, y0, f.drawX + f.drawW, y0, 1.5, c.edge);
  drawUiTextAt(ui, "Material top", labelX, y0 + 0.2 * h, c.dim, h, false);
  if (f.showBottom) drawUiTextAt(ui, "Material bottom", labelX, bottom + 0.35 * h, c.dim, h, false);

  auto isCleared = [&](std::int64_t i) {
    // Passes beyond the end of the cleared list count as not cleared.
    return i < static_cast<std::int64_t>(cleared.size()) && cleared[static_cast<std::size_t>(i)];
  };
  for (std::int64_t i = 0; i < n; ++i) {
    // The first band begins at the start depth rather than the surface: start 2 with depths 5 and
    // 8 gives 2 to 5 and 5 to 8.
    const double above = i == 0 ? S : depths[static_cast<std::size_t>(i - 1)];
    const Color band = isCleared(i) ? withAlpha(c.dim, 0.12)
                       : i % 2 == 0 ? withAlpha(c.accent, 0.32)
                                    : withAlpha(c.accent, 0.14);
    fillBand(r, f, above, depths[static_cast<std::size_t>(i)], band);
  }
  if (pass.finish && pass.finish->enabled && pass.finish->allowance > 0.000000001 &&
      !cutsOnLine(app, pass.kind)) {
    // A thin allowance is widened to three scaled pixels so that it can be seen: 0.2 at 10 pixels
    // per mm would be only 2.
    const double wall = std::max(pass.finish->allowance * f.k, 3 * s);
    const Color green = withAlpha(c.success, 0.55);
    const double yS = passDepthY(f, S), yC = passDepthY(f, pass.cutDepth);
    const double hS = passCutHalfWidth(f, S), hC = passCutHalfWidth(f, pass.cutDepth);
    // A wall never reaches past the axis, where a narrow V would make the two cross.
    const double wS = std::min(wall, hS), wC = std::min(wall, hC);
    const Vec2 left[4] = {
        {f.cx - hS, yS}, {f.cx - hS + wS, yS}, {f.cx - hC + wC, yC}, {f.cx - hC, yC}};
    const Vec2 right[4] = {
        {f.cx + hS - wS, yS}, {f.cx + hS, yS}, {f.cx + hC, yC}, {f.cx + hC - wC, yC}};
    fillConvexPolygon(r, left, 4, green);
    fillConvexPolygon(r, right, 4, green);
  }
  const double toolDepth =
      ed.selected >= 0 ? depths[static_cast<std::size_t>(ed.selected)] : pass.cutDepth;
  drawDiagramTool(r, f, pass.tool.get(), toolDepth, rect, s, c.text);

  std::vector<double> lineYs;
  lineYs.reserve(depths.size());
  for (double d : depths) lineYs.push_back(passDepthY(f, d));
  // Labels of close passes are moved apart, while the lines stay at their true depths.
  const std::vector<double> baselines = stackPassLabels(lineYs, y0, h);
  for (std::int64_t i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const double y = lineYs[u];
    const double half = passCutHalfWidth(f, depths[u]) + 14 * s;
    const bool selected = i == ed.selected, hot = i == hovered || i == ed.dragged;
    Color line = c.accent;
    // Selection wins over hover and drag, and these win over cleared, so a cleared pass being
    // pointed at is drawn solid.
    if (selected)
      line = c.danger;
    else if (hot)
      line = c.hover;
    else if (isCleared(i))
      line = c.dim;
    const double width = selected || hot ? 2.5 : 1.5;
    if (isCleared(i) && !selected && !hot)
      drawDashedLine(r, {f.cx - half, y}, {f.cx + half, y}, width, line, 5 * s, 3 * s);
    else
      drawLineXY(r, f.cx - half, y, f.cx + half, y, width, line);
    // The stack only grows downwards: a label below the frame is clipped away, as are the rest.
    if (baselines[u] - h > rect.y + rect.h) continue;
    std::string text = std::to_string(i + 1) + "  " + passLengthText(app, depths[u]);
    if (isCleared(i)) text += " (cleared)";
    drawUiTextAt(ui, text, labelX, baselines[u], line, h, selected);
  }
  // The clip ends before the menu, which may reach outside the diagram. A plan edited in the menu
  // shows from the next frame, as the picture is already painted.
  popClip(r);
  passDiagramMenu(app, pass, depths);
}

}  // namespace torlen
