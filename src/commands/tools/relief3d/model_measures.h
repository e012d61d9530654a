#pragma once

// How the relief model sits in the block of material: the gap between the stock top and the
// model's top, how far it reaches below the bottom or above the top, the warning about it, and
// the state the Fit Model to Material tool opens with.

#include <string>
#include <utility>
#include <vector>

#include "relief/relief.h"

namespace torlen {

struct AppState;

// A length in the job's units: up to 2 decimals and "mm", or up to 3 and "in".
std::string formatDocLength(const AppState& app, double mm);
// Depth of the model's top below the stock top (negative: it stands above); 0 without a live
// relief or for a relief read without top gaps.
double modelTopGap(AppState& app);
// The visible, not hidden top-level components of the live relief that have a grid.
std::vector<ComponentRef> shownComponents(const AppState& app);
// How far the model reaches below the material bottom and above its top, each at least 0.
std::pair<double, double> modelExcess(AppState& app);
// The warning sentences about the model and the material; empty when the model fits.
std::string modelFitWarning(AppState& app);
// Prepares the Fit Model to Material tool as it opens.
void beginFitModel(AppState& app);

}  // namespace torlen
