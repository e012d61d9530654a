#pragma once

// The positions the side-panel forms let the user edit in the views: model tabs, manual tab
// positions and leads of profile cuts, the fade or tilt direction, and the rope crossings and
// moulding corners picked by click.

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "relief/builders/builders.h"
#include "toolpaths/params/operation_params.h"

namespace torlen {

struct AppState;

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
// Empty when the index is out of range.
std::vector<TabHandle> modelTabHandles(AppState& app, std::int64_t tabIndex, double margin);
// The tab of the current sheet nearest to the world point within radius; -1 none.
std::int64_t pickModelTab(AppState& app, Vec2 point, double radius);
// Adds a tab on the nearest outline of a selected part; its index or -1.
std::int64_t addModelTab(AppState& app, Vec2 point, double radius);
// Removes the tab with undo "Delete tab"; an index out of range does nothing.
void deleteModelTab(AppState& app, std::int64_t index);
void beginTabDrag(AppState& app, std::int64_t index, std::int64_t handle);
void slideModelTab(AppState& app, std::int64_t index, Vec2 point);
void dragTabHandle(AppState& app, std::int64_t index, Vec2 dragStart, Vec2 pointer, bool shift,
                   bool ctrl);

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
struct DocObject;
// The open profile form cuts the vector anticlockwise (from the form's direction and the
// vector's nesting depth).
bool cutsAnticlockwise(AppState& app, const DocObject& object);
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
std::vector<RopeCrossing> ropeCrossings(AppState& app);
std::vector<MouldingRailCorner> mouldingCorners(AppState& app);
std::int64_t pickRopeCrossing(AppState& app, Vec2 point, double radius);
std::int64_t pickMouldingCorner(AppState& app, Vec2 point, double radius);
// The ids of the Rope form's drive curves, in order.
std::vector<std::int64_t> ropeCurveIds(const AppState& app);

}  // namespace torlen
