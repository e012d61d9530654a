#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/constants.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_steps.h"
#include "dialogs/formtool/formtool_ui.h"
#include "geometry/core/rect.h"
#include "geometry/core/snap.h"
#include "state/app_state.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr Color kGuideColour{1.0f, 45 / 255.0f, 149 / 255.0f, 1.0f};

Vec2 sectionToScreen(const FormDesigner& d, Vec2 p) {
  return {d.axisX + p.x * d.scale, d.baseY - p.y * d.scale};
}

Vec2 screenToSection(const FormDesigner& d, Vec2 p) {
  return {(p.x - d.axisX) / d.scale, (d.baseY - p.y) / d.scale};
}

// A text field holds the keyboard focus: Delete then edits its text.
bool textFieldFocused(const UiContext& ui) {
  if (ui.focusId == 0) return false;
  const auto found = ui.states.find(ui.focusId);
  return found != ui.states.end() && dynamic_cast<TextFieldState*>(found->second.get()) != nullptr;
}

// What the labels of one frame share: their text size and height, the bounds they stay in and
// the labels placed so far.
struct CanvasFrame {
  UiContext& ui;
  double textSize;
  double labelHeight;
  UiRect bounds;  // the canvas inset by 4 px
  std::vector<CanvasLabel> labels;
};

CanvasFrame canvasFrame(UiContext& ui, const UiRect& rect) {
  const double s = ui.scale;
  return {ui,
          smallTextPx(ui),
          16 * s,
          UiRect{rect.x + 4 * s, rect.y + 4 * s, rect.w - 8 * s, rect.h - 8 * s},
          {}};
}

UiRect canvasLabelBox(CanvasFrame& f, std::string_view text, double x, double y, bool bold) {
  return {x, y, textWidth(f.ui, text, f.textSize, bold) + 4 * f.ui.scale, f.labelHeight};
}

// Right of the point, moved up or down in 2 px steps off the labels placed so far, inside the
// bounds.
void placeCanvasLabel(CanvasFrame& f, std::string text, Vec2 at, Color colour) {
  const double s = f.ui.scale;
  const UiRect box{at.x + 6 * s, at.y - f.labelHeight / 2,
                   textWidth(f.ui, text, f.textSize, false) + 4 * s, f.labelHeight};
  std::vector<UiRect> placed;
  for (const CanvasLabel& l : f.labels) placed.push_back(l.box);
  f.labels.push_back({std::move(text), placeLabelRect(box, placed, f.bounds, 2 * s), colour});
}

// The points less the ones within minStep pixels of the last one kept (the ends always kept): a
// section read from a drawn vector can have thousands of points a fraction of a pixel apart,
// which draw the same picture at many times the cost.
std::vector<Vec2> visibleSteps(const std::vector<Vec2>& points, double minStep) {
  std::vector<Vec2> kept;
  kept.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool end = i == 0 || i + 1 == points.size();
    if (!end && std::hypot(points[i].x - kept.back().x, points[i].y - kept.back().y) < minStep)
      continue;
    kept.push_back(points[i]);
  }
  return kept;
}

void canvasDashedLine(Renderer2D& r, Vec2 a, Vec2 b, Color c) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length > 0)) return;
  const Vec2 u{(b.x - a.x) / length, (b.y - a.y) / length};
  for (double t = 0; t < length; t += 10) {
    const double e = std::min(t + 6, length);
    drawLine(r, {a.x + u.x * t, a.y + u.y * t}, {a.x + u.x * e, a.y + u.y * e}, 1, c);
  }
}

}  // namespace

std::int64_t nearestCanvasPoint(const std::vector<Vec2>& screen, Vec2 mouse, double hitRadius) {
  std::int64_t best = -1;
  double bestDistance = kInf;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const double dist = std::hypot(screen[i].x - mouse.x, screen[i].y - mouse.y);
    if (dist <= hitRadius && dist <= bestDistance) {
      bestDistance = dist;
      best = static_cast<std::int64_t>(i);
    }
  }
  return best;
}

SegmentDistance distanceToSegment(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 ab{b.x - a.x, b.y - a.y};
  const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
  double t = lengthSquared < 1e-12 ? 0 : ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared;
  t = std::clamp(t, 0.0, 1.0);
  return {std::hypot(a.x + t * ab.x - p.x, a.y + t * ab.y - p.y), t};
}

std::vector<CanvasLabel> sectionCanvasLabels(AppState& app, const FormDesigner& d,
                                             const UiRect& rect) {
  UiContext& ui = *app.ui;
  const Theme& theme = ui.theme;
  const double s = ui.scale;
  CanvasFrame f = canvasFrame(ui, rect);
  if (!d.tool || d.tool->profile.size() < 2) return {};
  const Tool& tool = *d.tool;
  const double height = std::max(profileHeight(tool), 0.0);
  const double widest = std::max(profileMaxRadius(tool), 0.1);
  const double top = profileTopRadius(tool);
  const double shank = shankRadius(tool);
  const double neck = tool.neckLength > 0 ? tool.neckLength : 0;
  const double shankLength = std::max(0.4 * height, 4.0);
  const double drawnTop = height + neck + shankLength;

  const bool undercut = toolUndercuts(tool);
  const std::string verdict = undercut ? "Undercut cutter" : "No undercut";
  f.labels.push_back({verdict, canvasLabelBox(f, verdict, rect.x + 8 * s, rect.y + 6 * s, true),
                      undercut ? theme.accentColor : theme.dimTextColor, 0, true});
  const std::string across = "\u00d8 " + designerLength(app, 2 * widest);
  const double acrossW = textWidth(ui, across, f.textSize, false) + 4 * s;
  f.labels.push_back({across,
                      UiRect{d.axisX - acrossW / 2, d.baseY + 16 * s, acrossW, f.labelHeight},
                      theme.textColor, 0.5});
  f.labels.push_back({"tip", canvasLabelBox(f, "tip", d.axisX + 12 * s, d.baseY - 16 * s, false),
                      theme.dimTextColor});
  placeCanvasLabel(f, "H " + designerLength(app, height), sectionToScreen(d, {widest, height}),
                   theme.textColor);
  if (neck > 0 || std::abs(shank - top) > 1e-9)
    placeCanvasLabel(f, "neck \u00d8 " + designerLength(app, 2 * top),
                     sectionToScreen(d, {top, height + neck / 2}), theme.dimTextColor);
  placeCanvasLabel(f, "shank \u00d8 " + designerLength(app, 2 * shank),
                   sectionToScreen(d, {shank, drawnTop - shankLength / 2}), theme.dimTextColor);
  return std::move(f.labels);
}

namespace {

// The heights and radii the canvas draws: the profile, the neck above it and a stub of shank.
struct SectionExtent {
  double height;
  double widest;
  double top;
  double shank;
  double neckTop;
  double drawnTop;
};

SectionExtent sectionExtent(const Tool& tool) {
  SectionExtent e{};
  e.height = std::max(profileHeight(tool), 0.0);
  e.widest = std::max(profileMaxRadius(tool), 0.1);
  e.top = profileTopRadius(tool);
  e.shank = shankRadius(tool);
  const double neck = tool.neckLength > 0 ? tool.neckLength : 0;
  e.neckTop = e.height + neck;
  const double shankLength = std::max(0.4 * e.height, 4.0);
  e.drawnTop = e.neckTop + shankLength;
  return e;
}

// Out of a drag the section is fitted to the canvas again; during one it keeps its scale.
void fitSectionScale(FormDesigner& d, const UiRect& rect, const SectionExtent& e, double s) {
  if (d.dragged >= 0 && d.scale > 0) return;
  double fit = (rect.h - 68 * s) / std::max(e.drawnTop, 0.1);
  const double across = (rect.w - 68 * s) / std::max(2 * std::max(e.widest, e.shank), 0.1);
  fit = std::isnan(fit) ? across : std::min(fit, across);
  d.scale = fit;
  d.baseY = rect.y + rect.h - 34 * s;
  d.axisX = rect.x + rect.w / 2;
}

// The half-millimetre grid, drawn while snapping to it and while its lines are far enough apart.
void drawSectionGrid(Renderer2D& r, const FormDesigner& d, const UiRect& rect, Color border,
                     double s) {
  const double step = 0.5 * d.scale;
  if (!d.snapHalfMm || step < 6 * s) return;
  for (int j = 0; j * step <= rect.w / 2 - 4 * s; ++j) {
    const double dx = j * step;
    drawLineXY(r, d.axisX + dx, rect.y + 4 * s, d.axisX + dx, rect.y + rect.h - 4 * s, 1,
               withAlpha(border, 0.35));
    if (j > 0)
      drawLineXY(r, d.axisX - dx, rect.y + 4 * s, d.axisX - dx, rect.y + rect.h - 4 * s, 1,
                 withAlpha(border, 0.35));
    const double y = d.baseY - dx;
    if (y > rect.y + 4 * s)
      drawLineXY(r, rect.x + 4 * s, y, rect.x + rect.w - 4 * s, y, 1, withAlpha(border, 0.35));
  }
}

void drawSectionAxes(Renderer2D& r, const FormDesigner& d, const UiRect& rect, Color dim,
                     double s) {
  drawLineXY(r, d.axisX, rect.y + 8 * s, d.axisX, rect.y + rect.h - 8 * s, 1, withAlpha(dim, 0.6));
  drawLineXY(r, rect.x + 8 * s, d.baseY, rect.x + rect.w - 8 * s, d.baseY, 1, withAlpha(dim, 0.6));
  strokeRect(r, UiRect{d.axisX, d.baseY - 10 * s, 10 * s, 10 * s}, 1, withAlpha(dim, 0.7));
}

// The whole cutter, both halves: the profile, the neck and the shank stub, mirrored on the axis.
void drawSectionOutline(Renderer2D& r, const FormDesigner& d, const std::vector<Vec2>& points,
                        const SectionExtent& e, Color dim) {
  std::vector<Vec2> outline;
  if (points.front().x > 1e-9 || points.front().y > 1e-9) outline.push_back(sectionToScreen(d, {}));
  for (const Vec2& p : points) outline.push_back(sectionToScreen(d, p));
  for (const Vec2& p : {Vec2{e.top, e.height}, Vec2{e.top, e.neckTop}, Vec2{e.shank, e.neckTop},
                        Vec2{e.shank, e.drawnTop}})
    outline.push_back(sectionToScreen(d, p));
  for (std::size_t i = outline.size(); i-- > 0;)
    outline.push_back({2 * d.axisX - outline[i].x, outline[i].y});
  outline = visibleSteps(outline, 0.5);
  drawPolyline(r, outline.data(), outline.size(), 1.5, withAlpha(dim, 0.6), true);
}

std::vector<Vec2> sectionScreenPoints(const FormDesigner& d, const std::vector<Vec2>& points) {
  std::vector<Vec2> screen;
  for (const Vec2& p : points) screen.push_back(sectionToScreen(d, p));
  return screen;
}

// The edited half of the profile and a disc on each of its points, the selected one ringed.
void drawSectionPoints(Renderer2D& r, const FormDesigner& d, const std::vector<Vec2>& screen,
                       const Theme& theme, double s) {
  const std::vector<Vec2> drawn = visibleSteps(screen, 0.5);
  drawPolyline(r, drawn.data(), drawn.size(), 2.5, theme.accentColor, false);
  Vec2 lastDisc{kInf, kInf};
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const Vec2 c = screen[i];
    if (index == d.selected || index == d.dragged) {
      fillCircle(r, c.x, c.y, 4.5 * s, theme.textColor);
      fillCircle(r, c.x, c.y, 2.5 * s, theme.accentColor);
    } else if (i + 1 == screen.size() || !(std::hypot(c.x - lastDisc.x, c.y - lastDisc.y) < 1)) {
      // A disc less than a pixel from the last one drawn adds nothing visible.
      fillCircle(r, c.x, c.y, 3 * s, theme.accentColor);
      lastDisc = c;
    }
  }
}

// The four 45-degree lines through the dragged point's start, the locked one bright.
void drawSectionGuides(Renderer2D& r, const FormDesigner& d, const UiRect& rect) {
  if (!d.guides || d.dragged < 0) return;
  pushClip(r, rect);
  const Vec2 c = sectionToScreen(d, d.dragStart);
  const double reach = (rect.w + rect.h) * 1.5;
  for (int k = 0; k < 4; ++k) {
    const double a = k * kPi / 4;
    const Vec2 u{std::cos(a), -std::sin(a)};
    const double off = std::remainder(a - d.guideAngle, kPi);
    canvasDashedLine(r, {c.x - u.x * reach, c.y - u.y * reach},
                     {c.x + u.x * reach, c.y + u.y * reach},
                     withAlpha(kGuideColour, std::abs(off) < 0.001 ? 0.95 : 0.3));
  }
  popClip(r);
}

void drawSectionLabels(AppState& app, const FormDesigner& d, const UiRect& rect, double widest) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  drawLineXY(*ui.renderer, d.axisX - widest * d.scale, d.baseY + 14 * s, d.axisX + widest * d.scale,
             d.baseY + 14 * s, 1, ui.theme.dimTextColor);
  for (const CanvasLabel& l : sectionCanvasLabels(app, d, rect)) {
    const UiRect inner{l.box.x + 2 * s, l.box.y, l.box.w - 4 * s, l.box.h};
    drawUiText(ui, l.text, inner, l.colour, l.align, smallTextPx(ui), l.bold);
  }
}

void sectionCanvasTooltip(AppState& app, const std::vector<Vec2>& points, std::int64_t near,
                          Vec2 mouse) {
  UiContext& ui = *app.ui;
  if (near >= 0) {
    const Vec2 p = points[static_cast<std::size_t>(near)];
    tooltipLast(ui, "Point " + std::to_string(near + 1) + ": r " + designerLength(app, p.x) +
                        ", z " + designerLength(app, p.y) +
                        " (drag, Shift locks the angle, Ctrl toggles the grid snap; right-click "
                        "removes)");
  } else if (mouse.x >= -0.5) {
    tooltipLast(ui, "r " + designerLength(app, std::max(mouse.x, 0.0), 1) + ", z " +
                        designerLength(app, mouse.y, 1) +
                        ": click a segment to add a point, double-click to add one at the end");
  }
}

// The input the canvas reads in one frame: the mouse in section units and the point under it.
struct SectionPointer {
  Vec2 mouse;
  Vec2 screenMouse;
  std::int64_t near;
  double hit;
  bool snap;
};

// A press on a point starts dragging it; one on a segment inserts a point there and drags that.
void pressSectionCanvas(FormDesigner& d, std::vector<Vec2>& points, const std::vector<Vec2>& screen,
                        const SectionPointer& at) {
  if (at.near >= 0) {
    d.dragged = d.selected = at.near;
    d.dragStart = points[static_cast<std::size_t>(at.near)];
    return;
  }
  std::int64_t segment = -1;
  double best = 1.6 * at.hit, bestT = 0;
  for (std::size_t i = 1; i < screen.size(); ++i) {
    const SegmentDistance sd = distanceToSegment(screen[i - 1], screen[i], at.screenMouse);
    if (sd.distance < best) {
      best = sd.distance;
      bestT = sd.t;
      segment = static_cast<std::int64_t>(i);
    }
  }
  if (segment <= 0) return;
  const Vec2 a = points[static_cast<std::size_t>(segment - 1)];
  const Vec2 b = points[static_cast<std::size_t>(segment)];
  const Vec2 p = snapSectionPoint({a.x + (b.x - a.x) * bestT, a.y + (b.y - a.y) * bestT}, at.snap);
  points.insert(points.begin() + segment, p);
  d.dragged = d.selected = segment;
  d.dragStart = p;
}

// While held the dragged point follows the mouse (Shift locks it to 45 degrees); on release the
// section is tidied.
void dragSectionPoint(AppState& app, FormDesigner& d, std::vector<Vec2>& points, bool held,
                      const SectionPointer& at) {
  if (held && d.dragged >= 0 && d.dragged < std::ssize(points)) {
    Vec2 target = at.mouse;
    if (shiftHeld(*app.ui)) {
      const SnappedVector locked =
          snapTo45({at.mouse.x - d.dragStart.x, at.mouse.y - d.dragStart.y});
      d.guides = true;
      d.guideAngle = locked.angle;
      target = {d.dragStart.x + locked.w.x, d.dragStart.y + locked.w.y};
    } else {
      d.guides = false;
    }
    points[static_cast<std::size_t>(d.dragged)] = snapSectionPoint(target, at.snap);
    app.redrawRequest = true;
  } else if (d.dragged >= 0) {
    d.dragged = -1;
    d.guides = false;
    normalizeWorkingSection(d);
  }
}

// A double-click off the points adds one at the end; a right-click on a point or Delete on the
// selected one removes it (two points always stay).
void addOrRemoveSectionPoint(UiContext& ui, FormDesigner& d, std::vector<Vec2>& points,
                             bool hovered, const SectionPointer& at) {
  // A press of this frame may have inserted a point under the mouse: look again.
  const std::vector<Vec2> screen = sectionScreenPoints(d, points);
  if (hovered && ui.doubleClicked[kLeftButton] &&
      nearestCanvasPoint(screen, at.screenMouse, at.hit) < 0) {
    points.push_back(snapSectionPoint(at.mouse, at.snap));
    d.selected = std::ssize(points) - 1;
    normalizeWorkingSection(d);
  }
  const std::int64_t under = nearestCanvasPoint(screen, at.screenMouse, at.hit);
  if (hovered && ui.buttonsPressed[kRightButton] && under >= 0 && points.size() > 2) {
    points.erase(points.begin() + under);
    d.selected = std::min(d.selected, std::ssize(points) - 1);
    normalizeWorkingSection(d);
  }
  if (d.selected >= 0 && d.selected < std::ssize(points) && !textFieldFocused(ui) &&
      deletePressed(ui)) {
    if (points.size() > 2) points.erase(points.begin() + d.selected);
    d.selected = std::min(d.selected, std::ssize(points) - 1);
    consumeDeleteKey(ui);
    normalizeWorkingSection(d);
  }
}

void sectionCanvasInput(AppState& app, FormDesigner& d, const UiRect& rect,
                        const std::vector<Vec2>& screen) {
  UiContext& ui = *app.ui;
  std::vector<Vec2>& points = d.tool->profile;
  coverRect(ui, rect);
  const Interaction in = interact(ui, widgetId(ui, "formcanvas"), rect);
  const double hit = 7 * ui.scale;
  const SectionPointer at{screenToSection(d, ui.mouse), ui.mouse,
                          nearestCanvasPoint(screen, ui.mouse, hit), hit,
                          d.snapHalfMm != ctrlHeld(ui)};
  if (in.hovered) sectionCanvasTooltip(app, points, at.near, at.mouse);
  if (in.pressed) pressSectionCanvas(d, points, screen, at);
  dragSectionPoint(app, d, points, in.held, at);
  addOrRemoveSectionPoint(ui, d, points, in.hovered, at);
}

}  // namespace

void sectionCanvas(AppState& app, FormDesigner& d, const UiRect& rect) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const Theme& theme = ui.theme;
  const double s = ui.scale;
  fillRoundRect(r, rect, cornerRadius(ui), theme.buttonFill);
  strokeRoundRect(r, rect, cornerRadius(ui), 1, theme.borderColor);
  if (!d.tool || d.tool->profile.size() < 2) return;
  const std::vector<Vec2>& points = d.tool->profile;
  const SectionExtent extent = sectionExtent(*d.tool);
  fitSectionScale(d, rect, extent, s);
  // Too small a canvas to place points in: the frame alone, no input.
  if (!(d.scale > 0) || !std::isfinite(d.scale)) {
    d.dragged = -1;
    return;
  }
  drawSectionGrid(r, d, rect, theme.borderColor, s);
  drawSectionAxes(r, d, rect, theme.dimTextColor, s);
  drawSectionOutline(r, d, points, extent, theme.dimTextColor);
  const std::vector<Vec2> screen = sectionScreenPoints(d, points);
  drawSectionPoints(r, d, screen, theme, s);
  drawSectionGuides(r, d, rect);
  drawSectionLabels(app, d, rect, extent.widest);
  sectionCanvasInput(app, d, rect, screen);
}

}  // namespace torlen
