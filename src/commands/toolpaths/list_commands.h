#pragma once

// Starting a toolpath form of an operation, and the commands of the toolpath list: edit,
// recalculate, duplicate and delete one toolpath.

#include <cstdint>
#include <string_view>

#include "state/toolpathform/feature_keys.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// A new toolpath form of the kind named label + " " + (the number of toolpaths + 1), from the
// kind's remembered values.
void startToolpathOfKind(AppState& app, std::int64_t kind, std::string_view label);
// Loads the toolpath's stored form values into the form, selects its sources; its form kind,
// or fkNone when it has no stored form values.
FeatureKey editToolpath(AppState& app, const Toolpath& toolpath);
// Queues the toolpath for calculation from its stored parameters.
void recalculateToolpath(AppState& app, const Toolpath& toolpath);
// A copy named "<name> copy" with a new id, inserted right after the toolpath.
ToolpathPtr duplicateToolpath(AppState& app, const Toolpath& toolpath);
// Removes the toolpath with the id (no undo step); an id that names none is ignored.
void deleteToolpathById(AppState& app, std::int64_t id);

}  // namespace torlen
