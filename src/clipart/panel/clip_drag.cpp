/*
 * Follows a clip dragged from the library to the view and places it on release. dragClip works on
 * the shared app.clipart->clipDrag while it is pending: it waits for enough movement, draws the
 * picture beside the pointer, and on release clears the state and passes the clip to dropClip.
 * That turns the pointer into a job position and calls addClipToJob.
 */
#include <cmath>
#include <string>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/panel/panel.h"
#include "commands/files/files.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "views/view2d/state.h"
#include "views/view3d/mapping.h"

namespace torlen {

namespace {

// The pointer must move this far (window pixels) from the press before a drag starts.
constexpr double kDragStartPixels = 8;
constexpr std::int64_t k2DView = 0;

bool insideRect(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

void drawDragPicture(AppState& app, const ClipItemRef& item) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const double side = 64 * s, gap = 12 * s;
  double x = ui.mouse.x + gap, y = ui.mouse.y + gap;
  // Near an edge the picture flips to the other side of the pointer: at scale 1 in a window 1000
  // wide, x = 950 would end at 1026, so the box starts at 874.
  if (x + side > static_cast<double>(ui.windowWidth)) x = ui.mouse.x - gap - side;
  if (y + side > static_cast<double>(ui.windowHeight)) y = ui.mouse.y - gap - side;
  const UiRect box{x, y, side, side};
  const int layer = currentLayer(r);
  setLayer(r, layer + 3);
  const double radius = cornerRadius(ui);
  drawShadow(r, box, radius, 8 * s, withAlpha(ui.theme.shadowColor, 0.2));
  fillRoundRect(r, box, radius, ui.theme.panelFill);
  strokeRoundRect(r, box, radius, 1, ui.theme.accentColor);
  drawClipPreview(app, item, box, false);
  setLayer(r, layer);
}

void dropClip(AppState& app, const ClipItemRef& item, const UiRect& viewRect) {
  const Vec2 mouse = app.ui->mouse;
  Vec2 point;
  if (app.view.activeView == k2DView) {
    point = screenToWorld2D(app.view.view2D, mouse);
  } else {
    const PointerPoint hit = snappedStockTopPoint(app, mouse.x - viewRect.x, mouse.y - viewRect.y);
    // In the other views a pointer that misses the stock top has no position, so the drop is
    // dropped silently.
    if (!hit.ok) return;
    point = hit.point;
  }
  // Components and models are left out because their message, asking for size and machining sides,
  // must stay visible.
  if (addClipToJob(app, item, point, true) && (item->kind == ckVectors || item->kind == ckBitmap))
    showStatus(app, shownText("Placed " + item->name));
}

}  // namespace

void dragClip(AppState& app, const UiRect& viewRect) {
  if (!app.clipart || !app.clipart->clipDrag.pending || !app.ui) return;
  ClipDrag& drag = app.clipart->clipDrag;
  UiContext& ui = *app.ui;
  if (ui.buttonsHeld[kLeftButton]) {
    if (!drag.started) {
      if (std::hypot(ui.mouse.x - drag.press.x, ui.mouse.y - drag.press.y) <= kDragStartPixels)
        return;
      // Once started, the drag stays so even if the pointer returns to the press point.
      drag.started = true;
    }
    ui.cursor = insideRect(viewRect, ui.mouse) ? curCrosshair : curSizeAll;
    if (drag.item) drawDragPicture(app, drag.item);
    app.redrawRequest = true;
    return;
  }
  // A press, a move and the release can come in one frame.
  if (std::hypot(ui.mouse.x - drag.press.x, ui.mouse.y - drag.press.y) > kDragStartPixels)
    drag.started = true;
  // The item and the drop decision are taken out before the reset wipes them, and the reset comes
  // before dropClip so the drag is already over while the clip is added.
  const ClipItemRef item = std::move(drag.item);
  const bool drop = drag.started && item && insideRect(viewRect, ui.mouse);
  drag = ClipDrag{};
  app.redrawRequest = true;
  if (drop) dropClip(app, item, viewRect);
}

}  // namespace torlen
