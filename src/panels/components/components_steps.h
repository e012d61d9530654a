#pragma once

// The steps of the component forms that the two halves of componentForms share and tests call.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/components/components.h"

namespace torlen {

struct AppState;
struct ComponentPanelEdits;

// Component Size: when the field key differs from the stored one it is stored, the mode set,
// and the fields reload to 100, 100, 100 (percent) or the selection's size.
void reloadSizeFields(ComponentPanelEdits& edits, const std::string& fieldKey, bool percent);
// The size Apply asks for: the fields, or in percent mode the selection's size scaled by them.
ComponentSize3D sizeFormTarget(const ComponentPanelEdits& edits);

// The Cut, Smooth, Reduce Height and Fade / Tilt forms.
void componentReshapeForm(AppState& app);

// The smoothing radius of a strength (percent, clamped to 0..100, NaN as 0) on cells of the size:
// 12 x (s / 100)^2 cells, in mm.
double smoothingRadiusMm(double strength, double cell);
// "  <tallest> becomes <lowered> (<p> %)".
std::string reduceHeightLine(const AppState& app, double tallest, double percent);
// Tilt: "  Past the end point: <drop> lower"; fade: "  Past the end point: <p> % of the height".
std::string fadeTiltLine(const AppState& app, bool tilt, double amount, double height);

}  // namespace torlen
