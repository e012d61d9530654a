/*
 * Shows and edits the model tabs in the 3D view, and draws the other side's relief of a
 * double-sided job. Outlines from modelTabOutlines feed the tab boxes, the handles and the pick
 * test, and the overloads that take them let a caller compute them once. A press chooses a handle,
 * a tab or a free spot, in that order, and starts dkTabHandle or dkTabMove; the drag step then
 * works from the press point, the stored start heights and the sliding tab's index until the
 * release. Both mesh batches live in the scene cache, but only the other side's mesh is kept until
 * its key changes.
 */
#include "views/view3d/edit/model_tabs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "commands/components/components.h"
#include "commands/tools/markers/model_tabs.h"
#include "document/stock.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/core/affine.h"
#include "geometry/polygon/polyline.h"
#include "relief/compose.h"
#include "simulation/scene/renderer.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/primitives.h"
#include "views/view2d/passes.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/drags.h"
#include "views/view3d/handles.h"
#include "views/view3d/input.h"
#include "views/view3d/mapping.h"
#include "views/view3d/scene_cache.h"

namespace torlen {

namespace {

constexpr double kPinPx = 24;
constexpr double kTabMovedPx = 2;
constexpr double kMinTabHeight = 0.2;  // mm
constexpr std::int64_t kMaxOtherSideBlocks = 240;
constexpr double kFlatBlock = 0.01;  // mm

bool showsTabs(const AppState& app) {
  return app.dock.activeFeature == fkModelTabs && app.view.activeView != 2;
}

bool tabInRange(const AppState& app, std::int64_t tab) {
  return app.doc && tab >= 0 && tab < static_cast<std::int64_t>(app.doc->modelTabs.size());
}

// Matches the tab's own index, not the position in the vector, and leaves out untouched when there
// is no match.
bool findOutline(const std::vector<TabOutline>& outlines, std::int64_t tab, TabOutline& out) {
  for (const TabOutline& o : outlines)
    if (o.index == tab) {
      out = o;
      return true;
    }
  return false;
}

// The mean of the outline's points; the empty case is split off to avoid a division by zero.
Vec2 centreOf(const TabOutline& o) {
  Vec2 c;
  for (Vec2 p : o.points) c = c + p;
  return o.points.empty() ? c : c * (1.0 / static_cast<double>(o.points.size()));
}

// The plane the tabs are moved in: the selected tab's top, else the stock top.
double tabPlaneZ(AppState& app, const std::vector<TabOutline>& outlines) {
  TabOutline o;
  if (findOutline(outlines, app.componentSelection.selectedModelTab, o)) return o.zTop;
  return app.doc ? stockTopZ(app.doc->job) : 0;
}

// Shared by the handle and the move drags. The press is cleared so that later code in the frame
// does not take it again; app.ui must be set.
void startTabDrag(AppState& app, std::uint8_t drag) {
  UiContext& ui = *app.ui;
  beginViewDrag(app.pointer, dv3D, drag);
  app.pointer.dragPressPoint = ui.mouse;
  app.pointer.dragLastPoint = ui.mouse;
  setActive(ui, widgetId(ui, kView3DId));
  ui.buttonsPressed[kLeftButton] = false;
  app.redrawRequest = true;
}

// Straight distance from the press, not the length of the path.
double tabPointerTravel(const AppState& app) {
  const Vec2 d = app.ui->mouse - app.pointer.dragPressPoint;
  return std::hypot(d.x, d.y);
}

std::string pinStatus(AppState& app, const ModelTab& tab) {
  const JobSetup& job = app.doc->job;
  return "Tab top " + formatLength(job, modelTabDepth(app, tab), 2) +
         " below the top side's surface, " + formatLength(job, modelTabThickness(app, tab), 2) +
         " thick";
}

}  // namespace

void modelTabPass(AppState& app) {
  if (!app.renderer3d || !sceneCache3D(app)) return;
  const std::vector<TabOutline> outlines = modelTabOutlines(app);
  if (!outlines.empty()) drawModelTabBoxes(app, outlines);
}

void drawModelTabBoxes(AppState& app, const std::vector<TabOutline>& outlines) {
  if (!app.renderer3d || !sceneCache3D(app)) return;
  SceneCache3D& cache = *sceneCache3D(app);
  if (!cache.tabs) cache.tabs = newMeshBatch();
  // The batch is reused but refilled in every call, because outlines and highlight change with a
  // drag.
  clearMeshBatch(*cache.tabs);
  const bool moving = viewDragOf(app.pointer, dv3D) == dkTabMove;
  const std::int64_t dragged = app.markerDrags.slidingTab;
  const bool form = app.dock.activeFeature == fkModelTabs;
  const std::int64_t picked = app.componentSelection.selectedModelTab;
  // Picks out the tab being moved, and the selected one while the form is open; the move test
  // alone keeps working without the form.
  addModelTabBoxes(*cache.tabs, outlines, [&](std::int64_t index) {
    return (moving && index == dragged) || (form && index == picked);
  });
  drawMeshBatch(*app.renderer3d, *cache.tabs, identityMatrix(), 1, false, false, false, false);
}

// Samples are stored row by row, and indices past the last column or row are clamped to it. The
// flip places the point in the plan of the side being shown, and heights turn over: a sample equal
// to materialTop lands on the stock bottom, while with bottom -10, top 10 and value 3 the vertex
// lies at -3.
Vec3 otherSideVertex(std::int64_t c, std::int64_t r, const OtherSideGrid& g) {
  c = std::min(c, g.w - 1);
  r = std::min(r, g.h - 1);
  const double value = (*g.data)[static_cast<std::size_t>(g.w * r + c)];
  const Vec2 p = applyAffine(g.flip, {static_cast<double>(c) * g.cell + g.origin.x,
                                      static_cast<double>(r) * g.cell + g.origin.y});
  return {p.x, p.y, g.stockBottom + g.materialTop - value};
}

void addOtherSideQuads(MeshBatchObject& mesh, const OtherSideGrid& g) {
  // A quad needs two samples each way, and the data must cover the whole grid before it is
  // indexed.
  if (g.w < 2 || g.h < 2 || !g.data || g.data->size() < static_cast<std::size_t>(g.w * g.h)) return;
  const std::int64_t longest = std::max(g.w, g.h);
  // Rounded up so that the longer side gives at most 240 blocks: 240 samples keep a step of 1, 241
  // take 2 and 1000 take 5.
  const std::int64_t s =
      longest > kMaxOtherSideBlocks ? (longest + kMaxOtherSideBlocks - 1) / kMaxOtherSideBlocks : 1;
  const auto height = [&](std::int64_t c, std::int64_t r) {
    return static_cast<double>((*g.data)[static_cast<std::size_t>(g.w * r + c)]);
  };
  for (std::int64_t x0 = 0; x0 < g.w - 1; x0 += s) {
    // The last block is cut to the grid's edge when the step does not divide it evenly.
    const std::int64_t x1 = std::min(g.w - 1, x0 + s);
    for (std::int64_t y0 = 0; y0 < g.h - 1; y0 += s) {
      const std::int64_t y1 = std::min(g.h - 1, y0 + s);
      const double m =
          std::max({height(x0, y0), height(x1, y0), height(x1, y1), height(x0, y1), 0.0});
      // Blocks whose corners are all at or near zero are left out, so the empty ground around the
      // model makes no mesh.
      if (m <= kFlatBlock) continue;
      const Vec3 a = otherSideVertex(x0, y0, g), b = otherSideVertex(x1, y0, g),
                 c = otherSideVertex(x1, y1, g), d = otherSideVertex(x0, y1, g);
      // The flip can mirror the plan and with it the turn of the corners. Corners (0,0), (1,0),
      // (1,1) give +1 and keep their order; mirrored in x they give -1 and are added in reverse,
      // so all quads face the same way.
      const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (cross >= 0)
        addQuad(mesh, a, b, c, d, kOtherSideColour);
      else
        addQuad(mesh, a, d, c, b, kOtherSideColour);
    }
  }
}

void otherSidePass(AppState& app) {
  if (!app.doc || !app.renderer3d || !sceneCache3D(app)) return;
  const JobSetup& job = app.doc->job;
  if (!job.doubleSided || !app.settings.showOtherSide) return;
  const std::int64_t side = app.doc->activeSide;
  // Sides are numbered 0 and 1, so this is the one not being edited.
  const ReliefRef relief = reliefOfSide(app, 1 - side);
  if (!relief || isEmptyRelief(*relief)) return;
  // Brings the relief up to date before its composed grid and generation are read below.
  refreshRelief(*relief);
  if (!relief->composed) return;
  const HeightGrid& grid = *relief->composed;
  SceneCache3D& cache = *sceneCache3D(app);
  // Identifies what the mesh was built from, so that an unchanged relief is not meshed again in
  // each frame. If the mesh comes to depend on another value, add it here, or the old mesh stays
  // on screen.
  const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(relief.get())) + "|" +
                          std::to_string(relief->generation) + "|" +
                          std::to_string(job.flipHorizontal) + "|" + std::to_string(job.thickness) +
                          "|" + std::to_string(relief->modelTop) + "|" + std::to_string(grid.ox) +
                          "|" + std::to_string(grid.oy) + "|" + std::to_string(side) + "|" +
                          std::to_string(grid.w) + "|" + std::to_string(grid.h);
  if (!cache.otherSide) cache.otherSide = newMeshBatch();
  if (key != cache.otherSideKey) {
    cache.otherSideKey = key;
    clearMeshBatch(*cache.otherSide);
    const OtherSideGrid g{flipSideTransform(job), grid.w,     grid.h,           grid.cell,
                          {grid.ox, grid.oy},     &grid.data, relief->modelTop, stockBottomZ(job)};
    addOtherSideQuads(*cache.otherSide, g);
  }
  drawMeshBatch(*app.renderer3d, *cache.otherSide, identityMatrix(), 0.3, false, false, false,
                true);
}

std::vector<ModelTabHandle3D> modelTabHandles3D(AppState& app, const UiRect& view) {
  return modelTabHandles3D(app, view, modelTabOutlines(app));
}

// Indices below 8 are the square handles, 8 the top pin, 9 the bottom pin, and 10 and up the
// rotate handles; drawing, cursors and the drag step all rely on these ranges. Without a selected
// tab among the outlines the list is empty.
std::vector<ModelTabHandle3D> modelTabHandles3D(AppState& app, const UiRect& view,
                                                const std::vector<TabOutline>& outlines) {
  std::vector<ModelTabHandle3D> out;
  TabOutline o;
  if (!app.renderer3d || !findOutline(outlines, app.componentSelection.selectedModelTab, o))
    return out;
  const OrbitCamera camera = app.renderer3d->camera;
  const Vec2 origin{view.x, view.y}, c = centreOf(o);
  const Vec3 top{c.x, c.y, o.zTop}, bottom{c.x, c.y, o.zBottom};
  const double s = pixelsPerUnitAt(camera, top);
  // Turns 16 px into model units at the tab's top: at 4 px per unit the tolerance is 4. A missing
  // or tiny scale would blow up the division, so it gets 16e6, the value reached at the 1e-6
  // limit.
  const double tolerance = std::isnan(s) || s <= 1e-6 ? 16e6 : 16 / s;
  for (const TabHandle& h : modelTabHandles(app, o.index, tolerance)) {
    const Vec3 p{h.point.x, h.point.y, o.zTop};
    if (inFrontOfNear(camera, p)) out.push_back({projectToScreen(camera, p) + origin, h.index, p});
  }
  // Screen y grows downwards, so this pin stands 24 px above the projected top and the next one as
  // far below the bottom. The stored point stays on the tab, as the foot of the pin's line.
  if (inFrontOfNear(camera, top))
    out.push_back({projectToScreen(camera, top) + origin - Vec2{0, kPinPx}, 8, top});
  if (inFrontOfNear(camera, bottom))
    out.push_back({projectToScreen(camera, bottom) + origin + Vec2{0, kPinPx}, 9, bottom});
  return out;
}

void drawModelTabBox3D(AppState& app, const UiRect& view) {
  drawModelTabBox3D(app, view, modelTabOutlines(app));
}

void drawModelTabBox3D(AppState& app, const UiRect& view, const std::vector<TabOutline>& outlines) {
  TabOutline o;
  // The rings below have room for exactly four corners, so an outline of another size is not
  // drawn.
  if (!app.ui || !app.ui->renderer || !app.renderer3d ||
      !findOutline(outlines, app.componentSelection.selectedModelTab, o) || o.points.size() != 4)
    return;
  Renderer2D& r = *app.ui->renderer;
  const OrbitCamera camera = app.renderer3d->camera;
  const Vec2 origin{view.x, view.y};
  const Color accent = app.ui->theme.accentColor;
  for (const double z : {o.zBottom, o.zTop}) {
    Vec3 ring[4];
    for (std::size_t i = 0; i < 4; ++i) ring[i] = {o.points[i].x, o.points[i].y, z};
    drawCameraPolyline(r, camera, origin, ring, 4, 1, accent, true);
  }
  for (Vec2 p : o.points)
    drawCameraSegment(r, camera, origin, {p.x, p.y, o.zBottom}, {p.x, p.y, o.zTop}, 1, accent);
  const Color dark = hexColor(0x202020, 1);
  const Color orange = rgba(224 / 255.0, 138 / 255.0, 30 / 255.0, 1);
  // Handles come after the box so that its lines do not cross them.
  for (const ModelTabHandle3D& h : modelTabHandles3D(app, view, outlines)) {
    if (h.index >= 10) {
      drawRotateHandle(r, h.screen);
    } else if (h.index < 8) {
      drawSquareHandle(r, h.screen);
    } else {
      const Color pin = h.index == 8 ? accent : orange;
      drawLine(r, projectToScreen(camera, h.point) + origin, h.screen, 1, pin);
      fillCircle(r, h.screen.x, h.screen.y, 5, pin);
      strokeCircle(r, h.screen.x, h.screen.y, 5, 1, dark);
    }
  }
}

// x and y are relative to the view's corner. A tab whose drawn box lies under the pointer wins
// over one that is merely near, and among several the one closest to the eye is taken; -1 when
// nothing fits.
std::int64_t modelTabAt(const OrbitCamera& camera, const std::vector<TabOutline>& outlines,
                        double x, double y, double tolerance) {
  const Vec2 pointer{x, y};
  const Vec3 eye = cameraEye(camera);
  std::int64_t hit = -1, near = -1;
  double hitDistance = std::numeric_limits<double>::infinity();
  double nearDistance = std::numeric_limits<double>::infinity();
  std::vector<Vec2> top, bottom;
  for (const TabOutline& o : outlines) {
    const std::size_t n = o.points.size();
    if (n == 0) continue;
    top.resize(n);
    bottom.resize(n);
    // One corner behind the near plane would distort the projected faces, so the whole tab is
    // skipped.
    bool visible = true;
    for (std::size_t i = 0; i < n && visible; ++i) {
      const Vec3 t{o.points[i].x, o.points[i].y, o.zTop},
          b{o.points[i].x, o.points[i].y, o.zBottom};
      visible = inFrontOfNear(camera, t) && inFrontOfNear(camera, b);
      top[i] = projectToScreen(camera, t);
      bottom[i] = projectToScreen(camera, b);
    }
    if (!visible) continue;
    // The top, the bottom and then each side face are tested, which together cover the box as seen
    // on screen.
    bool inside = pointInPolygon(top, pointer) || pointInPolygon(bottom, pointer);
    for (std::size_t i = 0; i < n && !inside; ++i) {
      const std::size_t j = (i + 1) % n;
      const Vec2 face[4] = {bottom[i], bottom[j], top[j], top[i]};
      inside = pointInPolygon(std::span<const Vec2>(face, 4), pointer);
    }
    Vec2 m;
    for (Vec2 p : o.points) m = m + p;
    m = m * 0.25;
    const Vec3 centre{m.x, m.y, o.zTop};
    if (inside) {
      const Vec3 d{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
      const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Strictly nearer, so the first of two equally distant tabs stays; the near test below lets
      // the later one win instead.
      if (distance < hitDistance) {
        hitDistance = distance;
        hit = o.index;
      }
    } else if (tolerance > 0) {
      const Vec2 s = projectToScreen(camera, centre);
      const double e = std::hypot(s.x - x, s.y - y);
      if (e <= tolerance && e <= nearDistance) {
        nearDistance = e;
        near = o.index;
      }
    }
  }
  return hit >= 0 ? hit : near;
}

std::int64_t modelTabAtPointer(AppState& app, const UiRect&, double x, double y, double tolerance) {
  if (!app.renderer3d) return -1;
  return modelTabAt(app.renderer3d->camera, modelTabOutlines(app), x, y, tolerance);
}

// Moves one end and holds the other, keeping at least 0.2 mm between them. From 1 to 3, the top
// pin with delta -5 stops at 1.2, and the bottom pin with delta 4 stops at 2.8.
std::pair<double, double> pinnedTabZRange(double bottom, double top, std::int64_t handle,
                                          double delta) {
  if (handle == 8) return {bottom, std::max(bottom + kMinTabHeight, top + delta)};
  return {std::min(top - kMinTabHeight, bottom + delta), top};
}

bool modelTabInput3D(AppState& app, const View3DFrame& frame) {
  // Tested here as well as in the overload, so that no outlines are computed while the tabs cannot
  // be edited.
  if (!app.ui || !app.doc || !app.renderer3d || !showsTabs(app) || !frame.showDesign) return false;
  return modelTabInput3D(app, frame, modelTabOutlines(app));
}

bool modelTabInput3D(AppState& app, const View3DFrame& frame,
                     const std::vector<TabOutline>& outlines) {
  if (!app.ui || !app.doc || !app.renderer3d || !showsTabs(app) || !frame.showDesign) return false;
  UiContext& ui = *app.ui;
  // Comes before the drag test, so the selected tab's box stays visible while a drag runs.
  drawModelTabBox3D(app, frame.view, outlines);
  if (app.pointer.viewDrag != 0 || !app.view3D.pointerOver3D || altHeld(ui)) return false;
  ComponentSelectionState& tabs = app.componentSelection;
  const OrbitCamera& camera = app.renderer3d->camera;
  const Vec2 at{ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y};
  const PlanePoint p = pointerOnPlane(camera, at.x, at.y, tabPlaneZ(app, outlines));
  // A mouse has to be on the box; touch may also miss its centre by a margin.
  const std::int64_t t =
      modelTabAt(camera, outlines, at.x, at.y, ui.touch ? pickSize(ui, 0, 16) : 0);
  // Over the selected tab's own body the touch radius shrinks from 22 to 8, since wide handles
  // would leave no room to grab the tab itself.
  const double radius =
      t >= 0 && t == tabs.selectedModelTab ? pickSize(ui, 8, 8) : pickSize(ui, 8, 22);
  std::int64_t handle = -1;
  double best = radius;
  for (const ModelTabHandle3D& h : modelTabHandles3D(app, frame.view, outlines)) {
    const double d = std::hypot(h.screen.x - ui.mouse.x, h.screen.y - ui.mouse.y);
    // Starting from the radius, this keeps the closest handle; on a tie the later one wins, which
    // puts the pins before the others.
    if (d <= best) {
      best = d;
      handle = h.index;
    }
  }
  if (handle >= 10)
    ui.cursor = curHand;
  else if (handle == 8 || handle == 9)
    ui.cursor = curSizeNS;
  else if (handle >= 0 || t >= 0)
    ui.cursor = curSizeAll;
  if (ui.buttonsPressed[kLeftButton]) {
    if (handle >= 0) {
      beginTabDrag(app, tabs.selectedModelTab, handle);
      tabs.tabHandle = handle;
      app.pointer.dragStart = {p.point.x, p.point.y};
      if (tabInRange(app, tabs.selectedModelTab)) {
        const auto [bottom, top] =
            modelTabZRange(app, app.doc->modelTabs[static_cast<std::size_t>(tabs.selectedModelTab)],
                           app.doc->activeSide, false);
        // The heights at the press; the pin drag adds its whole travel to these instead of to the
        // last frame's result.
        app.tabHeightDrag = {bottom, top};
      }
      startTabDrag(app, dkTabHandle);
      return true;
    }
    if (t >= 0) {
      // A press that only picks the tab records nothing: "Move tab" goes in at the first move.
      tabs.selectedModelTab = t;
      app.markerDrags.slidingTab = t;
      app.pointer.undoPending = true;
      startTabDrag(app, dkTabMove);
      return true;
    }
    // Where the pointer ray does not meet the plane the selection is dropped, and the press is
    // left for others.
    if (!p.ok) {
      tabs.selectedModelTab = -1;
      return false;
    }
    const Vec3 on = p.point;
    // The pixel size is turned into mm at the pressed point, so it stays the same on screen at any
    // zoom.
    const std::int64_t added =
        addModelTab(app, {on.x, on.y}, pickSize(ui, 12, 16) / pixelsPerMmAt3D(camera, on));
    tabs.selectedModelTab = added;
    // A negative index means that no tab was added; the selection is then already cleared, and the
    // press is not taken.
    if (added < 0) return false;
    app.markerDrags.slidingTab = added;
    app.pointer.undoPending = false;  // the tab slides under the step that added it
    startTabDrag(app, dkTabMove);
    return true;
  }
  if (ui.buttonsPressed[kRightButton] && t >= 0) {
    deleteModelTab(app, t);
    // Dropped whichever tab was selected, so no index from before the deletion is kept.
    tabs.selectedModelTab = -1;
    ui.buttonsPressed[kRightButton] = false;
    app.redrawRequest = true;
    return true;
  }
  return false;
}

bool modelTabDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag) {
  // Other drags are left to their own steps; true below means that this drag is handled, even when
  // there is nothing to do.
  if (drag != dkTabMove && drag != dkTabHandle) return false;
  if (!app.ui || !app.doc || !app.renderer3d) return true;
  UiContext& ui = *app.ui;
  PointerState& pointer = app.pointer;
  ComponentSelectionState& tabs = app.componentSelection;
  const OrbitCamera& camera = app.renderer3d->camera;
  const std::int64_t handle = tabs.tabHandle;
  const bool pin = drag == dkTabHandle && (handle == 8 || handle == 9);
  // Small jitter of a click must not shift a tab, and a release frame applies no step.
  if (ui.buttonsHeld[kLeftButton] && tabPointerTravel(app) > kTabMovedPx) {
    const Vec2 at{ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y};
    if (pin) {
      const ModelTabHeightDrag& start = app.tabHeightDrag;
      const double z = handle == 8 ? start.startTop : start.startBottom;
      // Measured at the pressed point and the start height, so the scale does not change as the
      // tab grows.
      const double s = pixelsPerMmAt3D(camera, {pointer.dragStart.x, pointer.dragStart.y, z});
      // Pointer up means positive: pressed at y 300 and now at 260, with 8 px per mm, gives 5 mm.
      const double delta = (pointer.dragPressPoint.y - ui.mouse.y) / s;
      const auto [bottom, top] = pinnedTabZRange(start.startBottom, start.startTop, handle, delta);
      setModelTabZRange(app, tabs.selectedModelTab, bottom, top);
      if (tabInRange(app, tabs.selectedModelTab))
        showStatus(
            app,
            pinStatus(app, app.doc->modelTabs[static_cast<std::size_t>(tabs.selectedModelTab)]));
    } else {
      // Outlines are fetched anew, as the drag itself can change them from frame to frame.
      const PlanePoint p =
          pointerOnPlane(camera, at.x, at.y, tabPlaneZ(app, modelTabOutlines(app)));
      if (p.ok) {
        const Vec2 on{p.point.x, p.point.y};
        if (drag == dkTabMove) {
          // Recorded before the first slide, so that undo returns to the old place, and once per
          // drag; a tab just added comes here with the flag off.
          if (pointer.undoPending) {
            pushUndo(*app.doc, "Move tab");
            pointer.undoPending = false;
          }
          slideModelTab(app, app.markerDrags.slidingTab, on);
        } else {
          dragTabHandle(app, tabs.selectedModelTab, pointer.dragStart, on, shiftHeld(ui),
                        ctrlHeld(ui));
          // Read after the drag call, so the text shows the angle just set.
          if (handle >= 10 && tabInRange(app, tabs.selectedModelTab))
            showStatus(
                app,
                rotationText(
                    app.doc->modelTabs[static_cast<std::size_t>(tabs.selectedModelTab)].angle));
        }
      }
    }
    app.redrawRequest = true;
  }
  ui.cursor = pin ? curSizeNS : (drag == dkTabHandle && handle >= 10 ? curHand : curSizeAll);
  if (ui.buttonsHeld[kLeftButton]) return true;
  endViewDrag(pointer, dv3D);
  // A press that did not move leaves the flag set; clearing it keeps it from reaching a later
  // drag.
  pointer.undoPending = false;
  app.markerDrags.slidingTab = -1;
  app.redrawRequest = true;
  return true;
}

}  // namespace torlen
