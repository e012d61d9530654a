// Calls of the 2D view's passes and markers into parts of the program that do not exist yet,
// each with its owner's signature. A stand-in does nothing or answers "none"; it never makes up a
// result.

#include "commands/tools/markers/markers.h"

namespace torlen {

// ---- commands/tools/markers: model tabs ----

std::vector<TabOutline> modelTabOutlines(AppState&) { return {}; }
std::vector<TabHandle> modelTabHandles(AppState&, std::int64_t, double) { return {}; }
std::int64_t pickModelTab(AppState&, Vec2, double) { return -1; }
std::int64_t addModelTab(AppState&, Vec2, double) { return -1; }
void deleteModelTab(AppState&, std::int64_t) {}
void beginTabDrag(AppState&, std::int64_t, std::int64_t) {}
void slideModelTab(AppState&, std::int64_t, Vec2) {}
void dragTabHandle(AppState&, std::int64_t, Vec2, Vec2, bool, bool) {}

// ---- commands/tools/markers: tab and lead positions ----

std::vector<TabPosition> tabPositions(AppState&) { return {}; }
TabMarkerPoint tabMarkerPoint(AppState&, const TabPosition&) { return {}; }
LeadPreview leadPreview(AppState&, const LeadPosition&) { return {}; }
std::int64_t addTabPosition(AppState&, Vec2, double) { return -1; }
void deleteTabPosition(AppState&, std::int64_t) {}
void dragTabPosition(AppState&, std::int64_t, Vec2) {}
std::int64_t pickOrAddLead(AppState&, Vec2, double) { return -1; }
void startLeadDrag(AppState&, std::int64_t, std::uint8_t, Vec2) {}
void dragLead(AppState&, Vec2) {}

// ---- commands/tools/markers: rope crossings and moulding corners ----

std::vector<RopeCrossing> ropeCrossings(AppState&) { return {}; }
std::vector<MouldingRailCorner> mouldingCorners(AppState&) { return {}; }
std::int64_t pickRopeCrossing(AppState&, Vec2, double) { return -1; }
std::int64_t pickMouldingCorner(AppState&, Vec2, double) { return -1; }
std::vector<std::int64_t> ropeCurveIds(const AppState&) { return {}; }

}  // namespace torlen
