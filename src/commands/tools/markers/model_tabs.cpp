/*
 * Keeps the document's model tabs and the edits the views make to them: outlines and handles for
 * drawing, picking, adding, deleting, dragging and automatic placement. Tabs are stored in
 * top-side coordinates, so a world point passes through sidePoint on its way in and again on its
 * way out. Part outlines supply the point and normal a tab sits on; components without a part
 * number receive one only once a tab is sure to be made, or when tabParts asks. A drag starts with
 * beginTabDrag, which keeps the start values and an undo label, and the first real change in
 * slideModelTab or dragTabHandle records that step. Edits to the list end in markTabsEdited.
 */
#include <algorithm>
#include <cmath>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/markers/angles.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/pick/pick.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/core/rect.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "toolpaths/generators/leads.h"

namespace torlen {

namespace {

// Reads the document without a null test, so callers must have one open.
bool onBottomSide(const AppState& app) {
  return app.doc->job.doubleSided && app.doc->activeSide == 1;
}

// A world point of the side being edited in the top-side coordinates tabs are stored in, and
// back: the side flip is its own inverse.
Vec2 sidePoint(const AppState& app, Vec2 p) {
  return onBottomSide(app) ? applyAffine(flipSideTransform(app.doc->job), p) : p;
}

// Also false without a document, so it doubles as the null guard of the functions that take a tab
// index.
bool inRange(const AppState& app, std::int64_t index) {
  return app.doc && index >= 0 && index < static_cast<std::int64_t>(app.doc->modelTabs.size());
}

// Call after the tab list has been written, since it flags the views, the simulation and the
// document as out of date.
void markTabsEdited(AppState& app) {
  app.reliefRedraw = true;
  app.command.simulationStale = true;
  app.doc->changed = true;
  markDocumentChanged(app);
}

// Records the step a handle drag put off, once.
void recordPendingTabStep(AppState& app) {
  std::string& label = app.markerDrags.tabUndoLabel;
  // An empty label means the step is already in or no drag put one off. Callers run this before
  // they write the tab, so that the step holds the values from before the drag.
  if (label.empty()) return;
  pushUndo(*app.doc, label);
  label.clear();
}

// 12.34 becomes 12.3. The coarse step also lets tiny pointer moves end in an equal tab, which
// dragTabHandle then ignores.
double roundTenth(double v) { return std::round(v * 10) / 10; }

// A component that can hold tabs, with its part number (0 when it has none yet).
struct PartCandidate {
  // The part below is a copy of the component's number, so numberParts has to update both.
  ComponentRef component;
  std::int64_t part = 0;
};

// Component sheets count from 1 and 0 means every sheet, while activeSheet counts from 0: with
// activeSheet 2, components of sheet 3 and sheet 0 pass. A tab's own sheet counts from 0 like
// activeSheet.
bool onActiveSheet(const AppState& app, const Component& c) {
  return c.sheet == 0 || c.sheet == app.doc->activeSheet + 1;
}

// The plain components with a grid on the active sheet among the ids and their descendants (all
// of them when all is set), depth first, one per part number.
std::vector<PartCandidate> partCandidates(AppState& app, const std::vector<std::int64_t>& ids,
                                          bool all) {
  std::vector<PartCandidate> out;
  if (!app.relief || !app.doc) return out;
  const std::vector<std::int64_t> wide = collectComponentIds(*app.relief, ids);
  for (const ComponentRef& c : allComponents(*app.relief)) {
    if (!c->field || hasChildren(*c) || !onActiveSheet(app, *c)) continue;
    if (!all && std::ranges::find(wide, c->id) == wide.end()) continue;
    // Components that share a number are one part, so the first stands for them. Those still at 0
    // are all kept, as 0 does not identify a part.
    if (c->part != 0 &&
        std::ranges::any_of(out, [&](const PartCandidate& k) { return k.part == c->part; }))
      continue;
    out.push_back({c, c->part});
  }
  return out;
}

// The outline of a candidate: a part without a number is traced under a temporary key, its
// number left at 0.
std::vector<Polyline> candidateOutline(AppState& app, const PartCandidate& k) {
  if (k.part != 0) return partOutline(app, k.part);
  Component& c = *k.component;
  // partOutline looks a part up by number, so the component carries its negated id for the length
  // of the call. The 0 must be put back, or the component would look numbered and partIdOf would
  // keep the temporary key.
  c.part = -c.id;
  std::vector<Polyline> outline = partOutline(app, c.part);
  c.part = 0;
  return outline;
}

// Gives the candidates without a number theirs, under a model step joined to the document step
// just recorded.
void numberParts(AppState& app, std::vector<PartCandidate>& parts, std::string_view label) {
  const bool anyNew =
      std::ranges::any_of(parts, [](const PartCandidate& k) { return k.component->part == 0; });
  // Leaves before the model step, so parts that all have numbers add nothing to the undo history.
  if (!anyNew) return;
  pushModelUndo(app, label, false, true, false);
  for (PartCandidate& k : parts) k.part = partIdOf(app, k.component.get());
  markReliefChanged(app);
}

}  // namespace

Rect modelTabRect(AppState& app, const ModelTab& tab) {
  const double w = modelTabWidth(app, tab);
  // With inward 2, length 30 and width 8 the rectangle runs from -2 to 30 along the tab and from
  // -4 to 4 across it. A negative inward counts as 0.
  const double behind = tab.inward > 0 ? tab.inward : 0;
  return rectFromCorners({-behind, -w / 2}, {modelTabLength(app, tab), w / 2});
}

Vec2 modelTabToWorld(AppState& app, const ModelTab& tab, Vec2 local) {
  // v is u turned a quarter anticlockwise, the same across axis dragTabHandle measures the width
  // on.
  const Vec2 u = modelTabDirection(tab), v{-u.y, u.x};
  return sidePoint(app,
                   {tab.x + local.x * u.x + local.y * v.x, tab.y + local.x * u.y + local.y * v.y});
}

double modelTabReach(AppState& app, const ModelTab& tab) {
  // A length of 0 stands for automatic, so clearing it on a copy yields the free run without
  // touching the tab.
  ModelTab automatic = tab;
  automatic.length = 0;
  return modelTabLength(app, automatic);
}

std::vector<TabOutline> modelTabOutlines(AppState& app) {
  std::vector<TabOutline> out;
  if (!app.doc) return out;
  const std::vector<ModelTab> tabs = app.doc->modelTabs;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const ModelTab& tab = tabs[i];
    if (tab.sheet != app.doc->activeSheet) continue;
    TabOutline o;
    o.index = static_cast<std::int64_t>(i);
    o.points = modelTabOutline(app, tab);
    if (onBottomSide(app)) {
      for (Vec2& p : o.points) p = sidePoint(app, p);
      // Mirroring turns an anticlockwise outline clockwise; reversing the points restores the
      // order TabOutline promises.
      std::reverse(o.points.begin(), o.points.end());
    }
    const auto [bottom, top] = modelTabZRange(app, tab, app.doc->activeSide, false);
    o.zBottom = bottom;
    o.zTop = top;
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<TabHandle> modelTabHandles(AppState& app, std::int64_t tabIndex, double margin) {
  std::vector<TabHandle> out;
  if (!inRange(app, tabIndex)) return out;
  const ModelTab tab = app.doc->modelTabs[static_cast<std::size_t>(tabIndex)];
  const Rect r = modelTabRect(app, tab);
  const std::array<Vec2, 8> box = boxHandlePoints(r);
  // The handle numbers are the box indices 0 to 7, and dragTabHandle relies on that order to tell
  // which edge was grabbed.
  for (std::size_t i = 0; i < box.size(); ++i)
    out.push_back({modelTabToWorld(app, tab, box[i]), static_cast<std::int64_t>(i)});
  const double m = margin;
  // The turn handles 10 to 13 sit outside the corners by margin in both directions of the tab's
  // frame, so they turn with the tab.
  const Vec2 turn[4] = {{r.minX - m, r.minY - m},
                        {r.maxX + m, r.minY - m},
                        {r.maxX + m, r.maxY + m},
                        {r.minX - m, r.maxY + m}};
  for (std::int64_t i = 0; i < 4; ++i) out.push_back({modelTabToWorld(app, tab, turn[i]), 10 + i});
  return out;
}

std::int64_t pickModelTab(AppState& app, Vec2 point, double radius) {
  if (!app.doc) return -1;
  const Vec2 p = sidePoint(app, point);
  const std::vector<ModelTab> tabs = app.doc->modelTabs;
  std::int64_t best = -1;
  double bestDistance = radius;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const ModelTab& tab = tabs[i];
    if (tab.sheet != app.doc->activeSheet) continue;
    const Polyline outline = modelTabOutline(app, tab);
    // Inside the outline the distance is 0; outside it is measured from the tab's point less half
    // the width, so a click 8 mm away from a tab 10 wide counts as 3.
    const double d = pointInPolygon(outline, p)
                         ? 0
                         : std::hypot(p.x - tab.x, p.y - tab.y) - modelTabWidth(app, tab) / 2;
    // The first hit may lie exactly at radius; after that only a strictly smaller distance wins,
    // so on a tie the lower index stays.
    if (d <= bestDistance && (best < 0 || d < bestDistance)) {
      best = static_cast<std::int64_t>(i);
      bestDistance = d;
    }
  }
  return best;
}

std::int64_t partIdOf(AppState& app, Component* component) {
  if (!component || !app.doc) return 0;
  if (component->part == 0) component->part = app.doc->nextPart++;
  return component->part;
}

std::vector<std::int64_t> selectedPartIds(AppState& app) {
  std::vector<std::int64_t> out;
  for (const PartCandidate& k : partCandidates(app, selectedComponentIds(app), false))
    if (k.part != 0) out.push_back(k.part);
  return out;
}

std::vector<std::int64_t> tabParts(AppState& app) {
  const std::vector<std::int64_t> selected = selectedComponentIds(app);
  std::vector<std::int64_t> out;
  // An empty selection widens the search to the whole sheet. Numbers are given here without an
  // undo step, unlike in addModelTab and placeModelTabs.
  for (PartCandidate& k : partCandidates(app, selected, selected.empty())) {
    const std::int64_t part = partIdOf(app, k.component.get());
    if (std::ranges::find(out, part) == out.end()) out.push_back(part);
  }
  return out;
}

std::int64_t addModelTab(AppState& app, Vec2 point, double radius) {
  if (!app.doc) return -1;
  const Vec2 p = sidePoint(app, point);
  std::vector<PartCandidate> parts = partCandidates(app, selectedComponentIds(app), false);
  OutlineHit best;
  std::size_t winner = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const OutlineHit hit = nearestOutlineEdge(candidateOutline(app, parts[i]), p);
    if (hit.found && (!best.found || hit.distance < best.distance)) {
      best = hit;
      winner = i;
    }
  }
  // Tested before any undo step or numbering, so a click that misses leaves the document
  // untouched. The negated form also turns away a NaN distance.
  if (!best.found || !(best.distance <= radius)) return -1;
  Document& doc = *app.doc;
  pushUndo(doc, "Add tab");
  std::vector<PartCandidate> chosen{parts[winner]};
  // Has to follow pushUndo, because the model step joins the document step just recorded, and to
  // precede the read of the part number below.
  numberParts(app, chosen, "Add tab");
  ModelTab tab;
  tab.part = chosen[0].part;
  tab.x = best.point.x;
  tab.y = best.point.y;
  tab.dx = best.normal.x;
  tab.dy = best.normal.y;
  tab.sheet = doc.activeSheet;
  // The size is copied from the document's defaults, so the tab keeps its own values from here on.
  tab.width = doc.tabWidth;
  tab.inward = doc.tabInward;
  tab.length = doc.tabLength;
  doc.modelTabs.push_back(tab);
  markTabsEdited(app);
  return static_cast<std::int64_t>(doc.modelTabs.size()) - 1;
}

void deleteModelTab(AppState& app, std::int64_t index) {
  if (!inRange(app, index)) return;
  pushUndo(*app.doc, "Delete tab");
  app.doc->modelTabs.erase(app.doc->modelTabs.begin() + index);
  // Tabs behind the erased one move down by one, so the selection follows: with tab 3 selected,
  // deleting tab 1 makes it 2.
  std::int64_t& selected = app.componentSelection.selectedModelTab;
  if (selected == index)
    selected = -1;
  else if (selected > index)
    --selected;
  markTabsEdited(app);
}

void beginTabDrag(AppState& app, std::int64_t index, std::int64_t handle) {
  if (!inRange(app, index)) return;
  ComponentSelectionState& s = app.componentSelection;
  // Only the label is set here, so a click without movement adds no undo step. Handles 8 and 9 get
  // a label too, but dragTabHandle leaves the tab alone for them.
  app.markerDrags.tabUndoLabel = handle >= 10  ? "Turn tab"
                                 : handle >= 8 ? "Tab height"
                                               : "Resize tab";
  s.selectedModelTab = index;
  s.tabHandle = handle;
  app.markerDrags.tabAtDragStart = app.doc->modelTabs[static_cast<std::size_t>(index)];
}

void slideModelTab(AppState& app, std::int64_t index, Vec2 point) {
  if (!inRange(app, index)) return;
  const Vec2 p = sidePoint(app, point);
  ModelTab tab = app.doc->modelTabs[static_cast<std::size_t>(index)];
  const OutlineHit hit = nearestOutlineEdge(partOutline(app, tab.part), p);
  if (!hit.found) return;
  // An unchanged position returns before the pending step is recorded.
  if (tab.x == hit.point.x && tab.y == hit.point.y && tab.dx == hit.normal.x &&
      tab.dy == hit.normal.y)
    return;
  // Only the point and the outline normal change; the tab keeps its angle relative to the new
  // normal.
  tab.x = hit.point.x;
  tab.y = hit.point.y;
  tab.dx = hit.normal.x;
  tab.dy = hit.normal.y;
  recordPendingTabStep(app);
  app.doc->modelTabs[static_cast<std::size_t>(index)] = tab;
  markTabsEdited(app);
}

void dragTabHandle(AppState& app, std::int64_t index, Vec2 dragStart, Vec2 pointer, bool shift,
                   bool ctrl) {
  if (!inRange(app, index)) return;
  const Vec2 from = sidePoint(app, dragStart), to = sidePoint(app, pointer);
  // std::clamp lets a NaN through, so a bad pointer position would otherwise end up in the stored
  // tab.
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
      !std::isfinite(to.y))
    return;
  // Each move is worked out from the values at the drag's start, not from the last move, so
  // rounding does not add up.
  const ModelTab& start = app.markerDrags.tabAtDragStart;
  const std::int64_t handle = app.componentSelection.tabHandle;
  const Vec2 p{start.x, start.y};
  ModelTab tab = start;
  if (handle >= 10) {
    const double turned = start.angle + dragAngle(p, from, to, shift, ctrl);
    // Whole degrees, kept short of 90, where the tab would run along the outline instead of away
    // from it: a start of 10 turned by 85 gives 89.
    tab.angle = std::clamp(std::round(turned), -89.0, 89.0);
  } else if (handle >= 0 && handle <= 7) {
    const Vec2 r = modelTabDirection(start);
    const Vec2 d{to.x - p.x, to.y - p.y};
    // h is the pointer's distance ahead of the tab's point along its direction, c its distance
    // across. Both start at the tab's point, so the dragged edge goes to the pointer and dragStart
    // plays no part in resizing.
    const double h = d.x * r.x + d.y * r.y, c = -d.x * r.y + d.y * r.x;
    if (handle == 2 || handle == 4 || handle == 7) {
      const double reach = modelTabReach(app, start);
      // With a reach of 30, h = 29.6 snaps to 0 (automatic), 12.34 gives 12.3 and -3 gives the
      // minimum 0.5.
      tab.length = h >= reach - 0.5 ? 0 : std::max(0.5, std::min(roundTenth(h), reach));
    }
    if (handle == 0 || handle == 3 || handle == 5)
      tab.inward = std::clamp(roundTenth(-h), 0.0, 100.0);
    // The tab is symmetric about its point, hence twice the distance: c = -4.26 gives 8.5. Handles
    // 3 and 4 are the middles of the two ends and leave the width alone; corners change it
    // together with the length or inward.
    if (handle != 3 && handle != 4) tab.width = std::clamp(roundTenth(2 * std::abs(c)), 0.5, 200.0);
  } else {
    return;
  }
  ModelTab& stored = app.doc->modelTabs[static_cast<std::size_t>(index)];
  // The height is taken from the stored tab, since the copy from the drag's start would undo a
  // height set in the meantime.
  tab.hasTop = stored.hasTop;
  tab.top = stored.top;
  if (tab == stored) return;
  recordPendingTabStep(app);
  stored = tab;
  markTabsEdited(app);
}

bool placeModelTabs(AppState& app, std::int64_t count) {
  if (!app.doc) return false;
  const std::vector<std::int64_t> selected = selectedComponentIds(app);
  std::vector<PartCandidate> parts = partCandidates(app, selected, selected.empty());
  std::vector<std::vector<Polyline>> outlines;
  bool anyOutline = false;
  for (const PartCandidate& k : parts) {
    // Pushed even when empty, so that outlines[i] stays the outline of parts[i] in the loop below.
    outlines.push_back(candidateOutline(app, k));
    anyOutline = anyOutline || !outlines.back().empty();
  }
  if (!anyOutline) {
    showStatus(app, "There is no 3D model to put tabs on");
    return false;
  }
  Document& doc = *app.doc;
  pushUndo(doc, "Place tabs");
  // Must come before the old tabs are sorted out, because they are matched by part number.
  numberParts(app, parts, "Place tabs");
  const std::int64_t n = std::clamp<std::int64_t>(count, 1, 100);
  std::vector<ModelTab> tabs;
  for (const ModelTab& tab : doc.modelTabs)
    if (std::ranges::none_of(parts, [&](const PartCandidate& k) { return k.part == tab.part; }))
      tabs.push_back(tab);
  // An automatic length has no figure to place with, so 30 stands in during the search; the new
  // tabs still store the document's 0.
  const double length = doc.tabLength > 0 ? doc.tabLength : 30;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (const TabSite& site : autoPlaceTabs(outlines[i], n, doc.tabWidth, length)) {
      ModelTab tab;
      tab.part = parts[i].part;
      tab.x = site.point.x;
      tab.y = site.point.y;
      tab.dx = site.direction.x;
      tab.dy = site.direction.y;
      tab.sheet = doc.activeSheet;
      tab.width = doc.tabWidth;
      tab.inward = doc.tabInward;
      tab.length = doc.tabLength;
      tabs.push_back(tab);
    }
  }
  doc.modelTabs = std::move(tabs);
  // The list was rebuilt, so an old index could point at a different tab.
  app.componentSelection.selectedModelTab = -1;
  markTabsEdited(app);
  return true;
}

}  // namespace torlen
