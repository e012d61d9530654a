#pragma once

// The forms of the Modeling page's tools: Create Shape, Import 3D Model, Two Rail Sweep,
// Extrude, Component from Image, Sculpting, Rope and Tabs. Each draws itself anew in every frame
// while its tool is active; its values live in the application state (the sweep picks and the
// modeling form records), and its buttons are one call of a command each.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/toolpathform/feature_keys.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;

// Makes the modeling tool's form current, giving its record its first-use defaults (Create
// Shape and Component from Image while their height is 0 or below, Sculpting while the brush
// diameter is, Rope while its width is). Sculpting turns the main view to 3D.
void openModelingForm(AppState& app, FeatureKey key);
// Draws the form of the active modeling tool under the "modeling" help scope; false, drawing
// nothing, for another feature.
bool modelingForm(AppState& app);

// ---- Pick lists ----

// A row of the label, "Use selection" (a single list) or "Add selection" (the drive curves and
// the sweep's sections) and the picked vectors by name, "(deleted)" for one that is gone,
// "(none)" for an empty list; a list of several names its vectors one row each with a remove
// button. Clicks go to the pick commands in the same frame; of several remove clicks in one
// frame the last acts. role is a PickRole.
void curvePickList(AppState& app, std::string_view label, std::int64_t role,
                   std::span<const std::int64_t> ids);
// The refusals of the last assignment made under this form, one warning line each, then the
// extra warnings.
void pickNotes(AppState& app, std::span<const std::string> extra);

// ---- The forms ----

void createShapeForm(AppState& app);
void sweepForm(AppState& app);
void extrudeForm(AppState& app);
void imageComponentForm(AppState& app);
void importModelForm(AppState& app);
// The side view of the model against the material with the slice plane, in rect.
void sliceDiagram(AppState& app, const UiRect& rect);
void modelTabsForm(AppState& app);
void ropeForm(AppState& app);
void sculptForm(AppState& app);

}  // namespace torlen
