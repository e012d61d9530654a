#pragma once

// The side panel's tool forms as the shell's dock panels show them.

#include <bitset>
#include <cstdint>
#include <string_view>

#include "state/toolpathform/feature_keys.h"

namespace torlen {

struct AppState;

// The features whose form is one of the vector tools' (polyline, move ... avoid area).
// Every member lies below 64, so one 64-bit mask builds the set.
inline constexpr std::bitset<kFeatureKeyCount> kVectorToolFeatures{
    1ULL << fkPolyline | 1ULL << fkMove | 1ULL << fkScale | 1ULL << fkRotate | 1ULL << fkMirror |
    1ULL << fkAlign | 1ULL << fkArray | 1ULL << fkCircularArray | 1ULL << fkOffset |
    1ULL << fkMeasure | 1ULL << fkDimension | 1ULL << fkNest | 1ULL << fkAvoidArea};

bool isVectorToolFeature(std::int64_t key);

// The form of the active drawing feature (shapes, text, fillet, trace, smoothing, freehand, Smart
// Cut and the vector tools) drawn into the current dock panel; false for other features.
bool drawingToolForm(AppState& app);
// The form of the active component feature; false for other features.
bool componentToolForms(AppState& app);

// Draws the form of the active feature into the dock panel being drawn and returns true; false,
// drawing nothing, when the feature has no form (none, Job Setup, component editing). A form
// that raises leaves the tool (endTool) before the error goes on, so the panel shows its
// sections again from the next frame.
bool drawToolForm(AppState& app);

// The title of the feature's form ("Draw Rectangle", "Save Toolpaths"); "" for a feature without
// a form.
std::string_view toolFormTitle(FeatureKey key);

}  // namespace torlen
