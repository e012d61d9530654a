/*
 * Keeps the GPU height field of the 3D view in step with the live relief. syncReliefSurface does
 * the full job: it brings the relief up to date, replaces the surface if the grid size changed,
 * uploads all heights and repaints the colours. uploadReliefDirtyRect sends just the gathered
 * rectangle and asks for a full sync through reliefSurfaceDirty when the sizes disagree.
 * refreshReliefSurface wraps the full sync against exceptions, and refreshReliefTiles handles
 * colours and close-ups, which need the surface to exist.
 */
#include "commands/tools/relief3d/relief_surface.h"

#include <exception>

#include "commands/components/components.h"
#include "commands/objects.h"
#include "commands/tools/relief3d/close_up.h"
#include "commands/tools/relief3d/highlight.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "simulation/heightfield/surface.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

namespace {

void surfaceUpload(HeightFieldSurfaceObject& s, std::int64_t x, std::int64_t y, std::int64_t w,
                   std::int64_t h, std::span<const float> heights, std::int64_t stride) {
  uploadHeightRect(s, x, y, w, h, heights, stride);
}

// A seam tests set to watch the uploads, not application state.
HeightRectUpload& heightUpload() {
  static HeightRectUpload upload = surfaceUpload;
  return upload;
}

bool composedOfRelief(const Relief& relief) {
  const HeightGrid* g = relief.composed.get();
  // The data length is checked as well as the sides, because the uploads read the heights as width
  // times height values.
  return g && g->w == relief.width && g->h == relief.height &&
         g->data.size() == static_cast<std::size_t>(relief.width * relief.height);
}

}  // namespace

void setHeightRectUpload(HeightRectUpload upload) {
  heightUpload() = upload ? upload : surfaceUpload;
}

void syncReliefSurface(AppState& app) {
  View3DState& v = app.view3D;
  if (!app.doc) return;
  syncRelief(app);
  const ReliefRef relief = app.relief;
  if (!relief) return;
  refreshRelief(*relief);
  if (!composedOfRelief(*relief)) return;
  if (!v.reliefSurface || v.reliefSurface->cols != relief->width ||
      v.reliefSurface->rows != relief->height) {
    // Both pointers are cleared before the new surface is made, so an exception there cannot leave
    // a released surface or its texture in use.
    if (v.reliefSurface) releaseSurfaceGpu(*v.reliefSurface);
    v.reliefSurface = nullptr;
    v.reliefHighlight = nullptr;
    v.reliefSurface = newHeightFieldSurface(relief->width, relief->height, {relief->ox, relief->oy},
                                            relief->cell);
    fillSurfaceColor(*v.reliefSurface, {kHighlightMaterial[0], kHighlightMaterial[1],
                                        kHighlightMaterial[2], kHighlightMaterial[3]});
    // The highlight paints straight into the surface's colours.
    v.reliefHighlight = v.reliefSurface->colorTex;
    app.reliefHighlight.key.clear();
  }
  HeightFieldSurfaceObject& s = *v.reliefSurface;
  s.originX = relief->ox;
  s.originY = relief->oy;
  s.cell = relief->cell;
  uploadHeights(s, relief->composed->data);
  // Puts the model's top level with the stock top: with the stock top at 0 and modelTop 20 the
  // offset is -20, so a height of 20 is drawn at 0.
  s.zOffset = currentStockTopZ(app) - relief->modelTop;
  v.reliefSurfaceDirty = false;
  app.reliefRedraw = false;
  // Outside fit mode the key holds no generation, so an edit that changes a selected component's
  // cells could leave it equal; a selection therefore forces the repaint.
  refreshReliefHighlight(app, !selectedComponentIds(app).empty());
}

void refreshReliefHighlight(AppState& app, bool force) {
  if (!app.relief || !app.view3D.reliefSurface) return;
  const std::string key = reliefHighlightKey(app);
  if (!force && key == app.reliefHighlight.key) return;
  app.reliefHighlight.key = key;
  paintReliefHighlight(app, 0, 0, app.relief->width - 1, app.relief->height - 1);
}

void uploadReliefDirtyRect(AppState& app) {
  DirtyCellRect& r = app.reliefHighlight.dirtyRect;
  if (!r.valid) return;
  // The rectangle is used up even when the upload cannot take place, and the next one added starts
  // afresh.
  r.valid = false;
  View3DState& v = app.view3D;
  if (!app.relief || !v.reliefSurface || !app.relief->composed) return;
  const Relief& relief = *app.relief;
  if (!composedOfRelief(relief) || v.reliefSurface->cols != relief.width ||
      v.reliefSurface->rows != relief.height) {
    v.reliefSurfaceDirty = true;
    return;
  }
  const std::int64_t x0 = std::max<std::int64_t>(r.x0, 0), y0 = std::max<std::int64_t>(r.y0, 0);
  const std::int64_t x1 = std::min(r.x1, relief.width - 1), y1 = std::min(r.y1, relief.height - 1);
  if (x1 < x0 || y1 < y0) return;
  // Passes the full composed grid with the relief width as its stride, so no copy of the rectangle
  // is made here.
  heightUpload()(*v.reliefSurface, x0, y0, x1 - x0 + 1, y1 - y0 + 1, relief.composed->data,
                 relief.width);
}

// The 3D frame's scene refreshes of the relief.

void refreshReliefSurface(AppState& app) {
  try {
    syncReliefSurface(app);
  } catch (const std::exception& e) {
    // A relief that cannot be shown is dropped from the view rather than failing every frame.
    View3DState& v = app.view3D;
    // Also clears the redraw flags below, so that they do not ask for the same failing sync again.
    if (v.reliefSurface) releaseSurfaceGpu(*v.reliefSurface);
    v.reliefSurface = nullptr;
    v.reliefHighlight = nullptr;
    v.reliefSurfaceDirty = false;
    app.reliefRedraw = false;
    showStatus(app, std::string("The 3D model cannot be shown: ") + e.what());
  }
}

void refillSculptedRegion(AppState& app) { uploadReliefDirtyRect(app); }

void refreshReliefTiles(AppState& app, bool force) {
  refreshReliefHighlight(app, force);
  // The height of the 3D view sets the pixel size the close-ups are chosen by; under 8 no region
  // is found.
  updateCloseUps(app, app.view3D.view3DRect.h);
}

}  // namespace torlen
