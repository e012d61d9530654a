#pragma once

// How the model sits in the material, and starting Fit Model to Material.

#include <string>

namespace torlen {

struct AppState;

// Warning sentences about how the model does not fit the material; empty when it fits.
std::string modelFitWarning(AppState& app);
// Starts fitting the model to the material.
void beginFitModel(AppState& app);

}  // namespace torlen
