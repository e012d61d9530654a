#pragma once

// Components built from picked vectors: the rails, cross sections and drive curves the Two Rail
// Sweep, Extrude and Rope panels take into their roles (PickRole) with the checks of each pick,
// and the Apply buttons that build the sweep, the extrusions, the rope or the component of an
// image into the live relief as one 3D-model undo step.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "relief/builders/builders.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;
struct DocObject;

// ---- Picks ----

// "Rail 1", "Rail 2", "a drive curve", or "a cross section" for the single and the listed ones.
std::string pickRoleName(std::int64_t role);
// The name of another role that holds the object already, or empty. Rail 1 is tested against
// Rail 2 and the cross sections, Rail 2 against Rail 1 and the cross sections, the listed cross
// sections against both rails; the single section and the drive curves never conflict.
std::string roleInUse(const AppState& app, std::int64_t id, std::int64_t role);
// Why the object cannot take the role: it has no path, several paths, a single point, or another
// role holds it; empty when it can.
std::string checkPickedVector(const AppState& app, const DocObject& object, std::int64_t role);
// "Use selection in order": the objects in picking order become Rail 1, Rail 2 and the cross
// sections, each that passes its check; the reasons of the others go to the message line.
void useSelectionInOrder(AppState& app);
// A row's "Use selection": the selected objects that pass are taken into the role (a rail or the
// single section takes only the first), the reasons of the others go to the message line.
void assignSelection(AppState& app, std::int64_t role);
// A row's remove button: a rail or the single section is cleared, a drive curve or listed cross
// section leaves its list; the message is cleared.
void removePick(AppState& app, std::int64_t role, std::int64_t id);
// Why the picked cross section makes no sweep: deleted, no width, or flat; empty otherwise.
std::string checkCrossSection(AppState& app, std::int64_t id);
// The reasons the picked sweep cannot be built, in order: rails deleted, rails not both open or
// both closed, closed rails not one inside the other, then the sections' own reasons.
std::vector<std::string> checkSweep(AppState& app);
// The paths of the drive curves that still have two vertices or more, in order.
std::vector<Path> pickedDriveCurves(AppState& app);

// ---- Building ----
// Each checks its picks ("Pick both rails first", "Pick a cross section", "Pick one or more drive
// curves", "Select an image first" ...), builds into the live relief of the current side under
// one 3D-model undo step, selects the new component and reports it. A builder that fails leaves
// the relief and its history as they were and says "<Verb> failed: <reason>".

// "Created component Sweep <n>".
bool twoRailSweep(AppState& app);
// One component per drive curve, named "Extrude <n>" with consecutive numbers, under one step:
// "Created <count> extrusion component(s)".
bool extrude(AppState& app);
// A rope whose mask covers one cell or none adds nothing: "The rope came out empty: check the
// width and the link". A link component set is hidden, and the message says so.
bool rope(AppState& app);
// The selected image raised by its brightness.
bool componentFromImage(AppState& app, const ImageComponentOptions& settings);
// The component picked last becomes the rope's link; "Select a component first" without one.
void pickLinkComponent(AppState& app);
// The rope's link while the live relief still holds it; none otherwise.
ComponentRef linkComponent(const AppState& app);

}  // namespace torlen
