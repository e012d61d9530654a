/*
 * Warns when the relief reaches out of the material and runs the sculpt brush in the 3D view. The
 * banner goes from the measured excess to a message, from the message to a layout, and from there
 * to drawing and the press. The brush call stores its centre and whether it lies over the relief
 * in app.sculpt; the stroke's start uses that stored centre, and each drag step takes a new one
 * from the pointer before it sculpts on. The release closes the drag and then the stroke.
 */
#include "views/view3d/edit/model_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "commands/tools/relief3d/model_measures.h"
#include "commands/tools/relief3d/relief_pointer.h"
#include "commands/tools/relief3d/sculpt.h"
#include "relief/edit/edit.h"
#include "simulation/heightfield/surface.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/primitives.h"
#include "ui/widgets/icons/icons.h"
#include "ui/widgets/text.h"
#include "views/view3d/handles.h"
#include "views/view3d/input.h"

namespace torlen {

namespace {

constexpr const char* kFitButton = "Fit the model...";
constexpr const char* kFitTooltip = "Lower the model until it fits, keeping its details";
// Compared with a strict greater-than, so an excess of exactly 0.02 mm is still left unreported.
constexpr double kOverhangSlack = 0.02;  // mm
constexpr std::uint32_t kBrushColour = 0xFF8A00;
constexpr int kBrushPoints = 48;

bool sculptableRelief(const AppState& app) { return app.relief && !app.relief->components.empty(); }

// A relief with a grid to measure; one not yet sized to the material has none.
bool measurableRelief(const AppState& app) {
  return sculptableRelief(app) && app.relief->width > 0 && app.relief->height > 0 &&
         app.relief->cell > 0;
}

// The left and top edges count as inside, the right and bottom edges do not.
bool inRect(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

}  // namespace

// With both sides over the slack the parts are joined by "and", the top first; with above 0.5 and
// below 0.01 just the top is named.
std::string overhangMessage(const AppState& app, double above, double below) {
  std::string parts;
  if (above > kOverhangSlack) parts = formatDocLength(app, above) + " above the top";
  if (below > kOverhangSlack) {
    if (!parts.empty()) parts += " and ";
    parts += formatDocLength(app, below) + " below the bottom";
  }
  if (parts.empty()) return {};
  return "The model reaches " + parts + " of the material.";
}

std::string modelFitBannerText(AppState& app) {
  if (modelFitWarning(app).empty()) return {};
  // The pair comes with below first, while overhangMessage takes above first, so the two change
  // places here.
  const auto [below, above] = modelExcess(app);
  return overhangMessage(app, above, below);
}

FitBannerLayout modelFitBannerLayout(AppState& app, const UiRect& view,
                                     const std::string& message) {
  UiContext& ui = *app.ui;
  const double s = ui.scale, t = textPx(ui);
  const double wm = textWidth(ui, message, t, false), wb = textWidth(ui, kFitButton, t, false);
  // The sum runs from left to right: margin, icon, gap, message, gap, button, margin. At scale 1 a
  // 300 px message and a 90 px button give 448 px; a narrower view caps the width at its own width
  // less 16 px.
  const double w = std::min(16 * s + 10 * s + 8 * s + wm + 14 * s + wb + 10 * s, view.w - 16 * s);
  const double h = 30 * s;
  FitBannerLayout out;
  out.banner = {std::round(view.x + (view.w - w) / 2), view.y + 10 * s, w, h};
  // Placed from the banner's right edge, so the button keeps its margin there when the width is
  // capped.
  out.button = {out.banner.x + w - 10 * s - wb, out.banner.y, wb, h};
  // Text is drawn from its baseline, so it goes a little below the middle to look centred: height
  // 30 and text size 12 put it 19.2 px below the banner's top.
  out.baseline = out.banner.y + h / 2 + 0.35 * t;
  out.textSize = t;
  return out;
}

bool modelFitBanner3D(AppState& app, View3DFrame& frame, bool reliefDrawn) {
  if (!app.ui || !app.ui->renderer || !reliefDrawn || frame.simShown || app.view.activeView == 2 ||
      app.reliefHighlight.fitModelMode || !measurableRelief(app))
    return false;
  const std::string message = modelFitBannerText(app);
  if (message.empty()) return false;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const Theme& theme = ui.theme;
  const double s = ui.scale;
  const FitBannerLayout layout = modelFitBannerLayout(app, frame.view, message);
  const UiRect& banner = layout.banner;
  const UiRect& button = layout.button;
  const double t = layout.textSize, baseline = layout.baseline, h = banner.h;
  const Color warning = theme.dangerColor;
  fillRoundRect(r, banner, 6 * s, withAlpha(theme.panelFill, 0.94));
  strokeRoundRect(r, banner, 6 * s, 1, withAlpha(warning, 0.8));
  drawIcon(r, icWarning, {banner.x + 10 * s, banner.y + (h - 16 * s) / 2, 16 * s, 16 * s}, warning,
           1);
  // The offset repeats the margin, icon and gap summed in modelFitBannerLayout; change both
  // together.
  drawUiTextAt(ui, message, banner.x + 10 * s + 16 * s + 8 * s, baseline, theme.textColor, t,
               false);
  if (ui.collectLabels) reportLabel(ui, kFitButton, button);
  const bool hot = inRect(button, ui.mouse);
  const Color linkColour = hot ? theme.accentHoverColor : theme.accentColor;
  drawUiTextAt(ui, kFitButton, button.x, baseline, linkColour, t, false);
  if (hot) {
    fillRect(r, {button.x, baseline + 2 * s, button.w, 1}, linkColour);
    ui.cursor = curHand;
    tooltipRegion(ui, kFitTooltip, button);
  }
  if (!app.view3D.pointerOver3D || !inRect(banner, ui.mouse) || !ui.buttonsPressed[kLeftButton])
    return false;
  if (hot) beginFitModel(app);
  // A press beside the button is swallowed too, so that it does not reach the model behind the
  // banner. Both flags act on code that runs later in the frame, which makes the call order
  // matter.
  ui.buttonsPressed[kLeftButton] = false;
  app.view3D.pointerOver3D = false;
  app.redrawRequest = true;
  return true;
}

void sculptBrush3D(AppState& app, View3DFrame& frame) {
  frame.brushShown = false;
  frame.brushOverRelief = false;
  if (!app.ui || app.dock.activeFeature != fkSculpt || !sculptableRelief(app) ||
      !singleSelectedComponent(app))
    return;
  SculptState& sculpt = app.sculpt;
  const UiContext& ui = *app.ui;
  // In view 2 the stored centre and flag are left as they are, and the ring below is drawn from
  // them.
  if (app.view.activeView != 2) {
    if (app.view3D.pointerOver3D) {
      const ReliefPointerHit hit =
          reliefPointUnderPointer(app, ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y);
      sculpt.brushOverRelief = hit.hit;
      sculpt.brushCentre = {hit.point.x, hit.point.y};
    } else {
      sculpt.brushOverRelief = false;
    }
  }
  // Shown means that the tool is ready on a single component, even while the pointer is off the
  // relief.
  frame.brushShown = true;
  frame.brushOverRelief = sculpt.brushOverRelief;
  const HeightFieldSurfaceObject* surface = app.view3D.reliefSurface.get();
  if (!sculpt.brushOverRelief || !surface || !ui.renderer || !app.renderer3d) return;
  const OrbitCamera& camera = app.renderer3d->camera;
  Relief& relief = *app.relief;
  // Runs before the diameter is read, so the radius comes from the brush as this call leaves it.
  initSculptBrush(app.modelingForms.brush);
  const double base = surface->zOffset, radius = app.modelingForms.brush.diameter / 2;
  Vec3 ring[kBrushPoints];
  for (int k = 0; k < kBrushPoints; ++k) {
    // 48 points lie 7.5 degrees apart; k = 12 is at 90 degrees.
    const double a = k * 2 * std::numbers::pi / kBrushPoints;
    const Vec2 p = sculpt.brushCentre + Vec2{std::cos(a), std::sin(a)} * radius;
    // Each point takes the relief's own height there, so the ring follows the shape instead of
    // lying flat.
    ring[k] = {p.x, p.y, reliefHeightAt(relief, p) + base};
  }
  const Vec2 origin{frame.view.x, frame.view.y};
  const Color colour = hexColor(kBrushColour, 1);
  drawCameraPolyline(*ui.renderer, camera, origin, ring, kBrushPoints, 1.5, colour, true);
  const Vec3 centre{sculpt.brushCentre.x, sculpt.brushCentre.y,
                    reliefHeightAt(relief, sculpt.brushCentre) + base};
  // A point behind the near plane has no usable screen position, so the centre dot is left out.
  if (!inFrontOfNear(camera, centre)) return;
  const Vec2 at = projectToScreen(camera, centre) + origin;
  fillCircle(*ui.renderer, at.x, at.y, 3, colour);
}

void beginSculpt3D(AppState& app) { sculptStroke(app, app.sculpt.brushCentre, true); }

void sculptDragStep3D(AppState& app, const View3DFrame& frame) {
  if (!app.ui) return;
  const UiContext& ui = *app.ui;
  const ReliefPointerHit hit =
      reliefPointUnderPointer(app, ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y);
  // Off the relief the stroke pauses and the centre stays where it last was.
  if (hit.hit) {
    app.sculpt.brushCentre = {hit.point.x, hit.point.y};
    sculptStroke(app, app.sculpt.brushCentre, false);
  }
  // Tested after the stroke step, so the release frame still sculpts at its own pointer position.
  if (ui.buttonsHeld[kLeftButton]) return;
  endViewDrag(app.pointer, dv3D);
  finishSculptStroke(app);
}

}  // namespace torlen
