/*
 * Draws the handles, labels and guides of the active side-panel form over the view, and turns
 * presses on them into edits. The input functions return true once they have taken a press; a left
 * press that grabs a marker goes through startMarkerDrag, and continueMarkerDrag then moves the
 * grabbed item until the button is up. Between those calls the grabbed item is remembered in
 * app.markerDrags and app.componentSelection, and the press point in app.pointer, so a drag has to
 * be started before it is continued. Marker picks compare distances in screen pixels, which keeps
 * their reach the same at any zoom, while edits are passed on in world coordinates.
 */
#include "views/view2d/markers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "commands/edit/edit.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/overlay/overlay.h"
#include "commands/tools/text/text.h"
#include "document/document.h"
#include "document/stock.h"
#include "document/undo.h"
#include "platform/cursor_shape.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/menus.h"
#include "views/view2d/form_overlays.h"
#include "views/view2d/overlay_lines.h"
#include "views/view2d/passes.h"
#include "views/view2d/state.h"

namespace torlen {
namespace {

const Color kMarkerOrange = rgba(255 / 255.0, 138 / 255.0, 0, 1);
const Color kMarkerGreen = rgba(47 / 255.0, 168 / 255.0, 75 / 255.0, 1);
const Color kMarkerRed = rgba(229 / 255.0, 72 / 255.0, 77 / 255.0, 1);
const Color kMarkerDark = rgba(32 / 255.0, 32 / 255.0, 32 / 255.0, 1);
const Color kGuideMagenta = rgba(255 / 255.0, 45 / 255.0, 149 / 255.0, 1);

double markerText(const AppState& app) { return smallTextPx(app.ui->theme, app.ui->scale); }

void markerLabel(AppState& app, Renderer2D& r, const std::string& text, double x, double y,
                 Color color) {
  drawText(r, *app.ui->regularAtlas, text, x, y, markerText(app), color);
}

// The square is centred on c with its side in pixels, so it keeps its size at every zoom.
void outlinedSquare(Renderer2D& r, Vec2 c, double side, Color fill) {
  const UiRect square{c.x - side / 2, c.y - side / 2, side, side};
  fillRect(r, square, fill);
  strokeRect(r, square, 1, kMarkerDark);
}

Vec2 pointerOf(const AppState& app) { return app.ui->mouse; }
Vec2 worldOf(const AppState& app, Vec2 screen) { return screenToWorld2D(app.view.view2D, screen); }
double zoomOf(const AppState& app) { return app.view.view2D.zoom; }
double pointerDistance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Both drag points start at the pointer, so the first pan step measures its movement from here and
// not from an earlier drag.
void startPan(AppState& app) {
  beginDrag2D(app, dsPan);
  app.pointer.dragPressPoint = app.pointer.dragLastPoint = pointerOf(app);
}

// Sets undoPending, which stands for an undo step still to be recorded. A caller whose step is
// already recorded has to clear the flag after this call, as modelTabInput does for a tab it has
// just added.
void startMarkerDrag(AppState& app, View2DDrag drag) {
  beginDrag2D(app, drag);
  app.pointer.dragPressPoint = app.pointer.dragLastPoint = pointerOf(app);
  app.pointer.undoPending = true;
}

// The toolpath forms listed here show the model tabs only while their keepTabs option is on; the
// tabs' own form shows them regardless.
bool modelTabsShown(const AppState& app) {
  const FeatureKey tool = app.dock.activeFeature;
  if (tool == fkModelTabs) return true;
  const bool keepForm =
      tool == fkProfile || tool == fkPocket || tool == fkRough3D || tool == fkFinish3D;
  return keepForm && app.toolpathForm.keepTabs;
}

// Projects p on the line through a and b and clamps the result to the segment. With a = (0, 0) and
// b = (10, 0), p = (3, 4) gives t = 0.3 and distance 4, while p = (13, 4) gives 1.3, clamped to 1,
// and distance 5 from b. A segment of no length takes t = 0 and so measures to a, without dividing
// by zero.
double segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 v{b.x - a.x, b.y - a.y};
  const double len2 = v.x * v.x + v.y * v.y;
  const double t =
      len2 > 0 ? std::clamp(((p.x - a.x) * v.x + (p.y - a.y) * v.y) / len2, 0.0, 1.0) : 0.0;
  return pointerDistance(p, {a.x + t * v.x, a.y + t * v.y});
}

// The points are projected before measuring, so the result is in pixels. Fewer than two points
// give infinity, which no pick tolerance accepts.
double polylineScreenDistance(const AppState& app, Vec2 pointer, const std::vector<Vec2>& world) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < world.size(); ++i)
    best = std::min(best, segmentDistance(pointer, worldToScreen2D(app.view.view2D, world[i]),
                                          worldToScreen2D(app.view.view2D, world[i + 1])));
  return best;
}

// Needs the lead editing mode as well as a lead kind and at least one placed lead; drawFormMarkers
// asks this before it works out any preview.
bool leadMarkersShown(const AppState& app) {
  const ProfileParams& profile = app.toolpathForm.profile;
  return app.command.editingLeads && app.dock.activeFeature == fkProfile &&
         profile.lead.kind != lkNone && !profile.lead.positions.empty();
}

const Color kReferenceGreen = rgba(40 / 255.0, 170 / 255.0, 60 / 255.0, 1);

// The reference object or component of the Align pages, and of the Scale and component Size
// pages scaling to the last selected object, as a dashed green rectangle.
void drawReferenceOutline(AppState& app, Renderer2D& r, const ViewMapping& m) {
  const FeatureKey tool = app.dock.activeFeature;
  ReferenceOutline ref;
  if (tool == fkAlign || tool == fkCompAlign)
    ref = alignReferenceOutline(app, tool == fkCompAlign);
  else if ((tool == fkScale || tool == fkCompSize) && app.drawingForms.scaleTo == 1)
    ref = sizeReferenceOutline(app, tool == fkCompSize);
  else
    return;
  // Without a reference there is no rectangle to project, so nothing is drawn.
  if (isEmpty(ref.rect)) return;
  const Rect& b = ref.rect;
  // The corners are in order round the rectangle, so joining each to the next, modulo 4, closes it
  // without a diagonal.
  const Vec2 corners[4] = {m.project({b.minX, b.minY}), m.project({b.maxX, b.minY}),
                           m.project({b.maxX, b.maxY}), m.project({b.minX, b.maxY})};
  // One walk serves all four sides, so that the dashes can run on round the corners instead of
  // starting afresh on each side.
  DashWalk walk;
  for (int i = 0; i < 4; ++i)
    walkDashedSegment(r, corners[i], corners[(i + 1) % 4], 1.5, kReferenceGreen, walk);
}

}  // namespace

// ---- Picks ----

std::int64_t pickTabMarker(AppState& app, Vec2 pointer, double tolerance) {
  // A negative tolerance asks for the default pick size.
  if (tolerance < 0) tolerance = pickSize(*app.ui, 8, 22);
  std::int64_t best = -1;
  double bestDistance = tolerance;
  const std::vector<TabPosition> positions = tabPositions(app);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const TabMarkerPoint at = tabMarkerPoint(app, positions[i]);
    // A tab whose place on the outline is not found is skipped but still counts in i, so the
    // returned index stays valid for the tab list.
    if (!at.found) continue;
    const double d = pointerDistance(worldToScreen2D(app.view.view2D, at.point), pointer);
    // A marker exactly at the tolerance counts, and of two equally near markers the later one
    // wins, which is the one drawn on top.
    if (d <= bestDistance) {
      best = static_cast<std::int64_t>(i);
      bestDistance = d;
    }
  }
  return best;
}

// Finds the nearest lead end, with x as the reach that shrinks to each hit's distance. With x = 8,
// a lead-in end at 5 px and a lead-out end at 3 px, the first test fails as 5 > 3, the second
// picks the lead-out and x becomes 3, so a later lead has to be at least as near. Where both ends
// of a lead coincide, the lead-in is picked.
LeadMarkerHit pickLeadMarker(AppState& app, Vec2 pointer, double tolerance) {
  double x = tolerance < 0 ? pickSize(*app.ui, 8, 22) : tolerance;
  LeadMarkerHit hit;
  const auto& leads = app.toolpathForm.profile.lead.positions;
  for (std::size_t i = 0; i < leads.size(); ++i) {
    const LeadPreview preview = leadPreview(app, leads[i]);
    if (!preview.ok) continue;
    const double g =
        pointerDistance(worldToScreen2D(app.view.view2D, preview.leadInStart), pointer);
    const double l = pointerDistance(worldToScreen2D(app.view.view2D, preview.leadOutEnd), pointer);
    if (g <= std::min(x, l)) {
      hit = {static_cast<std::int64_t>(i), false};
      x = g;
    } else if (l < x) {
      hit = {static_cast<std::int64_t>(i), true};
      x = l;
    }
  }
  return hit;
}

// An end marker wins over the lines, even when a line runs nearer to the pointer. The tolerance
// applies to the markers only; the lines have a reach of their own.
std::int64_t pickLeadMarkerOrVector(AppState& app, Vec2 pointer, double tolerance) {
  const LeadMarkerHit marker = pickLeadMarker(app, pointer, tolerance);
  if (marker.index >= 0) return marker.index;
  const double reach = pickSize(*app.ui, 6, 16);
  std::int64_t best = -1;
  double bestDistance = reach;
  const auto& leads = app.toolpathForm.profile.lead.positions;
  for (std::size_t i = 0; i < leads.size(); ++i) {
    const LeadPreview preview = leadPreview(app, leads[i]);
    if (!preview.ok) continue;
    // The stretch of cut at the lead counts as well as the two lead paths, matching the three
    // lines drawFormMarkers draws for each lead.
    for (const std::vector<Vec2>* part : {&preview.leadIn, &preview.leadOut, &preview.cutStretch}) {
      const double d = polylineScreenDistance(app, pointer, *part);
      if (d <= bestDistance) {
        best = static_cast<std::int64_t>(i);
        bestDistance = d;
      }
    }
  }
  return best;
}

// ---- Drawing ----

void drawFormMarkers(AppState& app, Renderer2D& r, const ViewMapping& m) {
  const FeatureKey tool = app.dock.activeFeature;
  const ComponentSelectionState& tabs = app.componentSelection;
  const std::int64_t sliding = app.markerDrags.slidingTab;
  if (!m.is3D && modelTabsShown(app)) {
    const std::vector<TabOutline> outlines = modelTabOutlines(app);
    for (std::size_t j = 0; j < outlines.size(); ++j) {
      const TabOutline& tab = outlines[j];
      // A tab being slid is highlighted like the selected one, but only the selected one gets the
      // wider outline below.
      const bool chosen = tab.index == tabs.selectedModelTab || tab.index == sliding;
      const bool lit = tool == fkModelTabs && chosen;
      const Color color = withAlpha(kMarkerOrange, lit ? 0.75 : 0.45);
      fillMappedPolygon(r, m, tab.points.data(), tab.points.size(), color);
      const bool wide = tool == fkModelTabs && tab.index == tabs.selectedModelTab;
      drawMappedPolyline(r, m, tab.points.data(), tab.points.size(), wide ? 2.5 : 1.5, color, true);
      // Only the tabs' own form numbers them. The index is checked against the document before it
      // is used, since it comes from the outline and not from a loop over the records.
      if (tool != fkModelTabs || !app.doc || tab.index < 0 ||
          tab.index >= static_cast<std::int64_t>(app.doc->modelTabs.size()))
        continue;
      const ModelTab& record = app.doc->modelTabs[static_cast<std::size_t>(tab.index)];
      Vec2 centre{record.x, record.y};
      // On the second side of a double-sided job the record's centre has to go through the flip
      // transform, or the number would stand away from the tab's outline.
      if (app.doc->job.doubleSided && app.doc->activeSide == 1)
        centre = applyAffine(flipSideTransform(app.doc->job), centre);
      if (!isPointVisible(m, centre)) continue;
      const Vec2 c = m.project(centre);
      // The number is the tab's place among the outlines shown, not its index in the document, so
      // the numbers run without gaps.
      markerLabel(app, r, std::to_string(j + 1), c.x + 6, c.y - 4, kMarkerOrange);
    }
  }
  // The scale check guards the division below, which turns 16 pixels into world units: at 4 px per
  // mm the handle distance is 4 mm.
  if (!m.is3D && tool == fkModelTabs && m.pixelsPerUnit > 0) {
    for (const TabHandle& h : modelTabHandles(app, tabs.selectedModelTab, 16 / m.pixelsPerUnit)) {
      if (!isPointVisible(m, h.point)) continue;
      // Handle indices below 10 are the square handles and those from 10 up rotate. modelTabInput
      // and continueMarkerDrag split them at the same number, so the three have to change
      // together.
      if (h.index < 10)
        outlinedSquare(r, m.project(h.point), 7, whiteColor);
      else
        drawRotateHandle(r, m.project(h.point));
    }
  }
  if (!m.is3D) drawReferenceOutline(app, r, m);
  if (app.command.editingTabs && (tool == fkProfile || tool == fkLaserCut)) {
    const std::vector<TabPosition> positions = tabPositions(app);
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const TabMarkerPoint at = tabMarkerPoint(app, positions[k]);
      if (!at.found || !isPointVisible(m, at.point)) continue;
      const Vec2 p = m.project(at.point);
      outlinedSquare(r, p, 9, kMarkerOrange);
      markerLabel(app, r, std::to_string(k + 1), p.x + 6.5, p.y - 2, kMarkerOrange);
    }
  }
  if (leadMarkersShown(app)) {
    const OverlayTarget target{&r, m};
    const auto& leads = app.toolpathForm.profile.lead.positions;
    for (std::size_t k = 0; k < leads.size(); ++k) {
      const LeadPreview preview = leadPreview(app, leads[k]);
      if (!preview.ok) continue;
      drawMappedSegments(preview.cutStretch, 4, withAlpha(kMarkerOrange, 0.8), target);
      drawMappedSegments(preview.leadIn, 2, kMarkerGreen, target);
      drawMappedSegments(preview.leadOut, 2, kMarkerRed, target);
      // The lead-in end comes last and so is drawn over the lead-out end where the two meet, which
      // agrees with pickLeadMarker preferring the lead-in.
      const struct {
        Vec2 point;
        Color color;
        const char* name;
      } ends[2] = {{preview.leadOutEnd, kMarkerRed, "Out "},
                   {preview.leadInStart, kMarkerGreen, "In "}};
      for (const auto& end : ends) {
        if (!isPointVisible(m, end.point)) continue;
        const Vec2 p = m.project(end.point);
        fillCircle(r, p.x, p.y, 5.5, end.color);
        markerLabel(app, r, end.name + std::to_string(k + 1), p.x + 7.5, p.y - 2, end.color);
      }
    }
  }
  const CurveGrabberOnScreen grabber = textCurveGrabberOnScreen(app, m);
  if (grabber.found) {
    // The grabber stays highlighted through its own drag, even when the pointer gets ahead of the
    // knob.
    const bool hot = app.pointer.viewDrag == dsTextOnCurve ||
                     (m.pointerInView &&
                      pointerDistance(m.project(m.pointerWorld), grabber.knob) <= handleSize(app));
    drawTextCurveGrabber(r, grabber.knob, grabber.base, grabber.along, app.ui->theme.accentColor,
                         hot);
  }
  if (tool == fkMoulding) drawMouldingOverlay(app, r, m);
  if (tool == fkChamfer) drawChamferOverlay(app, r, m);
  if (tool == fkRope) drawRopeOverlay(app, r, m);
}

// Draws the fade line with its two end handles, and dashed limits across it at the start and the
// end. The value hot is 0 for the start, 1 for the end, 2 for the line itself and -1 for none.
void drawFadeTiltMarkers(AppState& app, Renderer2D& r, const ViewMapping& m, bool hoverAllowed) {
  if (app.dock.activeFeature != fkTiltFade || !app.fadeLine.exists) return;
  const Vec2 a = app.fadeLine.start, b = app.fadeLine.end;
  std::int64_t hot = -1;
  // During a drag the grabbed part stays lit, whatever the pointer passes over. Hover is looked up
  // only while no other drag runs.
  if (app.pointer.viewDrag == dsFadeHandle)
    hot = app.markerDrags.fadeDragPart;
  else if (app.pointer.viewDrag == 0 && hoverAllowed)
    hot = fadeLineHit(app, m, m.pointerInView ? m.project(m.pointerWorld) : pointerOf(app));
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Written as a negation so that a NaN length returns too. A line this short has no usable
  // direction and would spoil the division below.
  if (!(len > 1e-6)) return;
  // u points from start to end and n is u turned a quarter anticlockwise: for a line from (0, 0)
  // to (10, 0), u is (1, 0) and n is (0, 1).
  const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len}, n{-u.y, u.x};
  double lo = -2, hi = 2;
  const ComponentBox box = selectedComponentsBox(app);
  if (box.valid) {
    // The range starts at 0, the fade line itself, so the dashed limits reach the line even when
    // the selected components lie wholly to one side. With a = (0, 0), n = (0, 1) and a box from y
    // = 10 to 50, lo is 0 and hi is 50; 6 % of that is 3, so the limits run from -3 to 53.
    lo = hi = 0;
    for (Vec2 c : {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY}, Vec2{box.maxX, box.maxY},
                   Vec2{box.minX, box.maxY}}) {
      const double along = (c.x - a.x) * n.x + (c.y - a.y) * n.y;
      lo = std::min(lo, along);
      hi = std::max(hi, along);
    }
    const double widen = std::max(0.06 * (hi - lo), 2.0);
    lo -= widen;
    hi += widen;
  }
  const auto at = [&](Vec2 p, double k) { return Vec2{p.x + k * n.x, p.y + k * n.y}; };
  const FadeTiltContext ctx{m, &r, !m.isVisible};
  if (ctx.straight) {
    // The corners go out along the start limit and back along the end limit, the order round the
    // edge that a convex fill needs.
    const Vec2 band[4] = {m.project(at(a, lo)), m.project(at(a, hi)), m.project(at(b, hi)),
                          m.project(at(b, lo))};
    fillConvexPolygon(r, band, 4, withAlpha(app.ui->theme.accentColor, 0.1));
  }
  drawDashedMappedSegment(at(a, lo), at(a, hi), 1.5, kMarkerGreen, ctx);
  drawDashedMappedSegment(at(b, lo), at(b, hi), 1.5, kMarkerRed, ctx);
  const bool lineHot = hot == 2;
  // The dark line goes first and is 2 px wider than the white one over it, which leaves a 1 px
  // dark edge on each side, so the line shows on light and dark ground.
  drawSolidMappedSegment(a, b, lineHot ? 5 : 4, withAlpha(kMarkerDark, 0.7), ctx);
  drawSolidMappedSegment(a, b, lineHot ? 3 : 2, whiteColor, ctx);
  // A second point 0.01 units along the line is projected with the middle, because the arrow is
  // sized in pixels and needs the line's direction on the screen.
  const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2}, ahead{mid.x + 0.01 * u.x, mid.y + 0.01 * u.y};
  if (isPointVisible(m, mid) && isPointVisible(m, ahead)) {
    const Vec2 p = m.project(mid), q = m.project(ahead);
    const double dl = std::hypot(q.x - p.x, q.y - p.y);
    // When the line is seen end on, both points project to the same place and there is no
    // direction to draw an arrow in.
    if (dl > 1e-9) {
      const Vec2 d{(q.x - p.x) / dl, (q.y - p.y) / dl}, side{-d.y, d.x};
      fillTriangle(r, {p.x + 8 * d.x, p.y + 8 * d.y},
                   {p.x - 6 * d.x + 6 * side.x, p.y - 6 * d.y + 6 * side.y},
                   {p.x - 6 * d.x - 6 * side.x, p.y - 6 * d.y - 6 * side.y}, whiteColor);
    }
  }
  const struct {
    Vec2 point;
    Color color;
    const char* label;
  } ends[2] = {{a, kMarkerGreen, "Start"}, {b, kMarkerRed, "End"}};
  // The loop index matches the numbering of hot, so the start has to stay first in the array.
  for (int part = 0; part < 2; ++part) {
    if (!isPointVisible(m, ends[part].point)) continue;
    const Vec2 p = m.project(ends[part].point);
    fillCircle(r, p.x, p.y, 7, ends[part].color);
    strokeCircle(r, p.x, p.y, 7, 1.5, whiteColor);
    if (hot == part) strokeCircle(r, p.x, p.y, 10, 2, ends[part].color);
    markerLabel(app, r, ends[part].label, p.x + 11, p.y - 2, ends[part].color);
  }
}

void drawConstraintGuide(AppState& app, Renderer2D& r) {
  const ConstraintGuide& guide = app.constraintGuide;
  if (!guide.shown) return;
  const View2D& view = app.view.view2D;
  const Vec2 c = worldToScreen2D(view, guide.origin);
  const double pi = std::numbers::pi;
  // A line looks the same turned by half a turn, so the angle is brought into 0 up to pi. fmod
  // keeps the sign, hence the added pi: -45 degrees becomes 135 and matches the guide for k = 3.
  double angle = std::fmod(guide.angle, pi);
  if (angle < 0) angle += pi;
  // Longer than the view's diagonal, so a guide from an origin in the view crosses it to both
  // edges: a view of 800 x 600 px has a diagonal of 1000 and a reach of 2100.
  const double reach = 1.5 * (view.rect.w + view.rect.h);
  for (int k = 0; k < 4; ++k) {
    const double a = k * pi / 4;
    const double diff = std::abs(a - angle);
    // An angle just under pi is also the horizontal guide. For k = 0 its difference is then nearly
    // pi and not nearly 0, which the second test catches.
    const bool along = diff < 0.001 || std::abs(diff - pi) < 0.001;
    // World angles run anticlockwise with y up; the screen's y runs down.
    const Vec2 d{std::cos(a), -std::sin(a)};
    DashWalk walk;
    walkDashedSegment(r, {c.x - reach * d.x, c.y - reach * d.y},
                      {c.x + reach * d.x, c.y + reach * d.y}, 1,
                      withAlpha(kGuideMagenta, along ? 0.95 : 0.3), walk);
  }
}

// ---- Pointer modes ----

bool tabMarkerInput(AppState& app, bool panKey) {
  const FeatureKey tool = app.dock.activeFeature;
  // Returns true when a press was used here, which includes a press that starts a pan; false
  // leaves the input to the caller.
  if (!app.command.editingTabs || (tool != fkProfile && tool != fkLaserCut)) return false;
  UiContext& ui = *app.ui;
  const Vec2 pointer = pointerOf(app), world = worldOf(app, pointer);
  if (ui.buttonsPressed[kLeftButton] && !panKey) {
    std::int64_t i = pickTabMarker(app, pointer);
    // Cleared before the pick, so that a tab added by this press does not take over the grab
    // offset of an earlier drag.
    app.markerDrags.tabGrab = {};
    if (i < 0) {
      // The pick size is divided by the zoom because the search for a place is done in world
      // units. When no place is found the press pans the view.
      i = addTabPosition(app, world, pickSize(ui, 8, 16) / zoomOf(app));
      if (i < 0) {
        startPan(app);
        return true;
      }
    } else {
      const std::vector<TabPosition> positions = tabPositions(app);
      const TabMarkerPoint at = tabMarkerPoint(app, positions[static_cast<std::size_t>(i)]);
      // Keeps the distance between pointer and tab, so the tab does not jump to the pointer:
      // grabbed at x = 102 with the tab at 100, the offset is 2, and a pointer at 110 asks for
      // 108.
      if (at.found) app.markerDrags.tabGrab = {world.x - at.point.x, world.y - at.point.y};
    }
    app.markerDrags.hoverTab = i;
    startMarkerDrag(app, dsTabMarker);
    // Run at once so that the drag cursor is set in the frame of the press. The tab does not move
    // yet, as the pointer is still at the press point.
    continueMarkerDrag(app);
    return true;
  }
  if (ui.buttonsPressed[kRightButton]) {
    const std::int64_t i = pickTabMarker(app, pointer);
    if (i >= 0) {
      deleteTabPosition(app, i);
      // The press is used up here, so that code later in the frame does not act on it as well.
      ui.buttonsPressed[kRightButton] = false;
      return true;
    }
  }
  return false;
}

// Tab editing goes first when both modes are on. A left press takes an end marker, else a lead
// picked or added near the pointer, else pans; a right press that hits no lead is left to the
// caller.
bool leadMarkerInput(AppState& app, bool panKey) {
  if (app.command.editingTabs || !app.command.editingLeads || app.dock.activeFeature != fkProfile)
    return false;
  UiContext& ui = *app.ui;
  const Vec2 pointer = pointerOf(app), world = worldOf(app, pointer);
  if (ui.buttonsPressed[kLeftButton] && !panKey) {
    const LeadMarkerHit hit = pickLeadMarker(app, pointer);
    if (hit.index >= 0) {
      startLeadDrag(app, hit.index, hit.isOut ? 1 : 0, world);
      app.markerDrags.hoverLead = hit.index;
    } else {
      const std::int64_t i = pickOrAddLead(app, world, pickSize(ui, 8, 16) / zoomOf(app));
      if (i < 0) {
        startPan(app);
        return true;
      }
      app.markerDrags.hoverLead = i;
    }
    startMarkerDrag(app, dsLeadMarker);
    return true;
  }
  if (ui.buttonsPressed[kRightButton]) {
    const std::int64_t i = pickLeadMarkerOrVector(app, pointer);
    if (i >= 0) {
      // The lead is stored with the menu's opening because its index is known only here, not when
      // an entry is chosen later.
      app.pointer.menuLead = i;
      openContextMenu(ui, "lead2d", pointer);
      ui.buttonsPressed[kRightButton] = false;
      return true;
    }
  }
  return false;
}

// Also runs on hover, where it only sets the cursor and returns false. A press away from the line
// is not taken, so other input can use it.
bool fadeLineInput(AppState& app, bool panKey) {
  if (app.dock.activeFeature != fkTiltFade || !app.fadeLine.exists || panKey ||
      app.pointer.viewDrag != 0)
    return false;
  UiContext& ui = *app.ui;
  const bool pressed = ui.buttonsPressed[kLeftButton];
  // The pointer may have moved on since the button went down, so a press is tested and started at
  // the place where it happened.
  const Vec2 p = pressed ? ui.pressPos : pointerOf(app);
  const ViewMapping m = newViewMapping(projectView2D(app.view.view2D), zoomOf(app));
  const std::int64_t h = fadeLineHit(app, m, p);
  if (h < 0) return false;
  app.markerDrags.cursor = curSizeAll;
  if (!pressed) return false;
  beginFadeLineDrag(app, h, worldOf(app, p));
  app.markerDrags.fadeDragPart = h;
  startMarkerDrag(app, dsFadeHandle);
  ui.buttonsPressed[kLeftButton] = false;
  return true;
}

bool modelTabInput(AppState& app, bool panKey) {
  if (app.dock.activeFeature != fkModelTabs || app.pointer.viewDrag != 0 || panKey ||
      app.view.drawTool == dtPan)
    return false;
  UiContext& ui = *app.ui;
  ComponentSelectionState& tabs = app.componentSelection;
  const Vec2 pointer = pointerOf(app), world = worldOf(app, pointer);
  const double zoom = zoomOf(app);
  // Over the selected tab's own body the handles get a different pick size, which leaves room to
  // press the body and slide the tab.
  const bool onSelected =
      tabs.selectedModelTab >= 0 && pickModelTab(app, world, 0) == tabs.selectedModelTab;
  const double tolerance = onSelected ? pickSize(ui, 9, 7) : pickSize(ui, 9, 22);
  std::int64_t handle = -1;
  double best = tolerance;
  for (const TabHandle& h : modelTabHandles(app, tabs.selectedModelTab, 16 / zoom)) {
    const double d = pointerDistance(worldToScreen2D(app.view.view2D, h.point), pointer);
    if (d <= best) {
      handle = h.index;
      best = d;
    }
  }
  // This runs on hover too, so the cursor shows which handle a press would take.
  if (handle >= 0) app.markerDrags.cursor = handle < 10 ? curSizeAll : curHand;
  if (ui.buttonsPressed[kLeftButton] && handle < 0) {
    std::int64_t t = pickModelTab(app, world, pickSize(ui, 6, 16) / zoom);
    const bool picked = t >= 0;
    if (!picked) {
      t = addModelTab(app, world, pickSize(ui, 10, 16) / zoom);
      // A failed add returns a negative index, and storing it clears the selection before the
      // press turns into a pan.
      tabs.selectedModelTab = t;
      if (t < 0) {
        startPan(app);
        return true;
      }
    }
    tabs.selectedModelTab = t;
    app.markerDrags.slidingTab = t;
    // A press that only picks the tab records nothing: "Move tab" goes in at the first slide. A
    // tab the press added slides under the step that added it.
    startMarkerDrag(app, dsMoveTab);
    // Has to follow startMarkerDrag, which sets the flag to true.
    app.pointer.undoPending = picked;
    return true;
  }
  // Only a press on a handle gets this far, since the branch above returns for the rest. The world
  // point of the press is kept as the drag's reference.
  if (ui.buttonsPressed[kLeftButton]) {
    beginTabDrag(app, tabs.selectedModelTab, handle);
    tabs.tabHandle = handle;
    startMarkerDrag(app, dsTabHandle);
    app.pointer.dragStart = world;
    return true;
  }
  if (ui.buttonsPressed[kRightButton]) {
    const std::int64_t t = pickModelTab(app, world, pickSize(ui, 6, 16) / zoom);
    if (t >= 0) {
      deleteModelTab(app, t);
      // An index kept across the deletion could name another tab or lie past the end of the list.
      tabs.selectedModelTab = -1;
    }
    // Cleared whether or not a tab was hit, so a right press in this form goes no further.
    ui.buttonsPressed[kRightButton] = false;
    return true;
  }
  return false;
}

// Advances the current marker drag by one frame and ends it on release. The move is applied before
// the release is checked, so the last position of the pointer counts.
void continueMarkerDrag(AppState& app) {
  UiContext& ui = *app.ui;
  PointerState& pointer = app.pointer;
  const Vec2 at = pointerOf(app), world = worldOf(app, at);
  // Measured from the press point and not as distance travelled: a pointer that comes back within
  // the threshold leaves the item where the last step put it.
  const double moved = pointerDistance(at, pointer.dragPressPoint);
  // A button pressed and let go within one frame is no longer held but still counts as pressed, so
  // the drag ends a frame later.
  const bool released = !ui.buttonsHeld[kLeftButton] && !ui.buttonsPressed[kLeftButton];
  MarkerDragState& drags = app.markerDrags;
  switch (drag2D(app)) {
    case dsTabMarker:
      // Up to 2 px counts as a click, so selecting a tab with a slightly unsteady hand does not
      // shift it.
      if (moved > 2)
        dragTabPosition(app, drags.hoverTab,
                        {world.x - drags.tabGrab.x, world.y - drags.tabGrab.y});
      drags.cursor = curSizeAll;
      if (released) {
        endDrag2D(app);
        drags.hoverTab = -1;
      }
      break;
    case dsLeadMarker:
      dragLead(app, world);
      drags.cursor = curSizeAll;
      if (released) {
        endDrag2D(app);
        drags.hoverLead = -1;
      }
      break;
    case dsFadeHandle:
      // A still pointer changes nothing, so the line is recalculated only on movement;
      // dragLastPoint is updated after this comparison, or it would never differ.
      if (at.x != pointer.dragLastPoint.x || at.y != pointer.dragLastPoint.y)
        dragFadeLine(app, world, 8 / zoomOf(app), shiftHeld(ui));
      pointer.dragLastPoint = at;
      drags.cursor = curSizeAll;
      app.redrawRequest = true;
      if (released) endDrag2D(app);
      break;
    case dsMoveTab:
      if (moved > 2) {
        // The undo step goes in before the first slide, while the document still holds the old
        // position, and the cleared flag keeps the whole drag to one step.
        if (pointer.undoPending && app.doc) {
          pushUndo(*app.doc, "Move tab");
          pointer.undoPending = false;
        }
        slideModelTab(app, drags.slidingTab, world);
      }
      drags.cursor = curSizeAll;
      if (released) {
        endDrag2D(app);
        drags.slidingTab = -1;
      }
      break;
    case dsTabHandle:
      if (moved > 1) {
        const std::int64_t tab = app.componentSelection.selectedModelTab;
        dragTabHandle(app, tab, pointer.dragStart, world, shiftHeld(ui), ctrlHeld(ui));
        if (app.componentSelection.tabHandle >= 10)
          showStatus(app, "Rotate " + angleReadoutText(app) + "   (Shift: 15° steps, Ctrl: 5°)");
      }
      drags.cursor = app.componentSelection.tabHandle < 10 ? curSizeAll : curHand;
      if (released) endDrag2D(app);
      break;
    default:
      break;
  }
}

}  // namespace torlen
