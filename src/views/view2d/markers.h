#pragma once

// The markers of positions the side-panel forms edit in the views (model tabs, manual tab
// positions, leads, the fade or tilt direction) with their picks and the 2D view's pointer modes
// that pick, add, drag and delete them, and the Shift constraint guide. The drawing runs in
// either view through its mapping; the pointer modes are steps of the 2D view's input handler.

#include <cstdint>

#include "commands/tools/pick/pick.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// Model tabs, tab markers, lead markers, the text-on-curve grabber and the form overlays.
void drawFormMarkers(AppState& app, Renderer2D& r, const ViewMapping& m);
// The fade or tilt direction; hoverAllowed lets the part under the pointer show as hot.
void drawFadeTiltMarkers(AppState& app, Renderer2D& r, const ViewMapping& m, bool hoverAllowed);
void drawConstraintGuide(AppState& app, Renderer2D& r);

// A negative tolerance takes the default, pickSize (8, 22).
// The tab position whose marker is nearest the screen pointer; a later one wins on equal
// distance; -1 none.
std::int64_t pickTabMarker(AppState& app, Vec2 pointer, double tolerance = -1);
struct LeadMarkerHit {
  std::int64_t index = -1;  // -1 none
  bool isOut = false;
};
// The lead whose In or Out marker is nearest; In wins where both are equally near.
LeadMarkerHit pickLeadMarker(AppState& app, Vec2 pointer, double tolerance = -1);
// pickLeadMarker, else the lead whose previewed lead-in, lead-out or cut stretch passes within
// pickSize (6, 16) of the pointer.
std::int64_t pickLeadMarkerOrVector(AppState& app, Vec2 pointer, double tolerance = -1);

// The pointer modes, in the order the input handler calls them, each with the frame's input in
// the UI context; panKey: the pan key is held. Each returns true when it took this frame's press.
// Tab positions of the Profile and Laser Cut forms while tabs are edited.
bool tabMarkerInput(AppState& app, bool panKey);
// Leads of the Profile form while leads are edited.
bool leadMarkerInput(AppState& app, bool panKey);
// The Fade / Tilt panel's direction line.
bool fadeLineInput(AppState& app, bool panKey);
// The Model Tabs panel.
bool modelTabInput(AppState& app, bool panKey);
// Continues and ends the running marker drag (17, 18, 19, 20 or 34) of the 2D view.
void continueMarkerDrag(AppState& app);

}  // namespace torlen
