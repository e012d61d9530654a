#pragma once

// The positions the side-panel forms let the user edit in the views: model tabs, manual tab
// positions and leads of profile cuts, the fade or tilt direction, and the rope crossings and
// moulding corners picked by click.

#include <cstdint>
#include <memory>
#include <vector>

#include <string>
#include <utility>

#include "geometry/core/core.h"
#include "relief/builders/builders.h"
#include "toolpaths/params/operation_params.h"

namespace torlen {

struct AppState;
struct Component;
struct DocObject;
struct ModelTab;

// ---- Model tabs ----

// One model tab of the active sheet: its index in the document's list and its corners in world
// mm, anticlockwise.
struct TabOutline {
  std::int64_t index = 0;
  std::vector<Vec2> points;
  double zBottom = 0, zTop = 0;
};
struct TabHandle {
  Vec2 point;
  std::int64_t index = 0;
};
std::vector<TabOutline> modelTabOutlines(AppState& app);
// The tab's rectangle in its own frame: x from -inward to its length ahead, y across it.
Rect modelTabRect(AppState& app, const ModelTab& tab);
// A point of the tab's own frame in world mm (mirrored on the bottom side of a two-sided job).
Vec2 modelTabToWorld(AppState& app, const ModelTab& tab, Vec2 local);
// How far the tab may run ahead along its turned direction: the length an automatic tab takes.
double modelTabReach(AppState& app, const ModelTab& tab);
// Empty when the index is out of range.
std::vector<TabHandle> modelTabHandles(AppState& app, std::int64_t tabIndex, double margin);
// The tab of the current sheet nearest to the world point within radius; -1 none.
std::int64_t pickModelTab(AppState& app, Vec2 point, double radius);
// The part numbers of the selected plain components of the current sheet with a grid, members
// of selected groups included, each once; parts without a number are left out (none is given).
std::vector<std::int64_t> selectedPartIds(AppState& app);
// The component's part number, giving it the document's next one when it has none; 0 for none.
std::int64_t partIdOf(AppState& app, Component* component);
// The parts the Tabs panel works on: of the selected plain components with a grid (members of
// selected groups included), or of all of them when nothing is selected, on the active sheet;
// parts without a number get one. Each once.
std::vector<std::int64_t> tabParts(AppState& app);
// Adds a tab on the nearest outline of a selected part; its index or -1. A part without a number
// gets one under the same undo step.
std::int64_t addModelTab(AppState& app, Vec2 point, double radius);
// Removes the tab with undo "Delete tab"; an index out of range does nothing.
void deleteModelTab(AppState& app, std::int64_t index);
// Keeps the tab's values for a handle drag; its undo step goes in at the drag's first change.
void beginTabDrag(AppState& app, std::int64_t index, std::int64_t handle);
// Moves the tab to the point of its part's outline nearest to point.
void slideModelTab(AppState& app, std::int64_t index, Vec2 point);
// Changes the tab from its values at the drag's start by the grabbed handle: 0 to 7 resize it
// (the length back to automatic near its free run), 10 and above turn it.
void dragTabHandle(AppState& app, std::int64_t index, Vec2 dragStart, Vec2 pointer, bool shift,
                   bool ctrl);

// ---- Reference outlines of the Align, Scale and Size pages ----

struct ReferenceOutline {
  Rect rect;
  std::string name;
  std::int64_t objectId = 0, componentId = 0;
};
// The world rectangle of the component's cell bounds on the live relief; empty without one.
Rect componentRect(AppState& app, const Component& component);
// The world rectangle of the component's cells of a height other than 0 (its cell bounds when
// none), cached by component, relief generation and grid.
Rect componentContentRect(AppState& app, const Component& component);
// componentRect through the same cache.
Rect cachedComponentRect(AppState& app, const Component& component);
// The reference object or component of the page (at most one of the two).
std::pair<std::shared_ptr<DocObject>, std::shared_ptr<Component>> referenceTarget(
    AppState& app, bool componentPage);
ReferenceOutline alignReferenceOutline(AppState& app, bool componentPage);
ReferenceOutline sizeReferenceOutline(AppState& app, bool componentPage);

// ---- Tab and lead positions of profile cuts ----

// The Laser Cut form's list when activeTool is 48, else the Profile form's.
std::vector<TabPosition> tabPositions(AppState& app);
struct TabMarkerPoint {
  bool found = false;
  Vec2 point;
};
TabMarkerPoint tabMarkerPoint(AppState& app, const TabPosition& position);
struct LeadPreview {
  bool ok = false;
  std::vector<Vec2> leadIn, leadOut, cutStretch;
  Vec2 leadInStart, leadOutEnd;
};
LeadPreview leadPreview(AppState& app, const LeadPosition& lead);
// A point on the closed polyline at a distance along it (wrapped), the unit direction there and
// the segment index.
struct OutlinePoint {
  Vec2 point;
  Vec2 direction{1, 0};
  std::int64_t segment = 0;
};
OutlinePoint closedPointAtLength(const Polyline& polyline, double distance);
// The outline lies inside an odd number of the other selected closed vectors, with the form's
// direction rule folded in.
bool isInsideOtherOutline(AppState& app, const DocObject& object);
// The open profile form cuts the vector anticlockwise (from the form's direction and the
// vector's nesting depth).
bool cutsAnticlockwise(AppState& app, const DocObject& object);
// The selected closed vector whose outline passes nearest within radius: its id (0 none), the
// fraction of its length at the nearest point and that point.
struct ClosedVectorHit {
  std::int64_t objectId = 0;
  double t = 0;
  Vec2 point;
};
ClosedVectorHit nearestClosedVector(AppState& app, Vec2 point, double radius);
// The index of the object's lead entry in the Profile form; -1 none.
std::int64_t leadIndexOf(AppState& app, std::int64_t objectId);
// A tab position on the nearest closed vector within radius; its index or -1.
std::int64_t addTabPosition(AppState& app, Vec2 point, double radius);
void deleteTabPosition(AppState& app, std::int64_t index);
void dragTabPosition(AppState& app, std::int64_t index, Vec2 point);
// Starts a lead drag at a click on a vector; the lead's index or -1 when no vector is there.
std::int64_t pickOrAddLead(AppState& app, Vec2 point, double radius);
// end: 0 the in marker, 1 the out marker.
void startLeadDrag(AppState& app, std::int64_t index, std::uint8_t end, Vec2 point);
void dragLead(AppState& app, Vec2 point);

// ---- The fade or tilt direction ----

// part: 0 the start, 1 the end, 2 the line.
void beginFadeLineDrag(AppState& app, std::int64_t part, Vec2 pointer);
void dragFadeLine(AppState& app, Vec2 pointer, double radius, bool shift);

// ---- Rope crossings and moulding corners ----

// A corner of the Moulding form's rails as the views mark it.
struct MouldingRailCorner {
  Vec2 point;
  bool inside = false;
};
// The first path of each drive curve of the Rope form with more than one vertex.
std::vector<Path> ropeCurves(AppState& app);
std::vector<RopeCrossing> ropeCrossings(AppState& app);
std::vector<MouldingRailCorner> mouldingCorners(AppState& app);
std::int64_t pickRopeCrossing(AppState& app, Vec2 point, double radius);
std::int64_t pickMouldingCorner(AppState& app, Vec2 point, double radius);
// The ids of the Rope form's drive curves, in order.
std::vector<std::int64_t> ropeCurveIds(const AppState& app);
// Swaps which pass goes over at the crossing nearest to point within radius; true when one was.
bool swapCrossingAt(AppState& app, Vec2 point, double radius);
// Turns the Moulding form's rail corner nearest to point within radius round or sharp; true
// when one was.
bool toggleCornerAt(AppState& app, Vec2 point, double radius);

}  // namespace torlen
